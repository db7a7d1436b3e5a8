// The control bar of the photo library page: library folder caption, import, clear-all and sorting buttons,
// and the store operations the page and its thumbnail lists use.
#pragma once

#include "photos/library/imageinfo.h"

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class loadedPatient;
struct pictureImportResult;
class middleWidgetImageTime;
class myPushButton;
class photoProgressDialog;

class imageTimeLineCtrl : public QWidget
{
    Q_OBJECT
public:
    // Shows patient's library and follows it (loaded again, renamed); patient is not owned and must outlive
    // the bar.
    explicit imageTimeLineCtrl(loadedPatient &patient, QWidget *parent = nullptr);

    // Shows the current patient's library unless that folder is the one shown. While a job holds the window's
    // busy guard it waits, and reads once the job is over when the page is still shown.
    void loadImageLib();
    // Takes every time point off the page; no file changes, m_imageLibDir stays.
    void clearImageLib();
    // The loaded patient was loaded (again) or renamed: the page empties, and reads the library afresh once
    // the event loop turns, when it is still shown then; otherwise when it is next opened.
    void slot_loaded_patient_changed();
    // Puts the groups on the page behind the library progress dialog.
    void showTimePoints(const std::vector<image_time_info> &groups);
    // Reloads the thumbnails of photos rewritten on disk in the shown time point timeName.
    void refreshPictures(const std::vector<QString> &paths, const QString &timeName);

    // Stores one photo under the next free number in zooDir; its path, or empty on failure.
    QString importPicture(const QString &srcPath, const QString &zooDir);
    // Stores the photos of the groups that their day's index lacks, recording each in the index as it goes;
    // sets file_name of every stored photo. The page shows them at once when libDir is the library it shows,
    // and tells the time points whose index could not be written (their photos are not stored).
    void importPictureGroups(const QString &libDir, std::vector<image_time_info> &groups);
    // Imports the image files of srcDir into libDir by capture day. With outcome, what the run left out is
    // appended there for the caller's one notice instead of being told here.
    void importPictureDir(const QString &libDir, const QString &srcDir, pictureImportResult *outcome = nullptr);
    // Asks for a folder and imports it into libDir.
    void selectPictureDir(const QString &libDir);
    // Asks for photos and adds them to the time point timeName of libDir.
    void appendPictures(const QString &libDir, const QString &timeName);
    // Copies a stored photo into zooDir and records it; file_name of the result is empty on failure.
    image_file_info copyPictureToDir(const QString &zooDir, const image_file_info &photo);
    // Deletes a stored photo and its index entry; false, both kept, when the index cannot be updated.
    bool deletePicture(const image_file_info &photo);

    middleWidgetImageTime *m_page = nullptr;
    QLabel *m_labelLibDir = nullptr;
    QString m_imageLibDir;    // library folder the page shows; empty forces the next load
    myPushButton *m_btnAlignAppendDir = nullptr;
    myPushButton *m_btnAlignClearAll = nullptr;
    myPushButton *m_btnAlignStart = nullptr;

public slots:
    // Photos at paths of the time point timeName in libDir were rewritten: their thumbnails are read again
    // when the page shows libDir.
    void slot_photos_turned(const QString &libDir, const QString &timeName, const std::vector<QString> &paths);
    void slot_btnAlignAppendDir();
    void slot_btnAlignAppendOne();
    void slot_btnAlignClearAll();
    void slot_btnAlignDelete();
    void slot_btnAlignStart();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    loadedPatient *m_patient;
    bool m_loadWaiting = false;   // a load waits for the end of a job
    // The loaded patient's library folder; false when none is loaded. The folder is made where photos are
    // written.
    bool currentLibraryDir(QString &dir) const;
    void initForm();
    bool showsLibrary(const QString &libDir) const;
    // The time point whose caption bar holds the clicked button, or null.
    class imageThumbWidget *senderTimePoint() const;
    // A block for group, its thumbnails sized from the largest photo size; not placed on the page.
    class imageThumbWidget *makeTimePoint(const image_time_info &group, QSize largest);
    // The import run of importPictureGroups behind its dialog.
    // With outcome, the run's result is appended there and not told.
    void importBehind(photoProgressDialog &progress, const QString &libDir, std::vector<image_time_info> &groups,
                      pictureImportResult *outcome = nullptr);
    // The one notice of an import run: the time point folders not imported and why; nothing when all went well.
    void showImportOutcome(const pictureImportResult &result);
};
