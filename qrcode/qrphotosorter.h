// The QR photo sorting without widgets: scans a folder (capture times, order, QR codes) and copies the
// photographs that follow each patient code photo into a folder per doctor and patient.
#pragma once

#include "qrcode/qrcodefile.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class jobContext;

// What a sort could not do: the codes that started no group, with the photographs that followed them, and the
// copies that failed. Everything not listed here was filed.
struct QRSortReport
{
    enum Reason { UnusableName, FolderNotMade };
    struct RefusedCode
    {
        qrcode_file code;
        Reason reason = UnusableName;
        QStringList photos;   // paths of the photographs after it, up to the next code: not copied anywhere
    };
    struct FailedCopy
    {
        QString source;
        QString target;
    };

    std::vector<RefusedCode> refused;
    std::vector<FailedCopy> failedCopies;
    int copied = 0;   // photographs copied into a group folder
    bool stopped = false;   // the sort's context was stopped before every photo was taken

    bool complete() const { return refused.empty() && failedCopies.empty(); }
    // The notice for the user: each refused code with where its photographs went, each failed copy. Empty
    // when the sort was complete.
    QString text() const;
};

class QRPhotoSorter
{
public:
    // The doctor word for "every doctor" and for codes without a doctor.
    static QString commonDoctor() { return QStringLiteral("common"); }

    // Every file directly in importDir with its capture time, earliest first (photos of the same second by
    // their EXIF sub-second time, none counting as the second's start, then by file name), and the fields of
    // the patient code each one shows. Steps of context 1 to 5, with one step for each photo dated (after 2) and
    // for each photo decoded (after 3): 1 of 5, then 2 to 5 + 2 x photos of 5 + 2 x photos (the maximum grows
    // once the photos are counted). The folder is listed and each photo dated on the context's disk lane; each
    // photo is read and decoded on the pixel pool, its result applied in capture order. A stop ends the scan
    // before its next step with what it has so far.
    static std::vector<qrcode_file> scanFolder(const QString &importDir, jobContext &context);
    // The non-empty doctors of the code photos, each once, in list order.
    static QStringList doctorsOf(const std::vector<qrcode_file> &files);

    // Makes exportDir/doctor/patient for each code photo of doctor (commonDoctor(): every doctor) and copies
    // the photographs after it, up to the next code photo, into it (replacing files of the same name). A code
    // without a doctor gets commonDoctor() in files. A code whose doctor or patient name fails
    // isValidPatientName, or whose folder cannot be made inside exportDir, starts no group: it and its
    // photographs go into outcome, as does each copy that fails. Returns the groups made (the code photos with
    // their ExportDir), in capture order. Steps of context 1 to 3 of 3 + files, with one step for each photo
    // after 2; every folder and copy is made on the context's disk lane, in capture order. A stop ends the sort
    // before its next photo (outcome.stopped).
    static std::vector<qrcode_file> sortIntoGroups(std::vector<qrcode_file> &files, const QString &exportDir,
                                                   const QString &doctor, jobContext &context,
                                                   QRSortReport *outcome = nullptr);

    // True when path is an existing folder inside exportDir (links resolved), not exportDir itself.
    static bool isFolderInside(const QString &path, const QString &exportDir);

private:
    // The group folder of code, made when missing; empty, with the reason, when it may not or cannot be made.
    static QString makeGroupFolder(const QString &exportDir, const qrcode_file &code, QRSortReport::Reason &why);
};
