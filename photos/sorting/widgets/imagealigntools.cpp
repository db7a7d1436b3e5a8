/*
 * Turns clicks and slider moves in the tool panel into edits of the photo cells. The constructor
 * builds the controls, connects them, lays them out and then starts the timer that polls whether
 * they may be used. The slots fetch the controller through alignCtrl() on each call and do nothing
 * when there is none. Picture edits go to the selected cells of the shown group page, while the
 * two line toggles go to the cells of each group page in the stack. Saving, deleting, opening the
 * folder and making slides are handed to the controller.
 */
#include "photos/sorting/widgets/imagealigntools.h"

#include "photos/sorting/widgets/fonttools.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealignctrl_p.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/myslider.h"
#include "shell/widgets/toolbutton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Ends with a slash because picture() appends the bare file name to it.
const char kPictures[] = ":/image/middlewidget/image_align/";

// A name that starts with a colon is already a full resource path and is returned unchanged; any
// other gets the prefix, so "image_align_gray.png" becomes
// ":/image/middlewidget/image_align/image_align_gray.png".
QString picture(const char *name)
{
    const QString n = QString::fromLatin1(name);
    return n.startsWith(QLatin1Char(':')) ? n : QString::fromLatin1(kPictures) + n;
}

} // namespace

imageALignTools::imageALignTools(QWidget *parent)
    : baseWidget(parent)
{
    m_toolsWidth = 100;
    // Equal minimum and maximum pin the width at 100 pixels, whatever the Expanding policy set
    // below would allow.
    setMinimumWidth(m_toolsWidth);
    setMaximumWidth(m_toolsWidth);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("imageALignTools"));
    initForm();
    // Created after initForm(), because updateToolsEnabled() uses the buttons and sliders without
    // null checks.
    m_enableTimer = new QTimer(this);
    connect(m_enableTimer, &QTimer::timeout, this, &imageALignTools::updateToolsEnabled);
    m_enableTimer->start(200);
}

imageALignTools::~imageALignTools()
{
    m_enableTimer->stop();
}

// The order matters: connectTools() and layOutTools() use the pointers that makeTools() fills. The
// sliders also get their start values before they are connected, so setting the contrast to 100
// does not reach toneChanged().
void imageALignTools::initForm()
{
    makeTools();
    connectTools();
    layOutTools();
}

