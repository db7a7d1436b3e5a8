// The sorting of one patient's image_align folder without widgets: the groups of its time points with their
// stored state "image.align", the run that reads or classifies every time point, and the results made from
// the cells' data (saved views, slide images).
#pragma once

#include "photos/sorting/alignfile.h"
#include "photos/sorting/aligninfo.h"
#include "photos/sorting/celladjustments.h"
#include "photos/sorting/celledits.h"
#include "photos/sorting/slidecomposer.h"

#include <QObject>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QByteArray;
class jobContext;
class sortingClassifier;
struct image_file_info;

// The group's folder name split as the sorting run names groups: a 13-character name is a date, "-" and a
// two-digit suffix.
void splitAlignDirName(const QString &name, QString &timeName, QString &timeSuffix);

// One photo cell of a group's page: everything the cell shows, the state file stores and the saved view is
// made from. The session is its only writable home; the cell widget shows it.
struct sorting_view_cell
{
    int index = 0;              // position among the page's photo cells, in creation order
    bool selected = false;      // the check mark shows
    QString viewName;
    QString picturePath;        // empty: the cell has nothing to show or save
    align_cell_values values;
    cellWatermark mark;
    int viewWidth = 1;          // the cell's width on screen, for the watermark's scale
    cellEditAnchors anchors;    // what its zoom and drag steps are measured from
};

// What the session holds of a group's page: the values the state file and the saved views are made from.
struct sorting_page_cells
{
    std::vector<sorting_view_cell> cells;   // the page's photo cells in creation order
    std::vector<int> fileCells;             // per file_list entry: the index in cells of the cell showing it, or -1
    bool hasMark = false;                   // the page has a mark text box
    align_text_values mark;                 // its text and font
};

class sortingSession : public QObject
{
    Q_OBJECT
public:
    // What the session asks of whoever shows its groups. Every call has a default that shows nothing: no page,
    // no cells. The cells' values are asked only when the session takes a page (placeCells); from then on the
    // session holds them and every edit goes through it.
    class view
    {
    public:
        virtual ~view() = default;
        // A freshly classified group: build its page (which opens it in the session, openPage) and place its
        // photographs (placeCell, linkFile).
        virtual void placeNewGroup(align_group_info &group);
        // The group's page places the stored cell states of cell_list (under imageAlignDir) in the session.
        virtual void restoreGroup(const QString &imageAlignDir, align_group_info &group);
        // The group leaves the session: its page goes and file_list's cells are unlinked.
        virtual void dropGroup(align_group_info &group);
        // Shows watermark settings read from a state file in the font panel; label becomes what the panel
        // shows (a value its boxes do not offer falls back).
        virtual void showStoredLabel(align_text_values &label);
        // For a view whose pages do not open themselves in the session: the photo cells of group's page in
        // creation order; false when it describes none (the default).
        virtual bool resultCells(const align_group_info &group, std::vector<sorting_view_cell> &cells) const;
        // The same with the cell showing each photograph and the mark text box. The default links no
        // photograph and has no mark text box.
        virtual bool pageCells(const align_group_info &group, sorting_page_cells &page) const;
        // What group's slide images are drawn from (its first template page); false when it has none.
        virtual bool slidePage(const align_group_info &group, slide_page_info &page);
        // The slide images just made for group, each "" when it was not written.
        virtual void showSlides(align_group_info &group, const QString &head, const QString &tooth);
    };

    // value of 0..maximum, reported as the work reaches it.
    using Progress = std::function<void(int value, int maximum)>;

    explicit sortingSession(QObject *parent = nullptr);
    ~sortingSession() override;

    // Not owned; null shows nothing. The view must outlive the session or be unset first.
    void setView(view *v) { m_view = v; }

    // The groups in the order they were created (after a run: folder-name order).
    const std::vector<std::unique_ptr<align_group_info>> &groups() const { return m_groups; }
    // Plain pointers to the groups, in order; valid until the group leaves.
    std::vector<align_group_info *> groupPointers() const;
    // Takes the group; returns it.
    align_group_info *addGroup(std::unique_ptr<align_group_info> group);
    // The view drops the group's page, then the group is freed. Nothing for a group the session does not hold.
    void removeGroup(align_group_info *group);
    // Every group leaves, first to last, and the sorting is no longer modified.
    void clear();

    // The default watermark settings (no font panel): "黑体", 26, 30 degrees, red, 40 %.
    static align_text_values defaultLabelValues();

