// The sorting controller: shows the groups of the sorting session (its time points, sorted by the server's
// classification or read from "image.align") and keeps the watermark font panel; the work is the session's.
#pragma once

#include "photos/sorting/alignfile.h"
#include "photos/sorting/aligninfo.h"
#include "photos/sorting/sortingsession.h"

#include "shell/widgets/basewidget.h"

#include <QButtonGroup>
#include <QStackedWidget>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

class QListWidget;
class fontTools;
class loadedPatient;
class imageAlignCtrlListItem;
class imageAlignGroup;
class imageAlignMode;
class myLabelSplite;

// The groups and their state belong to m_session; the controller shows them (it is the session's view) and
// forwards the work to it.
class imageAlignCtrl : public baseWidget, private sortingSession::view
{
    Q_OBJECT
public:
    // Shows session's groups (the controller is the session's view while it lives) and follows patient:
    // loaded (also again: its files changed) empties the page so that the next visit sorts its image_align
    // folder, and sorts it once the event loop turns when the page is still shown; renamed moves the page onto
    // the new folder, keeping what it shows; cleared empties it. Neither is owned; both must outlive the
    // controller.
    imageAlignCtrl(loadedPatient &patient, sortingSession &session, QWidget *parent = nullptr);
    ~imageAlignCtrl() override;
    // Sorts the loaded patient when its image_align folder differs from the one sorted last; the page of the
    // same folder stays as it is (time points left out wait for startAlign or the patient loaded again).
    void loadAlign();
    // Empties the sorting page and frees the groups; m_alignDir stays.
    void clearAlign();
    // Sorts every time point under imageAlignDir: the stored state when there is one that reads, otherwise the
    // server's classification of its photographs. Unsaved sorting edits are saved first. Damaged states,
    // unwritten files and an unreachable or silent server are said once at the end (sortingSession::run). For
    // the folder shown when its last run left time points out (no answer, a file not written), only those are
    // sorted; the groups shown and their edits stay.
    void startAlign(const QString &imageAlignDir);

    // Creates the watermark font panel (hidden, on page) when there is none.
    void createFontTools(QWidget *page);
    // Builds the group's page for a freshly classified group (none yet: photos stay out of the cells).
    void placeGroup(align_group_info *group);
    // Lists the groups of m_groupList after a run.
    void showGroups(const QString &imageAlignDir);
    // Lists groups added by a second try, each at its folder's place; the shown group stays.
    void showAddedGroups(const QString &imageAlignDir, const std::vector<align_group_info *> &groups);

    // Writes the group's state to timePointDir's "image.align" (key pair 1, atomic). False when nothing
    // could be written; the old file then stays.
    bool writeAlignFile(const QString &timePointDir, align_group_info *group);
    // Reads the group's "image.align" under imageAlignDir into group and the font panel; true for a file that
    // deciphers to a JSON object.
    bool readAlignFile(const QString &imageAlignDir, align_group_info *group);
    // Records a picture the user imported into a cell of the shown group and rewrites its state; nothing when
    // no group is shown or the state file cannot be written.
    void recordImportedPicture(const QString &timePointDir, const QString &viewName, const QString &srcPath,
                               myLabelSplite *cell);

    // The watermark settings the state file stores: the session's, which the font panel shows.
    align_text_values labelValues() const { return m_session.labelValues(); }

    // Group list.
    imageAlignCtrlListItem *addGroupListItem(int row, align_group_info *group);
    imageAlignCtrlListItem *findGroupListItem(const QString &timeName, const QString &suffix) const;
    imageAlignCtrlListItem *listItemAt(int row) const;
    void updateGroupListButtons(imageAlignCtrlListItem *item);
    // Shows the item's group page; null shows the current page again (with the template page m_modeIndex).
    void showGroup(imageAlignCtrlListItem *item);
    void setModeIndex(int index);
    // Adds (or selects) a custom-template group of mouldType 4..11 for the date of item's group.
    void addCustomGroup(imageAlignCtrlListItem *item, int mouldType);
    // Deletes the custom group of item (mould types 4..11 only): its page, record, row and sorting files;
    // the photographs of an "image_zoo" folder in it stay. False when it is no custom group or a file could
    // not be removed; a group whose state file stays remains listed.
    bool deleteCustomGroup(imageAlignCtrlListItem *item);

