/*
 * Holds the sorted time points of one patient and moves them between disk, the classification
 * service and the view that shows them. A run goes through the folders: a readable stored state is
 * loaded, otherwise the photographs are classified, turned, placed in cells and stored. The
 * groups, their page cells and the watermark label are the shared state; label edits change it,
 * and saves, slides and stored states are made from it. A group's page has to be dropped while the
 * group still exists. Problems met in a run are collected and told at its end.
 */
#include "photos/sorting/sortingsession.h"

#include "photos/library/imageinfo.h"
#include "photos/library/imagelibindex.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/cellviewbatch.h"
#include "photos/sorting/predictreply.h"
#include "photos/sorting/sortingclassifier.h"
#include "shell/coremessages.h"
#include "shell/filehelpers.h"
#include "shell/jobcontext.h"
#include "shell/patientlayout.h"
#include "shell/stagedfile.h"
#include "slideshow/pptalignfile.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>

#include <algorithm>

namespace {

// Decides whether a label change is worth a signal, so a field added to the label has to be
// compared here as well.
bool sameText(const align_text_values &a, const align_text_values &b)
{
    return a.textIn == b.textIn && a.fontFamily == b.fontFamily && a.fontSize == b.fontSize
        && a.fontDegree == b.fontDegree && a.textColor == b.textColor && a.alphaPercent == b.alphaPercent;
}

} // namespace

// The base versions of the view's calls do nothing or report that there is nothing to show, so a
// view overrides just what it supports.
void sortingSession::view::placeNewGroup(align_group_info &)
{
}

void sortingSession::view::dropGroup(align_group_info &group)
{
    // The cells belong to the view; the files must not keep pointers to them once the group has
    // left it.
    for (align_file_info &file : group.file_list)
        file.cell = nullptr;
}

void sortingSession::view::restoreGroup(const QString &, align_group_info &)
{
}

void sortingSession::view::showStoredLabel(align_text_values &)
{
}

bool sortingSession::view::resultCells(const align_group_info &, std::vector<sorting_view_cell> &) const
{
    return false;
}

bool sortingSession::view::pageCells(const align_group_info &group, sorting_page_cells &page) const
{
    if (!resultCells(group, page.cells))
        return false;
    // With -1 for each photograph no file is tied to a cell, so stateObject finds no cell values
    // for the files of such a page.
    page.fileCells.assign(group.file_list.size(), -1);
    page.hasMark = false;
    return true;
}

bool sortingSession::view::slidePage(const align_group_info &, slide_page_info &)
{
    return false;
}

void sortingSession::view::showSlides(align_group_info &, const QString &, const QString &)
{
}

sortingSession::sortingSession(QObject *parent)
    : QObject(parent)
{
}

sortingSession::~sortingSession() = default;

align_text_values sortingSession::defaultLabelValues()
{
    align_text_values label;
    label.fontFamily = QStringLiteral("黑体");
    label.fontSize = 26;
    label.fontDegree = 30;
    label.textColor = QColor(255, 0, 0);
    label.alphaPercent = 40;
    return label;
}

// The pointers are borrowed: each is valid until its group is removed or the session is cleared.
std::vector<align_group_info *> sortingSession::groupPointers() const
{
    std::vector<align_group_info *> out;
    out.reserve(m_groups.size());
    for (const auto &group : m_groups)
        out.push_back(group.get());
    return out;
}

// Takes ownership and returns a borrowed pointer. The group sits on the heap, so the pointer stays
// valid when the vector grows.
align_group_info *sortingSession::addGroup(std::unique_ptr<align_group_info> group)
{
    m_groups.push_back(std::move(group));
    emit groupListChanged();
    return m_groups.back().get();
}

void sortingSession::removeGroup(align_group_info *group)
{
    const auto it = std::find_if(m_groups.begin(), m_groups.end(),
                                 [group](const std::unique_ptr<align_group_info> &g) { return g.get() == group; });
    if (it == m_groups.end())
        return;
    // The page goes first, because dropPage needs the group that erase destroys. After this call
    // the caller's pointer is dead.
    dropPage(**it);
    m_groups.erase(it);
    emit groupListChanged();
}

// Empties the session in a fixed order: modified flag, label, then the groups. The first two are
// reset even when no group is held, while groupListChanged is sent only when there were groups.
void sortingSession::clear()
{
    // Nothing unsaved stays once the groups have left.
    if (m_modified)
        setModified(false);
    // The watermark settings belong to the groups shown; the next ones start from the defaults.
    if (!sameText(m_label, defaultLabelValues()))
        setLabelValues(defaultLabelValues());
    if (m_groups.empty())
        return;
    // Each group is taken out of the view while it still exists, since dropGroup writes into its
    // files; the containers are emptied afterwards.
    for (auto &group : m_groups)
        shownBy().dropGroup(*group);
    m_pages.clear();
    m_groups.clear();
    emit groupListChanged();
}

