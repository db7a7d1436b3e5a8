#include "photos/sorting/widgets/imagealigngroup.h"

#include "photos/sorting/aligninfo.h"
#include "photos/sorting/widgets/basetextedit.h"
#include "photos/sorting/widgets/fonttools.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/widgets/pages.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

imageAlignGroup::imageAlignGroup(align_group_info *group, QWidget *parent)
    : QWidget(parent)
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
        for (int mode = 0; mode < 3; ++mode)
            m_pageStack.addWidget(new imageAlignMode(mode, this));
    } else {
        m_pageStack.addWidget(new imageAlignMode(mouldType, this));
    }

    // The cells show the values the sorting session holds for them.
    if (imageAlignCtrl *ctrl = alignCtrl())
        connect(&ctrl->m_session, &sortingSession::cellChanged, this,
                [this](align_group_info *edited, const QString &viewName, const align_cell_values &values) {
                    if (edited != m_group || viewName.isEmpty())
                        return;
                    const auto cell = std::find_if(m_cells.begin(), m_cells.end(), [&viewName](myLabelSplite *c) {
                        return c->m_viewName == viewName;
                    });
                    if (cell != m_cells.end())
                        (*cell)->showValues(values);
                });
    if (imageAlignCtrl *ctrl = alignCtrl())
        connect(&ctrl->m_session, &sortingSession::marksChanged, this, [this, ctrl](const align_group_info *edited) {
            sorting_page_cells held;
            if (edited != m_group || !ctrl->m_session.heldCells(m_group, held))
                return;
            for (const sorting_view_cell &c : held.cells)
                if (c.index >= 0 && size_t(c.index) < m_cells.size())
                    m_cells[size_t(c.index)]->showWatermark(c.mark);
        });

    if (m_markCell && group) {
        m_markCell->textIn = group->mark_text_in.isEmpty() ? group->time_name : group->mark_text_in;
        if (m_markCell->m_textEdit) {
            const QSignalBlocker block(m_markCell->m_textEdit);
            m_markCell->m_textEdit->setPlainText(m_markCell->textIn);
        }
        m_markCell->applyTextFormat();
        group->mark_text_in = m_markCell->textIn;
        // A format stored with the group stays; a group without one starts from the cell's defaults.
        if (group->mark_font_family.isEmpty()) {
            group->mark_font_family = m_markCell->fontFamily;
            group->mark_font_size = m_markCell->fontSize;
            group->mark_font_degree = 0;
            group->mark_text_color = m_markCell->textColor;
        }
    }
}

imageAlignGroup::~imageAlignGroup()
{
    for (myLabelSplite *&cell : m_slotCells) {
        delete cell;
        cell = nullptr;
    }
    m_cells.clear();
    for (int i = m_pageStack.count() - 1; i >= 0; --i) {
        QWidget *page = m_pageStack.widget(i);
        m_pageStack.removeWidget(page);
        delete page;
    }
    m_markCell = nullptr;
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
            cell->m_picturePath = entry.image_path;
            cell->left_draw = entry.left_draw;
            cell->right_draw = entry.right_draw;
            cell->mid_draw = entry.mid_draw;
            cell->top_draw = entry.top_draw;
            cell->bottom_draw = entry.bottom_draw;
            cell->setViewRect(entry.bbox, true);
            cell->brightness = entry.brightness;
            cell->contrast = entry.contrast;
            cell->gray = entry.gray;
            cell->eyeLine = entry.eyeLine;
            cell->aixsLine = entry.aixsLine;
            cell->flipHor = entry.flipHor;
            cell->flipVer = entry.flipVer;
            cell->rotateDegree = int(std::trunc(entry.rotateDegree));
            cell->textIn = entry.label_text_in;
            cell->fontFamily = entry.label_font_family;
            cell->fontSize = entry.label_font_size;
            cell->fontDegree = entry.label_font_degree;
            const int alpha = std::clamp(entry.label_text_color.alpha(), 0, 100);
            cell->textColor = QColor(entry.label_text_color.red(), entry.label_text_color.green(),
                                     entry.label_text_color.blue(), alpha * 255 / 100);
        }
        for (align_file_info &file : group->file_list) {
            if (cell->m_photoPath.isEmpty() || file.file_path != cell->m_photoPath)
                continue;
            // Imported pictures' entries name no photograph and share one path: each belongs to its view's cell.
            if (fileNameOf(file.file_path).isEmpty() && file.class_name != cell->m_viewName)
                continue;
            file.cell = cell;
        }
    }
    if (m_markCell) {
        m_markCell->textIn = group->mark_text_in;
        m_markCell->fontFamily = group->mark_font_family;
        m_markCell->fontSize = group->mark_font_size;
        m_markCell->m_textAlpha = std::clamp(group->mark_text_color.alpha(), 0, 100);
        m_markCell->fontDegree = group->mark_font_degree;
        m_markCell->textColor = QColor(group->mark_text_color.red(), group->mark_text_color.green(),
                                       group->mark_text_color.blue(), 255);
        m_markCell->showFontValues();
        if (m_markCell->m_textEdit && m_markCell->m_textEdit->toPlainText() != m_markCell->textIn) {
            const QSignalBlocker block(m_markCell->m_textEdit);
            m_markCell->m_textEdit->setPlainText(m_markCell->textIn);
        }
        m_markCell->applyTextFormat();
    }
}

void imageAlignGroup::placeClassifiedPhotos()
{
    if (!m_group || m_group->file_list.empty() || m_pageStack.count() == 0)
        return;
    auto *page = qobject_cast<imageAlignMode *>(m_pageStack.widget(0));
    if (!page)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    page->placeFiles(page->m_faceCells, m_group->file_list);
    page->placeFiles(page->m_occlusionCells, m_group->file_list);
    page->placeFiles(page->m_archCells, m_group->file_list);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    page->alignFaceViews();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    page->alignOcclusionViews();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    page->alignArchViews();
}

void imageAlignGroup::paintEvent(QPaintEvent *event)
{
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