    // The watermark settings (the font panel's): the defaults until a state is read or the panel edits them;
    // the groups leaving (clear) bring the defaults back.
    align_text_values labelValues() const { return m_label; }
    // An edit in the font panel: every value that differs from the held one is given to every photo cell of
    // every page the session holds (the opacity as the colour's alpha, x 255 / 100; a colour keeps each
    // cell's alpha), marksChanged says so per group, labelChanged follows, and the sorting is marked unsaved.
    void editLabel(const align_text_values &label);
    // Holds label as the watermark settings without touching the cells or the modified flag.
    void setLabelValues(const align_text_values &label);

    // The watermark of a photo cell that no state or font panel has set.
    static cellWatermark defaultCellMark();
    // The mark text and font of a mark text box that no state has set (its text is the group's day).
    static align_text_values defaultMarkText();

    // The page of group was built: its photo cells' view names in creation order and whether it has a mark
    // text box. The session holds one record per cell from now on (default values, no picture, no photograph
    // linked) and mark as the mark text box's; the page shows what is held here. Replaces a page held before.
    // The group need not be held yet (a run builds the page of a group before it holds it).
    void openPage(const align_group_info *group, const QStringList &viewNames, bool hasMark,
                  const align_text_values &mark);
    // A view that describes its pages (pageCells) instead of opening them: the session takes what it
    // describes for group as the page it holds. Nothing when the view describes none.
    void placeCells(const align_group_info *group);
    // What the session holds of group's page; false when it holds none (no page). A view that describes its
    // pages is asked once here.
    bool heldCells(const align_group_info *group, sorting_page_cells &page);
    // Read-only views of the held page and of the record of the cell showing viewName; null when none is held.
    const sorting_page_cells *heldPage(const align_group_info *group) const;
    const sorting_view_cell *heldCell(const align_group_info *group, const QString &viewName) const;

    // A placement, no edit (a run's placement, a restored state, a folder that moved, a cell's check mark or
    // width): change is given the record of the cell showing viewName in group, and cellChanged follows.
    // Nothing when no such cell is held.
    void placeCell(const align_group_info *group, const QString &viewName,
                   const std::function<void(sorting_view_cell &)> &change);
    // The check mark of the cell showing viewName in group came or went (no edit: the flag stays).
    void selectCell(const align_group_info *group, const QString &viewName, bool selected);
    // The cell showing viewName in group shows the picture at path now (empty: none); no edit by itself.
    void setCellPicture(const align_group_info *group, const QString &viewName, const QString &path);
    // The user removed the picture of that cell: its view is left out of the next save, and the sorting is
    // marked unsaved. The state keeps the photograph in the cell, so the picture comes back at the next load.
    void removeCellPicture(const align_group_info *group, const QString &viewName);
    // The photograph file_list[fileIndex] of group is shown by the cell of viewName from now on.
    void linkFile(const align_group_info *group, size_t fileIndex, const QString &viewName);
    // The cell of viewName in group is width pixels wide on screen now (the watermark's scale of its view).
    void setCellWidth(const align_group_info *group, const QString &viewName, int width);
    // The mark text box of group shows mark as stored (no edit); markTextChanged follows.
    void placeMarkText(const align_group_info *group, const align_text_values &mark);

    // Writes group's state to timePointDir's "image.align" (key pair 1, atomic) from the cells, mark text and
    // watermark the session holds (the mark goes into the group's mark fields too). False when nothing could
    // be written; the old file then stays.
    bool writeState(const QString &timePointDir, align_group_info &group);
    // The "image.align" object writeState writes for group (its mark taken from the page held).
    QJsonObject stateObject(align_group_info &group);
    // Reads the group's "image.align" under imageAlignDir into group (the stored watermark is shown by the
    // view and held as the session's; every cell state gets the held watermark). True for a file that
    // deciphers to a JSON object.
    bool readState(const QString &imageAlignDir, align_group_info &group);

