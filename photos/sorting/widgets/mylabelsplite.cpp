#include "photos/sorting/widgets/mylabelsplite.h"

#include "photos/sorting/aligninfo.h"
#include "photos/sorting/widgets/basetextedit.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/widgets/cellpicturesahead.h"
#include "photos/sorting/widgets/fonttools.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealignctrl_p.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "photos/sorting/straightengeometry.h"
#include "shell/filehelpers.h"
#include "shell/widgets/pages.h"
#include "shell/picturebounds.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/toolbutton.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

const char kTextBoxStyle[] = "QTextEdit{border-width:%1px;border-style:solid;border-color:rgb(255,0,0);padding:0px;"
                             "margin:0px;background-color:rgba(255,255,255,0);}";

// The style of a cell button drawn from picture + "1.png", hovered picture + "2.png".
QString cellButtonStyle(const QString &picture)
{
    const QString normal = picture + QStringLiteral("1.png");
    const QString hover = picture + QStringLiteral("2.png");
    return QStringLiteral("QPushButton{border-image:url(") + normal
        + QStringLiteral(");background-color:rgba(200,200,200,100);}QPushButton::hover{border-image:url(") + hover
        + QStringLiteral(");}QPushhButton::pressed{border-image:url(") + hover + QStringLiteral(");}");
}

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

// Keeps the span start..end of the given length at or after 0 and then at or before limit.
void clampSpan(double &start, double &end, double length, double limit)
{
    if (start < 0) {
        start = 0;
        end = length;
    }
    if (end > limit) {
        end = limit;
        start = end - length;
    }
}

// A nominal page width for cells whose page was never laid out (a typical group stack width).
const int kNominalPageWidth = 1200;

} // namespace

