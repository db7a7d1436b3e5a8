/*
 * Runs the page of one group: builds its template pages, opens it in the session and refreshes
 * cells when the session reports a change. The template pages fill m_slotCells, m_cells and
 * m_markCell while they are built, so the session is opened after them. From then on the session
 * holds the cell records: restoreCells writes stored states into them, and the signals, filtered
 * by group, lead back to the cells. placeClassifiedPhotos places and straightens photographs, then
 * aligns them, in that order.
 */
#include "photos/sorting/widgets/imagealigngroup.h"

#include "photos/sorting/aligninfo.h"
#include "photos/sorting/celledits.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/basetextedit.h"
#include "photos/sorting/widgets/fonttools.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace {

// The mark text box of group: its stored text, else its day; its stored format, else the defaults.
align_text_values groupMark(const align_group_info &group)
{
    align_text_values mark = sortingSession::defaultMarkText();
    mark.textIn = group.mark_text_in.isEmpty() ? group.time_name : group.mark_text_in;
    // The font family stands for the whole stored format: when it is empty, size, degree and
    // colour keep their defaults too, whatever the group holds.
    if (!group.mark_font_family.isEmpty()) {
        mark.fontFamily = group.mark_font_family;
        mark.fontSize = group.mark_font_size;
        mark.fontDegree = group.mark_font_degree;
        // rgb() drops the alpha channel, which here carries a percentage; that goes to
        // alphaPercent, limited so that a stored 255 becomes 100.
        mark.textColor = QColor(group.mark_text_color.rgb());
        mark.alphaPercent = std::clamp(group.mark_text_color.alpha(), 0, 100);
    }
    return mark;
}

} // namespace

imageAlignGroup::imageAlignGroup(sortingSession &session, align_group_info *group, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_group(group)
{
    setObjectName(QStringLiteral("imageAlignGroup"));
    const int mouldType = group ? group->mould_type : 0;
    // The stack is placed first and the modes are made inside it: a page moved after it was built has all its
    // style sheets polished again.
    auto *layout = new QGridLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_pageStack, 0, 0);
    setLayout(layout);
    if (mouldType == 0) {
        // The first mode to need a shared cell creates it; later ones find its slot filled and
        // reuse it.
        for (int mode = 0; mode < 3; ++mode)
            m_pageStack.addWidget(new imageAlignMode(mode, this));
    } else {
        m_pageStack.addWidget(new imageAlignMode(mouldType, this));
    }
    if (!group)
        return;

    // The session holds what the cells show from now on; they repaint when it says their record changed.
    QStringList viewNames;
    for (const myLabelSplite *cell : m_cells)
        viewNames << cell->m_viewName;
    m_session.openPage(group, viewNames, m_markCell != nullptr, groupMark(*group));
    connect(&m_session, &sortingSession::cellChanged, this,
            [this](const align_group_info *changed, const QString &viewName) {
                if (changed != m_group)
                    return;
                if (myLabelSplite *cell = cellNamed(viewName))
                    cell->showRecord();
            });
    connect(&m_session, &sortingSession::marksChanged, this, [this](const align_group_info *changed) {
        if (changed == m_group)
            for (myLabelSplite *cell : m_cells)
                cell->update();
    });
    connect(&m_session, &sortingSession::markTextChanged, this, [this](const align_group_info *changed) {
        if (changed == m_group && m_markCell)
            m_markCell->showMarkText();
    });
    // The markTextChanged connection did not exist yet when openPage was given the text, so the
    // first display is asked for here.
    if (m_markCell)
        m_markCell->showMarkText();
}

imageAlignGroup::~imageAlignGroup()
{
    // Cells go first: deleting a child widget takes it out of its parent page, so the page deleted
    // below cannot delete it a second time.
    for (myLabelSplite *&cell : m_slotCells) {
        delete cell;
        cell = nullptr;
    }
    m_cells.clear();
    // Counting down keeps the remaining indexes valid while pages are removed. The mark cell is a
    // child of one of these pages and dies with it, so its pointer is just cleared afterwards.
    for (int i = m_pageStack.count() - 1; i >= 0; --i) {
        QWidget *page = m_pageStack.widget(i);
        m_pageStack.removeWidget(page);
        delete page;
    }
    m_markCell = nullptr;
}

