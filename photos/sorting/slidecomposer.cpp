/*
 * Paints the two slide images of a page off screen and writes them as JPEG files. Each composer
 * asks slideImageLayout for the canvas size and the view rectangles, gets every view's pixels from
 * slideViewImage, paints them on white with their watermarks and hands the canvas to finish, which
 * writes it if something was drawn. An empty path tells the caller that there is no file; the user
 * gets a message when the canvas or the file could not be made, but not when there was nothing to
 * draw.
 */
#include "photos/sorting/slidecomposer.h"

#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/slideimagelayout.h"
#include "shell/coremessages.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {

void drawWatermark(QPainter &painter, const cellWatermark &mark, const QRect &rect, double scale)
{
    drawCellWatermark(&painter, mark.text, mark.fontFamily, mark.fontSize, mark.color, mark.degree, rect.left(),
                      rect.top(), rect.right(), rect.bottom(), scale);
}

// The text cell's picture fitted with its aspect on white, centred both ways, into rect.
void drawMarkPicture(QPainter &painter, const slide_mark_info &mark, const QRect &rect)
{
    // The text cell's picture share can come out as no height at all, and then there is nothing to
    // paint on.
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    QImage canvas(rect.size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    const QImage picture = cellPictureCache::picture(mark.picturePath);
    if (!picture.isNull()) {
        // For a rectangle of 2000 x 705 a square picture becomes 705 x 705 and is drawn at x =
        // (2000 - 705) / 2 = 647, y = 0. The rest of the canvas stays white, as does all of it
        // when the picture is null.
        const QImage fitted = picture.scaled(rect.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&canvas);
        p.drawImage((rect.width() - fitted.width()) / 2, (rect.height() - fitted.height()) / 2, fitted);
    }
    painter.drawImage(rect, canvas);
}

void drawMarkText(QPainter &painter, const slide_mark_info &mark, const QRect &rect, double scale)
{
    // The text style is set on the painter shared by the whole image, so its state is put back for
    // the rows drawn afterwards.
    painter.save();
    setCellTextStyle(&painter, mark.fontFamily, mark.fontSize, mark.color, scale);
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter, mark.text);
    painter.restore();
}

// Writes image to path when something was drawn; path, or "" (a failed write is said).
QString finish(const QImage &image, bool drawn, const QString &path)
{
    // Nothing to draw is no failure: the path is empty and no message is shown.
    if (!drawn)
        return QString();
    if (!writeViewJpeg(image, path, slideImageLayout::kQuality)) {
        composeFailed();
        return QString();
    }
    return path;
}

} // namespace

void composeFailed()
{
    coreMessages()->showLangMessageStd("合成图片失败!", "Failed to compose the pictures!");
}

QImage slideViewImage(const slide_view_info &view)
{
    // A null painted view is returned as it is; there is no fallback to picturePath, so the
    // composers leave that view out.
    if (view.usePainted)
        return view.painted;
    // Held as a pixmap holds it, so that a rendered view draws the same pixels as a painted one.
    const QImage rendered = renderCellView(cellPictureCache::picture(view.picturePath), view.values);
    return rendered.isNull() ? rendered : QPixmap::fromImage(rendered).toImage();
}