    // Replaces the groups by the time points under imageAlignDir, in folder-name order: the stored state when
    // a time point has one that reads, otherwise classifier's classification of its photographs (parsed,
    // photographs turned back, placed by the view, then stored). With n sub-folders, progress gets 2, then
    // i + 3 for folder i, n + 4, groupsReplaced is emitted, then n + 5. A time point that got no answer, or
    // whose state or cell pictures could not be written, is left out and sets runIncomplete(). Said once at
    // the end, each in one message: the days whose stored state was damaged (classified again), those whose
    // damaged state cannot be sorted again (no photographs: a custom template's folder; said once while the
    // file stays as it is), the files that could not be written, and an unreachable or silent server (when no
    // time point was answered).
    // After a time-out no further time point is sent in the run. A stored state whose cell pictures are
    // missing (never written) gets them made again from its classification. No sub-folder: no progress, no
    // signal. A null classifier fails every time point that needs one.
    void run(const QString &imageAlignDir, sortingClassifier *classifier, const Progress &progress);
    // The same for only the time points under imageAlignDir that hold no group (those the last run left
    // out); the groups held stay as they are. groupsAdded (before the last progress step) and the result
    // list the groups added, in folder-name order; no time point left out: no progress, no signal.
    std::vector<align_group_info *> runAgain(const QString &imageAlignDir, sortingClassifier *classifier,
                                             const Progress &progress);
    // A time point of the last run was left out: it is tried again on the next run.
    bool runIncomplete() const { return m_runIncomplete; }

    // Deletes the sorting results under imageAlignDir after the groups have left (clear): "ppt_align" and
    // "align_result" are emptied (made again), and every time point loses its pictures and "image.align";
    // the photographs in "image_zoo" stay. False when a file or folder stayed.
    bool deleteResults(const QString &imageAlignDir);
    // Deletes the custom-template group (mould types 4..11 with a suffix) and its files under imageAlignDir:
    // its "image.align" first (while it stands the group loads again, so it stays, and the result is false),
    // then its pictures and sub-folders except "image_zoo", and the folder when empty. The group leaves
    // unless its state stayed. False for no custom group or when something stayed.
    bool deleteCustomGroup(const QString &imageAlignDir, align_group_info *group);

    // Saves the views of the cells the session holds (every cell with a picture when all, else the selected
    // ones) as "align_result/<group folder>/<view name>.jpg" under imageAlignDir (saveCellView's bytes, made
    // ahead on the pixel pool and written in order; the event loop turns after each view and while the pool
    // works) and rewrites each group's "image.align"; groups without a page are passed over, and so is a group
    // whose result folder cannot be made. In context: the views are made on the pool, every folder, view and
    // state file written on its disk lane in order; a step (0 of 8 x the group count once the result folder
    // stands, 8 x i + n + 1 for cell n of group i, then the maximum) turns. resultsSaved lists every file not written. True,
    // and the modified flag cleared, when every write succeeded except views whose picture cannot be read.
    // Says nothing.
    bool saveResults(const QString &imageAlignDir, bool all, jobContext &context);

    // Makes the slide images of groups (nulls and groups without a template page are passed over) in pptDir,
    // "<group folder>_head.jpg" and "_tooth.jpg", from the view's template page with the values, pictures and
    // marks the session holds, and merges the new ones, head before teeth, into its "ppt.align". progress gets 0 of the group count once pptDir stands, then i + 1 after group i.
    // slidesMade lists the images written. False when pptDir cannot be made or the slide list not written
    // ("保存幻灯列表失败!" is said; a slide image that cannot be made says "合成图片失败!").
    bool makeSlides(const QString &pptDir, const std::vector<align_group_info *> &groups, const Progress &progress);

    // The one entry of every edit of a photo cell (tool panel, drag, zoom, imported picture): change is given
    // the record of the cell showing viewName in group, cellChanged follows and the sorting is marked unsaved.
    // Nothing for a group the session does not hold or a cell it does not know.
    void editCell(const align_group_info *group, const QString &viewName,
                  const std::function<void(sorting_view_cell &)> &change);
    // The edit that gives the cell values.
    void editCell(const align_group_info *group, const QString &viewName, const align_cell_values &values);
    // An edit of group's mark text or of its font: kept as the group's mark (the page's mark text box),
    // markTextChanged follows and the sorting is marked unsaved. Nothing for a group the session does not hold.
    void editMarkText(const align_group_info *group, const align_text_values &mark);

