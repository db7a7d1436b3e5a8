#include "photos/sorting/widgets/mylabelsplite.h"

#include "photos/sorting/aligninfo.h"
#include "photos/sorting/widgets/basetextedit.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/widgets/cellpicturesahead.h"
#include "photos/sorting/widgets/fonttools.h"
#include "photos/sorting/widgets/imagealigngroup.h"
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
#include <QScopedValueRollback>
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

// What a cell shows while the session holds no record of it.
const sorting_view_cell &defaultRecord()
{
    static const sorting_view_cell record = [] {
        sorting_view_cell r;
        r.mark = sortingSession::defaultCellMark();
        return r;
    }();
    return record;
}

bool sameTone(const cellAdjustments &a, const cellAdjustments &b)
{
    return a.gray == b.gray && a.brightness == b.brightness && a.contrast == b.contrast;
}

// A nominal page width for cells whose page was never laid out (a typical group stack width).
const int kNominalPageWidth = 1200;

} // namespace

myLabelSplite::myLabelSplite(sortingSession *session, const align_group_info *group, const cell_template_info &info,
                             int cellType, QWidget *parent)
    : QLabel(parent)
    , m_alignMode(qobject_cast<imageAlignMode *>(parent))
    , m_cellType(cellType)
    , m_viewName(info.m_viewName)
    , m_timePointDir(info.m_timePointDir)
    , m_photoPath(info.m_photoPath)
    , m_refPoints(info.m_refPoints)
    , m_aspectWidth(info.m_aspectWidth)
    , m_aspectHeight(info.m_aspectHeight)
    , m_session(session)
    , m_groupRecord(group)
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
        showMarkText();
    }

    m_alignTools = alignTools();
}

myLabelSplite::~myLabelSplite() = default;

const sorting_view_cell &myLabelSplite::record() const
{
    const sorting_view_cell *held = m_session ? m_session->heldCell(group(), m_viewName) : nullptr;
    return held ? *held : defaultRecord();
}

align_text_values myLabelSplite::markText() const
{
    const sorting_page_cells *page = m_session ? m_session->heldPage(group()) : nullptr;
    return page && page->hasMark ? page->mark : sortingSession::defaultMarkText();
}

void myLabelSplite::edit(const std::function<void(sorting_view_cell &)> &change)
{
    if (m_session && group())
        m_session->editCell(group(), m_viewName, change);
}

void myLabelSplite::setAdjustments(const cellAdjustments &adjust)
{
    edit([&adjust](sorting_view_cell &c) { static_cast<cellAdjustments &>(c.values) = adjust; });
}

void myLabelSplite::editValues(const std::function<void(align_cell_values &)> &change)
{
    edit([&change](sorting_view_cell &c) { change(c.values); });
}

void myLabelSplite::showRecord()
{
    const sorting_view_cell &r = record();
    if (m_checkMark && m_checkMark->isHidden() == r.selected)
        m_checkMark->setVisible(r.selected);
    if (m_viewPixmap && r.picturePath != m_viewKey.path) {
        // Another picture (or none): nothing painted of the old one stays.
        dropCaches();
    } else if (m_viewPixmap) {
        const cellAdjustments &now = r.values;
        cellAdjustments flipped = m_viewKey.geometry;
        flipped.flipHor = now.flipHor;
        flipped.flipVer = now.flipVer;
        // A flip alone mirrors what is painted; any other change of the geometry makes the view again.
        if (!now.sameGeometry(m_viewKey.geometry) && now.sameGeometry(flipped))
            flipPixmaps(now.flipHor != m_viewKey.geometry.flipHor, now.flipVer != m_viewKey.geometry.flipVer);
        if (!now.sameGeometry(m_viewKey.geometry)) {
            m_adjustedPixmap.reset();
            m_viewStale = true;
        }
    }
    if (!sameTone(m_shownTone, r.values)) {
        // A tone step tones the painted view at once: a slider repaints without making the view again.
        m_adjustedPixmap.reset();
        if (m_viewPixmap && !m_viewStale)
            applyPaintAdjustments(*m_viewPixmap);
    }
    update();
}

