// The composite pictures of a template page: aligned view pictures and slide images.
#include "photos/sorting/widgets/imagealignmode.h"

#include "photos/sorting/alignviewlayout.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "photos/sorting/slideimagelayout.h"
#include "shell/coremessages.h"
#include "shell/filehelpers.h"
#include "shell/picturebounds.h"

#include <QImageReader>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>

namespace {

bool writeSlideJpeg(const QImage &image, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, "jpg", slideImageLayout::kQuality)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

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

QString imageAlignMode::makeHeadImage(const QString &path)
{
    const int n = int(m_faceCells.size());
    if (n == 0)
        return QString();
    QImage image(slideImageLayout::headSize(n), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        composeFailed();
        return QString();
    }
    image.fill(Qt::white);
    myLabelSplite *reference = m_group ? m_group->m_slotCells[0] : nullptr;
    const double scale = slideImageLayout::textScale(reference ? reference->viewWidth() : 0);
    bool drawn = false;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < n; ++i) {
            myLabelSplite *cell = m_faceCells[size_t(i)];
            const QPixmap view = cell->renderedPixmap();
            if (view.isNull())
                continue;
            const int x = slideImageLayout::headViewX(cell->m_viewName, i);
            painter.drawPixmap(QRect(x, 0, slideImageLayout::kViewWidth, slideImageLayout::kHeadHeight), view);
            if (cell->eyeLine && slideImageLayout::showsEyeBar(cell->m_viewName)) {
                const QRect bar = slideImageLayout::eyeBar(x, cell->bbox1.width(), cell->left_draw.y());
                if (!bar.isEmpty())
                    painter.fillRect(bar, QColor(160, 160, 160, 255));
            }
            cell->drawWatermark(&painter, x, 0, x + slideImageLayout::kViewWidth - 1,
                                slideImageLayout::kHeadHeight - 1, scale);
            drawn = true;
        }
    }
    if (!drawn)
        return QString();
    if (!writeSlideJpeg(image, path)) {
        composeFailed();
        return QString();
    }
    return path;
}

QString imageAlignMode::makeToothImage(const QString &path)
{
    const int n = int(std::max(m_archCells.size(), m_occlusionCells.size()));
    const slideImageLayout::tooth t = slideImageLayout::toothLayout(m_mouldType, n);
    if (t.size.isEmpty())
        return QString();
    QImage image(t.size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        composeFailed();
        return QString();
    }
    image.fill(Qt::white);
    // The text scales come from cells this page really holds.
    const double archScale = slideImageLayout::textScale(referenceWidth(m_archCells, QStringLiteral("上颌牙列")));
    const double occlusionScale =
        slideImageLayout::textScale(referenceWidth(m_occlusionCells, QStringLiteral("右侧咬合")));
    bool drawn = false;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        auto drawRow = [&](const std::vector<myLabelSplite *> &cells, bool arches, double scale) {
            for (size_t i = 0; i < cells.size(); ++i) {
                myLabelSplite *cell = cells[i];
                const QPixmap view = cell->renderedPixmap();
                if (view.isNull())
                    continue;
                const QRect rect = arches ? slideImageLayout::archRect(m_mouldType, cell->m_viewName, int(i), t)
                                          : slideImageLayout::occlusionRect(cell->m_viewName, int(i), t);
                if (rect.isEmpty())
                    continue;
                painter.drawPixmap(rect, view);
                cell->drawWatermark(&painter, rect.left(), rect.top(), rect.right(), rect.bottom(), scale);
                drawn = true;
            }
        };
        drawRow(m_archCells, true, archScale);
        myLabelSplite *mark = m_group ? m_group->m_markCell : nullptr;
        if (mark && m_mouldType >= 0 && m_mouldType <= 2 && t.archHeight > 0) {
            const int a = int(t.archHeight);
            const int x = slideImageLayout::kStep;
            const bool picture = mark->m_viewPixmap && !mark->m_viewPixmap->isNull();
            if (picture) {
                const int p = int(t.archHeight * mark->m_pictureScale);
                mark->drawPicture(&painter, x, 0, x + slideImageLayout::kViewWidth - 1, p - 1);
                mark->drawMarkText(&painter, QRect(x, p, slideImageLayout::kViewWidth, int(t.archHeight - p)), archScale);
            } else {
                mark->drawMarkText(&painter, QRect(x, 20, slideImageLayout::kViewWidth, a - 20), archScale);
            }
        }
        drawRow(m_occlusionCells, false, occlusionScale);
    }
    if (!drawn)
        return QString();
    if (!writeSlideJpeg(image, path)) {
        composeFailed();
        return QString();
    }
    return path;
}

void imageAlignMode::makeSlideImages(const QString &pptDir, const QString &timePointName)
{
    m_headImagePath = makeHeadImage(joinPath(pptDir, timePointName + QStringLiteral("_head.jpg")));
    m_toothImagePath = makeToothImage(joinPath(pptDir, timePointName + QStringLiteral("_tooth.jpg")));
}
