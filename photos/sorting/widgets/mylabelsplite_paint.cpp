// A photo cell's painting: the view made from its picture and values, kept while they stay, toned, mirrored
// and drawn with its lines, eye bar and watermark.
#include "photos/sorting/widgets/mylabelsplite.h"

#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/widgets/basetextedit.h"
#include "photos/sorting/widgets/cellpicturesahead.h"
#include "photos/sorting/widgets/fonttools.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <cmath>

namespace {

// The four face views carry the eye bar and the two horizontal auxiliary lines.
bool isFaceView(const QString &name)
{
    return name == QStringLiteral("正面") || name == QStringLiteral("正面微笑") || name == QStringLiteral("侧面45")
        || name == QStringLiteral("侧面");
}

bool isOcclusionView(const QString &name)
{
    return name == QStringLiteral("正面咬合") || name == QStringLiteral("右侧咬合") || name == QStringLiteral("左侧咬合");
}

bool isArchView(const QString &name)
{
    return name == QStringLiteral("上颌牙列") || name == QStringLiteral("下颌牙列");
}

} // namespace

void myLabelSplite::flipPixmaps(bool horizontal, bool vertical)
{
    for (std::unique_ptr<QPixmap> *cached : {&m_viewPixmap, &m_adjustedPixmap}) {
        if (!*cached || (*cached)->isNull())
            continue;
        QImage image = (*cached)->toImage();
        mirrorCellImage(image, horizontal, vertical);
        **cached = QPixmap::fromImage(std::move(image));
    }
    // The cache now shows the flips the record holds.
    if (horizontal)
        m_viewKey.geometry.flipHor = !m_viewKey.geometry.flipHor;
    if (vertical)
        m_viewKey.geometry.flipVer = !m_viewKey.geometry.flipVer;
}

void myLabelSplite::refresh(bool rebuild)
{
    if (rebuild) {
        m_adjustedPixmap.reset();
        m_viewStale = true;
    }
    update();
}

void myLabelSplite::dropCaches()
{
    m_viewPixmap.reset();
    m_adjustedPixmap.reset();
    m_viewStale = false;
}

QPixmap myLabelSplite::buildViewPixmap()
{
    const QImage picture = cellPictureCache::picture(picturePath());
    if (picture.isNull())
        return QPixmap();
    notePictureSize(picture.size());
    cellAdjustments geometry;
    geometry.bbox1 = values().bbox1;
    geometry.rotateDegree = values().rotateDegree;
    return QPixmap::fromImage(renderCellGeometry(picture, geometry));
}

void myLabelSplite::applyPaintAdjustments(const QPixmap &view)
{
    // Dropped first, so that the tone buffer is shared with nothing and is rewritten in place.
    m_adjustedPixmap.reset();
    const cellAdjustments adjust = adjustments();
    m_shownTone = adjust;
    if (!adjust.changesTone() || view.isNull())
        return;
    if (adjust.gray) {
        m_adjustedPixmap = std::make_unique<QPixmap>(QPixmap::fromImage(renderCellTone(view.toImage(), adjust)));
        return;
    }
    renderCellToneInto(view.toImage(), adjust, m_toneImage);
    m_adjustedPixmap = std::make_unique<QPixmap>(QPixmap::fromImage(m_toneImage));
}

myLabelSplite::viewKey myLabelSplite::currentViewKey(int width) const
{
    viewKey key;
    key.geometry = adjustments();
    key.width = width;
    key.path = picturePath();
    const QFileInfo info(key.path);
    if (!key.path.isEmpty() && info.isFile()) {
        key.stamp = info.lastModified().toMSecsSinceEpoch();
        key.size = info.size();
    }
    return key;
}

bool myLabelSplite::needsView(int width) const
{
    return !picturePath().isEmpty() && (!m_viewPixmap || (m_viewStale && !(currentViewKey(width) == m_viewKey)));
}

void myLabelSplite::showMadeView(QImage view, const QSize &pictureSize, const QSize &fullSize, int width)
{
    m_viewKey = currentViewKey(width);
    if (!pictureSize.isEmpty())
        notePictureSize(fullSize);
    if (!view.isNull())
        m_viewScale = double(width) / cellCutRect(values().bbox1, fullSize).width();
    // A save reads the whole picture; it is decoded while the program waits for the user.
    if (!pictureSize.isEmpty() && pictureSize != fullSize)
        cellPictureCache::prefetch(m_viewKey.path);
    m_viewPixmap = std::make_unique<QPixmap>(QPixmap::fromImage(std::move(view)));
    m_adjustedPixmap.reset();
}