void myLabelSplite::showMarkText()
{
    if (m_cellType != TextCell)
        return;
    const align_text_values mark = markText();
    {
        const QScopedValueRollback<bool> showing(m_showingValues, true);
        if (m_textEdit && m_textEdit->toPlainText() != mark.textIn) {
            const QSignalBlocker block(m_textEdit);
            m_textEdit->setPlainText(mark.textIn);
        }
    }
    if (!m_editingMark)
        showFontValues();
    applyTextFormat();
}

bool myLabelSplite::isSelected() const
{
    return m_checkMark && !m_checkMark->isHidden();
}

void myLabelSplite::setSelected(bool selected)
{
    if (!m_checkMark)
        return;
    if (m_session && m_session->heldCell(group(), m_viewName))
        m_session->selectCell(group(), m_viewName, selected);   // the check mark follows (showRecord)
    else
        m_checkMark->setVisible(selected);
}

void myLabelSplite::zoom(double step)
{
    sorting_view_cell c = record();
    if (zoomCellView(c.values, c.anchors, step))
        edit([&c](sorting_view_cell &r) {
            r.values = c.values;
            r.anchors = c.anchors;
        });
}

void myLabelSplite::rotate(int degrees)
{
    align_cell_values v = values();
    if (rotateCellView(v, degrees))
        edit([&v](sorting_view_cell &r) { r.values.rotateDegree = v.rotateDegree; });
}

