/*
 * Shows one slide at a time on a canvas pixmap and lets the user paint strokes straight into it.
 * The canvas is built lazily: changing slide drops it and asks for a repaint, and paintEvent
 * rebuilds it from m_currentImagePath. Each slide's record says whether it has unwritten strokes
 * and whether a drawing copy was written by this viewer, which decides the file shown on return.
 * Mouse events extend a stroke segment by segment, and leaving a slide or using the close button
 * writes modified strokes first.
 */
#include "slideshow/widgets/pptfulllabel.h"

#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/picturewriter.h"
#include "shell/widgets/toolbutton.h"
#include "slideshow/widgets/ppttools.h"
#include "slideshow/slideimage.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QGuiApplication>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// Its pictures come from the application style sheet by object name.
QToolButton *makeToolButton(QWidget *parent, const char *objectName, QSize size, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(size);
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    // Buttons take no focus, so the arrow keys and Escape keep reaching the viewer's
    // keyPressEvent.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QCursor handCursor()
{
    return QCursor(QPixmap(QStringLiteral(":/image/middlewidget/magic_hand.png")), 12, 12);
}

QCursor penCursor()
{
    // The hot spot lies 2 pixels from the left and 29 down in the picture; strokes start at that
    // point.
    return QCursor(QPixmap(QStringLiteral(":/image/middlewidget/draw_pen.png")), 2, 29);
}

} // namespace