    // Results, all written under m_alignDir (the folder the groups came from). saveAlignResult clears the
    // patient's modified flag only when every write succeeded; otherwise it says so and keeps the flag.
    bool saveAlignResult(bool all);
    // Deletes the results of the folder whose groups the page shows (m_alignDir; with none the current
    // patient's) after a question; says so when a file or folder could not be removed. False when nothing was asked
    // or something stayed.
    bool deleteAlignResults();
    void openResultDir();
    bool generatePptImages();
    // Opens dir with the shell's default handler when it is a folder inside m_alignDir; false otherwise.
    bool openFolderInside(const QString &dir);

    // How a folder is opened; tests replace it.
    static std::function<bool(const QUrl &)> s_openUrl;

    int m_groupCount = 0;
    QListWidget *m_listWidget = nullptr;
    QButtonGroup m_buttonGroup;
    int m_curRow = 0;
    int m_modeIndex = 0;
    QString m_alignDir;                          // image_align folder of the last run; empty forces a run
    bool m_runIncomplete = false;                // a time point was left out: startAlign sorts it again
    QString m_refusedDir;                        // a run just refused after a failed save; cleared by the event loop
    loadedPatient *m_patient;                    // followed; not owned
    bool m_sorting = false;                      // a run is under way
    sortingSession &m_session;                   // owns the groups; not owned
    std::vector<align_group_info *> m_groupList; // the session's groups in order; not owned
    QStackedWidget m_groupStack;
    imageAlignGroup *m_curGroupWidget = nullptr; // the shown group page, null when none
    imageAlignMode *m_curMode = nullptr;         // the shown template page, null when none
    fontTools *m_fontTools = nullptr;           // shows the session's watermark settings

signals:
    // The sorting edits became unsaved (true) or were saved; follows the session's modifiedChanged.
    void alignModifiedChanged(bool modified);
    // The sorting run rewrote (turned) the photos at paths in the time point timeName of the library libDir.
    void photosTurned(const QString &libDir, const QString &timeName, const std::vector<QString> &paths);

public slots:
    void slot_text_font_type(const QString &family);
    void slot_text_font_size(const QString &size);
    void slot_text_font_alpha(const QString &alpha);
    void slot_text_font_degree(const QString &degree);
    void slot_text_font_color();
    void slot_mark_text_changed(const QString &text);
    void slot_click_group_list();
    void slot_click_group_list_add();
    void slot_click_group_list_del();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // sortingSession::view
    void placeNewGroup(align_group_info &group) override;
    void restoreGroup(const QString &imageAlignDir, align_group_info &group) override;
    void dropGroup(align_group_info &group) override;
    void showStoredLabel(align_text_values &label) override;
    bool slidePage(const align_group_info &group, slide_page_info &page) override;
    void showSlides(align_group_info &group, const QString &head, const QString &tooth) override;
    // The group's first template page; null when it has none.
    static imageAlignMode *firstMode(const align_group_info &group);

    // The font panel's fields show label (not while a stored label is being shown).
    void showLabel(const align_text_values &label);
    // The font panel's fields take label's values (the panel must exist).
    void putLabelInPanel(const align_text_values &label);
    bool m_showingLabel = false;                 // a stored label is being shown in the font panel

    // m_groupList again from the session.
    void syncGroupList() { m_groupList = m_session.groupPointers(); }
    imageAlignGroup *addGroupPage(align_group_info *group);
    void removeGroupPage(align_group_info *group);
    imageAlignCtrlListItem *senderRow() const;
    // The year label on the first row of each year only.
    void updateYearLabels();
    // Sorts again the time points the last run left out.
    void sortLeftOut();
    // Connects the loaded patient's signals (the constructor's).
    void followPatient();
    // The loaded patient's folder moved from oldDir to newDir: every path of the groups and cells follows.
    void movePatientDir(const QString &oldDir, const QString &newDir);
    // Empties the page and forgets the folder: the next visit sorts.
    void forgetPatient();
};

// Template display name of a mould type: "九宫格", "十字", "面相 x 1" .. "上下颌 x 2", or empty.
QString mouldTypeName(const align_group_info &group, int mouldType);

