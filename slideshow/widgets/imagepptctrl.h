// The slide-show controller: owns the current patient's slide list and the bar of the slide-show page, loads
// the slides into the normal and grid views and carries out add, delete, save, reorder and full screen.
#pragma once

#include "shell/widgets/basewidget.h"

#include <QButtonGroup>
#include <QHash>
#include <QPixmap>
#include <QStackedWidget>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QListWidget;
class QPushButton;
class QListWidgetItem;
class QProgressDialog;
class imagePPTGrid;
class imagePPTNormal;
class loadedPatient;
class myPushButton;
class slideIconJobs;

class imagePPTCtrl : public baseWidget
{
    Q_OBJECT
public:
    // Shows patient's slides and follows it (loaded again, renamed); patient is not owned and must outlive
    // the controller.
    explicit imagePPTCtrl(loadedPatient &patient, QWidget *parent = nullptr);
    ~imagePPTCtrl() override;

    // The views are made by the page and handed over once; the controller does not own them.
    void setViews(imagePPTNormal *normal, imagePPTGrid *grid);
    imagePPTNormal *normalView() const { return m_normal; }
    imagePPTGrid *gridView() const { return m_grid; }

    // The "普通模式" button; the function bar clicks it to show the page.
    QPushButton *normalModeButton() const;
    // Empties both views and the slide list, so that the next slot_ppt_normal loads afresh. During a load
    // the load stops at its next step.
    void clearPPT();
    // The loaded patient was loaded (again) or renamed: the slides are read afresh when next shown.
    void slot_loaded_patient_changed();
    void resetSlideList();
    // The slide paths of the normal view's rows, in row order.
    std::vector<QString> normalViewSlides() const;
    // After a drag reorder in one view: applies the move from row from to row to (-1: the end) to the other
    // view (view 0 normal, 1 grid) and to the slide list; to becomes the current index.
    void moveSlideInView(int view, int from, int to);

    std::vector<QString> readPptAlignFile(const QString &pptDir) const;
    std::vector<QString> listSlideFolder(const QString &pptDir) const;
    // Writes the normal view's order; the result of the write (false when pptDir is missing).
    bool savePptAlignFile(const QString &pptDir);

    // The loaded slides folder when it is still the current patient's; false when no patient is current or
    // another patient's slides are loaded (then nothing may be written for them).
    bool loadedSlidesFolder(QString &dir) const;
    // For the views while loading: advances the progress to row + m_progressBase; false when the load was
    // stopped (the view then returns at once).
    bool advanceLoadProgress(int row);
    bool isLoading() const { return m_loading; }
    // The icon of a slide at size (decoded once per path and size while the slides stay loaded).
    QPixmap slideIcon(const QString &path, const QSize &size);
    // The list item of a slide for both views: icon, text, tool tip, size hint and the path as role-256 data.
    QListWidgetItem *makeSlideItem(const QString &path, const QString &text, const QSize &iconSize,
                                   const QSize &itemSize);
    // The role-256 paths of list's rows, in row order.
    static std::vector<QString> listPaths(const QListWidget *list);
    // The settings both views' lists share (single selection, internal drag and drop, no horizontal bar); their
    // look comes from the style sheet by class.
    static void setUpSlideList(QListWidget *list, int viewMode, int spacing, const QSize &iconSize);
    // For the views while loading: insert(path, row) for every path with a progress step before each; false
    // when the load was stopped on the way.
    bool fillSlideRows(const std::vector<QString> &paths, const std::function<void(const QString &, int)> &insert);
    // A drop in view (0 normal, 1 grid) of the slide at row from onto row to (-1: the end): moves it there, in
    // the other view and in the slide list, and rewrites "ppt.align" when the page shows the current patient.
    void slideDropped(int view, int from, int to);
    // After a drop that moves nothing: the view's current row goes back to the current index.
    void dropIgnored(int view);

    QString m_pptDir;
    std::vector<QString> m_slideFiles;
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
    QProgressDialog *m_progressDlg = nullptr;
    int m_progressBase = 0;

public slots:
    void slot_add_picture();
    void slot_delete_picture();
    void slot_open_picture_dir();
    void slot_save_ppt();
    void slot_ppt_normal();
    void slot_ppt_grid();
    void slot_ppt_full_screen();

private:
    loadedPatient *m_patient;
    bool currentSlidesFolder(QString &dir) const;
    QListWidget *viewList(int view) const;
    void loadSlides(const QString &dir);
    void syncViews();
    void dropIcons(const QString &path);
    bool addOnePicture(const QString &dir, const QString &source);

    imagePPTNormal *m_normal = nullptr;
    imagePPTGrid *m_grid = nullptr;
    QHash<QString, QPixmap> m_iconCache;
    std::unique_ptr<slideIconJobs> m_iconJobs;   // while loading: icons decoded ahead on the pool
    bool m_loading = false;
    bool m_loadStopped = false;
    bool m_reloadPending = false;
};
