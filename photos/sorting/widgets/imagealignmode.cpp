/*
 * Lays out the cells of one template page at a fixed aspect ratio and offers them, as face,
 * occlusion and arch lists, to the placing and composing code. buildLayout makes its own fillers
 * but takes mark and photo cells through slotCell from the group's slots, so several modes share
 * one set of cells. A shared cell sits in one grid at a time, and showMode moves it into this
 * page's grid. resizeEvent splits the page between grid and spacers and passes the cell widths to
 * the session.
 */
#include "photos/sorting/widgets/imagealignmode.h"

#include "photos/sorting/aligninfo.h"
#include "photos/sorting/celltemplateinfo.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/widgets/pages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const char kFillerStyle[] = "QLabel{font:75 25px;color:#F0F0F0;border:0px solid #F0F0F0;background:#F0F0F0;}";
const int kNominalPageWidth = 1200;   // group stack width assumed for a page never laid out

int truncated(double v)
{
    return int(std::trunc(v));
}

} // namespace

int findFileByClass(const QString &viewName, const std::vector<align_file_info> &files)
{
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i].class_name == viewName)
            return int(i);
    return -1;
}

imageAlignMode::imageAlignMode(int mouldType, imageAlignGroup *group)
    : baseWidget(group ? &group->m_pageStack : nullptr)   // its place from the start
    , m_mouldType(mouldType)
    , m_group(group)
    , m_template(alignTemplate(mouldType))
{
    setObjectName(QStringLiteral("imageAlignMode"));
    m_vLayout = new QVBoxLayout;
    m_hLayout = new QHBoxLayout;
    m_grid = new QGridLayout;
    m_rightSpacer = new QLabel(this);
    m_bottomSpacer = new QLabel(this);
    for (QLabel *spacer : {m_rightSpacer, m_bottomSpacer})
        spacer->setStyleSheet(QStringLiteral("QLabel{border:0px solid #F0F0F0;background:#F0F0F0;}"));
    m_aspect = m_template.aspect;
    buildLayout();
}

void imageAlignMode::buildLayout()
{
    m_grid->setHorizontalSpacing(3);
    m_grid->setVerticalSpacing(3);
    m_grid->setContentsMargins(0, 0, 0, 0);
    for (size_t r = 0; r < m_template.rowStretch.size(); ++r)
        m_grid->setRowStretch(int(r), m_template.rowStretch[r]);
    for (size_t c = 0; c < m_template.columnStretch.size(); ++c)
        m_grid->setColumnStretch(int(c), m_template.columnStretch[c]);

    for (const align_template_cell &pos : m_template.cells) {
        cell_template_info info;
        info.m_aspectWidth = pos.width;
        info.m_aspectHeight = pos.height;
        myLabelSplite *cell = nullptr;
        bool shared = false;   // made by an earlier mode of the group
        if (pos.kind == align_template_cell::Filler) {
            cell = new myLabelSplite(nullptr, nullptr, info, myLabelSplite::PhotoCell, this);
            if (pos.fillerStyle)
                cell->setStyleSheet(QString::fromLatin1(kFillerStyle));
        } else if (pos.kind == align_template_cell::Mark) {
            if (m_group) {
                // Read before slotCell, which fills the slot and would make a cell look shared
                // even when this mode has just made it.
                shared = m_group->m_markCell != nullptr;
                cell = slotCell(&m_group->m_markCell, info, myLabelSplite::TextCell);
            } else {
                cell = new myLabelSplite(nullptr, nullptr, info, myLabelSplite::TextCell, this);
            }
        } else {
            info.m_viewName = pos.viewName;
            if (m_group) {
                shared = m_group->m_slotCells[pos.slot] != nullptr;
                cell = slotCell(&m_group->m_slotCells[pos.slot], info, myLabelSplite::PhotoCell);
            } else {
                cell = new myLabelSplite(nullptr, nullptr, info, myLabelSplite::PhotoCell, this);
            }
        }
        // A shared cell stays where it is until this mode is shown (showMode): moving it into every mode's grid
        // while the group is built would reparent it, and polish its style sheets, once per mode.
        if (!shared)
            m_grid->addWidget(cell, pos.row, pos.column);
        std::vector<myLabelSplite *> *list = pos.list == align_template_cell::Faces ? &m_faceCells
            : pos.list == align_template_cell::Occlusions                         ? &m_occlusionCells
            : pos.list == align_template_cell::Arches                             ? &m_archCells
                                                                                   : nullptr;
        if (list) {
            // The list order is the order in which the views reach the composers, so insertFront
            // changes which view comes first.
            if (pos.insertFront)
                list->insert(list->begin(), cell);
            else
                list->push_back(cell);
        }
    }

    // The grid and m_rightSpacer must be items 0 and 1 of m_hLayout, and m_hLayout and
    // m_bottomSpacer items 0 and 1 of m_vLayout, because resizeEvent sets the stretches by index.
    m_hLayout->addLayout(m_grid, 0);
    m_hLayout->addWidget(m_rightSpacer, 0);
    m_hLayout->setSpacing(0);
    m_hLayout->setContentsMargins(0, 0, 0, 0);
    m_vLayout->addLayout(m_hLayout, 0);
    m_vLayout->addWidget(m_bottomSpacer);
    m_vLayout->setSpacing(0);
    m_vLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(m_vLayout);
}

