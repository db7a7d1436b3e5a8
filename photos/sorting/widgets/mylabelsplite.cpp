/*
 * Implements one cell of a template page, which shows either a photograph or an editable text. The
 * cell is a view of a record held by the sorting session: edits work on a copy of the values or
 * inside a callback, go back through the session, and showRecord() then brings the widget in line.
 * The painted pixmaps are caches, described by m_viewKey and marked out of date by m_viewStale.
 * Mouse events select the cell or, in drag mode, move its picture. Methods that write a picture
 * file also drop what was cached for its path.
 */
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
#include "shell/patientlayout.h"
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

// The %1 is the border width in pixels: 0 normally, 1 while the mouse is over the cell, which
// makes the red frame appear.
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

    // A photo cell without a view name gets neither check mark nor buttons. It therefore can't be
    // selected, and the code below tests these pointers before using them.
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
                // The size of 32 is repeated in resizeEvent(), which places the buttons side by
                // side in steps of 32; change both together.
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

    // Looked up once, at construction. If the panel does not exist yet the pointer stays null, and
    // textOrDragToolChecked() then answers false.
    m_alignTools = alignTools();
}

myLabelSplite::~myLabelSplite() = default;

// Returns a reference into the session, or to the shared default when no record is held. Methods
// that change values through helper functions, such as zoom() and dragTo(), copy the record first
// and write the copy back with edit().
const sorting_view_cell &myLabelSplite::record() const
{
    const sorting_view_cell *held = m_session ? m_session->heldCell(group(), m_viewName) : nullptr;
    return held ? *held : defaultRecord();
}

// The text belongs to the group's page and not to this cell's view name; a page without a mark
// gives the default text.
align_text_values myLabelSplite::markText() const
{
    const sorting_page_cells *page = m_session ? m_session->heldPage(group()) : nullptr;
    return page && page->hasMark ? page->mark : sortingSession::defaultMarkText();
}

// The common way for user edits into the session. Without a session or a group the change is
// dropped silently.
void myLabelSplite::edit(const std::function<void(sorting_view_cell &)> &change)
{
    if (m_session && group())
        m_session->editCell(group(), m_viewName, change);
}

// Assigns through the base class, so only the cellAdjustments part is replaced; the fields that
// align_cell_values adds to it keep their values.
void myLabelSplite::setAdjustments(const cellAdjustments &adjust)
{
    edit([&adjust](sorting_view_cell &c) { static_cast<cellAdjustments &>(c.values) = adjust; });
}

void myLabelSplite::editValues(const std::function<void(align_cell_values &)> &change)
{
    edit([&change](sorting_view_cell &c) { change(c.values); });
}

// Compares the record with what is painted and does the least work needed: a new picture drops the
// caches, a flip mirrors the pixmaps, another geometry change marks the view stale, and a tone
// change only tones the view again.
void myLabelSplite::showRecord()
{
    const sorting_view_cell &r = record();
    // The two are equal exactly when they disagree in meaning: hidden though selected, or shown
    // though not selected.
    if (m_checkMark && m_checkMark->isHidden() == r.selected)
        m_checkMark->setVisible(r.selected);
    if (m_viewPixmap && r.picturePath != m_viewKey.path) {
        // Another picture (or none): nothing painted of the old one stays.
        dropCaches();
    } else if (m_viewPixmap) {
        const cellAdjustments &now = r.values;
        // The painted geometry with the flips of the record. If it equals the record, only flips
        // differ. For example, painted at 3 degrees unflipped and recorded at 3 degrees flipped
        // gives a mirror step; recorded at 4 degrees it does not match and the view is made again.
        cellAdjustments flipped = m_viewKey.geometry;
        flipped.flipHor = now.flipHor;
        flipped.flipVer = now.flipVer;
        // A flip alone mirrors what is painted; any other change of the geometry makes the view again.
        if (!now.sameGeometry(m_viewKey.geometry) && now.sameGeometry(flipped))
            flipPixmaps(now.flipHor != m_viewKey.geometry.flipHor, now.flipVer != m_viewKey.geometry.flipVer);
        // Compared anew instead of in an else branch, so a flip already taken into m_viewKey no
        // longer counts as a change, while any remaining difference makes the view stale.
        if (!now.sameGeometry(m_viewKey.geometry)) {
            m_adjustedPixmap.reset();
            m_viewStale = true;
        }
    }
    if (!m_shownTone.sameTone(r.values)) {
        // A tone step tones the painted view at once: a slider repaints without making the view again.
        m_adjustedPixmap.reset();
        // A stale view is not toned, since it is due to be made again anyway.
        if (m_viewPixmap && !m_viewStale)
            applyPaintAdjustments(*m_viewPixmap);
    }
    update();
}

// Asks isHidden() and not isVisible(), because the latter is also false for a selected cell whose
// page is not on screen.
bool myLabelSplite::isSelected() const
{
    return m_checkMark && !m_checkMark->isHidden();
}

// With a held record the session is told and the check mark follows; without one the mark itself
// is the only place that keeps the selection.
void myLabelSplite::setSelected(bool selected)
{
    if (!m_checkMark)
        return;
    if (m_session && m_session->heldCell(group(), m_viewName))
        m_session->selectCell(group(), m_viewName, selected);   // the check mark follows (showRecord)
    else
        m_checkMark->setVisible(selected);
}

// Values and anchors are changed together on a copy and written back together. If zoomCellView()
// reports no change, nothing is written, so the sorting is not marked unsaved.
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

