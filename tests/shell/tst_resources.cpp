// Checks the compiled-in resources: every named picture, the style sheet and the translations.
#include "resources/vexiloresources.h"

#include "common/teststartup.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Every resource path the program uses, as it spells them.
const char *const kResourcePaths[] = {
    ":/image/topwidget/top_bkg.png",
    ":/image/topwidget/login_title.png",
    ":/image/topwidget/login_title0.png",
    ":/image/topwidget/top_user2.png",
    ":/image/topwidget/top_setting1.png",
    ":/image/topwidget/top_setting2.png",
    ":/image/topwidget/top_about1.png",
    ":/image/topwidget/top_about2.png",
    ":/image/topwidget/top_mini1.png",
    ":/image/topwidget/top_mini2.png",
    ":/image/topwidget/top_exit1.png",
    ":/image/topwidget/top_exit2.png",
    ":/image/topwidget/btn_close (1).png",
    ":/image/topwidget/btn_close (2).png",
    ":/image/topwidget/btn_close (3).png",
    ":/image/topwidget/top_calader1.png",
    ":/image/topwidget/top_qrcode2.png",
    ":/image/middlewidget/btn_listhide (1).png",
    ":/image/middlewidget/btn_listhide (2).png",
    ":/image/middlewidget/btn_listhide (3).png",
    ":/image/middlewidget/btn_listshow (1).png",
    ":/image/middlewidget/btn_listshow (2).png",
    ":/image/middlewidget/btn_listshow (3).png",
    ":/image/middlewidget/indicator_down (1).png",
    ":/image/middlewidget/draw_freehand.png",
    ":/image/middlewidget/draw_pen.png",
    ":/image/middlewidget/erase_draw_line.png",
    ":/image/middlewidget/save_draw_line.png",
    ":/image/middlewidget/object_folder.png",
    ":/image/middlewidget/magic_hand.png",
    ":/image/middlewidget/previous_image.png",
    ":/image/middlewidget/next_image.png",
    ":/image/middlewidget/basic_info/function_bkg.png",
    ":/image/middlewidget/basic_info/function_btn1.png",
    ":/image/middlewidget/basic_info/function_btn2.png",
    ":/image/middlewidget/basic_info/basic_info_bkg.png",
    ":/image/middlewidget/basic_info/basic_info_bkg2.png",
    ":/image/middlewidget/basic_info/add_process_btn.png",
    ":/image/middlewidget/imge_lib/image_lib_bkg.png",
    ":/image/middlewidget/imge_lib/image_lib_timeLabel_bkg.png",
    ":/image/middlewidget/imge_lib/image_lib_dir1.png",
    ":/image/middlewidget/imge_lib/image_lib_dir2.png",
    ":/image/middlewidget/imge_lib/image_lib_import.png",
    ":/image/middlewidget/imge_lib/image_lib_import_dir.png",
    ":/image/middlewidget/imge_lib/image_lib_previous0.png",
    ":/image/middlewidget/imge_lib/image_lib_previous1.png",
    ":/image/middlewidget/imge_lib/image_lib_next0.png",
    ":/image/middlewidget/imge_lib/image_lib_next1.png",
    ":/image/middlewidget/imge_lib/image_lib_delete0.png",
    ":/image/middlewidget/imge_lib/image_lib_delete1.png",
    ":/image/middlewidget/image_align/image_align_slider1.png",
    ":/image/middlewidget/image_align/image_align_slider2.png",
    ":/image/middlewidget/image_align/image_align_slider3.png",
    ":/image/middlewidget/image_align/image_align_mode11.png",
    ":/image/middlewidget/image_align/image_align_mode12.png",
    ":/image/middlewidget/image_align/image_align_mode21.png",
    ":/image/middlewidget/image_align/image_align_mode22.png",
    ":/image/middlewidget/image_align/image_align_mode31.png",
    ":/image/middlewidget/image_align/image_align_mode32.png",
    ":/image/middlewidget/image_align/image_align_brightness2.png",
    ":/image/middlewidget/image_align/image_align_contrast2.png",
    ":/image/middlewidget/image_align/image_align_original2.png",
    ":/image/middlewidget/image_align/image_align_gray.png",
    ":/image/middlewidget/image_align/image_align_textEdit1.png",
    ":/image/middlewidget/image_align/image_align_textEdit2.png",
    ":/image/middlewidget/image_align/image_align_haed_bkg1.png",
    ":/image/middlewidget/image_align/image_align_baseline1.png",
    ":/image/middlewidget/image_align/image_align_baseline2.png",
    ":/image/middlewidget/image_align/image_align_eye_mask1.png",
    ":/image/middlewidget/image_align/image_align_eye_mask2.png",
    ":/image/middlewidget/image_align/image_align_zoomIn1.png",
    ":/image/middlewidget/image_align/image_align_zoomIn2.png",
    ":/image/middlewidget/image_align/image_align_zoomOut1.png",
    ":/image/middlewidget/image_align/image_align_zoomOut2.png",
    ":/image/middlewidget/image_align/image_align_drag1.png",
    ":/image/middlewidget/image_align/image_align_drag2.png",
    ":/image/middlewidget/image_align/image_align_rorate_left1.png",
    ":/image/middlewidget/image_align/image_align_rorate_left2.png",
    ":/image/middlewidget/image_align/image_align_rorate_right1.png",
    ":/image/middlewidget/image_align/image_align_rorate_right2.png",
    ":/image/middlewidget/image_align/image_align_hflip1.png",
    ":/image/middlewidget/image_align/image_align_hflip2.png",
    ":/image/middlewidget/image_align/image_align_vflip1.png",
    ":/image/middlewidget/image_align/image_align_vflip2.png",
    ":/image/middlewidget/image_align/image_align_save_all1.png",
    ":/image/middlewidget/image_align/image_align_save_all2.png",
    ":/image/middlewidget/image_align/image_align_save1.png",
    ":/image/middlewidget/image_align/image_align_save2.png",
    ":/image/middlewidget/image_align/image_align_import1.png",
    ":/image/middlewidget/image_align/image_align_import2.png",
    ":/image/middlewidget/image_align/image_align_dir1.png",
    ":/image/middlewidget/image_align/image_align_dir2.png",
    ":/image/middlewidget/label_ppt/align_help.jpg",
    ":/image/middlewidget/label_ppt/list_label_bkg1.png",
    ":/image/middlewidget/label_ppt/list_label_bkg2.png",
    ":/image/middlewidget/label_ppt/list_label_normal1.png",
    ":/image/middlewidget/label_ppt/list_label_normal2.png",
    ":/image/middlewidget/label_ppt/list_label_grid1.png",
    ":/image/middlewidget/label_ppt/list_label_grid2.png",
    ":/image/middlewidget/label_ppt/list_label_ppt1.png",
    ":/image/middlewidget/label_ppt/list_label_ppt2.png",
    ":/image/middlewidget/patient_list/patient_item_ok.png",
    ":/image/middlewidget/patient_list/patient_item_process.png",
    ":/image/middlewidget/patient_list/patient_item_xray.png",
    ":/image/middlewidget/patient_list/patient_item_photo.png",
    ":/image/middlewidget/patient_list/patient_item_edit1.png",
    ":/image/middlewidget/patient_list/patient_item_edit2.png",
    ":/image/middlewidget/patient_list/patient_item_delete1.png",
    ":/image/middlewidget/patient_list/patient_item_delete2.png",
    ":/image/middlewidget/patient_list/patient_item_delete3.png",
    ":/image/middlewidget/patient_list/patient_list_bkg.png",
    ":/image/middlewidget/patient_list/patient_list_item1.png",
    ":/image/middlewidget/patient_list/patient_list_item2.png",
    ":/image/middlewidget/patient_list/patient_list_chart0.png",
    ":/image/middlewidget/patient_list/patient_list_chart1.png",
    ":/image/middlewidget/patient_list/patient_new_bkg.png",
    ":/image/middlewidget/patient_list/patient_new_btn.png",
    ":/image/middlewidget/patient_list/patient_new_edit1.png",
    ":/image/middlewidget/patient_list/patient_new_edit3.png",
    ":/image/middlewidget/patient_list/patient_search_btn2.png",
    ":/image/middlewidget/patient_list/patient_search_option1.png",
    ":/image/middlewidget/patient_list/patient_search_option2.png",
    ":/image/middlewidget/patient_list/patient_search_all1.png",
    ":/image/middlewidget/patient_list/patient_search_all2.png",
    ":/image/middlewidget/tools/tools_check.png",
    ":/image/otherWidget/user_login_bkg.png",
    ":/image/otherWidget/user_login_btn1.png",
    ":/image/otherWidget/user_login_btn2.png",
    ":/image/otherWidget/user_login_account.png",
    ":/image/otherWidget/user_login_pwd.png",
    ":/image/main/Vexilo24.ico",
    ":/image/main/Vexilo128.png",
    ":/image/main/Vexilo48.png",
    ":image/main/Vexilo48.png", // spelled without the slash by the QR code caption
    ":/res/net/user_head_def.png",
    ":/image/main/Vexis_zh.qm",
    ":/image/main/Vexis_en.qm",
    ":/css/QWebViewStyle.css",
};

