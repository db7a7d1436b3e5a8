// genimages: draws the program's own pictures (icons, backgrounds, cursors, the guide page)
// into a resources folder. Run by hand through resources/regenerate_images.sh; the output is
// committed, so the normal build never needs this tool.

#include "drawing.h"
#include "glyphs.h"
#include "guidepage.h"
#include "icons.h"
#include "pictures.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QStringList>
#include <QTextStream>

#include <vector>

using namespace genimages;

namespace {

// The path in d is relative to g_outDir, which saveImage() puts in front. The folder need not
// exist beforehand, as saveImage() creates it.
void generateTopWidget()
{
    const QString d = QStringLiteral("image/topwidget/");
    saveImage(titleBarBackground(1200, 70), d + "top_bkg.png");
    saveImage(loginTitle(480, 70), d + "login_title.png");
    saveImage(loginTitleLarge(640, 274), d + "login_title0.png");
    icon(d + "top_user2.png", 48, gUser, Look::Accent, State::Normal, 0.86);
    iconPair(d + "top_setting1.png", d + "top_setting2.png", 24, gGear, Look::Plain, 0.8);
    iconPair(d + "top_about1.png", d + "top_about2.png", 24, gInfo, Look::Plain, 0.8);
    iconPair(d + "top_mini1.png", d + "top_mini2.png", 24, gMinus, Look::Plain, 0.8);
    iconPair(d + "top_exit1.png", d + "top_exit2.png", 24, gCross, Look::Danger, 0.8);
    // The close buttons sit on a red background from their style sheet: white cross only.
    for (int i = 1; i <= 3; ++i) {
        QImage img = blank(32, 32);
        QPainter p;
        beginPainter(p, img);
        // The third cross is a little smaller: its box is 32 - 2 * 8.5 = 15 pixels wide, against
        // 32 - 2 * 7.5 = 17 for the other two.
        const qreal inset = i == 3 ? 8.5 : 7.5;
        drawGlyph(p, QRectF(inset, inset, 32 - 2 * inset, 32 - 2 * inset), [i](QPainter &pp, const QColor &c) {
            // The second picture differs by its thicker pen alone, which is why the lambda
            // captures i.
            pp.setPen(glyphPen(c, i == 2 ? 3.4 : 2.8));
            pp.drawLine(QPointF(3, 3), QPointF(21, 21));
            pp.drawLine(QPointF(21, 3), QPointF(3, 21));
        }, Qt::white);
        // Ends the painter so that all drawing is finished in img before it is read for saving.
        p.end();
        saveImage(img, d + QStringLiteral("btn_close (%1).png").arg(i));
    }
    icon(d + "top_calader1.png", 20, gCalendar, Look::Plain, State::Normal, 0.92);
    {
        QImage img = blank(64, 64);
        QPainter p;
        beginPainter(p, img);
        p.setPen(QPen(kLine, 1.5));
        p.setBrush(Qt::white);
        // The pen is centred on the rectangle's edge, so the outline reaches from 0.25 to 63.75
        // and is not cut off by the 64-pixel canvas.
        p.drawRoundedRect(QRectF(1, 1, 62, 62), 12, 12);
        drawGlyph(p, QRectF(8, 8, 48, 48), gQrCode, kBlueDark);
        p.end();
        saveImage(img, d + "top_qrcode2.png");
    }
}

// The folder comes from generateMiddleWidget() and has to end in a slash, because the names are
// simply appended: "basic_info" without it would give "basic_infofunction_bkg.png" one level
// higher.
void generateBasicInfo(const QString &b)
{
    saveImage(verticalGradient(256, 512, QColor(247, 249, 253), QColor(236, 241, 250)), b + "function_bkg.png");
    // The two buttons differ only in the flag and share one size, so a style can swap them without
    // moving anything.
    saveImage(tabButton(150, 50, false), b + "function_btn1.png");
    saveImage(tabButton(150, 50, true), b + "function_btn2.png");
    saveImage(verticalGradient(256, 512, QColor(255, 255, 255), QColor(246, 248, 252)), b + "basic_info_bkg.png");
    saveImage(verticalGradient(800, 300, QColor(255, 255, 255), QColor(249, 251, 254)), b + "basic_info_bkg2.png");
    icon(b + "add_process_btn.png", 32, gPlus, Look::Disc, State::Normal, 0.66);
}

void generateImageLibrary(const QString &l)
{
    saveImage(verticalGradient(256, 256, QColor(246, 248, 252), QColor(241, 244, 250)), l + "image_lib_bkg.png");
    saveImage(timeLabelBackground(600, 40), l + "image_lib_timeLabel_bkg.png");
    // The pairs are not numbered alike: the folder icon uses 1 and 2, while previous, next and
    // delete below use 0 and 1. A picture is found by its file name, so a pair cannot be
    // renumbered here alone.
    iconPair(l + "image_lib_dir1.png", l + "image_lib_dir2.png", 32, gFolder, Look::Plain);
    icon(l + "image_lib_import.png", 32, gPicturePlus, Look::Accent);
    icon(l + "image_lib_import_dir.png", 36, gFolderPlus, Look::Accent);
    iconPair(l + "image_lib_previous0.png", l + "image_lib_previous1.png", 32, gChevronLeft, Look::Dark, 0.6);
    iconPair(l + "image_lib_next0.png", l + "image_lib_next1.png", 32, gChevronRight, Look::Dark, 0.6);
    iconPair(l + "image_lib_delete0.png", l + "image_lib_delete1.png", 32, gTrash, Look::Dark, 0.6);
}

// Spellings such as "haed" and "rorate" are part of the output names. Correcting one here alone
// would write a new file and leave the old picture behind, no longer refreshed.
void generateImageAlign(const QString &a)
{
    // Both halves of the track come from one function and differ only in colour, so their shapes
    // stay alike.
    saveImage(sliderTrack(kBlue), a + "image_align_slider1.png");
    saveImage(sliderTrack(QColor(211, 218, 230)), a + "image_align_slider2.png");
    saveImage(sliderHandle(), a + "image_align_slider3.png");
    // gGrid() is called with the cell counts and its result is passed on as the glyph, whereas the
    // other glyphs are passed by name. The three modes thus need no drawing functions of their
    // own.
    iconPair(a + "image_align_mode11.png", a + "image_align_mode12.png", 24, gGrid(3, 3), Look::Plain, 0.8);
    iconPair(a + "image_align_mode21.png", a + "image_align_mode22.png", 24, gGrid(3, 2), Look::Plain, 0.8);
    iconPair(a + "image_align_mode31.png", a + "image_align_mode32.png", 24, gGrid(2, 2), Look::Plain, 0.8);
    icon(a + "image_align_brightness2.png", 32, gSun, Look::Plain);
    icon(a + "image_align_contrast2.png", 28, gContrast, Look::Plain);
    icon(a + "image_align_original2.png", 32, gOriginal, Look::Plain);
    icon(a + "image_align_gray.png", 32, gGray, Look::Plain);
    icon(a + "image_align_haed_bkg1.png", 32, gFace, Look::Plain);
    iconPair(a + "image_align_textEdit1.png", a + "image_align_textEdit2.png", 32, gText, Look::Plain);
    iconPair(a + "image_align_baseline1.png", a + "image_align_baseline2.png", 32, gBaseline, Look::Plain);
    iconPair(a + "image_align_eye_mask1.png", a + "image_align_eye_mask2.png", 32, gEyeMask, Look::Plain);
    iconPair(a + "image_align_zoomIn1.png", a + "image_align_zoomIn2.png", 32, gZoomIn, Look::Plain);
    iconPair(a + "image_align_zoomOut1.png", a + "image_align_zoomOut2.png", 32, gZoomOut, Look::Plain);
    iconPair(a + "image_align_drag1.png", a + "image_align_drag2.png", 32, gDrag, Look::Plain);
    iconPair(a + "image_align_rorate_left1.png", a + "image_align_rorate_left2.png", 32, gRotateLeft, Look::Plain);
    iconPair(a + "image_align_rorate_right1.png", a + "image_align_rorate_right2.png", 32, gRotateRight, Look::Plain);
    iconPair(a + "image_align_hflip1.png", a + "image_align_hflip2.png", 32, gFlipH, Look::Plain);
    iconPair(a + "image_align_vflip1.png", a + "image_align_vflip2.png", 32, gFlipV, Look::Plain);
    iconPair(a + "image_align_save_all1.png", a + "image_align_save_all2.png", 32, gSaveAll, Look::Plain);
    iconPair(a + "image_align_save1.png", a + "image_align_save2.png", 24, gSave, Look::Plain, 0.8);
    iconPair(a + "image_align_import1.png", a + "image_align_import2.png", 32, gPicturePlus, Look::Accent);
    iconPair(a + "image_align_dir1.png", a + "image_align_dir2.png", 32, gFolder, Look::Accent);
}

void generateSlidePage(const QString &t)
{
    // The format has to be given, because saveImage() does not derive it from the ".jpg" ending:
    // its default would store PNG data under this name. The 90 is the JPEG quality.
    saveImage(guidePage(1200), t + "align_help.jpg", "JPEG", 90);
    saveImage(slideFrame(300, 200, false), t + "list_label_bkg1.png");
    saveImage(slideFrame(300, 200, true), t + "list_label_bkg2.png");
    iconPair(t + "list_label_normal1.png", t + "list_label_normal2.png", 24, gNormalView, Look::Plain, 0.8);
    iconPair(t + "list_label_grid1.png", t + "list_label_grid2.png", 24, gGrid(2, 2), Look::Plain, 0.8);
    iconPair(t + "list_label_ppt1.png", t + "list_label_ppt2.png", 20, gSlides, Look::Plain, 0.84);
}

void generatePatientList(const QString &pl)
{
    saveImage(stateBadge(53, 18, kGreen, QStringLiteral("治疗完成")), pl + "patient_item_ok.png");
    saveImage(stateBadge(53, 18, kBlue, QStringLiteral("治疗中")), pl + "patient_item_process.png");
    icon(pl + "patient_item_xray.png", 18, gXRay, Look::Accent, State::Normal, 0.94);
    icon(pl + "patient_item_photo.png", 18, gCamera, Look::Accent, State::Normal, 0.94);
    iconPair(pl + "patient_item_edit1.png", pl + "patient_item_edit2.png", 16, gPencil, Look::Plain, 0.86);
    // Three states take three calls, since iconPair() has room for two file names only. The first
    // call leaves the state to the default of icon().
    icon(pl + "patient_item_delete1.png", 32, gTrash, Look::Danger);
    icon(pl + "patient_item_delete2.png", 32, gTrash, Look::Danger, State::Hover);
    icon(pl + "patient_item_delete3.png", 32, gTrash, Look::Danger, State::Pressed);
    saveImage(verticalGradient(250, 600, QColor(251, 252, 254), QColor(245, 247, 251)), pl + "patient_list_bkg.png");
    saveImage(listRow(240, 64, false), pl + "patient_list_item1.png");
    saveImage(listRow(240, 64, true), pl + "patient_list_item2.png");
    iconPair(pl + "patient_list_chart0.png", pl + "patient_list_chart1.png", 24, gPie, Look::Accent, 0.8);
    saveImage(dialogBackground(1024, 768), pl + "patient_new_bkg.png");
    saveImage(roundedButton(160, 40, kBlueLight, kBlueDark, kBlueDark, 6), pl + "patient_new_btn.png");
    // The numbers jump from edit1 to edit3; no "patient_new_edit2.png" is written by this tool.
    saveImage(inputField(300, 30, false), pl + "patient_new_edit1.png");
    saveImage(inputField(300, 30, true), pl + "patient_new_edit3.png");
    icon(pl + "patient_search_btn2.png", 20, gSearch, Look::Plain, State::Normal, 0.86);
    iconPair(pl + "patient_search_option1.png", pl + "patient_search_option2.png", 32, gOptions, Look::Plain);
    iconPair(pl + "patient_search_all1.png", pl + "patient_search_all2.png", 24, gListAll, Look::Plain, 0.8);
}

void generateTools(const QString &tl)
{
    QImage img = blank(32, 32);
    QPainter p;
    beginPainter(p, img);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(kGreen);
    // The white outline is 2 wide and centred on the circle's edge, so the disc reaches from 1 to
    // 31 and fits the 32-pixel canvas.
    p.drawEllipse(QRectF(2, 2, 28, 28));
    // Drawn after the disc, which would otherwise cover it. The box from 6 to 26 keeps the check
    // mark 4 pixels inside the circle's bounds on each side.
    drawGlyph(p, QRectF(6, 6, 20, 20), gCheck, Qt::white);
    p.end();
    saveImage(img, tl + "tools_check.png");
}

// Writes the pictures that lie directly in this folder, then gives every sub-folder to a function
// of its own.
void generateMiddleWidget()
{
    const QString d = QStringLiteral("image/middlewidget/");
    for (int i = 1; i <= 3; ++i) {
        // The number in the file name stands for the state: 1 normal, 2 hover, 3 pressed. One loop
        // writes both kinds of toggle, so their numbering cannot drift apart.
        const State st = i == 1 ? State::Normal : (i == 2 ? State::Hover : State::Pressed);
        saveImage(listToggle(true, st), d + QStringLiteral("btn_listhide (%1).png").arg(i));
        saveImage(listToggle(false, st), d + QStringLiteral("btn_listshow (%1).png").arg(i));
    }
    icon(d + "indicator_down (1).png", 16, gChevronDown, Look::Plain, State::Normal, 0.8);
    icon(d + "draw_freehand.png", 32, gFreehand, Look::Tile, State::Normal, 0.7);
    icon(d + "erase_draw_line.png", 32, gEraser, Look::Tile, State::Normal, 0.7);
    icon(d + "save_draw_line.png", 32, gSave, Look::Tile, State::Normal, 0.7);
    icon(d + "object_folder.png", 32, gFolder, Look::Tile, State::Normal, 0.7);
    saveImage(penCursor(), d + "draw_pen.png");
    saveImage(handCursor(), d + "magic_hand.png");
    saveImage(bigArrow(false), d + "previous_image.png");
    saveImage(bigArrow(true), d + "next_image.png");

    generateBasicInfo(d + QStringLiteral("basic_info/"));
    // The folder really is spelled "imge_lib". With another spelling saveImage() would quietly
    // create a second folder and the old one would go stale.
    generateImageLibrary(d + QStringLiteral("imge_lib/"));
    generateImageAlign(d + QStringLiteral("image_align/"));
    generateSlidePage(d + QStringLiteral("label_ppt/"));
    generatePatientList(d + QStringLiteral("patient_list/"));
    generateTools(d + QStringLiteral("tools/"));
}

void generateMain()
{
    saveImage(logoImage(128), QStringLiteral("image/main/Vexilo128.png"));
    saveImage(logoImage(48), QStringLiteral("image/main/Vexilo48.png"));
    std::vector<QImage> sizes;
    // Despite the 24 in its name, the icon file holds all five sizes. Each one is drawn at its own
    // size and not scaled from a larger one, and 256 is the largest that an icon entry can state.
    for (int s : {16, 24, 32, 48, 256})
        sizes.push_back(logoImage(s));
    saveIco(sizes, QStringLiteral("image/main/Vexilo24.ico"));
    // The one picture here that goes below "res" and not below "image".
    saveImage(defaultHead(128), QStringLiteral("res/net/user_head_def.png"));
}

void generateOtherWidget()
{
    const QString d = QStringLiteral("image/otherWidget/");
    saveImage(loginBackground(400, 550), d + "user_login_bkg.png");
    // Both button pictures have the same size and the same last argument, so only the colours
    // change when one replaces the other.
    saveImage(roundedButton(150, 40, QColor(255, 255, 255), QColor(236, 241, 250), QColor(154, 163, 178), 6), d + "user_login_btn1.png");
    saveImage(roundedButton(150, 40, kBlueLight, kBlueDark, kBlueDark, 6), d + "user_login_btn2.png");
    icon(d + "user_login_account.png", 32, gPhone, Look::Plain, State::Normal, 0.8);
    icon(d + "user_login_pwd.png", 32, gLock, Look::Plain, State::Normal, 0.8);
}

// Returns the first wanted family that is installed, or an empty string when none is. The outer
// loop runs over the wished names, so their order is the order of preference, whatever order the
// database lists: with both "WenQuanYi Micro Hei" and "Noto Sans CJK SC" installed, the first one
// wins. Case is ignored, and the result is the spelling of the database, not that of the list.
QString pickFamily(const QStringList &wanted)
{
    // The font database needs the QGuiApplication, so this may run only after main() has created
    // it.
    const QStringList families = QFontDatabase().families();
    for (const QString &w : wanted)
        for (const QString &f : families)
            if (f.compare(w, Qt::CaseInsensitive) == 0)
                return f;
    return QString();
}

} // namespace