pptFullLabel::pptFullLabel(const std::vector<QString> &files, int index, QWidget *parent)
    : QLabel(parent)
{
    // Closing deletes the object, so it must be created with new and not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    // Moves must arrive with no button held, because mouseMoveEvent uses them to reveal the
    // previous and next buttons hidden below.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);

    m_btnClose = makeToolButton(this, "m_btnClose", QSize(32, 32), QStringLiteral("退出全屏"));
    m_btnNext = makeToolButton(this, "m_btnNext", QSize(64, 128), QStringLiteral("下一张"));
    m_btnPrevious = makeToolButton(this, "m_btnPrevious", QSize(64, 128), QStringLiteral("上一张"));
    m_btnNext->hide();
    m_btnPrevious->hide();
    auto makePicture = [this](const char *image, const QString &toolTip) {
        auto *button = new toolButton(QStringLiteral(":/image/middlewidget/") + QLatin1String(image), toolTip, this);
        button->setFixedSize(32, 32);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    m_btnDraw = makePicture("draw_freehand.png", QStringLiteral("涂鸦"));
    m_btnDraw->setCheckable(true);
    m_btnErase = makePicture("erase_draw_line.png", QStringLiteral("擦除"));
    m_btnSave = makePicture("save_draw_line.png", QStringLiteral("保存"));
    m_btnFolder = makePicture("object_folder.png", QStringLiteral("目录"));

    connect(m_btnClose, &QToolButton::clicked, this, &pptFullLabel::slot_ppt_close);
    connect(m_btnPrevious, &QToolButton::clicked, this, &pptFullLabel::slot_ppt_image_pre);
    connect(m_btnNext, &QToolButton::clicked, this, &pptFullLabel::slot_ppt_image_next);
    connect(m_btnDraw, &QPushButton::clicked, this, &pptFullLabel::slot_ppt_free_hand);
    connect(m_btnErase, &QPushButton::clicked, this, &pptFullLabel::slot_ppt_erase_edit);
    connect(m_btnSave, &QPushButton::clicked, this, &pptFullLabel::slot_ppt_save_edit);
    connect(m_btnFolder, &QPushButton::clicked, this, &pptFullLabel::slot_ppt_open_edit_dir);

    m_tools = new pptTools(this);
    m_tools->setFocusPolicy(Qt::NoFocus);
    m_tools->hide();
    setColorIcon();
    for (QRadioButton *radio : {m_tools->m_radioThin, m_tools->m_radioMedium, m_tools->m_radioThick})
        connect(radio, &QRadioButton::clicked, this, &pptFullLabel::slot_ppt_line_width);
    connect(m_tools->m_btnColor, &QPushButton::clicked, this, &pptFullLabel::slot_ppt_line_color);

    // No slide starts as modified or with a written copy, so the viewer opens on the original
    // pictures even where a drawing copy already exists on disk.
    for (const QString &file : files)
        m_slides.push_back({file, editedCopyPath(file), false, false});
    // For five files an index of 9 becomes 4 and -2 becomes 0; the inner max keeps the upper bound
    // at 0 for an empty list.
    m_currentIndex = std::clamp(index, 0, std::max(0, int(m_slides.size()) - 1));
    if (!m_slides.empty())
        m_currentImagePath = m_slides[size_t(m_currentIndex)].imagePath;

    setCursor(handCursor());
    setFocusPolicy(Qt::StrongFocus);
    // Without a window manager (a bare X server) full screen is only a request: take the screen's size too.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(screen->geometry());
    showFullScreen();
}

pptFullLabel::~pptFullLabel()
{
    delete m_canvas;
}

void pptFullLabel::setColorIcon()
{
    QPixmap swatch(32, 32);
    swatch.fill(m_penColor);
    m_tools->m_btnColor->setIcon(QIcon(swatch));
}

bool pptFullLabel::saveCurrentEdit(bool save, bool dropCanvas)
{
    bool ok = true;
    if (save && !m_slides.empty()) {
        ppt_slide_edit &slide = m_slides[size_t(m_currentIndex)];
        // A missing canvas counts as a failed write. The flags change only after success, so a
        // failed slide is still known as modified.
        ok = m_canvas && writePictureFile(m_canvas->toImage(), slide.editPath, "jpg");
        if (ok) {
            slide.modified = false;
            slide.copyWritten = true;
        }
    }
    // The canvas goes only after the write above has read it, and it goes even when that write
    // failed. The next paint then builds a new one.
    if (dropCanvas && m_canvas) {
        delete m_canvas;
        m_canvas = nullptr;
    }
    update();
    return ok;
}

void pptFullLabel::rebuildCanvas(double width)
{
    // A picture prepared in advance is used when there is one for this path and size; otherwise
    // the file is loaded here, while the user waits. It is taken before prepareNextSlide gives the
    // same holder its next job.
    QImage fitted = m_nextSlide.take(m_currentImagePath, size());
    if (fitted.isNull())
        fitted = loadFittedSlideImage(m_currentImagePath, this->width(), height(), 1);
    else
        ++m_preparedShown;
    prepareNextSlide();
    if (!m_canvas)
        m_canvas = new QPixmap;
    const int w = int(width);
    // A picture that could not be loaded gives a null pixmap, not a null pointer, so painting and
    // drawing test for both.
    if (fitted.isNull() || fitted.width() == w || w <= 0)
        *m_canvas = QPixmap::fromImage(std::move(fitted));   // converted in place, no copy
    else
        *m_canvas = QPixmap::fromImage(fitted.scaledToWidth(w, Qt::SmoothTransformation));
}

void pptFullLabel::prepareNextSlide()
{
    // Only the slide ahead is prepared, so going back may load on demand. On the last of five
    // slides next is 5 and nothing starts.
    const int next = m_currentIndex + 1;
    if (next >= int(m_slides.size()))
        return;
    const ppt_slide_edit &slide = m_slides[size_t(next)];
    m_nextSlide.prepare(slide.copyWritten ? slide.editPath : slide.imagePath, size());
}

// The callers keep index within the list, which also guarantees that a current slide exists to be
// saved.
void pptFullLabel::showSlide(int index)
{
    // A copy that cannot be written does not hold the viewer on this slide: it stays modified, unwritten, and
    // the user is told that the strokes were not kept.
    if (!saveCurrentEdit(m_slides[size_t(m_currentIndex)].modified, true))
        g_app->showMessageStd("保存失败!");
    // The arrow keys work while the mouse button is held; ending the stroke here stops further
    // moves from drawing on the new slide.
    m_stroking = false;
    m_currentIndex = index;
    const ppt_slide_edit &next = m_slides[size_t(index)];
    // Strokes saved earlier are seen again because the written copy replaces the original as the
    // picture to load.
    m_currentImagePath = next.copyWritten ? next.editPath : next.imagePath;
    update();
}

void pptFullLabel::slot_ppt_image_pre()
{
    if (m_currentIndex > 0)
        showSlide(m_currentIndex - 1);
}

void pptFullLabel::slot_ppt_image_next()
{
    if (m_currentIndex + 1 < int(m_slides.size()))
        showSlide(m_currentIndex + 1);
}

void pptFullLabel::slot_ppt_free_hand()
{
    // A click has already toggled the checkable button, so its state is the new mode.
    m_drawingMode = m_btnDraw->isChecked();
    m_stroking = false;
    m_tools->setVisible(m_drawingMode);
    setCursor(m_drawingMode ? penCursor() : handCursor());
    update();
}

void pptFullLabel::slot_ppt_erase_edit()
{
    if (m_slides.empty())
        return;
    ppt_slide_edit &slide = m_slides[size_t(m_currentIndex)];
    slide.modified = false;
    // Strokes are part of the canvas pixels and cannot be removed singly, so the canvas is built
    // again from the original picture, not from the drawing copy.
    m_currentImagePath = slide.imagePath;
    delete m_canvas;
    m_canvas = nullptr;
    rebuildCanvas(width());
    // Blocks drawSegment until the next press clears it, so a button still held cannot go on
    // drawing after the erase.
    m_strokePause = true;
    m_stroking = false;
    update();
}

void pptFullLabel::slot_ppt_save_edit()
{
    if (m_slides.empty() || !m_slides[size_t(m_currentIndex)].modified)
        return;
    // The canvas is kept, so drawing can continue on top of the strokes just saved.
    if (saveCurrentEdit(true, false))
        g_app->showMessageStd("保存成功!");
    else
        g_app->showMessageStd("保存失败!");
}

void pptFullLabel::slot_ppt_open_edit_dir()
{
    if (!m_slides.empty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(dirPathOf(m_slides[size_t(m_currentIndex)].imagePath)));
}

void pptFullLabel::slot_ppt_line_width()
{
    const QObject *radio = sender();
    bool ok = false;
    // Each radio button carries its width in a "linewidth" property. Without a usable number the
    // width is 0, which Qt draws as a line one pixel wide.
    const int width = radio ? radio->property("linewidth").toInt(&ok) : 0;
    m_penWidth = ok ? width : 0;
}

void pptFullLabel::slot_ppt_line_color()
{
    const QColor color = QColorDialog::getColor(m_penColor);
    // A cancelled dialog returns an invalid colour, and the old pen stays.
    if (!color.isValid())
        return;
    m_penColor = color;
    setColorIcon();
}

void pptFullLabel::slot_ppt_close()
{
    // A failed write is reported but does not keep the viewer open.
    if (!m_slides.empty() && m_slides[size_t(m_currentIndex)].modified && !saveCurrentEdit(true, false))
        g_app->showMessageStd("保存失败!");
    close();
}

void pptFullLabel::drawSegment()
{
    if (!m_canvas || m_canvas->isNull() || m_strokePause)
        return;
    QPainter painter(m_canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_penColor, m_penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(m_lastX, m_lastY, m_curX, m_curY);
    painter.end();
    // Square caps and antialiasing paint beyond the end points, so the repainted area is widened.
    // With width 3 the margin is 5: a segment from (40,25) to (10,20) is normalized, then repaints
    // x 5 to 45 and y 15 to 30.
    const int margin = m_penWidth + 2;
    const QRect dirty = QRect(QPoint(m_lastX, m_lastY), QPoint(m_curX, m_curY)).normalized().adjusted(-margin, -margin,
                                                                                                       margin, margin);
    // The end of this segment is the start of the next, which joins the moves into one line.
    m_lastX = m_curX;
    m_lastY = m_curY;
    update(dirty);
}

void pptFullLabel::mousePressEvent(QMouseEvent *event)
{
    if (m_drawingMode && event->button() == Qt::LeftButton && !m_slides.empty()) {
        m_lastX = m_curX = event->pos().x();
        m_lastY = m_curY = event->pos().y();
        m_strokePause = false;
        // Mouse positions are used directly as canvas coordinates, so the canvas must have the
        // viewer's width before anything is drawn.
        if (!m_canvas || m_canvas->width() != width())
            rebuildCanvas(width());
        m_stroking = true;
        m_slides[size_t(m_currentIndex)].modified = true;
        // A click without a move leaves a dot.
        drawSegment();
    }
    QLabel::mousePressEvent(event);
}

void pptFullLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drawingMode && event->button() == Qt::LeftButton && m_stroking) {
        m_slides[size_t(m_currentIndex)].modified = true;
        m_stroking = false;
        update();
    }
    QLabel::mouseReleaseEvent(event);
}