// Both style sheet tests open the sheet through this path. It is also in the table above, so
// namedResourceExists reports a missing or empty sheet under its own row.
const QString kStyleSheet = QStringLiteral(":/css/QWebViewStyle.css");
// The sample test and the .ts comparison both load this compiled file, each into a QTranslator of
// its own.
const QString kZhTranslation = QStringLiteral(":/image/main/Vexis_zh.qm");

// Goes by the suffix alone, in either letter case, and does not open the file. suffix() takes the
// text after the last dot, so "btn_close (1).png" gives "png". The .qm and .css entries give false
// and are therefore not sent through an image decoder.
bool isPicture(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("png") || suffix == QLatin1String("jpg") || suffix == QLatin1String("ico");
}

// Folder of the resource sources on disk, taken from a macro that must expand to a string literal.
// The tests use it to compare the compiled-in data with the files it was built from.
QString resourcesDir()
{
    return QStringLiteral(VEXILO_RESOURCES_DIR);
}

// One entry of a .ts file. Context and source together form the lookup key: the same source text
// may have an entry in one context and none in another.
struct Message {
    QString context;
    QString source;
    QString translation;
};

// Reads the entries in file order. ok becomes false if the file can't be opened and also if the
// XML is malformed; in the second case the entries read before the error are still returned, so
// callers must check ok before they use the list.
QVector<Message> readTsFile(const QString &path, bool *ok)
{
    QVector<Message> out;
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    if (!*ok)
        return out;
    QXmlStreamReader xml(&f);
    QString context;
    Message m;
    // atEnd() also turns true after a parse error, so a broken file ends the loop instead of
    // running on, and hasError() then tells the two endings apart.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // readElementText() moves the reader past the closing tag and raises an error if it meets
        // a child element. A translation with nested elements would therefore end the loop and
        // make ok false.
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            m.source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            // The context name is given once and holds for all the messages that follow until the
            // next name. m is reused as well, so an entry is complete only because its source
            // element comes before its translation element.
            m.context = context;
            m.translation = xml.readElementText();
            out.append(m);
        }
    }
    *ok = !xml.hasError();
    return out;
}

} // namespace