void imageALignTools::makeTools()
{
    m_btnPPTStart = new myPushButton(QStringLiteral("生成幻灯"), this);
    m_btnPPTStart->setToolTip(tr("生成幻灯展示图片"));
    m_btnPPTStart->setFixedHeight(35);
    m_btnPPTStart->setObjectName(QStringLiteral("m_btnPPTStart"));

    // Without a hover picture the normal one serves for both states. The panel is the parent and
    // so owns the button.
    auto make = [this](const char *tip, const char *normal, const char *hover, int size, bool checkable) {
        return new toolButton(picture(normal), picture(hover ? hover : normal), QString::fromUtf8(tip),
                              QSize(size, size), checkable, this);
    };
    m_btnMode1 = make("模式1", "image_align_mode11.png", "image_align_mode12.png", 24, true);
    m_btnMode2 = make("模式2", "image_align_mode21.png", "image_align_mode22.png", 24, true);
    m_btnMode3 = make("模式3", "image_align_mode31.png", "image_align_mode32.png", 24, true);
    m_modeGroup.setExclusive(true);
    // The ids run 0, 1, 2 in button order and are stored twice, as the group id and as "mode_idx".
    // slot_click_align_mode() reads the property back and uses it as the template page index, so
    // the button order must match the page order.
    int id = 0;
    for (toolButton *b : {m_btnMode1, m_btnMode2, m_btnMode3}) {
        b->setProperty("mode_idx", id);
        m_modeGroup.addButton(b, id++);
        connect(b, &QAbstractButton::clicked, this, &imageALignTools::slot_click_align_mode);
    }
    m_btnBrightness = make("亮度", "image_align_brightness2.png", nullptr, 32, false);
    m_btnContrast = make("灰度", "image_align_contrast2.png", nullptr, 28, false);
    m_btnOrig = make("原图", "image_align_original2.png", nullptr, 32, false);
    m_btnGray = make("灰度图", "image_align_gray.png", nullptr, 32, false);
    m_btnText = make("文字", "image_align_textEdit1.png", "image_align_textEdit2.png", 32, true);
    m_btnFaceBkg = make("面相背景", "image_align_haed_bkg1.png", nullptr, 32, false);
    m_btnAxisLine = make("辅助线", "image_align_baseline1.png", "image_align_baseline2.png", 32, true);
    m_btnEyeLine = make("遮挡", "image_align_eye_mask1.png", "image_align_eye_mask2.png", 32, true);
    m_btnZoomIn = make("放大", "image_align_zoomIn1.png", "image_align_zoomIn2.png", 32, false);
    m_btnZoomOut = make("缩小", "image_align_zoomOut1.png", "image_align_zoomOut2.png", 32, false);
    m_btnDrag = make("平移", "image_align_drag1.png", "image_align_drag2.png", 32, true);
    m_btnRotateLeft = make("逆时针旋转", "image_align_rorate_left1.png", "image_align_rorate_left2.png", 32, false);
    m_btnRotateRight = make("顺时针旋转", "image_align_rorate_right1.png", "image_align_rorate_right2.png", 32, false);
    m_btnFlipHorizontal = make("左右翻转", "image_align_hflip1.png", "image_align_hflip2.png", 32, false);
    m_btnFlipVertical = make("上下翻转", "image_align_vflip1.png", "image_align_vflip2.png", 32, false);
    m_btnSaveAll = make("保存全部", "image_align_save_all1.png", "image_align_save_all2.png", 32, false);
    m_btnDeleteDir = make("删除全部图片整理结果", ":/image/middlewidget/patient_list/patient_item_delete1.png",
                          ":/image/middlewidget/patient_list/patient_item_delete2.png", 32, false);
    m_btnOpenResultDir = make("打开整理目录", ":/image/middlewidget/imge_lib/image_lib_dir1.png",
                              ":/image/middlewidget/imge_lib/image_lib_dir2.png", 32, false);
    m_btnBrightness->setCursor(Qt::ArrowCursor);
    m_btnContrast->setCursor(Qt::ArrowCursor);
    m_btnAxisLine->setChecked(false);
    m_btnEyeLine->setChecked(false);

    // The ranges are tied to the "keep" values of toneChanged(): -1000 lies below the lowest
    // brightness and -1 below the lowest contrast. A wider range here needs a look at the tests
    // there.
    m_sliderBrightness = new mySlider(Qt::Vertical, this);
    m_sliderBrightness->setRange(-128, 128);
    m_sliderBrightness->setValue(0);
    m_sliderContrast = new mySlider(Qt::Vertical, this);
    m_sliderContrast->setRange(0, 200);
    m_sliderContrast->setValue(100);
    for (mySlider *s : {m_sliderBrightness, m_sliderContrast}) {
        s->setSingleStep(1);
        s->setMinimumWidth(12);
    }
}

void imageALignTools::connectTools()
{
    connect(m_btnBrightness, &QAbstractButton::clicked, this, &imageALignTools::slot_check_row);
    connect(m_btnContrast, &QAbstractButton::clicked, this, &imageALignTools::slot_check_row);
    connect(m_sliderBrightness, &QAbstractSlider::valueChanged, this, &imageALignTools::slot_picture_brightness);
    connect(m_sliderContrast, &QAbstractSlider::valueChanged, this, &imageALignTools::slot_picture_contrast);
    connect(m_btnOrig, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_orig);
    connect(m_btnGray, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_gray);
    connect(m_btnText, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_input_text);
    connect(m_btnEyeLine, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_eye_line);
    connect(m_btnAxisLine, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_axis_line);
    connect(m_btnZoomIn, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_zoom_in);
    connect(m_btnZoomOut, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_zoom_out);
    connect(m_btnDrag, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_drag);
    connect(m_btnRotateLeft, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_rotate_left);
    connect(m_btnRotateRight, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_rotate_right);
    connect(m_btnFlipHorizontal, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_flip_horizontal);
    connect(m_btnFlipVertical, &QAbstractButton::clicked, this, &imageALignTools::slot_picture_flip_vertical);
    connect(m_btnSaveAll, &QAbstractButton::clicked, this, &imageALignTools::slot_btnAlignSaveAll);
    connect(m_btnOpenResultDir, &QAbstractButton::clicked, this, &imageALignTools::slot_btnAlignOpenResultDir);
    connect(m_btnPPTStart, &QAbstractButton::clicked, this, &imageALignTools::slot_btnPPTStart);
    connect(m_btnDeleteDir, &QAbstractButton::clicked, this, &imageALignTools::slot_btnAlignDeleteDir);
}

