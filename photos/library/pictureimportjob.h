// Import of photographs into a patient's library: grouping by capture day, storing re-encoded copies,
// rewriting each time point's index. Widget-free; the page follows through callbacks.
#pragma once

#include "photos/library/imageinfo.h"
#include "photos/library/storablepicture.h"

#include <QImage>
#include <QString>

#include <functional>
#include <set>
#include <vector>

class jobContext;

// Groups the image files of srcDir (name order ignoring case) by the day of their capture time into
// out, earliest day first; photos keep their file order within a day. turn, when given, runs after each photo.
void collectPictureGroups(const QString &libDir, const QString &srcDir, std::vector<image_time_info> &out,
                          const std::function<void()> &turn = {});

// What an import run did. A photo already in its day's index is neither stored nor failed.
struct pictureImportResult
{
    struct Failure
    {
        QString source;      // the photo's path before import
        QString timePoint;   // the time point folder it was meant for
        QString reason;      // the cause, for the log and the caller's summary
        bool told = false;   // the job already showed a notice for it (a damaged index)
        // Why the photo could not be read whole (an empty file, no picture, far too large, cut short, damaged);
        // None for a photo that was read and could not be stored.
        pictureFault fault = pictureFault::None;
    };
    std::vector<QString> stored;             // paths of the copies, in the order stored
    std::vector<Failure> failed;             // photos not stored
    std::vector<QString> unwrittenIndexes;   // time point folders whose index could not be written
    bool stopped = false;                    // the context's stop came before every photo was taken
    bool indexWritten() const { return unwrittenIndexes.empty(); }

    // Adds what another run did, after what this one holds: several runs (one per patient of an intake) are
    // then told in one notice.
    void append(const pictureImportResult &other);
    // The one notice for the user: the time point folders whose index could not be written, the photos that
    // could not be read whole (each cause once, with every file it struck), the time point folders whose copies
    // could not be written (each once, with the first cause given for it). Empty when nothing needs saying.
    QString notice() const;
};

class pictureImportJob
{
public:
    // Pure pixel work making a stored photo's thumbnail from the bytes of its copy; runs on the pixel pool.
    using Thumbnailer = std::function<QImage(const QByteArray &jpeg)>;
    // Called on the calling thread before a group's photos are read; the thumbnailer for its photos, or an empty
    // one for none. It may run file steps through the job's context.
    using GroupStart = std::function<Thumbnailer(const image_time_info &group, jobContext &context)>;
    // A photo was stored: photo.file_name now names the copy in the group's image_zoo folder; thumbnail is what
    // the group's thumbnailer made of the copy (null without one). On the calling thread, in photo order.
    using Stored = std::function<void(const image_time_info &group, image_file_info &photo, const QImage &thumbnail,
                                      jobContext &context)>;

    pictureImportJob(QString libDir, std::vector<image_time_info> groups);

    void setStored(Stored stored) { m_stored = std::move(stored); }
    void setGroupStart(GroupStart start) { m_groupStart = std::move(start); }

    // Stores every photo that its day's index does not hold yet (same source name and capture time, the
    // entry's file present). The photos go to the disk in batches: the index naming a batch's copies is in
    // place before the copies are, so it names every copy at every step; a photo whose entry cannot be written
    // is not stored, nor are the rest of its group. A group
    // whose index exists but cannot be read or parsed is skipped with the notice (once per time point and
    // run), its index untouched; a missing index is rebuilt from the pictures already there. A photo that
    // cannot be read whole (its fault) or whose copy cannot be written shows nothing: its failure is in
    // result() for the caller's one summary, and the photos after it go on. False only when the library
    // folder cannot be made.
    // In context: one progress step for every photo (value in 0..maximum: 1 at the start, the photo's place + 1,
    // then the maximum, photos + 2), the stop checked before each photo is taken (a batch on the disk is
    // finished); the sources are read and decoded on the pixel pool; the folders, indexes and copies are written
    // on the context's disk lane in photo order, the photos prepared while a batch is written going together in
    // the next one; the stored photos are handed to Stored in photo order as their batch is in.
    bool run(jobContext &context);

    const pictureImportResult &result() const { return m_result; }

    // The groups, file_name of every stored photo set to its copy.
    const std::vector<image_time_info> &groups() const { return m_groups; }

    // Decodes a photo upright (EXIF orientation applied), halved when a side exceeds 2000 pixels (decoded at
    // the reduced size), alpha flattened on white. Null when it cannot be read whole or decoded.
    static QImage readStorableImage(const QString &srcPath);
    // Stores one photo as "<n>.jpg" in zooDir (made when missing) and returns its path; empty on failure,
    // with the notice naming the file and the cause when the photo cannot be read whole or saved.
    static QString storePicture(const QString &srcPath, const QString &zooDir);
    // Writes image as JPEG at the default quality to target (temporary file, then rename). False with the
    // writer's reason in error when it fails.
    static bool saveStorableImage(const QImage &image, const QString &target, QString *error = nullptr);
    // The same for a picture already encoded (storablePicture::encode); an empty one fails.
    static bool saveEncodedImage(const QByteArray &jpeg, const QString &target, QString *error = nullptr);

private:
    void report(jobContext &context, int value);
    // False when the context's stop came before every photo of the group was taken.
    bool importGroup(jobContext &context, image_time_info &group, int firstValue);
    void fail(const image_file_info &photo, const QString &timePoint, const QString &reason, bool told = false,
              pictureFault fault = pictureFault::None);

    QString m_libDir;
    std::vector<image_time_info> m_groups;
    Stored m_stored;
    GroupStart m_groupStart;
    int m_maximum = 0;
    int m_lastValue = 0;
    pictureImportResult m_result;
    std::set<QString> m_reportedIndexes;   // damaged indexes already told of in this run
};

// Turns the stored pixels of the picture at path by degrees about its centre (positive: clockwise on screen;
// the result takes the turned picture's bounding size) and replaces the file with its JPEG at the default
// quality (temporary file, then rename). False, the file unchanged, when it cannot be read whole or written;
// cause (when given) then receives the text to show of why.
bool rotatePictureFile(const QString &path, int degrees, QString *cause = nullptr);