// QtTest runs the private slots in the order of declaration, and a slot with a matching _data
// function once for each row. The tests check the resources from both sides: from the names the
// program uses to the compiled-in data, and from the files on disk to the same data. Apart from
// the registration in initTestCase they don't depend on each other.
class tst_resources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void namedResourceExists_data();
    void namedResourceExists();
    void pictureSize_data();
    void pictureSize();
    void windowIconHoldsSeveralSizes();
    void messageBoxIconsAreNotCompiledIn();
    void everyCompiledInPictureDecodes();
    void everyPictureFileIsCompiledIn();
    void styleSheetUrlsResolve();
    void styleSheetParses();
    void translationSamples_data();
    void translationSamples();
    void translationFileMatchesCompiledTranslation();
    void pairsTableMatchesTranslationFile();
    void englishTranslationIsEmpty();
};

// Runs once before the other slots; if a check fails here, QtTest skips them all.
void tst_resources::initTestCase()
{
    // Has to come before anything opens a ":/" path.
    initVexiloResources();
    initVexiloResources(); // a second registration must do no harm
    // Qt reads .ico files through an image format plugin. Without it the icon tests would fail as
    // if the icon itself were damaged, so the plugin is checked first.
    QVERIFY(QImageReader::supportedImageFormats().contains("ico"));
}