// Builds the JSON state of a group from its page and the session's label. It also writes the text
// cell's values back into the group, which is why the group is not const. Without a page no file
// gets cell values.
QJsonObject sortingSession::stateObject(align_group_info &group)
{
    // A group being placed by a run is not held yet; its page is.
    const sorting_page_cells *page = pageOf(&group);
    const bool hasMark = page && page->hasMark;
    align_text_values mark;
    if (hasMark) {
        // "mark_text" comes from the group's mark text box; a group without one stores {}.
        mark = page->mark;
        group.mark_text_in = mark.textIn;
        group.mark_font_family = mark.fontFamily;
        group.mark_font_size = mark.fontSize;
        group.mark_font_degree = mark.fontDegree;
        group.mark_text_color = QColor(mark.textColor.red(), mark.textColor.green(), mark.textColor.blue(),
                                       qBound(0, mark.alphaPercent, 100));
    }
    // Tells alignFileObject which cell values belong to a photograph, going from the file's place
    // in file_list through fileCells to the cell. The third file has index 2; if fileCells[2] is
    // 4, it gets the values of cells[4]. False means that the photograph has no cell.
    const AlignCellValuesFn cells = [page, &group](const align_file_info &entry, align_cell_values &values) {
        if (!page || group.file_list.empty())
            return false;
        // The index comes from the entry's address, so the entry has to be the element of
        // file_list itself; a copy would give a meaningless index.
        const size_t index = size_t(&entry - group.file_list.data());
        if (index >= page->fileCells.size())
            return false;
        const int cell = page->fileCells[index];
        if (cell < 0 || size_t(cell) >= page->cells.size())
            return false;
        values = page->cells[size_t(cell)].values;
        return true;
    };
    return alignFileObject(group, cells, m_label, hasMark ? &mark : nullptr);
}

bool sortingSession::writeState(const QString &timePointDir, align_group_info &group)
{
    return writeAlignJson(timePointDir, stateObject(group));
}

// Fills the group from its stored state file. False means the file could not be read as JSON, and
// then neither the group nor the label has changed. The group's time name and suffix must be set
// beforehand, because they make up the folder name.
bool sortingSession::readState(const QString &imageAlignDir, align_group_info &group)
{
    QJsonObject object;
    if (!readAlignJson(patientLayout::alignFile(joinPath(imageAlignDir, alignGroupDirName(group))), object))
        return false;
    align_text_values label;
    bool hasLabel = false;
    readAlignFileObject(object, imageAlignDir, group, label, hasLabel);
    if (hasLabel) {
        // The view gets the label by reference before the session takes it over, so what it leaves
        // there is what counts. Each stored label replaces m_label; after a run over several time
        // points the last one read holds.
        shownBy().showStoredLabel(label);
        setLabelValues(label);
    }
    // The cells take the session's label, which is the file's own if it had one and otherwise the
    // one already in force.
    const align_text_values &shown = m_label;
    for (align_cell_info &cell : group.cell_list) {
        cell.label_text_in = shown.textIn;
        cell.label_font_family = shown.fontFamily;
        cell.label_font_size = shown.fontSize;
        cell.label_font_degree = shown.fontDegree;
        cell.label_text_color = shown.textColor;
        cell.label_text_color.setAlpha(qBound(0, shown.alphaPercent, 255));
    }
    return true;
}

// Replaces the label without touching the marks of held cells or the modified flag; editLabel is
// the way to change what is shown.
void sortingSession::setLabelValues(const align_text_values &label)
{
    m_label = label;
    emit labelChanged(m_label);
}

// Applies a user's edit of the label to the held pages. Only the fields that differ from the label
// before are passed on, so a cell keeps its own value in the others: a size going from 26 to 30
// sets 30 in each mark and leaves its text, font and colour alone.
void sortingSession::editLabel(const align_text_values &label)
{
    const align_text_values before = m_label;
    // Both colours are rebuilt from their RGB value, which drops the alpha, so a change of
    // transparency alone does not count as a new colour.
    const bool rgb = QColor(label.textColor.rgb()) != QColor(before.textColor.rgb());
    for (const auto &group : m_groups) {
        sorting_page_cells *page = pageOf(group.get());
        if (!page)
            continue;
        bool changed = false;
        for (sorting_view_cell &cell : page->cells) {
            const cellWatermark old = cell.mark;
            cellWatermark &mark = cell.mark;
            if (label.fontFamily != before.fontFamily)
                mark.fontFamily = label.fontFamily;
            if (label.fontSize != before.fontSize)
                mark.fontSize = label.fontSize;
            if (label.fontDegree != before.fontDegree)
                mark.degree = label.fontDegree;
            if (label.textIn != before.textIn)
                mark.text = label.textIn;
            // The new colour comes with the mark's present alpha; transparency follows
            // alphaPercent alone.
            if (rgb)
                mark.color = QColor(label.textColor.red(), label.textColor.green(), label.textColor.blue(),
                                    mark.color.alpha());
            // Percent becomes 0 to 255: 40 gives 40 * 255 / 100 = 102.
            if (label.alphaPercent != before.alphaPercent)
                mark.color.setAlpha(label.alphaPercent * 255 / 100);
            changed = changed || old.text != mark.text || old.fontFamily != mark.fontFamily
                || old.fontSize != mark.fontSize || old.color != mark.color || old.degree != mark.degree;
        }
        // Sent once per group with a changed mark, while m_label still holds the old label.
        if (changed)
            emit marksChanged(group.get());
    }
    m_label = label;
    if (!sameText(label, before))
        emit labelChanged(m_label);
    // An edit counts as a modification even when every field equals the old one.
    setModified(true);
}