    // The sorting edits are unsaved (true) or saved. modifiedChanged follows every call, so a listener whose
    // flag was reset elsewhere hears it again.
    void setModified(bool modified);
    bool isModified() const { return m_modified; }

signals:
    // A run has put its groups in place (before its last progress step).
    void groupsReplaced(const QString &imageAlignDir);
    // runAgain added groups (appended to groups()).
    void groupsAdded(const QString &imageAlignDir, const std::vector<align_group_info *> &groups);
    // A group was added or removed, or the groups were cleared.
    void groupListChanged();
    // A run turned photographs of the time point timePointName under imageAlignDir back upright (the
    // classification saw them turned); paths may be empty.
    void photosTurned(const QStringList &paths, const QString &imageAlignDir, const QString &timePointName);
    void modifiedChanged(bool modified);
    // The record of the cell showing viewName in group changed (placed, edited, selected, its picture).
    void cellChanged(const align_group_info *group, const QString &viewName);
    // The mark text or font of group's mark text box changed.
    void markTextChanged(const align_group_info *group);
    // The watermark settings held changed (editLabel, setLabelValues, a state read, clear).
    void labelChanged(const align_text_values &label);
    // editLabel changed the watermarks of group's photo cells (heldCells has them).
    void marksChanged(const align_group_info *group);
    // saveResults ended; failedFiles are the files it could not write (empty: everything was written), cause
    // the system's cause of the first view whose write failed (empty when none did).
    void resultsSaved(const QStringList &failedFiles, const QString &cause);
    // makeSlides ended; files are the slide images it wrote in pptDir, in slide order.
    void slidesMade(const QString &pptDir, const QStringList &files);

private:
    view m_noView;
    view *m_view = nullptr;
    std::vector<std::unique_ptr<align_group_info>> m_groups;
    bool m_runIncomplete = false;
    bool m_modified = false;
    std::map<const align_group_info *, sorting_page_cells> m_pages;
    align_text_values m_label = defaultLabelValues();
    QSet<QString> m_saidUnreadable;   // damaged states said unreadable, by path, size and time

    // True the first time a damaged state file is met as it is now (said then); false when it was said.
    bool noteUnreadableState(const QString &path);

    bool holds(const align_group_info *group) const;
    // The page held for group, taken from the view when none is held yet; null without a page.
    sorting_page_cells *pageOf(const align_group_info *group);
    sorting_view_cell *cellOf(const align_group_info *group, const QString &viewName);
    // The view drops group's page and the session what it held of it.
    void dropPage(align_group_info &group);
    // The pictures of the cells placed for group's photographs that were not written (a cell showing a photo
    // of file_list without its picture on disk, a photo that cannot be read excepted); empty when all stand.
    QStringList unwrittenPictures(const align_group_info &group);

    view &shownBy() { return m_view ? *m_view : m_noView; }

    struct runNotes;
    // The group of the time point folder name, read or classified; null when it is left out.
    std::unique_ptr<align_group_info> sortTimePoint(const QString &imageAlignDir, const QString &name,
                                                    sortingClassifier *classifier, runNotes &notes);
    // group's stored state whose cells' pictures were never written (a full disk): the pictures are made again
    // from the stored classification, the cells whose pictures stand keep their state. Null when pictures
    // still cannot be written (said in notes).
    std::unique_ptr<align_group_info> remakeMissingPictures(const QString &imageAlignDir, const QString &timePointDir,
                                                            std::unique_ptr<align_group_info> group, runNotes &notes);
    // Asks classifier to classify the photos of timePointDir: requests are what was sent, replyText the
    // accepted reply. False (the run incomplete, the server's failure in notes) without a classification.
    bool classifyPhotos(const QString &timePointDir, const std::vector<image_file_info> &photos,
                        sortingClassifier *classifier, runNotes &notes, std::vector<align_file_info> &requests,
                        QByteArray &replyText);
    void sayRunNotes(const runNotes &notes);
    // Sorts the time points among names into new groups (other names only count for progress: 2, i + 3 for
    // name i, n + 4, then placed with the new groups, n + 5) and says the run's notes once.
    std::vector<align_group_info *> sortTimePoints(
        const QString &imageAlignDir, const QStringList &names, sortingClassifier *classifier,
        const Progress &progress, const std::function<void(const std::vector<align_group_info *> &)> &placed);
    // A stored cell shows a photo that stands while its picture is missing.
    static bool picturesMissing(const QString &imageAlignDir, const align_group_info &group);

    struct savedViews;
    // The views a save writes: of every cell with a picture (all) or of the selected ones, in group order.
    savedViews collectSavedViews(bool all);
    // The files of a group whose result folder dir could not be made: its views to save and its state file.
    static QStringList unsavedGroupFiles(const savedViews &saved, size_t group, const QString &dir,
                                         const QString &groupDir);
};