// The path serves as both the row name and the value, so a failure names the resource directly.
// The spelling without the slash gets its own row and must open just like the usual one.
void tst_resources::namedResourceExists_data()
{
    QTest::addColumn<QString>("path");
    for (const char *p : kResourcePaths)
        QTest::newRow(p) << QString::fromUtf8(p);
}

// Checks in steps: the resource opens, it is not empty, and, if it is a picture, it decodes. The
// translation and style sheet entries stop after the size check; their content is checked by later
// tests.
void tst_resources::namedResourceExists()
{
    QFETCH(QString, path);
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    QVERIFY(f.size() > 0);
    if (isPicture(path)) {
        // QImageReader is used rather than the QImage constructor because it can say why decoding
        // failed.
        QImageReader reader(path);
        const QImage img = reader.read();
        QVERIFY2(!img.isNull(), qPrintable(path + QStringLiteral(": ") + reader.errorString()));
        QVERIFY(img.width() > 0 && img.height() > 0);
    }
}

// Pictures drawn at the size of the control that shows them.
void tst_resources::pictureSize_data()
{
    // Sizes are width by height in pixels: the list toggle is a narrow upright strip 13 wide and
    // 55 high. A redrawn picture of another size needs its row changed along with it.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("title bar button") << ":/image/topwidget/top_setting1.png" << QSize(24, 24);
    QTest::newRow("title bar button hover") << ":/image/topwidget/top_exit2.png" << QSize(24, 24);
    QTest::newRow("close button") << ":/image/topwidget/btn_close (2).png" << QSize(32, 32);
    QTest::newRow("list toggle") << ":/image/middlewidget/btn_listshow (3).png" << QSize(13, 55);
    QTest::newRow("page button") << ":/image/middlewidget/basic_info/function_btn1.png" << QSize(150, 50);
    QTest::newRow("page button checked") << ":/image/middlewidget/basic_info/function_btn2.png" << QSize(150, 50);
    QTest::newRow("add visit") << ":/image/middlewidget/basic_info/add_process_btn.png" << QSize(32, 32);
    QTest::newRow("state badge") << ":/image/middlewidget/patient_list/patient_item_ok.png" << QSize(53, 18);
    QTest::newRow("x-ray mark") << ":/image/middlewidget/patient_list/patient_item_xray.png" << QSize(18, 18);
    QTest::newRow("row edit") << ":/image/middlewidget/patient_list/patient_item_edit1.png" << QSize(16, 16);
    QTest::newRow("import folder") << ":/image/middlewidget/imge_lib/image_lib_import_dir.png" << QSize(36, 36);
    QTest::newRow("viewer button") << ":/image/middlewidget/imge_lib/image_lib_next0.png" << QSize(32, 32);
    QTest::newRow("mode button") << ":/image/middlewidget/image_align/image_align_mode21.png" << QSize(24, 24);
    QTest::newRow("contrast button") << ":/image/middlewidget/image_align/image_align_contrast2.png" << QSize(28, 28);
    QTest::newRow("slider handle") << ":/image/middlewidget/image_align/image_align_slider3.png" << QSize(13, 13);
    QTest::newRow("full-screen tool") << ":/image/middlewidget/draw_freehand.png" << QSize(32, 32);
    QTest::newRow("pen cursor") << ":/image/middlewidget/draw_pen.png" << QSize(32, 32);
    QTest::newRow("hand cursor") << ":/image/middlewidget/magic_hand.png" << QSize(32, 32);
    QTest::newRow("slide arrow") << ":/image/middlewidget/previous_image.png" << QSize(64, 128);
    QTest::newRow("sign-in background") << ":/image/otherWidget/user_login_bkg.png" << QSize(400, 550);
    QTest::newRow("sign-in field icon") << ":/image/otherWidget/user_login_pwd.png" << QSize(32, 32);
    QTest::newRow("logo 128") << ":/image/main/Vexilo128.png" << QSize(128, 128);
    QTest::newRow("logo 48") << ":/image/main/Vexilo48.png" << QSize(48, 48);
}