void splitAlignDirName(const QString &name, QString &timeName, QString &timeSuffix)
{
    timeName = name;
    timeSuffix.clear();
    // A name of 13 characters is a 10-character time name, one separator and a 2-character suffix:
    // "0123456789-02" gives "0123456789" and "02". Other lengths are taken whole, with no suffix.
    if (name.size() == 13) {
        timeName = name.left(10);
        timeSuffix = name.right(2);
    }
}

namespace {

QString joinedNames(const QStringList &names)
{
    return names.join(QStringLiteral("\n"));
}

} // namespace

// What one run met besides its groups: said once at its end.
struct sortingSession::runNotes
{
    bool unreachable = false;    // a network error or a time-out
    // Stored states are still loaded after this is set, because the flag is looked at only where
    // photographs would have to be sent.
    bool timedOut = false;       // the server timed out: no more requests in this run
    // Set by any non-empty reply that came without an error, even one then refused as no
    // classification; it keeps the network message from being shown.
    bool answered = false;
    QString networkError;
    QStringList damagedDays;     // stored states that could not be read, classified again
    QStringList unreadable;      // stored states that could not be read, of time points without photographs
    QStringList unwritten;       // files that could not be written
};

// Lists the view pictures that should be on disk for the group's placed photographs but are not. A
// photograph without a cell, or in a cell without a view name, expects no picture. Empty when
// nothing is missing or the group has no page.
QStringList sortingSession::unwrittenPictures(const align_group_info &group)
{
    QStringList missing;
    const sorting_page_cells *page = pageOf(&group);
    if (!page)
        return missing;
    for (size_t i = 0; i < group.file_list.size() && i < page->fileCells.size(); ++i) {
        const int n = page->fileCells[i];
        if (n < 0 || size_t(n) >= page->cells.size())
            continue;
        const sorting_view_cell &cell = page->cells[size_t(n)];
        if (cell.viewName.isEmpty() || (!cell.picturePath.isEmpty() && QFileInfo(cell.picturePath).isFile()))
            continue;
        const align_file_info &file = group.file_list[i];
        // A photo that cannot be read has no picture to make; that is no failed write.
        if (!QImageReader(file.file_path).canRead())
            continue;
        const QString path = patientLayout::viewPictureFile(file.time_dir, cell.viewName);
        // Two photographs can share a view and so the same picture file, which is named once.
        if (!missing.contains(path))
            missing << path;
    }
    return missing;
}

// True the first time a damaged file is met in this state. The key joins path, size and time of
// change, so the same file stays quiet in later runs and is told again once it has been altered.
bool sortingSession::noteUnreadableState(const QString &path)
{
    const QFileInfo info(path);
    const QString key = QStringLiteral("%1|%2|%3").arg(info.absoluteFilePath()).arg(info.size())
                            .arg(info.lastModified().toMSecsSinceEpoch());
    if (m_saidUnreadable.contains(key))
        return false;
    m_saidUnreadable.insert(key);
    return true;
}

// True when a stored cell's picture is gone although its photograph can still be read. A
// photograph that cannot be read is left out, since no remake could succeed and each run would try
// again.
bool sortingSession::picturesMissing(const QString &imageAlignDir, const align_group_info &group)
{
    for (const align_cell_info &cell : group.cell_list)
        if (!cell.file_name.isEmpty() && !cell.image_path.isEmpty() && !QFileInfo(cell.image_path).isFile()
            && QImageReader(joinPath(patientLayout::zooDir(joinPath(imageAlignDir, cell.dir_name)), cell.file_name))
                   .canRead())
            return true;
    return false;
}

