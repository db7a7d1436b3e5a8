// The slide-show controller: owns the current patient's slide list (one model that the normal and the grid
// view show) and the bar of the slide-show page, loads the slides and carries out add, delete, save, reorder
// and full screen.
#pragma once

#include "slideshow/widgets/slidepanel.h"
#include "slideshow/pptalignfile.h"
#include "slideshow/slidelistmodel.h"

#include <QButtonGroup>
#include <QImage>
#include <QPixmap>
#include <QStackedWidget>
#include <QString>
#include <QStringList>

#include <vector>

class QPushButton;
class imagePPTGrid;
class imagePPTNormal;
class loadedPatient;
class myPushButton;
class photoProgressDialog;
class slideListView;

class imagePPTCtrl : public slidePanel
{
    Q_OBJECT

    // The slide list, declared first: it outlives the views in m_stackedWidget, and m_slideFiles reads it.
    slideListModel m_slides;

public:
    // Shows patient's slides and follows it (loaded again, renamed); patient is not owned and must outlive
    // the controller.
    explicit imagePPTCtrl(loadedPatient &patient, QWidget *parent = nullptr);
    ~imagePPTCtrl() override;

    // The views are made by the page and handed over once; the controller does not own them.
    void setViews(imagePPTNormal *normal, imagePPTGrid *grid);
    imagePPTNormal *normalView() const { return m_normal; }
    imagePPTGrid *gridView() const { return m_grid; }
    // The one slide list both views show. Only the controller changes it.
    slideListModel *slideModel() { return &m_slides; }
    // The icon size of both views (270 x 162): a slide's icon is decoded once for both.
    static QSize slideIconSize();

    // The "普通模式" button; the function bar clicks it to show the page.
    QPushButton *normalModeButton() const;
    // Empties both views and the slide list, so that the next slot_ppt_normal loads afresh. During a load
    // the load stops at its next step.
    void clearPPT();
    void resetSlideList();
    // The slide paths of the normal view's rows, in row order (the slide list itself).
    std::vector<QString> normalViewSlides() const;
    // Moves the slide of row from to row to (-1: the end) of the slide list, which both views show; to becomes
    // the current index, and both views select it.
    void moveSlideInView(int view, int from, int to);

    std::vector<QString> readPptAlignFile(const QString &pptDir) const;
    std::vector<QString> listSlideFolder(const QString &pptDir) const;
    // Writes the normal view's order; the result of the write (false when pptDir is missing).
    bool savePptAlignFile(const QString &pptDir);

    // The loaded slides folder when it is still the current patient's; false when no patient is current or
    // another patient's slides are loaded (then nothing may be written for them).
    bool loadedSlidesFolder(QString &dir) const;
    bool isLoading() const { return m_loading; }
    // A drop in view (0 normal, 1 grid) of the slide at row from onto row to (-1: the end): moves it in the
    // slide list and rewrites "ppt.align" when the page shows the current patient.
    void slideDropped(int view, int from, int to);
    // After a drop that moves nothing: the view's current row goes back to the current index.
    void dropIgnored(int view);

    QString m_pptDir;
    // Full paths of the slides in the order shown: a read-only view of the slide list.
    const std::vector<QString> &m_slideFiles;
    int m_currentIndex = -1;
    myPushButton *m_btnAddPicture = nullptr;
    myPushButton *m_btnDeletePicture = nullptr;
    myPushButton *m_btnOpenPictureDir = nullptr;
    myPushButton *m_btnSavePPT = nullptr;
    myPushButton *m_btnNormal = nullptr;
    myPushButton *m_btnGrid = nullptr;
    myPushButton *m_btnFullScreen = nullptr;
    QButtonGroup m_modeGroup;
    QStackedWidget m_stackedWidget;
    // The loading progress while slides load; null otherwise.
    photoProgressDialog *m_progressDlg = nullptr;

public slots:
    void slot_add_picture();
    void slot_delete_picture();
    void slot_open_picture_dir();
    void slot_save_ppt();
    void slot_ppt_normal();
    void slot_ppt_grid();
    void slot_ppt_full_screen();
    // The patient was loaded, again (a merge changed its files) or another one: while the page is shown it reads
    // the slides afresh now, else at its next showing.
    void slot_patient_loaded();
    // The loaded patient's folder was renamed on disk: the page goes on showing the same slides from there.
    void slot_patient_renamed(const QString &oldPatientDir, const QString &newPatientDir);

private:
    bool currentSlidesFolder(QString &dir) const;
    slideListView *viewList(int view) const;
    // Loads dir's slides into the slide list behind the progress dialog; the view shown stays.
    void loadSlides(const QString &dir);
    // The slide order of dir as loading finds it: "ppt.align", else the folder's pictures, those a damaged
    // list still names (kept of them) first in its order. state says what the read of "ppt.align" found.
    std::vector<QString> slideOrderOf(const QString &dir, pptAlignState &state, size_t &kept);
    // After a load or a change of the current index: both views select it, the normal view shows it large.
    void syncViews();
    // After a load: what was asked while it ran (the page shown, the patient loaded or renamed) is done now.
    void reloadIfPending();
    // Copies source into the slides folder dir and lists it first. A copy that fails is added to notCopied, and
    // its cause becomes notCopiedCause when that is still empty.
    bool addOnePicture(const QString &dir, const QString &source, QStringList &notCopied, QString &notCopiedCause);
    // A slide's icon: the picture fitted to slideIconSize() on white. Pure, for the pool too.
    static QImage iconImage(const QString &path);
    QPixmap decodeIcon(const QString &path) const;
    // The icon of path, let go by the slide list or left for later, is made on the pool and set when ready.
    void makeIconLater(const QString &path);

    loadedPatient *m_patient;
    imagePPTNormal *m_normal = nullptr;
    imagePPTGrid *m_grid = nullptr;
    bool m_loading = false;
    bool m_loadStopped = false;
    bool m_reloadPending = false;   // the patient changed during a load: read again when shown
    bool m_showPending = false;     // slot_ppt_normal was asked for during a load
};