void tst_resources::pictureSize()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // A picture that can't be loaded gives a null QImage of size 0 x 0, so a missing file fails
    // here as a wrong size and needs no check of its own.
    QCOMPARE(QImage(path).size(), size);
}

// An .ico file can hold several images. This test decodes each of them and collects the widths,
// then looks for the sizes it requires.
void tst_resources::windowIconHoldsSeveralSizes()
{
    QImageReader reader(QStringLiteral(":/image/main/Vexilo24.ico"));
    // The reader also looks at the content, so a picture of another format that was merely renamed
    // to .ico would not report "ico".
    QCOMPARE(reader.format(), QByteArray("ico"));
    QSet<int> widths;
    for (int i = 0; i < reader.imageCount(); ++i) {
        // jumpToImage() selects the image that the following read() decodes, so the two calls must
        // stay in this order.
        QVERIFY(reader.jumpToImage(i));
        const QImage img = reader.read();
        QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
        // As each image must be square, the width alone can stand for its size in the set.
        QCOMPARE(img.width(), img.height());
        QVERIFY(img.hasAlphaChannel());
        widths.insert(img.width());
    }
    // Further sizes are allowed; only these five must be present. A file with no readable images
    // leaves the set empty and fails here, although the loop above checked nothing.
    for (int w : {16, 24, 32, 48, 256})
        QVERIFY2(widths.contains(w), qPrintable(QString::number(w)));
    // Corners of the rounded mark are transparent, the middle is opaque.
    const QImage logo(QStringLiteral(":/image/main/Vexilo128.png"));
    // One pixel stands for each region: (0, 0) for the corners and (64, 64) for the middle of the
    // 128 x 128 picture. Alpha 0 is fully transparent and 255 fully opaque.
    QCOMPARE(qAlpha(logo.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(logo.pixel(64, 64)), 255);
}

// A negative check: these two pictures must stay out of the resources. Adding them to a .qrc file
// would make this test fail.
void tst_resources::messageBoxIconsAreNotCompiledIn()
{
    // Each name is tried with and without the slash after the colon, because a resource can be
    // opened by either spelling, as the QR code caption's entry in the table shows.
    for (const char *p : {":res/UI/warning_msg.png", ":res/UI/question_msg.png", ":/res/UI/warning_msg.png",
                          ":/res/UI/question_msg.png"}) {
        QVERIFY2(!QFileInfo::exists(QString::fromLatin1(p)), p);
        QVERIFY(QImage(QString::fromLatin1(p)).isNull());
    }
}

// Compares in both directions: a compiled-in picture missing from the table fails, and so does a
// table entry that isn't compiled in. A new picture therefore needs a line in kResourcePaths too.
void tst_resources::everyCompiledInPictureDecodes()
{
    // The compiled-in pictures are exactly the named ones, and each decodes.
    QSet<QString> named;
    // The directory walk below returns paths that begin with ":/", so the table's spelling is
    // brought to that form first. ":image/main/Vexilo48.png" loses its colon, gets ":/" in front
    // and becomes ":/image/main/Vexilo48.png", which the set already holds, so the two spellings
    // count as one picture.
    for (const char *p : kResourcePaths) {
        const QString path = QString::fromUtf8(p);
        if (isPicture(path))
            named.insert(path.startsWith(QLatin1String(":/")) ? path : QStringLiteral(":/") + path.mid(1));
    }
    QSet<QString> found;
    // Only these two roots are walked. Pictures under a new top-level prefix would need that
    // prefix added here to be compared.
    for (const QString &root : {QStringLiteral(":/image"), QStringLiteral(":/res")}) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!isPicture(path))
                continue;
            found.insert(path);
            QImageReader reader(path);
            QVERIFY2(!reader.read().isNull(), qPrintable(path));
        }
    }
    // A QSet has no defined order, so both sides are sorted before the comparison. Comparing lists
    // also lets QCOMPARE report the first position and value that differ.
    QStringList foundList = found.values();
    QStringList namedList = named.values();
    foundList.sort();
    namedList.sort();
    QCOMPARE(foundList, namedList);
}