void imageALignTools::layOutTools()
{
    auto *slideRow = new QHBoxLayout;
    slideRow->setSpacing(0);
    slideRow->setContentsMargins(5, 5, 5, 0);
    slideRow->addWidget(m_btnPPTStart);
    auto *pageRow = new QHBoxLayout;
    pageRow->setSpacing(0);
    pageRow->setContentsMargins(0, 10, 0, 0);
    for (toolButton *b : {m_btnMode1, m_btnMode2, m_btnMode3})
        pageRow->addWidget(b);

    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    grid->setContentsMargins(0, 5, 0, 0);
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignVCenter;
    // The separator lines take these rows across both columns, so nothing in the places table
    // below may use rows 0, 5, 9, 14 or 17. Each line is 90 pixels wide, the panel width less 10.
    for (int row : {0, 5, 9, 14, 17}) {
        auto *line = new QLabel(this);
        line->setFixedSize(m_toolsWidth - 10, 1);
        line->setFrameShape(QFrame::HLine);
        grid->addWidget(line, row, 0, 1, 2, centre);
    }
    // The sliders span rows 1 to 3, which puts their buttons directly beneath them in row 4.
    grid->addWidget(m_sliderBrightness, 1, 0, 3, 1, centre);
    grid->addWidget(m_sliderContrast, 1, 1, 3, 1, centre);
    const struct { QWidget *w; int row; int column; } places[] = {
        {m_btnBrightness, 4, 0}, {m_btnContrast, 4, 1}, {m_btnOrig, 6, 0}, {m_btnGray, 6, 1},
        {m_btnText, 7, 0}, {m_btnFaceBkg, 7, 1}, {m_btnAxisLine, 8, 0}, {m_btnEyeLine, 8, 1},
        {m_btnZoomIn, 10, 0}, {m_btnZoomOut, 10, 1}, {m_btnDrag, 11, 0}, {m_btnRotateLeft, 12, 0},
        {m_btnRotateRight, 12, 1}, {m_btnFlipHorizontal, 13, 0}, {m_btnFlipVertical, 13, 1},
        {m_btnSaveAll, 15, 0}, {m_btnDeleteDir, 15, 1}, {m_btnOpenResultDir, 16, 0}};
    for (const auto &p : places)
        grid->addWidget(p.w, p.row, p.column, centre);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->addLayout(slideRow);
    layout->addLayout(pageRow);
    layout->addLayout(grid);
    // Takes up the spare height, so the tools stay together at the top.
    layout->addStretch();
}

void imageALignTools::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
}

// Runs on each timer tick, so a newly shown or closed page shows in the tools up to about 200 ms
// later. Because of that delay the slots still check the controller and the page themselves. A
// widget is touched only when its state differs from the wanted one.
void imageALignTools::updateToolsEnabled()
{
    imageAlignCtrl *ctrl = alignCtrl();
    const bool on = ctrl && ctrl->m_curGroupWidget && ctrl->m_curMode;
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_btnPPTStart, m_btnMode1, m_btnMode2, m_btnMode3, m_sliderBrightness, m_sliderContrast, m_btnOrig,
             m_btnGray, m_btnFaceBkg, m_btnText, m_btnAxisLine, m_btnEyeLine, m_btnZoomIn, m_btnZoomOut, m_btnDrag,
             m_btnRotateLeft, m_btnRotateRight, m_btnFlipHorizontal, m_btnFlipVertical, m_btnSaveAll,
             m_btnOpenResultDir})
        if (w->isEnabled() != on)
            w->setEnabled(on);
}

// Signals are blocked because valueChanged also fires for changes made by code: toneChanged()
// would then write these values into the selected cells and clear their gray flag. The earlier
// blocking state is put back rather than simply switched off, so a caller that had already blocked
// the signals keeps them blocked.
void imageALignTools::setSliderValues(int brightness, int contrast)
{
    if (m_sliderBrightness) {
        const bool was = m_sliderBrightness->blockSignals(true);
        m_sliderBrightness->setValue(brightness);
        m_sliderBrightness->blockSignals(was);
    }
    if (m_sliderContrast) {
        const bool was = m_sliderContrast->blockSignals(true);
        m_sliderContrast->setValue(contrast);
        m_sliderContrast->blockSignals(was);
    }
}