// Brings one time point into a group by the cheapest way that works: the stored state as it is,
// the stored state with lost pictures remade, or a new classification. Null means the time point
// is not shown; the reason is in notes or m_runIncomplete, or there were no photographs. The
// caller gets ownership of the group, which is not yet held by the session.
std::unique_ptr<align_group_info> sortingSession::sortTimePoint(const QString &imageAlignDir, const QString &name,
                                                                sortingClassifier *classifier, runNotes &notes)
{
    QString timeName;
    QString timeSuffix;
    splitAlignDirName(name, timeName, timeSuffix);
    const QString timePointDir = joinPath(imageAlignDir, name);

    bool damaged = false;
    if (pathExists(patientLayout::alignFile(timePointDir))) {
        // A group of its own for the reading, so nothing half read reaches the new classification
        // below.
        auto group = std::make_unique<align_group_info>();
        group->time_name = timeName;
        group->time_suffix = timeSuffix;
        if (readState(imageAlignDir, *group)) {
            if (!picturesMissing(imageAlignDir, *group))
                return group;
            return remakeMissingPictures(imageAlignDir, timePointDir, std::move(group), notes);
        }
        // A damaged state: the time point is classified again, as if it had none.
        damaged = true;
    }

    std::vector<image_file_info> photos;
    readImageLibConfig(timePointDir, photos);
    if (damaged) {
        // Without photographs (a custom template's folder) nothing can be sorted again: the state stays as it
        // is, out of the page, and is said once while it does not change.
        if (!photos.empty())
            notes.damagedDays << name;
        else if (noteUnreadableState(patientLayout::alignFile(timePointDir)))
            notes.unreadable << name;
    }
    // Asked after the damage was noted, so that a damaged state without photographs is still told.
    if (photos.empty())
        return nullptr;
    // Behind the stored states on purpose: after a time-out those time points still load, and only
    // the ones needing the server are left for another run.
    if (notes.timedOut) {
        m_runIncomplete = true;
        return nullptr;
    }
    std::vector<align_file_info> requests;
    QByteArray replyText;
    if (!classifyPhotos(timePointDir, photos, classifier, notes, requests, replyText))
        return nullptr;

    auto group = std::make_unique<align_group_info>();
    group->time_name = timeName;
    group->time_suffix = timeSuffix;
    // The result needs no check, because acceptPredictReply has already proved the text to be an
    // object with a "res_list" array.
    parsePredictReply(replyText, requests, timePointDir, group.get());
    std::vector<QString> changed;
    // The files are turned before the group is placed, so that the cells work on upright
    // photographs.
    rotatePredictedPhotos(group.get(), changed);
    // Told before the cells are filled, as these files now hold other pixels than before. The
    // signal is sent with an empty list too.
    emit photosTurned(QStringList(changed.begin(), changed.end()), imageAlignDir, name);
    shownBy().placeNewGroup(*group);
    pageOf(group.get());
    // The classification is stored even when the cells' pictures could not be written, so that the photos
    // are not sent (and turned) again; the next run makes the pictures from it.
    const bool stored = writeState(timePointDir, *group);
    const QStringList missing = unwrittenPictures(*group);
    if (!stored || !missing.isEmpty()) {
        if (!stored)
            notes.unwritten << patientLayout::alignFile(timePointDir);
        notes.unwritten += missing;
        // The group is destroyed on return, so its page must go first.
        dropPage(*group);
        m_runIncomplete = true;
        return nullptr;
    }
    return group;
}

// Loads a group whose stored state is good but some of whose view pictures are gone. All
// photographs are placed as for a new group, then the cells whose pictures still exist get their
// stored values back. Null when pictures are still missing afterwards.
std::unique_ptr<align_group_info> sortingSession::remakeMissingPictures(const QString &imageAlignDir,
                                                                        const QString &timePointDir,
                                                                        std::unique_ptr<align_group_info> group,
                                                                        runNotes &notes)
{
    auto &cells = group->cell_list;
    // Cells without a picture file are dropped first, so that restoreGroup brings back only the
    // ones that still have one and the others keep their fresh placement.
    cells.erase(std::remove_if(cells.begin(), cells.end(),
                               [](const align_cell_info &c) { return !QFileInfo(c.image_path).isFile(); }),
                cells.end());
    view &v = shownBy();
    v.placeNewGroup(*group);
    v.restoreGroup(imageAlignDir, *group);
    pageOf(group.get());
    const QStringList missing = unwrittenPictures(*group);
    if (!missing.isEmpty()) {
        notes.unwritten += missing;
        dropPage(*group);
        m_runIncomplete = true;
        return nullptr;
    }
    // A failed write of the state is only noted here and the group is still shown, unlike after a
    // new classification.
    if (!writeState(timePointDir, *group))
        notes.unwritten << patientLayout::alignFile(timePointDir);
    return group;
}