myLabelSplite::myLabelSplite(const cell_template_info &info, int cellType, QWidget *parent)
    : QLabel(parent)
    , m_alignMode(qobject_cast<imageAlignMode *>(parent))
    , m_cellType(cellType)
    , m_viewName(info.m_viewName)
    , m_timePointDir(info.m_timePointDir)
    , m_photoPath(info.m_photoPath)
    , m_refPoints(info.m_refPoints)
    , m_aspectWidth(info.m_aspectWidth)
    , m_aspectHeight(info.m_aspectHeight)
{
    setMouseTracking(true);
    setStyleSheet(QStringLiteral(
        "QLabel{font:75 25px;color:#000000;border:1px solid #AAAAAA;background:#FFFFFFFF;}"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    if (m_cellType == PhotoCell) {
        setText(m_viewName);
        setAlignment(Qt::AlignCenter);
        if (!m_viewName.isEmpty()) {
            m_checkMark = new QToolButton(this);
            m_checkMark->setStyleSheet(QStringLiteral(
                "QAbstractButton{border-image:url(:/image/middlewidget/tools/tools_check.png);"
                "background-color:rgba(200,200,200,0);}"));
            const auto button = [this](const char *toolTip, const char *picture, void (myLabelSplite::*slot)()) {
                auto *b = new myPushButton(this);
                b->setToolTip(QString::fromUtf8(toolTip));
                b->setStyleSheet(cellButtonStyle(QString::fromLatin1(picture)));
                connect(b, &QPushButton::clicked, this, slot);
                return b;
            };
            m_btnImport = button("导入图片", ":/image/middlewidget/image_align/image_align_import",
                                 &myLabelSplite::slot_import_align_picture);
            m_btnOpenDir = button("打开目录", ":/image/middlewidget/image_align/image_align_dir",
                                  &myLabelSplite::slot_open_align_dir);
            m_btnDelete = button("删除图片", ":/image/middlewidget/patient_list/patient_item_delete",
                                 &myLabelSplite::slot_delete_align_picture);
            for (QWidget *w : {static_cast<QWidget *>(m_checkMark), static_cast<QWidget *>(m_btnImport),
                               static_cast<QWidget *>(m_btnOpenDir), static_cast<QWidget *>(m_btnDelete)}) {
                w->setFixedSize(32, 32);
                w->hide();
            }
        }
    } else {
        fontDegree = 0;
        m_textEdit = new baseTextEdit(this);
        m_textEdit->setStyleSheet(QString::fromLatin1(kTextBoxStyle).arg(0));
        m_textEdit->setAlignment(Qt::AlignCenter);
        m_textEdit->document()->setDefaultTextOption(QTextOption(Qt::AlignCenter));
        m_textEdit->show();
        connect(m_textEdit, &QTextEdit::textChanged, this, &myLabelSplite::slot_mark_text_changed);
        m_fontTools = new fontTools(false, this);
        m_fontTools->hide();
        connect(m_fontTools->m_comboFont, &QComboBox::currentTextChanged, this, &myLabelSplite::slot_text_font_type);
        connect(m_fontTools->m_comboSize, &QComboBox::currentTextChanged, this, &myLabelSplite::slot_text_font_size);
        connect(m_fontTools->m_comboAlpha, &QComboBox::currentTextChanged, this,
                &myLabelSplite::slot_text_font_alpha);
        connect(m_fontTools->m_btnColor, &QPushButton::clicked, this, &myLabelSplite::slot_text_font_color);
        // The panel hands back a size or opacity its boxes do not offer as its fallback.
        showFontValues();
        applyTextFormat();
    }

    m_alignTools = alignTools();
}

myLabelSplite::~myLabelSplite() = default;

void myLabelSplite::setAdjustments(const cellAdjustments &adjust)
{
    const cellAdjustments before = *this;
    static_cast<cellAdjustments &>(*this) = adjust;
    if (!adjust.sameGeometry(before)) {
        refresh(true);
    } else if (adjust != before) {
        // Only the tone changed: the painted view stays, the adjusted one is made again on the next paint.
        m_adjustedPixmap.reset();
        update();
    }
}

void myLabelSplite::showValues(const align_cell_values &values)
{
    if (values == static_cast<const align_cell_values &>(*this))
        return;
    // The draw points and lines are taken as they are; the adjustments through setAdjustments, which decides
    // what of the painted view stays.
    const cellAdjustments before = *this;
    static_cast<align_cell_values &>(*this) = values;
    static_cast<cellAdjustments &>(*this) = before;
    setAdjustments(values);
    update();
}

bool myLabelSplite::isSelected() const
{
    return m_checkMark && !m_checkMark->isHidden();
}

void myLabelSplite::setSelected(bool selected)
{
    if (!m_checkMark)
        return;
    m_checkMark->setVisible(selected);
    noteCellSelected(this);
}

void myLabelSplite::showWatermark(const cellWatermark &mark)
{
    textIn = mark.text;
    fontFamily = mark.fontFamily;
    fontSize = mark.fontSize;
    textColor = mark.color;
    fontDegree = mark.degree;
    update();
}

std::array<QPointF *, 5> myLabelSplite::drawPoints()
{
    return {&left_draw, &right_draw, &mid_draw, &top_draw, &bottom_draw};
}

std::array<QPointF, 5> myLabelSplite::drawPointValues() const
{
    return {left_draw, right_draw, mid_draw, top_draw, bottom_draw};
}

void myLabelSplite::setDrawPoints(const std::array<QPointF, 5> &points)
{
    const auto targets = drawPoints();
    for (size_t i = 0; i < targets.size(); ++i)
        *targets[i] = points[i];
}

void myLabelSplite::setViewRect(const QRectF &rect, bool resetZoom)
{
    bbox1 = rect;
    m_initialRect = rect;
    m_anchorRect = rect;
    m_dragBaseRect = rect;
    m_anchorDraw = drawPointValues();
    m_dragBaseDraw = m_anchorDraw;
    if (resetZoom) {
        m_zoom = 1.0;
        m_anchorZoom = 1.0;
    }
}

void myLabelSplite::zoom(double step)
{
    const double z = m_zoom + step;
    if (step < 0 && z < 0.05)
        return;
    const QPointF c = m_anchorRect.center();
    const double hw = m_initialRect.width() * z / 2;
    const double hh = m_initialRect.height() * z / 2;
    const double left = c.x() - hw, top = c.y() - hh, right = c.x() + hw, bottom = c.y() + hh;
    if (left < 0 || top < 0 || right > m_pictureWidth || bottom > m_pictureHeight)
        return;
    const double r = m_anchorZoom != 0.0 ? z / m_anchorZoom - 1 : 0.0;
    const QPointF shift(m_anchorRect.width() * r / 2, m_anchorRect.height() * r / 2);
    std::array<QPointF, 5> points = m_anchorDraw;
    for (QPointF &p : points)
        p += shift;
    setDrawPoints(points);
    m_zoom = z;
    bbox1 = QRectF(std::trunc(left), std::trunc(top), std::trunc(right - left), std::trunc(bottom - top));
    m_dragBaseRect = bbox1;
    m_dragBaseDraw = points;
}

void myLabelSplite::rotate(int degrees)
{
    const int d = (flipHor != flipVer) ? -degrees : degrees;
    if (std::abs(rotateDegree + d) <= 180)
        rotateDegree += d;
}

void myLabelSplite::flipPixmaps(bool horizontal, bool vertical)
{
    for (std::unique_ptr<QPixmap> *cached : {&m_viewPixmap, &m_adjustedPixmap}) {
        if (!*cached || (*cached)->isNull())
            continue;
        QImage image = (*cached)->toImage();
        mirrorCellImage(image, horizontal, vertical);
        **cached = QPixmap::fromImage(std::move(image));
    }
    // The cache now shows the flips the caller is about to store.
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

void myLabelSplite::dragTo(int x0, int y0, int x1, int y1)
{
    double dx = x1 - x0;
    double dy = y1 - y0;
    if (flipHor)
        dx = -dx;
    if (flipVer)
        dy = -dy;
    const double scale = m_viewScale > 0 ? m_viewScale : 1.0;
    dx /= scale;
    dy /= scale;

    const double width = m_dragBaseRect.width();
    const double height = m_dragBaseRect.height();
    double left = m_dragBaseRect.x() - dx;
    double right = left + width;
    double top = m_dragBaseRect.y() - dy;
    double bottom = top + height;
    clampSpan(left, right, width, m_pictureWidth);
    clampSpan(top, bottom, height, m_pictureHeight);
    m_anchorRect = QRectF(left, top, right - left, bottom - top);
    bbox1 = QRectF(std::trunc(left), std::trunc(top), std::trunc(right - left), std::trunc(bottom - top));

    // The draw points follow the rectangle by the distance it really moved, so a clamp on one axis still
    // moves them along the other and the eye bar stays on the eyes.
    const QPointF moved(m_dragBaseRect.x() - left, m_dragBaseRect.y() - top);
    std::array<QPointF, 5> points = m_dragBaseDraw;
    for (QPointF &p : points)
        p += moved;
    setDrawPoints(points);
    m_dragMoved = true;
    refresh(true);
}

bool myLabelSplite::commitDrag()
{
    m_pressed = false;
    if (!m_dragMoved)
        return false;
    m_dragMoved = false;
    bbox1 = m_anchorRect;
    m_dragBaseRect = m_anchorRect;
    m_anchorZoom = m_zoom;
    m_anchorDraw = drawPointValues();
    m_dragBaseDraw = m_anchorDraw;
    return true;
}

QPixmap myLabelSplite::buildViewPixmap()
{
    const QImage picture = cellPictureCache::picture(m_picturePath);
    if (picture.isNull())
        return QPixmap();
    m_pictureWidth = picture.width();
    m_pictureHeight = picture.height();
    cellAdjustments geometry;
    geometry.bbox1 = bbox1;
    geometry.rotateDegree = rotateDegree;
    return QPixmap::fromImage(renderCellGeometry(picture, geometry));
}

void myLabelSplite::applyPaintAdjustments(const QPixmap &view)
{
    // Dropped first, so that the tone buffer is shared with nothing and is rewritten in place.
    m_adjustedPixmap.reset();
    if (!changesTone() || view.isNull())
        return;
    if (gray) {
        m_adjustedPixmap = std::make_unique<QPixmap>(QPixmap::fromImage(renderCellTone(view.toImage(), *this)));
        return;
    }
    renderCellToneInto(view.toImage(), *this, m_toneImage);
    m_adjustedPixmap = std::make_unique<QPixmap>(QPixmap::fromImage(m_toneImage));
}

myLabelSplite::viewKey myLabelSplite::currentViewKey(int width) const
{
    viewKey key;
    key.geometry = *this;
    key.width = width;
    key.path = m_picturePath;
    const QFileInfo info(m_picturePath);
    if (!m_picturePath.isEmpty() && info.isFile()) {
        key.stamp = info.lastModified().toMSecsSinceEpoch();
        key.size = info.size();
    }
    return key;
}

bool myLabelSplite::needsView(int width) const
{
    return !m_picturePath.isEmpty() && (!m_viewPixmap || (m_viewStale && !(currentViewKey(width) == m_viewKey)));
}

void myLabelSplite::showMadeView(QImage view, const QSize &pictureSize, const QSize &fullSize, int width)
{
    m_viewKey = currentViewKey(width);
    if (!pictureSize.isEmpty()) {
        m_pictureWidth = fullSize.width();
        m_pictureHeight = fullSize.height();
    }
    if (!view.isNull())
        m_viewScale = double(width) / cellCutRect(bbox1, fullSize).width();
    // A save reads the whole picture; it is decoded while the program waits for the user.
    if (!pictureSize.isEmpty() && pictureSize != fullSize)
        cellPictureCache::prefetch(m_picturePath);
    m_viewPixmap = std::make_unique<QPixmap>(QPixmap::fromImage(std::move(view)));
    m_adjustedPixmap.reset();
}

void myLabelSplite::ensurePaintedView(int width)
{
    if (m_viewPixmap && !m_viewStale)
        return;
    if (needsView(width)) {
        // The group's shown cells that need a view get it from one run on the pool, this one among them.
        cellPicturesAhead::makeViewsForGroupOf(this);
    }
    if (needsView(width)) {
        QImage view;
        QSize shownSize;
        const QSize full = cellPictureCache::pictureSize(m_picturePath);
        const QRect cut = full.isValid() ? cellCutRect(bbox1, full) : QRect();
        if (cut.width() > 0) {
            // Read at no more than the screen needs; the view is cut from the smaller picture with the
            // rectangle scaled to it.
            const QImage picture = cellPictureCache::scaledPicture(m_picturePath, double(width) / cut.width());
            view = renderCellGeometryOfDecode(picture, full, *this, width);
            shownSize = picture.size();
        }
        showMadeView(std::move(view), shownSize, full, width);
    }
    m_viewStale = false;
    if (!m_adjustedPixmap)
        applyPaintAdjustments(*m_viewPixmap);
}

bool myLabelSplite::hasPicture() const
{
    const QPixmap *shown = m_adjustedPixmap ? m_adjustedPixmap.get() : m_viewPixmap.get();
    return shown && !shown->isNull();
}

bool myLabelSplite::textOrDragToolChecked() const
{
    if (!m_alignTools)
        return false;
    return (m_alignTools->m_btnText && m_alignTools->m_btnText->isChecked())
        || (m_alignTools->m_btnDrag && m_alignTools->m_btnDrag->isChecked());
}

void myLabelSplite::placePhoto(align_file_info &info)
{
    m_timePointDir = info.time_dir;
    m_photoPath = info.file_path;
    straightenGeometry::assignRefPoints(info.class_name, info.predict_pts, m_refPoints);
    info.cell = this;
}

void myLabelSplite::straighten()
{
    QImageReader reader(m_photoPath);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QImage photo = pictureWithinBounds(reader) ? reader.read() : QImage();
    if (photo.isNull())
        return;
    const straightenGeometry::result r = straightenGeometry::straighten(photo, m_viewName, m_refPoints);
    const QString path = joinPath(m_timePointDir, m_viewName + QStringLiteral("_rot.jpg"));
    if (!writeViewJpeg(r.image, path))
        return;
    cellPictureCache::forget(path);
    m_straightPath = path;
    m_alignedPoints[0] = r.aligned[0];
    m_alignedPoints[1] = r.aligned[1];
    m_alignedPoints[3] = r.aligned[2];
    m_alignedPoints[4] = r.aligned[3];
}

bool myLabelSplite::savePicture(const QImage &image, const QString &suffix)
{
    if (image.isNull())
        return false;
    const QString path = joinPath(m_timePointDir, m_viewName + suffix);
    if (!writeViewJpeg(image, path))
        return false;
    cellPictureCache::forget(path);
    m_picturePath = path;
    m_pictureWidth = image.width();
    m_pictureHeight = image.height();
    dropCaches();
    noteCellPicture(this);
    return true;
}

int myLabelSplite::viewWidth() const
{
    if (m_laidOut && width() > 0)
        return width();
    if (m_alignMode) {
        const int w = m_alignMode->cellWidth(m_aspectWidth);
        if (w > 0)
            return w;
    }
    const double share = m_aspectWidth > 0 ? m_aspectWidth / 10.2 : 1.0 / 3;
    return std::max(1, int(kNominalPageWidth * share));
}

cellWatermark myLabelSplite::watermark() const
{
    return cellWatermark{textIn, fontFamily, fontSize, textColor, fontDegree};
}

cellViewSource myLabelSplite::viewSource() const
{
    return cellViewSource{m_picturePath, bbox1, watermark(), viewWidth()};
}

bool myLabelSplite::saveView(const QString &path, QImage *preparedCut)
{
    return saveCellView(path, m_picturePath, bbox1, watermark(), viewWidth(), preparedCut);
}

bool myLabelSplite::paintedView(QPixmap &view)
{
    if (!m_viewPixmap || m_viewStale)
        return false;
    if (!m_adjustedPixmap)
        applyPaintAdjustments(*m_viewPixmap);
    view = m_adjustedPixmap ? *m_adjustedPixmap : *m_viewPixmap;
    return true;
}

QPixmap myLabelSplite::renderedPixmap()
{
    // The painted view only while it matches the adjustments.
    QPixmap painted;
    if (paintedView(painted))
        return painted;
    const QImage picture = cellPictureCache::picture(m_picturePath);
    return QPixmap::fromImage(renderCellView(picture, *this));
}

QPixmap myLabelSplite::adjustPixmap(const QPixmap &view) const
{
    QImage image = renderCellTone(view.toImage(), *this);
    mirrorCellImage(image, flipHor, flipVer);
    return QPixmap::fromImage(std::move(image));
}

void myLabelSplite::drawWatermark(QPainter *painter, int x1, int y1, int x2, int y2, double scale) const
{
    drawCellWatermark(painter, textIn, fontFamily, fontSize, textColor, fontDegree, x1, y1, x2, y2, scale);
}

void myLabelSplite::drawMarkText(QPainter *painter, const QRect &rect, double scale) const
{
    if (!painter)
        return;
    painter->save();
    setCellTextStyle(painter, fontFamily, fontSize, textColor, scale);
    painter->drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter, textIn);
    painter->restore();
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
    const QImage picture = cellPictureCache::picture(m_picturePath);
    if (!picture.isNull()) {
        const QImage fitted = picture.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&canvas);
        p.drawImage((w - fitted.width()) / 2, (h - fitted.height()) / 2, fitted);
    }
    painter->drawImage(QRect(x1, y1, w, h), canvas);
}

void myLabelSplite::applyTextFormat()
{
    if (m_textEdit)
        m_textEdit->setTextFormat(fontFamily, fontSize, m_textAlpha, textColor);
}

void myLabelSplite::slot_import_mark_picture() {}
void myLabelSplite::slot_delete_mark_picture() {}

void myLabelSplite::showFontValues()
{
    if (!m_fontTools)
        return;
    const bool was = m_showingValues;
    m_showingValues = true;
    m_fontTools->setFontValues(fontFamily, fontSize, m_textAlpha, textColor);
    m_showingValues = was;
}

void myLabelSplite::markTextEdited()
{
    if (!m_showingValues && m_cellType == TextCell)
        editMarkText(this);
}

void myLabelSplite::slot_text_font_type(const QString &family)
{
    const bool changed = family != fontFamily;
    fontFamily = family;
    applyTextFormat();
    if (changed)
        markTextEdited();
}

void myLabelSplite::slot_text_font_size(const QString &size)
{
    bool ok = false;
    const int value = size.toInt(&ok, 10);
    const int before = fontSize;
    fontSize = ok ? value : 0;
    applyTextFormat();
    if (fontSize != before)
        markTextEdited();
}

void myLabelSplite::slot_text_font_alpha(const QString &alpha)
{
    bool ok = false;
    const int value = alpha.left(3).trimmed().toInt(&ok, 10);
    const int before = m_textAlpha;
    m_textAlpha = ok ? value : 0;
    applyTextFormat();
    if (m_textAlpha != before)
        markTextEdited();
}

void myLabelSplite::slot_text_font_color()
{
    const QColor color = QColorDialog::getColor(textColor, nullptr, QString());
    if (!color.isValid())
        return;
    const bool changed = color != textColor;
    textColor = color;
    if (m_fontTools) {
        QPixmap swatch(32, 32);
        swatch.fill(color);
        m_fontTools->m_btnColor->setIcon(QIcon(swatch));
    }
    applyTextFormat();
    if (changed)
        markTextEdited();
}

void myLabelSplite::slot_mark_text_changed()
{
    if (!m_textEdit)
        return;
    const QString text = m_textEdit->toPlainText();
    if (text == textIn)
        return;
    textIn = text;
    markTextEdited();
}

void myLabelSplite::mousePressEvent(QMouseEvent *event)
{
    if (m_cellType != PhotoCell || !m_checkMark || event->button() != Qt::LeftButton)
        return;
    if (!isSelected()) {
        if (textOrDragToolChecked())
            return;
        if (hasPicture())
            setSelected(true);
    } else if (m_toolMode == DragToolMode) {
        if (!m_pressed) {
            m_pressPos[0] = qRound(event->localPos().x());
            m_pressPos[1] = qRound(event->localPos().y());
            m_pressed = true;
            m_dragMoved = false;
        }
    } else {
        setSelected(false);
    }
}

void myLabelSplite::mouseMoveEvent(QMouseEvent *event)
{
    if (m_cellType != PhotoCell || !isSelected() || m_toolMode != DragToolMode)
        return;
    if ((event->buttons() & Qt::LeftButton) && m_pressed)
        dragTo(m_pressPos[0], m_pressPos[1], qRound(event->localPos().x()), qRound(event->localPos().y()));
}

void myLabelSplite::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_cellType == PhotoCell) {
        if (isSelected() && m_toolMode == DragToolMode) {
            if (commitDrag())
                editCellValues(this);
        } else
            m_pressed = false;   // a press left over from drag mode must not start the next drag
    }
    QLabel::mouseReleaseEvent(event);
}

