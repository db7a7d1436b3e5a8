// The composite pictures of a template page, drawn by the core from the page's cells: the aligned view
// pictures and the slide images.
#include "photos/sorting/widgets/imagealignmode.h"

#include "photos/sorting/alignedviews.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "photos/sorting/slidecomposer.h"
#include "shell/filehelpers.h"

#include <algorithm>

namespace {

// Width of the cell named name in cells; 0 when there is none (the one-row templates: the fixed scale).
int referenceWidth(const std::vector<myLabelSplite *> &cells, const QString &name)
{
    const auto it = std::find_if(cells.begin(), cells.end(), [&name](myLabelSplite *c) { return c->m_viewName == name; });
    return it != cells.end() ? (*it)->viewWidth() : 0;
}

// Copies what the composer needs from the cells, lets it draw, and saves through the callback. The
// callback gets the index of a view and uses it on cells, so both vectors must keep the same
// length and order.
bool alignCells(std::vector<myLabelSplite *> &cells, alignViewLayout::Kind kind)
{
    std::vector<aligned_view_source> views(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        const myLabelSplite *cell = cells[i];
        views[i].viewName = cell->m_viewName;
        views[i].straightPath = cell->m_straightPath;
        views[i].aligned = cell->m_alignedPoints;
        views[i].aspectWidth = cell->m_aspectWidth;
        views[i].aspectHeight = cell->m_aspectHeight;
    }
    const bool ok = composeAlignedViews(kind, views, [&cells](size_t i, const QImage &canvas, const align_view_result &r) {
        // The cell takes the new picture, draw points and rectangle only once the file stands.
        const std::array<QPointF, 5> draw = {r.draw[0], r.draw[1], r.draw[2], r.draw[3], r.draw[4]};
        // The returned value tells the composer whether this cell took its picture.
        return cells[i]->savePicture(canvas, QRectF(r.crop), draw);
    });
    // Called once for the whole list, not per picture.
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

// Takes a snapshot of one cell for the slide composers. painted is filled just when paintedView
// returns true; otherwise the picture path, values and mark are what the snapshot offers.
slide_view_info slideView(myLabelSplite *cell)
{
    slide_view_info view;
    view.viewName = cell->m_viewName;
    view.picturePath = cell->picturePath();
    view.values = cell->values();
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

// Collects the page anew on each call, so an image is drawn from the cells as they are at that
// moment. Without a group the head reference width is 0 and mark keeps its defaults.
slide_page_info imageAlignMode::slidePage() const
{
    slide_page_info page;
    page.mouldType = m_mouldType;
    page.faces = slideViews(m_faceCells);
    page.arches = slideViews(m_archCells);
    page.occlusions = slideViews(m_occlusionCells);
    // The head reference width comes from the group's shared cell in slot 0, whether or not this
    // page's own lists contain it.
    myLabelSplite *reference = m_group ? m_group->m_slotCells[0] : nullptr;
    page.headReferenceWidth = reference ? reference->viewWidth() : 0;
    // The text scales come from cells this page really holds.
    page.archReferenceWidth = referenceWidth(m_archCells, QStringLiteral("上颌牙列"));
    page.occlusionReferenceWidth = referenceWidth(m_occlusionCells, QStringLiteral("右侧咬合"));
    if (myLabelSplite *mark = m_group ? m_group->m_markCell : nullptr) {
        page.mark.present = true;
        // The pixmap pointer can be null and the pixmap itself can be empty, so both are tested.
        page.mark.hasPicture = mark->m_viewPixmap && !mark->m_viewPixmap->isNull();
        page.mark.picturePath = mark->picturePath();
        page.mark.pictureScale = mark->m_pictureScale;
        const align_text_values text = mark->markText();
        page.mark.text = text.textIn;
        page.mark.fontFamily = text.fontFamily;
        page.mark.fontSize = text.fontSize;
        page.mark.color = text.textColor;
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
    // One snapshot serves both images, while makeHeadImage and makeToothImage each take their own.
    composeSlideImages(slidePage(), pptDir, timePointName, m_headImagePath, m_toothImagePath);
}