// Walks the source folders and expects each file, whatever its type, under the same relative path
// in the resources and with the same bytes. The folder layout on disk must therefore mirror the
// resource paths.
void tst_resources::everyPictureFileIsCompiledIn()
{
    // A picture in the source tree that no .qrc lists would be a forgotten entry.
    int files = 0;
    for (const QString &sub : {QStringLiteral("image"), QStringLiteral("res"), QStringLiteral("css")}) {
        const QString base = resourcesDir() + QLatin1Char('/') + sub;
        QDirIterator it(base, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // Cuts off the base folder and the slash after it: what is left of
            // "<base>/image/main/Vexilo48.png" is "image/main/Vexilo48.png", which is then opened
            // as ":/image/main/Vexilo48.png".
            const QString rel = file.mid(resourcesDir().size() + 1);
            ++files;
            QFile onDisk(file);
            QFile inResources(QStringLiteral(":/") + rel);
            QVERIFY2(inResources.open(QIODevice::ReadOnly), qPrintable(rel));
            QVERIFY(onDisk.open(QIODevice::ReadOnly));
            // Comparing the bytes also catches an older copy of a file still compiled in. The
            // comparison stands inside QVERIFY2 so that a failure prints the file name rather than
            // binary data.
            QVERIFY2(onDisk.readAll() == inResources.readAll(), qPrintable(rel));
        }
    }
    // QDirIterator yields nothing for a folder that doesn't exist, so with a wrong base folder the
    // loops would pass without checking a single file. The lower limit rules that out.
    QVERIFY(files > 100);
}

// Pulls each picture path out of the style sheet text and loads it. Qt shows nothing in place of a
// background picture it can't find, so a misspelled path would otherwise be easy to overlook.
void tst_resources::styleSheetUrlsResolve()
{
    QFile f(kStyleSheet);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString css = QString::fromUtf8(f.readAll());
    // A picture name may hold parentheses ("indicator_down (1).png"): the path runs to the picture suffix.
    QRegularExpression url(QStringLiteral("url\\(\\s*([\"']?[^\"')]*?(?:\\([^)]*\\)[^\"')]*?)*\\.(?:png|jpg|ico)[\"']?)\\s*\\)"));
    // In "url(:/image/middlewidget/indicator_down (1).png)" the inner group of the pattern takes
    // "(1)" as a unit, so the capture runs on to ".png" and the last parenthesis closes the url. A
    // pattern that stopped at the first closing parenthesis would cut the path off after "(1".
    int count = 0;
    for (auto it = url.globalMatch(css); it.hasNext();) {
        QString path = it.next().captured(1);
        // The capture includes the quotes if there are any, so the first and last characters are
        // dropped. The length check keeps a lone quote character from being cut.
        if (path.size() >= 2 && (path.startsWith(QLatin1Char('"')) || path.startsWith(QLatin1Char('\''))))
            path = path.mid(1, path.size() - 2);
        ++count;
        // Without the leading colon the path would be looked up on disk, and the result would
        // depend on the folder the program was started from.
        QVERIFY2(path.startsWith(QLatin1Char(':')), qPrintable(path));
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
    }
    // A plain text count of "url(" must agree with the number of matches. A url the pattern
    // doesn't understand, for example one with another suffix, thus fails here instead of being
    // skipped in silence.
    QCOMPARE(count, css.count(QStringLiteral("url(")));
    // With an empty sheet both counts would be 0 and agree, so a minimum is required as well.
    QVERIFY(count >= 40);
    // Compares one rule character for character, so even a change of spacing in that rule fails
    // here.
    QVERIFY(css.contains(QStringLiteral("QWidget#topWidget{border-image:url(:/image/topwidget/top_bkg.png);}")));
}

namespace {
// A Qt message handler is a plain function without a user pointer, so the collected texts have to
// live outside the test class.
QStringList g_styleWarnings;
// While this handler is installed, messages end up in the list and not in the test log. The
// message type is ignored, as only the text is examined.
void collectStyleWarnings(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    g_styleWarnings << msg;
}
} // namespace