// Uses click() instead of setChecked(false) because the slots are connected to clicked, which
// setChecked() does not emit. A disabled button ignores click(), so it keeps its state here.
void imageALignTools::resetToggleButtons()
{
    for (toolButton *b : {m_btnText, m_btnEyeLine, m_btnAxisLine, m_btnDrag, m_btnFlipHorizontal, m_btnFlipVertical})
        if (b->isChecked())
            b->click();
}

// Returns a separate list, so an edit that changes the selection cannot disturb the loop of the
// caller. It is empty when there is no controller or no shown group page.
std::vector<myLabelSplite *> imageALignTools::selectedCells() const
{
    std::vector<myLabelSplite *> cells;
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl || !ctrl->m_curGroupWidget)
        return cells;
    for (myLabelSplite *cell : ctrl->m_curGroupWidget->m_cells)
        if (cell->isSelected())
            cells.push_back(cell);
    return cells;
}

// Defined in this source file, which is enough because the callers are members defined here too.
template <typename Fn> void imageALignTools::forEachSelected(Fn fn)
{
    // Each cell edit goes through the sorting session, which marks the sorting unsaved.
    for (myLabelSplite *cell : selectedCells())
        fn(cell);
}

// Finds the page index from the button that sent the signal. Without a sender, or if the property
// is not a number, index 0 is used. An index beyond the number of template pages in the shown
// group is ignored.
void imageALignTools::slot_click_align_mode()
{
    bool ok = false;
    int index = sender() ? sender()->property("mode_idx").toInt(&ok) : 0;
    if (!ok)
        index = 0;
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl || !ctrl->m_curGroupWidget || index < 0 || index >= ctrl->m_curGroupWidget->m_pageStack.count())
        return;
    ctrl->setModeIndex(index);
    ctrl->showGroup(nullptr);
}

void imageALignTools::slot_check_row()
{
}

// Changes one tone value of the selected cells and leaves the other as each cell has it. Cells
// without a painted view are skipped. Moving either slider also takes the cell out of gray.
void imageALignTools::toneChanged(int brightness, int contrast)
{
    // brightness or contrast below 0 keep each cell's own value.
    for (myLabelSplite *cell : selectedCells()) {
        if (!cell->m_viewPixmap)
            continue;
        cellAdjustments adjust = cell->adjustments();
        adjust.gray = false;
        // The test is against -128 and not 0, because negative brightness is a real setting: -1 is
        // applied, whereas the -1000 sent by slot_picture_contrast() is passed over.
        if (brightness >= -128)
            adjust.brightness = brightness;
        if (contrast >= 0)
            adjust.contrast = contrast;
        // The preview is toned as the cell paints and saves its view: one formula for both.
        cell->setAdjustments(adjust);
    }
}

void imageALignTools::slot_picture_brightness(int value)
{
    toneChanged(value, -1);
}

void imageALignTools::slot_picture_contrast(int value)
{
    toneChanged(-1000, value);
}

void imageALignTools::slot_picture_orig()
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl || !ctrl->m_curGroupWidget)
        return;
    forEachSelected([](myLabelSplite *cell) { cell->editValues([](align_cell_values &v) { v.gray = false; }); });
    setSliderValues(0, 100);
}

void imageALignTools::slot_picture_gray()
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl || !ctrl->m_curGroupWidget)
        return;
    for (myLabelSplite *cell : selectedCells())
        if (cell->m_viewPixmap)
            cell->editValues([](align_cell_values &v) { v.gray = true; });
    // Relies on the blocked signals in setSliderValues(): a valueChanged from here would run
    // toneChanged() and undo the gray flag just set.
    setSliderValues(0, 100);
}

// Shows or hides two font bars together: the one of the controller, raised above its siblings, and
// the one inside the text cell of the shown page, if the page has such a cell.
void imageALignTools::slot_picture_input_text()
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl || !ctrl->m_curGroupWidget || !ctrl->m_fontTools)
        return;
    const bool on = m_btnText->isChecked();
    ctrl->m_fontTools->setVisible(on);
    if (on)
        ctrl->m_fontTools->raise();
    if (myLabelSplite *mark = ctrl->m_curGroupWidget->m_markCell)
        if (mark->m_fontTools)
            mark->m_fontTools->setVisible(on);
}

// Sets the flag to the button's state instead of toggling it per cell, so cells that differed
// before agree afterwards. It covers the group pages that are not shown as well; other widgets in
// the stack are passed over by the cast.
void imageALignTools::slot_picture_eye_line()
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl || !ctrl->m_curGroupWidget)
        return;
    const bool on = m_btnEyeLine->isChecked();
    for (int i = 0; i < ctrl->m_groupStack.count(); ++i) {
        auto *page = qobject_cast<imageAlignGroup *>(ctrl->m_groupStack.widget(i));
        if (!page)
            continue;
        for (myLabelSplite *cell : page->m_cells)
            cell->editValues([on](align_cell_values &v) { v.eyeLine = on; });
        setAlignModified();
    }
}