void pptFullLabel::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->pos();
    if (!m_drawingMode) {
        const int top = m_btnClose->height();
        // Only the column counts, not the button's height: on a viewer 1920 wide the next button
        // shows for x from 1856, anywhere below the close button's 32 pixels.
        auto within = [&pos, top](const QWidget *button) {
            return pos.x() >= button->x() && pos.x() <= button->x() + button->width() && pos.y() >= top;
        };
        m_btnPrevious->setVisible(within(m_btnPrevious));
        m_btnNext->setVisible(within(m_btnNext));
        return;
    }
    if (m_stroking && (event->buttons() & Qt::LeftButton)) {
        m_curX = pos.x();
        m_curY = pos.y();
        drawSegment();
    }
}

void pptFullLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // click() also works on a hidden button, so the keys change slides before the mouse has
        // revealed it, through the same slot.
        m_btnPrevious->click();
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        m_btnNext->click();
        break;
    case Qt::Key_Escape:
        // Leaves as the close button does: an unsaved drawing is written first.
        m_btnClose->click();
        break;
    default:
        event->ignore();
        break;
    }
}

void pptFullLabel::paintEvent(QPaintEvent *event)
{
    // This is where a dropped canvas, or one of another width after a resize, is replaced.
    if (!m_canvas || m_canvas->width() != width())
        rebuildCanvas(width());
    if (!m_canvas || m_canvas->isNull())
        return;
    QPainter painter(this);
    // At equal size only the exposed area is copied, which keeps the small updates from
    // drawSegment cheap; otherwise the whole canvas is scaled to the viewer.
    if (m_canvas->size() == size())
        painter.drawPixmap(event->rect(), *m_canvas, event->rect());
    else
        painter.drawPixmap(rect(), *m_canvas);
}

void pptFullLabel::resizeEvent(QResizeEvent *)
{
    const int w = width();
    const int h = height();
    m_btnClose->move(w - m_btnClose->width(), 0);
    m_btnPrevious->move(0, int((h - 64) / 2.0));
    m_btnNext->move(w - 64, int((h - 64) / 2.0));
    // The tool row starts three button heights above the bottom edge: at 1080 high, y is 1080 - 96
    // = 984. The four buttons follow each other 32 pixels apart from the middle.
    const int y = h - 3 * m_btnDraw->height();
    m_btnDraw->move(int(w / 2.0), y);
    m_btnErase->move(int(w / 2.0) + 32, y);
    m_btnSave->move(int(w / 2.0) + 64, y);
    m_btnFolder->move(int(w / 2.0) + 96, y);
    // The pen tools sit 5 pixels above the draw button, so they are placed after it has moved.
    m_tools->move(m_btnDraw->x(), y - m_tools->height() - 5);
}