// Sends the photographs of one time point and hands back the deciphered reply. requests is filled
// in the order of photos and is needed afterwards to match the reply's names with what was sent.
// Every failure marks the run as incomplete.
bool sortingSession::classifyPhotos(const QString &timePointDir, const std::vector<image_file_info> &photos,
                                    sortingClassifier *classifier, runNotes &notes,
                                    std::vector<align_file_info> &requests, QByteArray &replyText)
{
    for (const image_file_info &photo : photos) {
        align_file_info request;
        request.time_dir = timePointDir;
        request.file_path = photo.file_name;
        request.src_file_name = photo.src_file_name;
        request.src_file_datetime = photo.src_file_datetime;
        requests.push_back(request);
    }
    QByteArray reply;
    QString errorText;
    const int rc = classifier ? classifier->predictImages(requests, reply, errorText) : -4;
    // An empty reply is a failure even with code 0. Without a classifier the code is -4, which
    // sets the run incomplete but brings no network message.
    if (rc != 0 || reply.isEmpty()) {
        m_runIncomplete = true;
        // The first network error's text is kept; later ones in the same run do not replace it.
        if ((rc == -1 || rc == -2) && !notes.unreachable) {
            notes.unreachable = true;
            notes.networkError = errorText;
        }
        // A server that did not answer in time is not waited for again in this run.
        if (rc == -2)
            notes.timedOut = true;
        return false;
    }
    notes.answered = true;
    // Kept in memory until it proves to be a classification; anything else is a failed request.
    if (!acceptPredictReply(reply, replyText)) {
        m_runIncomplete = true;
        return false;
    }
    return true;
}

// Shows what the run collected, one message per kind, so many damaged folders give one message and
// not one each.
void sortingSession::sayRunNotes(const runNotes &notes)
{
    if (!notes.damagedDays.isEmpty())
        coreMessages()->showLangMessage(
            QStringLiteral("图片整理文件已损坏，重新整理:\n") + joinedNames(notes.damagedDays),
            QStringLiteral("The image align file is damaged and is sorted again:\n") + joinedNames(notes.damagedDays));
    if (!notes.unreadable.isEmpty())
        coreMessages()->showLangMessage(
            QStringLiteral("图片整理文件已损坏，无法读取:\n") + joinedNames(notes.unreadable),
            QStringLiteral("The image align file is damaged and cannot be read:\n") + joinedNames(notes.unreadable));
    if (!notes.unwritten.isEmpty())
        coreMessages()->showLangMessage(QStringLiteral("保存图片整理文件失败!\n") + joinedNames(notes.unwritten),
                                        QStringLiteral("Failed to save image align file!\n")
                                            + joinedNames(notes.unwritten));
    // A server that could not be reached (or did not answer in time) for any time point is said once per run.
    if (notes.unreachable && !notes.answered)
        coreMessages()->showMessage(notes.networkError);
}

// Replaces everything held with the time points found under imageAlignDir. The old groups leave
// first, also when the folder turns out to be empty.
void sortingSession::run(const QString &imageAlignDir, sortingClassifier *classifier, const Progress &progress)
{
    m_runIncomplete = false;
    clear();
    const QStringList names = listSubDirNames(imageAlignDir);
    if (names.isEmpty())
        return;
    sortTimePoints(imageAlignDir, names, classifier, progress,
                   [this, &imageAlignDir](const std::vector<align_group_info *> &) {
                       // Sent even when no group came out, unlike groupsAdded in runAgain.
                       emit groupsReplaced(imageAlignDir);
                   });
}

// Adds the time points that are not held yet and leaves the held groups and their edits alone.
// Those left out of an earlier run are tried again this way. Returns the groups added, which the
// session owns.
std::vector<align_group_info *> sortingSession::runAgain(const QString &imageAlignDir, sortingClassifier *classifier,
                                                         const Progress &progress)
{
    std::vector<align_group_info *> added;
    QStringList held;
    for (const auto &group : m_groups)
        held << alignGroupDirName(*group);
    QStringList names;
    for (const QString &name : listSubDirNames(imageAlignDir))
        if (isTimePointName(name) && !held.contains(name))
            names << name;
    // Reset before the early return, so a call with nothing left to sort does not keep an old
    // incomplete mark.
    m_runIncomplete = false;
    if (names.isEmpty())
        return added;
    return sortTimePoints(imageAlignDir, names, classifier, progress,
                          [this, &imageAlignDir](const std::vector<align_group_info *> &groups) {
                              if (!groups.empty())
                                  emit groupsAdded(imageAlignDir, groups);
                          });
}

// The loop shared by both kinds of run. Each finished group joins the session at once, then placed
// announces them together, and the collected messages come last.
std::vector<align_group_info *> sortingSession::sortTimePoints(
    const QString &imageAlignDir, const QStringList &names, sortingClassifier *classifier, const Progress &progress,
    const std::function<void(const std::vector<align_group_info *> &)> &placed)
{
    std::vector<align_group_info *> added;
    const int n = names.size();
    // With three names the maximum is 8 and the values are 2, then 3, 4 and 5 for the names, then
    // 7 and 8. Names that are no time points use up their step as well.
    const auto report = [&progress, n](int value) {
        if (progress)
            progress(value, n + 5);
    };
    runNotes notes;
    report(2);
    for (int i = 0; i < n; ++i) {
        report(i + 3);
        const QString &name = names.at(i);
        if (!isTimePointName(name))
            continue;
        if (std::unique_ptr<align_group_info> group = sortTimePoint(imageAlignDir, name, classifier, notes))
            added.push_back(addGroup(std::move(group)));
    }
    report(n + 4);
    placed(added);
    report(n + 5);
    sayRunNotes(notes);
    return added;
}