// Works like slot_picture_eye_line(), but on the aixsLine flag.
void imageALignTools::slot_picture_axis_line()
{
    imageAlignCtrl *ctrl = alignCtrl();
    if (!ctrl || !ctrl->m_curGroupWidget)
        return;
    const bool on = m_btnAxisLine->isChecked();
    for (int i = 0; i < ctrl->m_groupStack.count(); ++i) {
        auto *page = qobject_cast<imageAlignGroup *>(ctrl->m_groupStack.widget(i));
        if (!page)
            continue;
        for (myLabelSplite *cell : page->m_cells)
            cell->editValues([on](align_cell_values &v) { v.aixsLine = on; });
        setAlignModified();
    }
}

// A negative step zooms in and a positive one zooms out. Each click passes 0.05 to the cell, which
// leaves its record alone if the zoom changes nothing.
void imageALignTools::slot_picture_zoom_in()
{
    forEachSelected([](myLabelSplite *cell) { cell->zoom(-0.05); });
}

void imageALignTools::slot_picture_zoom_out()
{
    forEachSelected([](myLabelSplite *cell) { cell->zoom(0.05); });
}

// Puts the cells selected at this moment into drag mode, or back to mode 0, where a click
// deselects again. While the button is checked, mouse clicks neither select further cells nor
// deselect those in drag mode, so switching off normally meets the same cells.
void imageALignTools::slot_picture_drag()
{
    const bool on = m_btnDrag->isChecked();
    const std::vector<myLabelSplite *> cells = selectedCells();
    for (myLabelSplite *cell : cells) {
        if (on) {
            // Text and drag exclude each other here. The click runs slot_picture_input_text(),
            // which hides the font bars; the following cells of the loop find the button already
            // unchecked.
            if (m_btnText->isChecked())
                m_btnText->click();
            cell->m_toolMode = myLabelSplite::DragToolMode;
            cell->setCursor(Qt::SizeAllCursor);
        } else {
            cell->m_toolMode = 0;
            cell->setCursor(Qt::ArrowCursor);
        }
        cell->refresh(false);
        setAlignModified();
    }
}

// One click turns the selected cells by one degree, with negative values for anticlockwise.
void imageALignTools::slot_picture_rotate_left()
{
    forEachSelected([](myLabelSplite *cell) { cell->rotate(-1); });
}

void imageALignTools::slot_picture_rotate_right()
{
    forEachSelected([](myLabelSplite *cell) { cell->rotate(1); });
}

void imageALignTools::slot_picture_flip_horizontal()
{
    forEachSelected([](myLabelSplite *cell) { cell->flip(true, false); });
}

void imageALignTools::slot_picture_flip_vertical()
{
    forEachSelected([](myLabelSplite *cell) { cell->flip(false, true); });
}

void imageALignTools::slot_btnAlignSaveSelect()
{
    if (imageAlignCtrl *ctrl = alignCtrl())
        ctrl->saveAlignResult(false);
}

// The argument tells the controller how much to save: true from here, false from
// slot_btnAlignSaveSelect().
void imageALignTools::slot_btnAlignSaveAll()
{
    if (imageAlignCtrl *ctrl = alignCtrl())
        ctrl->saveAlignResult(true);
}

void imageALignTools::slot_btnAlignOpenResultDir()
{
    if (imageAlignCtrl *ctrl = alignCtrl())
        ctrl->openResultDir();
}

// Announces that the old slides are outdated before the new ones are made, so listeners hear of it
// even if generation fails. The function button at index 3 is clicked only after
// generatePptImages() has succeeded; on failure the user stays on this page.
void imageALignTools::slot_btnPPTStart()
{
    emit slidesStale();
    middleWidgetFunctions *f = functionArea();
    imageAlignCtrl *ctrl = alignCtrl();
    if (ctrl && ctrl->generatePptImages() && f && f->m_btnFunction[3])
        f->m_btnFunction[3]->click();
}

void imageALignTools::slot_btnAlignDeleteDir()
{
    if (imageAlignCtrl *ctrl = alignCtrl())
        ctrl->deleteAlignResults();
}