void myLabelSplite::flip(bool horizontal, bool vertical)
{
    edit([horizontal, vertical](sorting_view_cell &r) {
        if (horizontal)
            r.values.flipHor = !r.values.flipHor;
        if (vertical)
            r.values.flipVer = !r.values.flipVer;
    });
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

void myLabelSplite::dragTo(int x0, int y0, int x1, int y1)
{
    sorting_view_cell c = record();
    dragCellView(c.values, c.anchors, x0, y0, x1, y1, m_viewScale);
    m_dragMoved = true;
    edit([&c](sorting_view_cell &r) {
        r.values = c.values;
        r.anchors = c.anchors;
    });
}

bool myLabelSplite::commitDrag()
{
    m_pressed = false;
    if (!m_dragMoved)
        return false;
    m_dragMoved = false;
    sorting_view_cell c = record();
    commitCellDrag(c.values, c.anchors);
    edit([&c](sorting_view_cell &r) {
        r.values = c.values;
        r.anchors = c.anchors;
    });
    return true;
}

void myLabelSplite::notePictureSize(const QSize &size)
{
    if (size.isEmpty() || !m_session || record().anchors.pictureSize == size)
        return;
    m_session->placeCell(group(), m_viewName, [&size](sorting_view_cell &r) { r.anchors.pictureSize = size; });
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
    const align_group_info *g = group();
    if (m_session && g && !g->file_list.empty() && &info >= g->file_list.data()
        && &info < g->file_list.data() + g->file_list.size())
        m_session->linkFile(g, size_t(&info - g->file_list.data()), m_viewName);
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

bool myLabelSplite::savePicture(const QImage &image, const QString &suffix, const QRectF &rect,
                                const std::array<QPointF, 5> &draw)
{
    if (image.isNull())
        return false;
    const QString path = joinPath(m_timePointDir, m_viewName + suffix);
    if (!writeViewJpeg(image, path))
        return false;
    cellPictureCache::forget(path);
    dropCaches();
    if (m_session)
        m_session->placeCell(group(), m_viewName, [&](sorting_view_cell &r) {
            r.picturePath = path;
            r.anchors.pictureSize = image.size();
            setCellDrawPoints(r.values, draw);
            setCellViewRect(r.values, r.anchors, rect, false);
        });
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

cellViewSource myLabelSplite::viewSource() const
{
    const sorting_view_cell &r = record();
    return cellViewSource{r.picturePath, r.values.bbox1, r.mark, viewWidth()};
}

bool myLabelSplite::saveView(const QString &path, QImage *preparedCut)
{
    const sorting_view_cell &r = record();
    return saveCellView(path, r.picturePath, r.values.bbox1, r.mark, viewWidth(), preparedCut);
}

bool myLabelSplite::paintedView(QPixmap &view)
{
    if (!m_viewPixmap || m_viewStale)
        return false;
    if (!m_adjustedPixmap || !sameTone(m_shownTone, values()))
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

void myLabelSplite::drawMarkText(QPainter *painter, const QRect &rect, double scale) const
{
    if (!painter)
        return;
    const align_text_values mark = markText();
    painter->save();
    setCellTextStyle(painter, mark.fontFamily, mark.fontSize, mark.textColor, scale);
    painter->drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter, mark.textIn);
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
    const QImage picture = cellPictureCache::picture(picturePath());
    if (!picture.isNull()) {
        const QImage fitted = picture.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&canvas);
        p.drawImage((w - fitted.width()) / 2, (h - fitted.height()) / 2, fitted);
    }
    painter->drawImage(QRect(x1, y1, w, h), canvas);
}

void myLabelSplite::applyTextFormat()
{
    if (!m_textEdit)
        return;
    const align_text_values mark = markText();
    m_textEdit->setTextFormat(mark.fontFamily, mark.fontSize, mark.alphaPercent, mark.textColor);
}

void myLabelSplite::slot_import_mark_picture() {}
void myLabelSplite::slot_delete_mark_picture() {}

void myLabelSplite::showFontValues()
{
    if (!m_fontTools)
        return;
    align_text_values mark = markText();
    const align_text_values shown = mark;
    {
        const QScopedValueRollback<bool> showing(m_showingValues, true);
        m_fontTools->setFontValues(mark.fontFamily, mark.fontSize, mark.alphaPercent, mark.textColor);
    }
    // A size or opacity the panel does not offer is held as the one it falls back to, as the panel shows it.
    if ((mark.fontSize != shown.fontSize || mark.alphaPercent != shown.alphaPercent) && m_session
        && m_session->heldPage(group()))
        m_session->placeMarkText(group(), mark);
}

void myLabelSplite::editMark(const std::function<void(align_text_values &)> &change)
{
    if (m_showingValues || m_editingMark || m_cellType != TextCell)
        return;
    // The font panel and text box show the edit already; what the session says back is not shown again.
    const QScopedValueRollback<bool> editing(m_editingMark, true);
    align_text_values mark = markText();
    const align_text_values before = mark;
    change(mark);
    if (mark.textIn == before.textIn && mark.fontFamily == before.fontFamily && mark.fontSize == before.fontSize
        && mark.alphaPercent == before.alphaPercent && mark.textColor == before.textColor)
        return;
    if (m_session && group())
        m_session->editMarkText(group(), mark);
    applyTextFormat();
}

void myLabelSplite::slot_text_font_type(const QString &family)
{
    editMark([&family](align_text_values &m) { m.fontFamily = family; });
}

void myLabelSplite::slot_text_font_size(const QString &size)
{
    bool ok = false;
    const int value = size.toInt(&ok, 10);
    editMark([ok, value](align_text_values &m) { m.fontSize = ok ? value : 0; });
}

void myLabelSplite::slot_text_font_alpha(const QString &alpha)
{
    bool ok = false;
    const int value = alpha.left(3).trimmed().toInt(&ok, 10);
    editMark([ok, value](align_text_values &m) { m.alphaPercent = ok ? value : 0; });
}

void myLabelSplite::slot_text_font_color()
{
    const QColor color = QColorDialog::getColor(markText().textColor, nullptr, QString());
    if (!color.isValid())
        return;
    if (m_fontTools) {
        QPixmap swatch(32, 32);
        swatch.fill(color);
        m_fontTools->m_btnColor->setIcon(QIcon(swatch));
    }
    editMark([&color](align_text_values &m) { m.textColor = color; });
}

void myLabelSplite::slot_mark_text_changed()
{
    if (!m_textEdit)
        return;
    const QString text = m_textEdit->toPlainText();
    editMark([&text](align_text_values &m) { m.textIn = text; });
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
        if (isSelected() && m_toolMode == DragToolMode)
            commitDrag();
        else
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
    if (m_cellType == PhotoCell && m_session)
        m_session->setCellWidth(group(), m_viewName, viewWidth());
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