// Gets the press point and the current point, so each call carries the whole way of the drag and
// not the last step. With a press at x 100 and moves to 110 and 130, the calls cover 10 and then
// 30 pixels.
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

// Ends a drag and returns whether the picture was moved. A press and release without a move leaves
// the record untouched.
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
    // An empty size or one already recorded is ignored, which avoids a needless write to the
    // session.
    if (size.isEmpty() || !m_session || record().anchors.pictureSize == size)
        return;
    m_session->placeCell(group(), m_viewName, [&size](sorting_view_cell &r) { r.anchors.pictureSize = size; });
}

bool myLabelSplite::textOrDragToolChecked() const
{
    if (!m_alignTools)
        return false;
    return (m_alignTools->m_btnText && m_alignTools->m_btnText->isChecked())
        || (m_alignTools->m_btnDrag && m_alignTools->m_btnDrag->isChecked());
}

// Takes over the photograph's folder, path and reference points, and stores a plain pointer to
// this cell in info.
void myLabelSplite::placePhoto(align_file_info &info)
{
    m_timePointDir = info.time_dir;
    m_photoPath = info.file_path;
    straightenGeometry::assignRefPoints(info.class_name, info.predict_pts, m_refPoints);
    info.cell = this;
    const align_group_info *g = group();
    // The session links files by their index in the group's list, so info must be an element of
    // that list and not a copy. The range check guards the subtraction: the third element gives
    // index 2, and an info from elsewhere is not linked.
    if (m_session && g && !g->file_list.empty() && &info >= g->file_list.data()
        && &info < g->file_list.data() + g->file_list.size())
        m_session->linkFile(g, size_t(&info - g->file_list.data()), m_viewName);
}

// On a failed read or write it returns early, and the straightened path and points keep their
// former values.
void myLabelSplite::straighten()
{
    QImageReader reader(m_photoPath);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    // The bounds are checked on the reader before read() decodes the pixels. A picture that fails
    // the check becomes a null image and ends the method below.
    const QImage photo = pictureWithinBounds(reader) ? reader.read() : QImage();
    if (photo.isNull())
        return;
    const straightenGeometry::result r = straightenGeometry::straighten(photo, m_viewName, m_refPoints);
    const QString path = patientLayout::straightenedPhotoFile(m_timePointDir, m_viewName);
    if (!writeViewJpeg(r.image, path))
        return;
    // The file was rewritten under the same path, so a cached copy would still show the old
    // content.
    cellPictureCache::forget(path);
    m_straightPath = path;
    m_alignedPoints[0] = r.aligned[0];
    m_alignedPoints[1] = r.aligned[1];
    // The four aligned points go to slots 0, 1, 3 and 4: from here on the index is shifted by one,
    // and slot 2 keeps its value.
    m_alignedPoints[3] = r.aligned[2];
    m_alignedPoints[4] = r.aligned[3];
}

bool myLabelSplite::savePicture(const QImage &image, const QRectF &rect, const std::array<QPointF, 5> &draw)
{
    if (image.isNull())
        return false;
    const QString path = patientLayout::viewPictureFile(m_timePointDir, m_viewName);
    if (!writeViewJpeg(image, path))
        return false;
    cellPictureCache::forget(path);
    // Must be done here, because the new file can have the same path as the old one, and
    // showRecord() notices a new picture only by a changed path.
    dropCaches();
    if (m_session)
        m_session->placeCell(group(), m_viewName, [&](sorting_view_cell &r) {
            r.picturePath = path;
            // Set before setCellViewRect(), which is handed the same anchors.
            r.anchors.pictureSize = image.size();
            setCellDrawPoints(r.values, draw);
            setCellViewRect(r.values, r.anchors, rect, false);
        });
    return true;
}

// Uses the best width known: the real one once laid out, then the template page's figure, then a
// share of the nominal page. In that last case an aspect width of 5 gives 1200 * 5 / 10.2, cut to
// 588, and no aspect width gives a third, 400. The result is at least 1.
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

// An unselected cell becomes selected if it has a picture and neither the text nor the drag tool
// is checked. A selected cell starts a drag in drag mode and is deselected otherwise.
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
        // A press that is still open keeps its start point, so the drag does not jump.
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
    // Mouse tracking is on, so moves also arrive with no button held; both tests are needed to
    // tell a drag from plain hovering.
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

// Serves both kinds of cell: a text cell has no buttons and a photo cell has no text box, hence
// the null checks.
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

// Moving onto one of the child buttons does not send a leave event to the cell, so the buttons
// stay visible while they are being used.
void myLabelSplite::leaveEvent(QEvent *event)
{
    showHoverControls(false);
    QLabel::leaveEvent(event);
}

void myLabelSplite::resizeEvent(QResizeEvent *event)
{
    const int w = width();
    const int h = height();
    // Set before the viewWidth() call below, which trusts the widget's own width only once this
    // flag is set.
    if (w > 0 && h > 0)
        m_laidOut = true;
    if (m_cellType == PhotoCell && m_session)
        m_session->setCellWidth(group(), m_viewName, viewWidth());
    if (m_checkMark)
        m_checkMark->move(0, 0);
    // The buttons line the bottom edge at x 0, 32 and 64; in a cell 400 pixels high their y is
    // 368.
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
    // The view depends on the cell's size, so it has to be made again after a resize.
    m_viewStale = true;
    QLabel::resizeEvent(event);
}
