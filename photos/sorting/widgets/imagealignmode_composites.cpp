// The composite pictures of a template page: aligned view pictures, and the slide images drawn by the
// core composer from the page's cells.
#include "photos/sorting/widgets/imagealignmode.h"

#include "photos/sorting/alignviewlayout.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "photos/sorting/slidecomposer.h"
#include "shell/coremessages.h"
#include "shell/filehelpers.h"
#include "shell/picturebounds.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace {

void composeFailed()
{
    coreMessages()->showLangMessageStd("合成图片失败!", "Failed to compose the pictures!");
}

// Width of the cell named name in cells; 0 when there is none (the one-row templates: the fixed scale).
int referenceWidth(const std::vector<myLabelSplite *> &cells, const QString &name)
{
    const auto it = std::find_if(cells.begin(), cells.end(), [&name](myLabelSplite *c) { return c->m_viewName == name; });
    return it != cells.end() ? (*it)->viewWidth() : 0;
}

bool alignCells(std::vector<myLabelSplite *> &cells, alignViewLayout::Kind kind)
{
    std::vector<align_view_input> inputs(cells.size());
    std::vector<QImage> pictures(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        myLabelSplite *cell = cells[i];
        if (!cell->m_straightPath.isEmpty()) {
            QImageReader reader(cell->m_straightPath);
            reader.setDecideFormatFromContent(true);
            if (pictureWithinBounds(reader))
                pictures[i] = reader.read();
        }
        inputs[i].viewName = cell->m_viewName;
        inputs[i].pictureSize = pictures[i].size();
        inputs[i].aligned = cell->m_alignedPoints;
        inputs[i].aspectWidth = cell->m_aspectWidth;
        inputs[i].aspectHeight = cell->m_aspectHeight;
    }
    const alignViewLayout layout = alignViewLayout::compute(kind, inputs);
    if (!layout.ok) {
        composeFailed();
        return false;
    }
    bool ok = true;
    for (size_t i = 0; i < cells.size(); ++i) {
        const align_view_result &r = layout.views[i];
        if (!r.taken)
            continue;
        QImage canvas(layout.size, QImage::Format_RGB32);
        if (canvas.isNull()) {
            ok = false;
            break;
        }
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::Antialiasing);
            const QImage &picture = pictures[i];
            if (r.pictureRect.size() == picture.size())
                painter.drawImage(r.pictureRect.topLeft(), picture);
            else
                painter.drawImage(r.pictureRect, picture.scaledToWidth(r.pictureRect.width(), Qt::SmoothTransformation));
        }
        pictures[i] = QImage();
        myLabelSplite *cell = cells[i];
        // The cell takes the new picture and rectangle only once the file stands.
        if (!cell->savePicture(canvas, QStringLiteral("_full_align.jpg"))) {
            ok = false;
            continue;
        }
        cell->left_draw = r.draw[0];
        cell->right_draw = r.draw[1];
        cell->mid_draw = r.draw[2];
        cell->top_draw = r.draw[3];
        cell->bottom_draw = r.draw[4];
        cell->setViewRect(QRectF(r.crop), false);
    }
    if (!ok)
        composeFailed();
    return ok;
}

} // namespace

bool imageAlignMode::alignFaceViews()
{
    return alignCells(m_faceCells, alignViewLayout::Faces);
}

bool imageAlignMode::alignOcclusionViews()
{
    return alignCells(m_occlusionCells, alignViewLayout::Occlusions);
}

bool imageAlignMode::alignArchViews()
{
    return alignCells(m_archCells, alignViewLayout::Arches);
}

namespace {

slide_view_info slideView(myLabelSplite *cell)
{
    slide_view_info view;
    view.viewName = cell->m_viewName;
    view.picturePath = cell->m_picturePath;
    view.values = *cell;
    view.mark = cell->watermark();
    QPixmap painted;
    view.usePainted = cell->paintedView(painted);
    if (view.usePainted)
        view.painted = painted.toImage();
    return view;
}

std::vector<slide_view_info> slideViews(const std::vector<myLabelSplite *> &cells)
{
    std::vector<slide_view_info> views;
    views.reserve(cells.size());
    for (myLabelSplite *cell : cells)
        views.push_back(slideView(cell));
    return views;
}

} // namespace

slide_page_info imageAlignMode::slidePage() const
{
    slide_page_info page;
    page.mouldType = m_mouldType;
    page.faces = slideViews(m_faceCells);
    page.arches = slideViews(m_archCells);
    page.occlusions = slideViews(m_occlusionCells);
    myLabelSplite *reference = m_group ? m_group->m_slotCells[0] : nullptr;
    page.headReferenceWidth = reference ? reference->viewWidth() : 0;
    // The text scales come from cells this page really holds.
    page.archReferenceWidth = referenceWidth(m_archCells, QStringLiteral("上颌牙列"));
    page.occlusionReferenceWidth = referenceWidth(m_occlusionCells, QStringLiteral("右侧咬合"));
    if (myLabelSplite *mark = m_group ? m_group->m_markCell : nullptr) {
        page.mark.present = true;
        page.mark.hasPicture = mark->m_viewPixmap && !mark->m_viewPixmap->isNull();
        page.mark.picturePath = mark->m_picturePath;
        page.mark.pictureScale = mark->m_pictureScale;
        page.mark.text = mark->textIn;
        page.mark.fontFamily = mark->fontFamily;
        page.mark.fontSize = mark->fontSize;
        page.mark.color = mark->textColor;
    }
    return page;
}

QString imageAlignMode::makeHeadImage(const QString &path)
{
    return composeHeadImage(slidePage(), path);
}

QString imageAlignMode::makeToothImage(const QString &path)
{
    return composeToothImage(slidePage(), path);
}

void imageAlignMode::makeSlideImages(const QString &pptDir, const QString &timePointName)
{
    composeSlideImages(slidePage(), pptDir, timePointName, m_headImagePath, m_toothImagePath);
}