// Qt reports a style sheet it can't parse only through a logged message, not through a return
// value. The test therefore captures the log while the sheet is applied and painted.
void tst_resources::styleSheetParses()
{
    QFile f(kStyleSheet);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString css = QString::fromUtf8(f.readAll());

    g_styleWarnings.clear();
    // No check that could return early stands between here and the line that puts the previous
    // handler back. A QVERIFY in between could leave the collector installed for the tests that
    // follow.
    const QtMessageHandler previous = qInstallMessageHandler(collectStyleWarnings);
    QWidget w;
    // The name makes the sheet's QWidget#topWidget rule apply to this widget, so the grab below
    // paints with a real rule from the sheet.
    w.setObjectName(QStringLiteral("topWidget"));
    w.setStyleSheet(css);
    w.resize(200, 70);
    // The widget is never shown, so styling has to be forced, and grab() then makes it paint. Both
    // happen while messages are still being collected.
    w.ensurePolished();
    const QImage shot = w.grab().toImage();
    qInstallMessageHandler(previous);

    // Runs after the previous handler is back, so a failure reaches the test log. Only messages
    // that contain "parse", in either letter case, count; other warnings are let through.
    for (const QString &msg : qAsConst(g_styleWarnings))
        QVERIFY2(!msg.contains(QLatin1String("parse"), Qt::CaseInsensitive), qPrintable(msg));
    QVERIFY(!shot.isNull());
}

// The texts are compared exactly, punctuation included: some translations end in a plain colon and
// others in a full-width one. Each row must repeat the form used in the translation file.
void tst_resources::translationSamples_data()
{
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("info dialog label") << "CPatientInfoDlg" << "Angle: " << QStringLiteral("安氏分类:");
    QTest::newRow("info dialog choice") << "CPatientInfoDlg" << "Angle class II, division I" << QStringLiteral("安氏II类I分类");
    QTest::newRow("search dialog label") << "CPatientSearchDlg" << "Clinical:" << QStringLiteral("临床诊断：");
    QTest::newRow("search dialog gender") << "CPatientSearchDlg" << "Female" << QStringLiteral("女");
    QTest::newRow("search dialog choice") << "CPatientSearchDlg" << "Invisalign" << QStringLiteral("隐适美");
    QTest::newRow("info page caption") << "middleWidgetPatientInfo" << "Start Date:" << QStringLiteral("初诊时间：");
    // The trailing blank belongs to the key. "Surgery: " has an entry, while the same word without
    // the blank, in a row further down, has none.
    QTest::newRow("info page, blank kept") << "middleWidgetPatientInfo" << "Surgery: " << QStringLiteral("手术：");
    QTest::newRow("registration") << "CUserRegisteDlg" << "2.Get SMS CAPTCHA" << QStringLiteral("获取手机验证码");
    QTest::newRow("account update") << "CUserInfoUpdateDlg" << "Old Password" << QStringLiteral("旧密码");
    QTest::newRow("password reset") << "CUserPasswordGetDlg" << "Conform Password" << QStringLiteral("密码确认");
    QTest::newRow("account card") << "CUserPropertyDlg" << "Dialog" << QStringLiteral("患者属性");
    QTest::newRow("sign-in") << "CUserLoginDlg" << "Remember password" << QStringLiteral("记住密码");
    // Texts without an entry stay as written (an empty translation).
    QTest::newRow("no entry: export caption") << "CPatientSearchDlg" << "Export Patient" << QString();
    QTest::newRow("no entry: brand") << "CPatientInfoDlg" << "3M" << QString();
    QTest::newRow("no entry: blank missing") << "middleWidgetPatientInfo" << "Surgery:" << QString();
    // "Angle: " is translated in CPatientInfoDlg, but a lookup doesn't fall back to another
    // context, so here it gives nothing.
    QTest::newRow("no entry: other context") << "CUserLoginDlg" << "Angle: " << QString();
}

// Asks a local translator directly and doesn't install it in the application, so the other tests
// keep their untranslated texts. A text without an entry comes back null, which QCOMPARE treats as
// equal to the empty QString of the last rows.
void tst_resources::translationSamples()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, chinese);
    QTranslator tr;
    QVERIFY(tr.load(kZhTranslation));
    // translate() takes plain char pointers. The temporary byte arrays behind them live until the
    // end of the comparison, so the pointers stay valid during the lookup.
    QCOMPARE(tr.translate(context.toUtf8().constData(), source.toUtf8().constData()), chinese);
}