// Clears the sorting results on disk: result folders are emptied, and time folders lose their
// pictures and state file. It goes on after a failure and returns false if something was left. The
// groups held in memory are not touched.
bool sortingSession::deleteResults(const QString &imageAlignDir)
{
    bool whole = true;
    for (const QString &name : listSubDirNames(imageAlignDir)) {
        const QString dir = joinPath(imageAlignDir, name);
        if (patientLayout::isResultDirName(name)) {
            // The call stands before whole, so that an earlier failure does not skip it. The
            // folder is made again to leave an empty one.
            whole = removeDir(dir) && whole;
            whole = makePath(dir) && whole;
            continue;
        }
        QString digits = name;
        // A folder counts when its name is digits apart from hyphens: "12-34" does, "---" leaves
        // nothing and does not.
        digits.remove(QLatin1Char('-'));
        if (digits.isEmpty() || !isAllDigits(digits))
            continue;
        // The photographs live in "image_zoo" below and stay.
        QStringList files = listImageFileNames(dir);
        files.append(patientLayout::alignFileName());
        for (const QString &file : files) {
            const QString path = joinPath(dir, file);
            deleteFile(path);
            // Judged by whether the file is still there, so one that never existed is no failure.
            whole = whole && !pathExists(path);
        }
    }
    return whole;
}

// Deletes a custom-template group from disk and from the session. False without the group being
// removed means it was refused or its state file stayed; false with the group gone means some
// files were left behind.
bool sortingSession::deleteCustomGroup(const QString &imageAlignDir, align_group_info *group)
{
    const auto held = std::find_if(m_groups.begin(), m_groups.end(),
                                   [group](const std::unique_ptr<align_group_info> &g) { return g.get() == group; });
    // Only custom-template groups go; a time point with its photographs is never deleted here.
    if (held == m_groups.end() || group->mould_type < 4 || group->mould_type > 11 || group->time_suffix.isEmpty()
        || imageAlignDir.isEmpty())
        return false;
    const QString folder = joinPath(imageAlignDir, alignGroupDirName(*group));
    const QString state = patientLayout::alignFile(folder);
    deleteFile(state);
    // The state file goes first. If it cannot be deleted, nothing else is touched and the group
    // remains usable.
    if (pathExists(state))
        return false;
    bool whole = true;
    for (const QString &name : listImageFileNames(folder)) {
        const QString path = joinPath(folder, name);
        deleteFile(path);
        whole = whole && !pathExists(path);
    }
    for (const QString &sub : listSubDirNames(folder))
        if (sub.compare(patientLayout::imageZooDirName(), Qt::CaseInsensitive) != 0)
            whole = removeDir(joinPath(folder, sub)) && whole;
    if (isDirEmpty(folder))
        whole = removeDir(folder) && whole;
    // With the state file gone the group could not be loaded again, so it leaves the session even
    // if other files stayed.
    removeGroup(group);
    return whole;
}

void sortingSession::setModified(bool modified)
{
    m_modified = modified;
    emit modifiedChanged(modified);
}

// What a save writes: each group's cells as the session holds them, whether its page is shown, the index in the
// batch of each cell's view (-1: not saved), the batch's sources and where each view of the batch sits.
struct sortingSession::savedViews
{
    std::vector<std::vector<sorting_view_cell>> cells;
    std::vector<bool> shown;
    std::vector<std::vector<int>> batchIndex;
    std::vector<cellViewSource> sources;
    std::vector<std::pair<size_t, size_t>> placeOf;   // group and cell of each view of the batch
};

// The files a group goes without when its result folder cannot be made: the views chosen for
// saving and its state file, which is then not written either.
QStringList sortingSession::unsavedGroupFiles(const savedViews &saved, size_t group, const QString &dir,
                                              const QString &groupDir)
{
    QStringList files;
    for (size_t n = 0; n < saved.cells[group].size(); ++n)
        if (saved.batchIndex[group][n] >= 0)
            files << joinPath(dir, saved.cells[group][n].viewName + QStringLiteral(".jpg"));
    files << alignFilePath(groupDir);
    return files;
}