QString composeHeadImage(const slide_page_info &page, const QString &path)
{
    const int n = int(page.faces.size());
    if (n == 0)
        return QString();
    QImage image(slideImageLayout::headSize(n), QImage::Format_ARGB32_Premultiplied);
    // QImage is null when its memory cannot be had, and a painter could not work on it.
    if (image.isNull()) {
        composeFailed();
        return QString();
    }
    image.fill(Qt::white);
    const double scale = slideImageLayout::textScale(page.headReferenceWidth);
    bool drawn = false;
    {
        // The painter lives in its own block so that it has ended before finish reads the image.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < n; ++i) {
            const slide_view_info &cell = page.faces[size_t(i)];
            const QImage view = slideViewImage(cell);
            // The column of a view without pixels stays white; the other views keep their places.
            if (view.isNull())
                continue;
            const int x = slideImageLayout::headViewX(cell.viewName, i);
            const QRect rect(x, 0, slideImageLayout::kViewWidth, slideImageLayout::kHeadHeight);
            painter.drawImage(rect, view);
            if (cell.values.eyeLine && slideImageLayout::showsEyeBar(cell.viewName)) {
                // The bar goes over the view and under the watermark, so the order of these three
                // drawing steps matters. It is worked out from the cell's values even when the
                // view itself was painted by the cell.
                const QRect bar = slideImageLayout::eyeBar(x, cell.values.bbox1.width(), cell.values.left_draw.y());
                if (!bar.isEmpty())
                    painter.fillRect(bar, QColor(160, 160, 160, 255));
            }
            drawWatermark(painter, cell.mark, rect, scale);
            drawn = true;
        }
    }
    return finish(image, drawn, path);
}

QString composeToothImage(const slide_page_info &page, const QString &path)
{
    // The longer row decides the width, so that both rows fit the same canvas.
    const int n = int(std::max(page.arches.size(), page.occlusions.size()));
    const slideImageLayout::tooth t = slideImageLayout::toothLayout(page.mouldType, n);
    if (t.size.isEmpty())
        return QString();
    QImage image(t.size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        composeFailed();
        return QString();
    }
    image.fill(Qt::white);
    const double archScale = slideImageLayout::textScale(page.archReferenceWidth);
    const double occlusionScale = slideImageLayout::textScale(page.occlusionReferenceWidth);
    bool drawn = false;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        auto drawRow = [&](const std::vector<slide_view_info> &cells, bool arches, double scale) {
            for (size_t i = 0; i < cells.size(); ++i) {
                const slide_view_info &cell = cells[i];
                const QImage view = slideViewImage(cell);
                if (view.isNull())
                    continue;
                const QRect rect = arches ? slideImageLayout::archRect(page.mouldType, cell.viewName, int(i), t)
                                          : slideImageLayout::occlusionRect(cell.viewName, int(i), t);
                // A row the template lacks has height 0 in the layout, which makes its rectangles
                // empty; its views are skipped and do not count as drawn.
                if (rect.isEmpty())
                    continue;
                painter.drawImage(rect, view);
                drawWatermark(painter, cell.mark, rect, scale);
                drawn = true;
            }
        };
        drawRow(page.arches, true, archScale);
        const slide_mark_info &mark = page.mark;
        // The text cell stands in the middle column of the arch row, which the two named arch
        // views leave free. It does not set drawn, so a page with nothing but a text cell writes
        // no file.
        if (mark.present && page.mouldType >= 0 && page.mouldType <= 2 && t.archHeight > 0) {
            const int a = int(t.archHeight);
            const int x = slideImageLayout::kStep;
            if (mark.hasPicture) {
                // With pictureScale 0.5 the picture gets int(705.88) = 705 rows and the text
                // int(1411.76 - 705) = 706, together the 1411 rows of the arch views.
                const int p = int(t.archHeight * mark.pictureScale);
                drawMarkPicture(painter, mark, QRect(x, 0, slideImageLayout::kViewWidth, p));
                drawMarkText(painter, mark, QRect(x, p, slideImageLayout::kViewWidth, int(t.archHeight - p)),
                             archScale);
            } else {
                drawMarkText(painter, mark, QRect(x, 20, slideImageLayout::kViewWidth, a - 20), archScale);
            }
        }
        drawRow(page.occlusions, false, occlusionScale);
    }
    return finish(image, drawn, path);
}

void composeSlideImages(const slide_page_info &page, const QString &pptDir, const QString &timePointName,
                        QString &head, QString &tooth)
{
    // The two images are independent: a failed head image does not keep the teeth image from being
    // made.
    head = composeHeadImage(page, patientLayout::headSlideFile(pptDir, timePointName));
    tooth = composeToothImage(page, patientLayout::toothSlideFile(pptDir, timePointName));
}