// Sets the globals of drawing.h first and then runs the generators, which read them. The exit code
// is 2 for wrong usage, 1 when no Chinese font is found or some picture failed, and 0 otherwise.
int main(int argc, char **argv)
{
    // The offscreen platform needs no display; fonts still come from fontconfig.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen in this constructor, so the variable has to be set before it.
    // A QT_QPA_PLATFORM that is already set is kept.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The list starts with the program name, so 2 means exactly one argument, the folder.
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: genimages <resources folder>\n";
        return 2;
    }
    g_outDir = QDir(args.at(1)).absolutePath();

    // The first font is listed by its English and its Chinese name, since the database may report
    // either one depending on the locale.
    g_cjkFamily = pickFamily({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("文泉驿微米黑"),
                              QStringLiteral("Noto Sans CJK SC")});
    g_latinFamily = pickFamily({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    // Some pictures carry Chinese text, for example the badge "治疗中", so going on without such a
    // font would produce unreadable images. A missing Latin font is milder: the Chinese family
    // steps in below.
    if (g_cjkFamily.isEmpty()) {
        QTextStream(stderr) << "genimages: no Chinese font found (install fonts-wqy-microhei)\n";
        return 1;
    }
    if (g_latinFamily.isEmpty())
        g_latinFamily = g_cjkFamily;

    // The generators do not build on each other's output, so their order is free. None of them
    // reports back; a failed picture shows only in g_failed, which decides the exit code after all
    // have run.
    generateTopWidget();
    generateMiddleWidget();
    generateMain();
    generateOtherWidget();

    QTextStream(stdout) << "genimages: wrote " << g_written << " files to " << g_outDir << '\n';
    return g_failed ? 1 : 0;
}