// Chooses the views to save and numbers them in one batch across all groups. With all false only
// selected cells are taken, and a cell without a picture never is. A group without a page keeps
// empty lists.
sortingSession::savedViews sortingSession::collectSavedViews(bool all)
{
    savedViews out;
    std::vector<std::vector<sorting_view_cell>> &cells = out.cells;
    std::vector<bool> &shown = out.shown;
    std::vector<std::vector<int>> &batchIndex = out.batchIndex;
    std::vector<cellViewSource> &sources = out.sources;
    cells.resize(m_groups.size());
    shown.resize(m_groups.size());
    batchIndex.resize(m_groups.size());
    for (size_t i = 0; i < m_groups.size(); ++i) {
        const sorting_page_cells *page = pageOf(m_groups[i].get());
        shown[i] = page != nullptr;
        if (!shown[i])
            continue;
        cells[i] = page->cells;
        for (const sorting_view_cell &cell : cells[i]) {
            const bool saved = (all || cell.selected) && !cell.picturePath.isEmpty();
            // The batch number is the size of sources before the push. If group 0 has a picture,
            // an empty cell and a picture, and group 1 one picture, batchIndex is {0, -1, 1} and
            // {2}.
            batchIndex[i].push_back(saved ? int(sources.size()) : -1);
            if (saved)
                sources.push_back(cellViewSource{cell.picturePath, cell.values.bbox1, cell.mark, cell.viewWidth});
        }
    }
    // The same walk over groups and cells as above, so entry k of placeOf belongs to entry k of
    // sources. In that example it holds (0,0), (0,2) and (1,0).
    for (size_t i = 0; i < batchIndex.size(); ++i)
        for (size_t n = 0; n < batchIndex[i].size(); ++n)
            if (batchIndex[i][n] >= 0)
                out.placeOf.emplace_back(i, n);
    return out;
}

// Writes the chosen views into the result folder and the state file of every shown group into its
// own folder. False when a folder, a readable picture's view or a state file could not be written;
// the session then stays modified. A failure does not stop the remaining groups.
bool sortingSession::saveResults(const QString &imageAlignDir, bool all, jobContext &context)
{
    QStringList failed;
    QString cause;   // of the first view not written
    const QString resultDir = patientLayout::alignResultDir(imageAlignDir);
    if (!context.onDisk<bool>([&resultDir]() { return makePath(resultDir); })) {
        emit resultsSaved(QStringList{resultDir}, QString());
        return false;
    }
    // Eight steps per group: the cell with index 2 of the second group reports 8 * 1 + 2 + 1 = 11.
    const int maximum = 8 * int(m_groups.size());
    const auto report = [&context, maximum](int value) { context.step(value, maximum); };
    report(0);
    // Every view to save is known first, so that the pool reads the rectangles ahead of the writes. The
    // cells are the session's, as every edit left them.
    savedViews saved = collectSavedViews(all);
    const std::vector<std::vector<sorting_view_cell>> &cells = saved.cells;
    const std::vector<bool> &shown = saved.shown;
    const std::vector<std::pair<size_t, size_t>> &placeOf = saved.placeOf;
    // Only the sources are moved out; cells, shown and placeOf are still read through the
    // references above.
    cellViewBatch views(std::move(saved.sources));
    bool ok = true;
    // The groups' steps in order, each view's write at its place: steps() runs every step before cell `cell`
    // of group `upTo` and that cell's progress step, and says whether the view is written there. The views
    // asked for before are committed (commit) ahead of a step of its own on the disk lane.
    size_t at = 0;              // group whose steps run next
    size_t next = 0;            // its next cell
    bool opened = false;        // its folder was made (or failed)
    bool skipped = false;       // its folder could not be made
    QString dir;
    // Works as a resumable walk: at, next, opened and skipped keep the position between calls, so
    // calls must come in batch order. In the example of three cells and one cell, the call for
    // view 1 passes the empty cell and stops at cell 2; the call for view 2 writes group 0's
    // state, opens group 1 and stops at its first cell.
    const auto steps = [&](size_t upTo, size_t cell, const cellViewBatch::commitViews &commit) {
        while (at < m_groups.size()) {
            if (!shown[at]) {
                ++at;
                continue;
            }
            align_group_info &group = *m_groups[at];
            const QString groupDir = joinPath(imageAlignDir, alignGroupDirName(group));
            if (!opened) {
                opened = true;
                // The cell counter restarts with each group whose folder is opened.
                next = 0;
                // Before dir moves on: the views committed are told with their group's folder.
                commit();
                dir = joinPath(resultDir, alignGroupDirName(group));
                skipped = !context.onDisk<bool>([&]() { return makePath(dir); });
                if (skipped) {
                    ok = false;
                    failed << unsavedGroupFiles(saved, at, dir, groupDir);
                }
            }
            if (skipped) {
                // The position stays on this group, so its further views are refused in the same
                // way; a later group's view moves past it without writing a state.
                if (at == upTo)
                    return false;
            } else if (next < cells[at].size()) {
                // Advanced before the return, so the next call goes on behind this cell.
                const size_t n = next++;
                report(int(8 * at) + cells[at][n].index + 1);
                if (at == upTo && n == cell)
                    return true;
                // A cell passed on the way is not saved but still counts as progress.
                continue;
            } else {
                // Made here from the session's values; only the file is written on the lane.
                const QJsonObject state = stateObject(group);
                // The views of this group are committed before its state file is written.
                commit();
                if (!context.onDisk<bool>([&]() { return writeAlignJson(groupDir, state); })) {
                    ok = false;
                    failed << alignFilePath(groupDir);
                }
            }
            ++at;
            opened = false;
        }
        return false;
    };
    // The views are made on the pool and written on the context's disk lane, in order.
    views.saveInOrder(
        [&](int index, const cellViewBatch::commitViews &commit) {
            const auto [i, n] = placeOf[size_t(index)];
            return steps(i, n, commit) ? joinPath(dir, cells[i][n].viewName + QStringLiteral(".jpg")) : QString();
        },
        [&](int index, const cellViewOutcome &outcome) {
            // Only failures are of interest here; the file names were settled when the write was
            // asked for.
            if (outcome.written)
                return;
            const auto [i, n] = placeOf[size_t(index)];
            const QString path = joinPath(dir, cells[i][n].viewName + QStringLiteral(".jpg"));
            // Listed in both cases below, so the signal can name files although the save returns
            // true.
            failed << path;
            // A cell whose picture cannot be read has nothing to save; a picture that fails to write does.
            if (outcome.pictureRead) {
                ok = false;
                if (cause.isEmpty())
                    cause = stagedFile::causeOf(outcome.error, path);
            }
        },
        context);
    // Runs what lies behind the last view: remaining cells, state files, and groups with no view
    // to save. With an empty batch this call does all the work, and upTo is past the end so that
    // no cell stops it.
    steps(m_groups.size(), 0, [] {});
    report(maximum);
    emit resultsSaved(failed, cause);
    if (ok)
        setModified(false);
    return ok;
}