myLabelSplite *imageAlignGroup::cellNamed(const QString &viewName) const
{
    // A cell may have an empty m_viewName, so an empty name must not be searched for: it would
    // match such a cell.
    if (viewName.isEmpty())
        return nullptr;
    const auto cell = std::find_if(m_cells.begin(), m_cells.end(),
                                   [&viewName](const myLabelSplite *c) { return c->m_viewName == viewName; });
    return cell == m_cells.end() ? nullptr : *cell;
}

void imageAlignGroup::restoreCells(QString imageAlignDir, align_group_info *group)
{
    if (!group)
        return;
    for (myLabelSplite *cell : m_cells) {
        if (cell->m_viewName.isEmpty())
            continue;
        for (const align_cell_info &entry : group->cell_list) {
            if (entry.class_name != cell->m_viewName)
                continue;
            cell->m_timePointDir = joinPath(imageAlignDir, entry.dir_name);
            cell->m_photoPath = joinPath(patientLayout::zooDir(cell->m_timePointDir), entry.file_name);
            m_session.placeCell(group, cell->m_viewName, [&entry](sorting_view_cell &r) {
                r.picturePath = entry.image_path;
                align_cell_values &v = r.values;
                v.left_draw = entry.left_draw;
                v.right_draw = entry.right_draw;
                v.mid_draw = entry.mid_draw;
                v.top_draw = entry.top_draw;
                v.bottom_draw = entry.bottom_draw;
                setCellViewRect(v, r.anchors, entry.bbox, true);
                r.anchors.pictureSize = QSize();
                v.brightness = entry.brightness;
                v.contrast = entry.contrast;
                v.gray = entry.gray;
                v.eyeLine = entry.eyeLine;
                v.aixsLine = entry.aixsLine;
                v.flipHor = entry.flipHor;
                v.flipVer = entry.flipVer;
                // The fraction is cut towards zero: 12.9 gives 12 and -12.9 gives -12.
                v.rotateDegree = int(std::trunc(entry.rotateDegree));
                // The stored alpha is a percentage; it is limited to 0..100 and scaled to Qt's
                // 0..255 range, so 50 becomes 50 * 255 / 100 = 127.
                const int alpha = std::clamp(entry.label_text_color.alpha(), 0, 100);
                r.mark = cellWatermark{entry.label_text_in, entry.label_font_family, entry.label_font_size,
                                       QColor(entry.label_text_color.red(), entry.label_text_color.green(),
                                              entry.label_text_color.blue(), alpha * 255 / 100),
                                       entry.label_font_degree};
            });
        }
        for (size_t i = 0; i < group->file_list.size(); ++i) {
            align_file_info &file = group->file_list[i];
            // Without the first test, a file with an empty path would be linked to a cell that has
            // no photograph.
            if (cell->m_photoPath.isEmpty() || file.file_path != cell->m_photoPath)
                continue;
            // Imported pictures' entries name no photograph and share one path: each belongs to its view's cell.
            if (fileNameOf(file.file_path).isEmpty() && file.class_name != cell->m_viewName)
                continue;
            file.cell = cell;
            m_session.linkFile(group, i, cell->m_viewName);
        }
    }
    if (m_markCell)
        m_session.placeMarkText(group, groupMark(*group));
}

void imageAlignGroup::placeClassifiedPhotos()
{
    if (!m_group || m_group->file_list.empty() || m_pageStack.count() == 0)
        return;
    auto *page = qobject_cast<imageAlignMode *>(m_pageStack.widget(0));
    if (!page)
        return;
    // Queued events such as resizes run here and between the later steps, so other handlers can
    // run before this function is finished.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Placing also straightens the pictures, and the align calls below read the straightened
    // paths, so all three lists are placed first.
    page->placeFiles(page->m_faceCells, m_group->file_list);
    page->placeFiles(page->m_occlusionCells, m_group->file_list);
    page->placeFiles(page->m_archCells, m_group->file_list);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The result is dropped, so a failure here does not keep the occlusion and arch views from
    // being aligned.
    page->alignFaceViews();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    page->alignOcclusionViews();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    page->alignArchViews();
}

void imageAlignGroup::paintEvent(QPaintEvent *event)
{
    // A QWidget subclass does not draw its style sheet background by itself; PE_Widget does it.
    // The painter is ended before the base handler runs.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.end();
    QWidget::paintEvent(event);
}

void imageAlignGroup::resizeEvent(QResizeEvent *)
{
}