// info, cellType and this page as parent count only when the slot is empty; a filled slot is
// returned as it is, even when the later mode's template gives other proportions. slot itself must
// not be null.
myLabelSplite *imageAlignMode::slotCell(myLabelSplite **slot, const cell_template_info &info, int cellType)
{
    if (!*slot) {
        *slot = new myLabelSplite(m_group ? &m_group->m_session : nullptr, m_group ? m_group->m_group : nullptr, info,
                                  cellType, this);
        // The mark cell stays out of m_cells, so loops over the photo cells do not meet it.
        if (cellType == myLabelSplite::PhotoCell && m_group)
            m_group->m_cells.push_back(*slot);
    }
    return *slot;
}

void imageAlignMode::showMode(int mode)
{
    if (!m_group)
        return;
    for (const align_mode_position &pos : alignModePositions(mode)) {
        // Slot 8 stands for the mark cell, which has its own pointer; m_slotCells ends at index 7.
        // Adding the cell to this grid also takes it out of its old layout and reparents it.
        myLabelSplite *cell = pos.slot == 8 ? m_group->m_markCell : m_group->m_slotCells[pos.slot];
        if (cell)
            m_grid->addWidget(cell, pos.row, pos.column);
    }
}

void imageAlignMode::syncToolSliders()
{
    imageALignTools *tools = alignTools();
    if (!tools || !m_group)
        return;
    if (m_group->m_cells.empty()) {
        tools->setSliderValues(0, 200);
        return;
    }
    // With several selected cells the last one in creation order sets the sliders; when no
    // selected cell has a picture, they keep their values.
    for (myLabelSplite *cell : m_group->m_cells)
        if (cell->isSelected() && cell->m_viewPixmap)
            tools->setSliderValues(cell->values().brightness, cell->values().contrast);
}

void imageAlignMode::placeFiles(std::vector<myLabelSplite *> &cells, std::vector<align_file_info> &files)
{
    for (myLabelSplite *cell : cells) {
        const int i = findFileByClass(cell->m_viewName, files);
        // A cell without a file of its class is left as it is.
        if (i < 0)
            continue;
        cell->placePhoto(files[size_t(i)]);
        cell->straighten();
    }
}

QString imageAlignMode::groupDirName() const
{
    if (!m_group || !m_group->m_group)
        return QString();
    return alignGroupDirName(*m_group->m_group);
}

// Scales a template width to pixels by the first row, whose widths together stand for the grid
// width less the gaps. Three cells of width 1 on a page never laid out give (1200 - 6) * 1 / 3 =
// 398 each.
int imageAlignMode::cellWidth(double aspectWidth) const
{
    double total = 0;
    int columns = 0;
    for (const align_template_cell &pos : m_template.cells)
        if (pos.row == 0) {
            total += pos.width;
            ++columns;
        }
    if (total <= 0 || aspectWidth <= 0)
        return 0;
    double gridWidth = kNominalPageWidth;
    // The grid is limited by the page's width or by its height: 1000 by 600 with an aspect of 1.25
    // gives min(1000, 750) = 750.
    if (m_laidOut && width() > 0 && height() > 0)
        gridWidth = std::min(double(width()), height() * m_aspect);
    // The 3.0 must match the horizontal spacing set in buildLayout.
    const double spacing = 3.0 * std::max(0, columns - 1);
    return std::max(1, truncated((gridWidth - spacing) * aspectWidth / total));
}

bool imageAlignMode::eventFilter(QObject *watched, QEvent *event)
{
    return baseWidget::eventFilter(watched, event);
}

void imageAlignMode::paintEvent(QPaintEvent *event)
{
    baseWidget::paintEvent(event);
    QPainter painter(this);
    QPen pen(QColor(150, 150, 150, 255));
    pen.setWidthF(0.25);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_grid->geometry());
}

void imageAlignMode::resizeEvent(QResizeEvent *event)
{
    const double w = width();
    const double h = height();
    // Keeps the divisions by r below valid when the aspect is not positive.
    const double r = m_aspect > 0 ? m_aspect : 10.2 / 8.2;
    // Fits the largest rectangle of ratio r and gives the rest to one spacer. With r = 1.25, a
    // page of 1000 by 600 keeps 750 for the grid and 250 on the right; 1000 by 900 takes the other
    // branch, with a grid 800 high and 100 below.
    if (h * r <= w) {
        m_rightSpacer->setFixedWidth(truncated(w - h * r));
        m_bottomSpacer->setFixedHeight(0);
        m_hLayout->setStretch(0, truncated(h * r));
        m_hLayout->setStretch(1, truncated(w - h * r));
        m_vLayout->setStretch(0, truncated(h));
        m_vLayout->setStretch(1, 0);
    } else {
        m_rightSpacer->setFixedWidth(0);
        m_bottomSpacer->setFixedHeight(truncated(h - w / r));
        m_hLayout->setStretch(0, truncated(w));
        m_hLayout->setStretch(1, 0);
        m_vLayout->setStretch(0, truncated(w / r));
        m_vLayout->setStretch(1, truncated(h - w / r));
    }
    // Has to precede the loop below, because cellWidth uses the nominal page width until this flag
    // is set. The loop skips cells whose m_alignMode is another page.
    if (w > 0 && h > 0)
        m_laidOut = true;
    // A cell not laid out yet takes its width from this page's.
    if (m_group && m_group->m_group)
        for (const myLabelSplite *cell : m_group->m_cells)
            if (cell->m_alignMode == this)
                m_group->m_session.setCellWidth(m_group->m_group, cell->m_viewName, cell->viewWidth());
    baseWidget::resizeEvent(event);
}