// Goes from the .ts file to the compiled .qm file: each entry must be found with the same text. An
// edit to the .ts file without a rebuilt .qm fails here.
void tst_resources::translationFileMatchesCompiledTranslation()
{
    bool ok = false;
    const QVector<Message> messages = readTsFile(resourcesDir() + QStringLiteral("/Vexis_zh.ts"), &ok);
    QVERIFY(ok);
    // Keeps a nearly empty .ts file from passing just because the loop has little to compare.
    QVERIFY(messages.size() > 200);
    QTranslator tr;
    QVERIFY(tr.load(kZhTranslation));
    QSet<QString> contexts;
    for (const Message &m : messages) {
        contexts.insert(m.context);
        // A failed lookup also gives an empty text, so an entry without a translation would match
        // it and hide the gap. Such entries are refused before the comparison.
        QVERIFY2(!m.translation.isEmpty(), qPrintable(m.context + QLatin1Char('/') + m.source));
        QCOMPARE(tr.translate(m.context.toUtf8().constData(), m.source.toUtf8().constData()), m.translation);
    }
    // The sets must be equal, so a context added to the .ts file has to be added here as well, and
    // one that disappears from the file is noticed.
    const QSet<QString> expected = {
        QStringLiteral("CPatientSearchDlg"), QStringLiteral("CPatientInfoDlg"), QStringLiteral("middleWidgetPatientInfo"),
        QStringLiteral("CUserRegisteDlg"), QStringLiteral("CUserInfoUpdateDlg"), QStringLiteral("CUserPasswordGetDlg"),
        QStringLiteral("CUserPropertyDlg"), QStringLiteral("CUserLoginDlg")};
    QCOMPARE(contexts, expected);
}

// Keeps the readable table in TRANSLATIONS.md in step with the .ts file. Both are turned into sets
// of joined strings, so the order of the entries doesn't matter.
void tst_resources::pairsTableMatchesTranslationFile()
{
    bool ok = false;
    const QVector<Message> messages = readTsFile(resourcesDir() + QStringLiteral("/Vexis_zh.ts"), &ok);
    QVERIFY(ok);
    QSet<QString> fromTs;
    // The line break separates the three parts so that they can't run into each other. The table
    // is read line by line, so its parts can't contain that character themselves.
    for (const Message &m : messages)
        fromTs.insert(m.context + QLatin1Char('\n') + m.source + QLatin1Char('\n') + m.translation);

    QFile md(resourcesDir() + QStringLiteral("/TRANSLATIONS.md"));
    QVERIFY(md.open(QIODevice::ReadOnly | QIODevice::Text));
    QSet<QString> fromTable;
    QString context;
    // A heading such as "## CUserLoginDlg" sets the context for the rows below it, up to the next
    // heading.
    const QRegularExpression heading(QStringLiteral("^## (\\S+)"));
    // The quotes mark where each text begins and ends, so blanks at the edges survive: "Surgery: "
    // keeps its last blank. Lines without two quoted cells don't match and are skipped.
    const QRegularExpression row(QStringLiteral("^\\| \"(.*)\" \\| \"(.*)\" \\|"));
    for (const QString &line : QString::fromUtf8(md.readAll()).split(QLatin1Char('\n'))) {
        const auto h = heading.match(line);
        if (h.hasMatch()) {
            context = h.captured(1);
            continue;
        }
        const auto r = row.match(line);
        if (r.hasMatch())
            fromTable.insert(context + QLatin1Char('\n') + r.captured(1) + QLatin1Char('\n') + r.captured(2));
    }
    // fromTable holds distinct rows, while messages is a list that keeps repeats. An entry that
    // occurs twice in the .ts file thus fails here, although the two sets could still be equal.
    QCOMPARE(fromTable.size(), messages.size());
    QCOMPARE(fromTable, fromTs);
}

// The English file must load and yet hold no entries. Qt then falls back to the source texts,
// which are already English.
void tst_resources::englishTranslationIsEmpty()
{
    QTranslator tr;
    QVERIFY(tr.load(QStringLiteral(":/image/main/Vexis_en.qm")));
    QVERIFY(tr.isEmpty());
}

VEXILO_TEST_MAIN(tst_resources)
#include "tst_resources.moc"