void myLabelSplite::mouseDoubleClickEvent(QMouseEvent *)
{
}

void myLabelSplite::showHoverControls(bool hovered)
{
    for (QWidget *w : {static_cast<QWidget *>(m_btnImport), static_cast<QWidget *>(m_btnOpenDir),
                       static_cast<QWidget *>(m_btnDelete)})
        if (w)
            w->setVisible(hovered);
    if (m_textEdit)
        m_textEdit->setStyleSheet(QString::fromLatin1(kTextBoxStyle).arg(hovered ? 1 : 0));
}

void myLabelSplite::enterEvent(QEvent *event)
{
    showHoverControls(true);
    QLabel::enterEvent(event);
}

void myLabelSplite::leaveEvent(QEvent *event)
{
    showHoverControls(false);
    QLabel::leaveEvent(event);
}

void myLabelSplite::resizeEvent(QResizeEvent *event)
{
    const int w = width();
    const int h = height();
    if (w > 0 && h > 0)
        m_laidOut = true;
    if (m_cellType == PhotoCell)
        noteCellWidth(this);
    if (m_checkMark)
        m_checkMark->move(0, 0);
    if (m_btnImport)
        m_btnImport->move(0, h - 32);
    if (m_btnOpenDir)
        m_btnOpenDir->move(32, h - 32);
    if (m_btnDelete)
        m_btnDelete->move(64, h - 32);
    if (m_textEdit)
        m_textEdit->setGeometry(0, 0, w, h);
    if (m_fontTools)
        m_fontTools->setGeometry(0, h - 32, w, 32);
    m_viewStale = true;
    QLabel::resizeEvent(event);
}

void myLabelSplite::paintOverlays(QPainter &painter, int w, int h) const
{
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
    if (w > 2 && h > 2 && !m_picturePath.isEmpty())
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