void myLabelSplite::ensurePaintedView(int width)
{
    if (m_viewPixmap && !m_viewStale) {
        // A tone step keeps the painted view; only its toned copy is made again.
        if (!m_adjustedPixmap)
            applyPaintAdjustments(*m_viewPixmap);
        return;
    }
    if (needsView(width)) {
        // The group's shown cells that need a view get it from one run on the pool, this one among them.
        cellPicturesAhead::makeViewsForGroupOf(this);
    }
    if (needsView(width)) {
        QImage view;
        QSize shownSize;
        const QString path = picturePath();
        const QSize full = cellPictureCache::pictureSize(path);
        const QRect cut = full.isValid() ? cellCutRect(values().bbox1, full) : QRect();
        if (cut.width() > 0) {
            // Read at no more than the screen needs; the view is cut from the smaller picture with the
            // rectangle scaled to it.
            const QImage picture = cellPictureCache::scaledPicture(path, double(width) / cut.width());
            view = renderCellGeometryOfDecode(picture, full, adjustments(), width);
            shownSize = picture.size();
        }
        showMadeView(std::move(view), shownSize, full, width);
    }
    m_viewStale = false;
    if (!m_adjustedPixmap && m_viewPixmap)
        applyPaintAdjustments(*m_viewPixmap);
}

bool myLabelSplite::hasPicture() const
{
    const QPixmap *shown = m_adjustedPixmap ? m_adjustedPixmap.get() : m_viewPixmap.get();
    return shown && !shown->isNull();
}

bool myLabelSplite::paintedView(QPixmap &view)
{
    if (!m_viewPixmap || m_viewStale)
        return false;
    if (!m_adjustedPixmap || !m_shownTone.sameTone(values()))
        applyPaintAdjustments(*m_viewPixmap);
    view = m_adjustedPixmap ? *m_adjustedPixmap : *m_viewPixmap;
    return true;
}

QPixmap myLabelSplite::renderedPixmap()
{
    // The painted view only while it matches the values.
    QPixmap painted;
    if (paintedView(painted))
        return painted;
    const QImage picture = cellPictureCache::picture(picturePath());
    return QPixmap::fromImage(renderCellView(picture, adjustments()));
}

QPixmap myLabelSplite::adjustPixmap(const QPixmap &view) const
{
    const cellAdjustments adjust = adjustments();
    QImage image = renderCellTone(view.toImage(), adjust);
    mirrorCellImage(image, adjust.flipHor, adjust.flipVer);
    return QPixmap::fromImage(std::move(image));
}

void myLabelSplite::drawWatermark(QPainter *painter, int x1, int y1, int x2, int y2, double scale) const
{
    const cellWatermark mark = watermark();
    drawCellWatermark(painter, mark.text, mark.fontFamily, mark.fontSize, mark.color, mark.degree, x1, y1, x2, y2,
                      scale);
}

void myLabelSplite::drawPicture(QPainter *painter, int x1, int y1, int x2, int y2) const
{
    if (!painter)
        return;
    const int w = x2 - x1 + 1;
    const int h = y2 - y1 + 1;
    if (w <= 0 || h <= 0)
        return;
    // Fitted with its aspect on white, centred both ways.
    QImage canvas(w, h, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    const QImage picture = cellPictureCache::picture(picturePath());
    if (!picture.isNull()) {
        const QImage fitted = picture.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&canvas);
        p.drawImage((w - fitted.width()) / 2, (h - fitted.height()) / 2, fitted);
    }
    painter->drawImage(QRect(x1, y1, w, h), canvas);
}

void myLabelSplite::paintOverlays(QPainter &painter, int w, int h) const
{
    const align_cell_values &v = values();
    const bool aixsLine = v.aixsLine;
    const bool eyeLine = v.eyeLine;
    const QPointF left_draw = v.left_draw;
    const QPointF bottom_draw = v.bottom_draw;
    painter.setPen(QPen(Qt::red, 1));
    if (isFaceView(m_viewName)) {
        if (aixsLine) {
            const double y1 = m_viewScale * left_draw.y();
            const double y2 = m_viewScale * bottom_draw.y();
            painter.drawLine(QLineF(0, y1, w, y1));
            painter.drawLine(QLineF(0, y2, w, y2));
        }
        if (eyeLine) {
            const double bar = w * 0.125;
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(160, 160, 160));
            painter.drawRect(10, int(std::trunc(m_viewScale * left_draw.y() - bar / 2)), w - 20, int(bar));
            painter.restore();
        }
    } else if (isOcclusionView(m_viewName)) {
        if (aixsLine) {
            painter.drawLine(0, h / 2, w, h / 2);
            painter.drawLine(w / 2, 0, w / 2, h);
        }
    } else if (isArchView(m_viewName)) {
        if (aixsLine)
            painter.drawLine(w / 2, 0, w / 2, h);
    }
}

void myLabelSplite::paintEvent(QPaintEvent *event)
{
    if (m_cellType != PhotoCell)
        return;
    const int w = width();
    const int h = height();
    if (w > 2 && h > 2 && !picturePath().isEmpty())
        ensurePaintedView(w - 2);

    QPainter painter(this);
    if (!hasPicture()) {
        // The label draws its frame, background and view name.
        painter.end();
        QLabel::paintEvent(event);
        return;
    }
    // The picture covers the cell inside its one-pixel frame, so only the frame is drawn besides it.
    painter.setPen(QColor(0xAA, 0xAA, 0xAA));
    painter.drawRect(0, 0, w - 1, h - 1);
    const QPixmap &shown = m_adjustedPixmap ? *m_adjustedPixmap : *m_viewPixmap;
    painter.drawPixmap(QRect(1, 1, w - 2, h - 2), shown);
    paintOverlays(painter, w, h);
    drawWatermark(&painter, 0, 0, w - 1, h - 1, 1.0);
}