namespace {

// The slide page's views and text cell take the values the session holds for them; what only the page
// knows (its layout, painted views, reference widths) stays.
void takeHeldValues(slide_page_info &page, const sorting_page_cells *held)
{
    if (!held)
        return;
    for (std::vector<slide_view_info> *views : {&page.faces, &page.arches, &page.occlusions})
        for (slide_view_info &view : *views) {
            const auto cell = std::find_if(held->cells.begin(), held->cells.end(),
                                           [&view](const sorting_view_cell &c) { return c.viewName == view.viewName; });
            // Tested before the iterator is used. A view without a name or without a held cell
            // keeps what the page gave.
            if (view.viewName.isEmpty() || cell == held->cells.end())
                continue;
            // A painted view is still drawn from its own image; for it these values matter for the
            // eye bar and the watermark.
            view.picturePath = cell->picturePath;
            view.values = cell->values;
            view.mark = cell->mark;
        }
    if (page.mark.present && held->hasMark) {
        page.mark.text = held->mark.textIn;
        page.mark.fontFamily = held->mark.fontFamily;
        page.mark.fontSize = held->mark.fontSize;
        page.mark.color = held->mark.textColor;
    }
}

} // namespace

// Makes the slide images of the given groups in pptDir and adds them to the slide list there.
// Groups that are null or have no slide page are passed over. False when the folder cannot be made
// or the list cannot be saved; an image that fails just leaves its path out.
bool sortingSession::makeSlides(const QString &pptDir, const std::vector<align_group_info *> &groups,
                                const Progress &progress)
{
    if (!makePath(pptDir)) {
        emit slidesMade(pptDir, QStringList());
        return false;
    }
    const int n = int(groups.size());
    const auto report = [&progress, n](int value) {
        if (progress)
            progress(value, n);
    };
    report(0);
    view &v = shownBy();
    std::vector<QString> slides;
    for (int i = 0; i < n; ++i) {
        align_group_info *group = groups[size_t(i)];
        slide_page_info page;
        if (!group || !v.slidePage(*group, page))
            continue;
        // Must come before composing, so that the slides show the values held by the session and
        // not those the view last painted.
        takeHeldValues(page, pageOf(group));
        QString head;
        QString tooth;
        composeSlideImages(page, pptDir, alignGroupDirName(*group), head, tooth);
        // Called with empty paths too, so the view also learns when an image was not made.
        v.showSlides(*group, head, tooth);
        // The order here is the order of the list: per group the head image, then the teeth image.
        if (!head.isEmpty())
            slides.push_back(head);
        if (!tooth.isEmpty())
            slides.push_back(tooth);
        report(i + 1);
    }
    const QStringList files(slides.begin(), slides.end());
    bool ok = true;
    // The list is left alone when no image was made. When saving it fails, the images stay on disk
    // and are still named in the signal.
    if (!slides.empty() && !mergePptAlignFile(pptDir, slides)) {
        coreMessages()->showLangMessageStd("保存幻灯列表失败!", "Failed to save the slide list!");
        ok = false;
    }
    emit slidesMade(pptDir, files);
    return ok;
}
