/*
 * Grabs widgets as images and compares their pixels, fonts and colours with what the application's
 * style sheet should give them. Expected images come from the compiled-in pictures themselves, or
 * from a reference button beside the tested one that carries an equivalent sheet of its own.
 * Several tests add a control widget that must look different, so that a match cannot come from a
 * rule that catches everything or from two blank images. No test sets the sheet itself: each
 * relies on the application object that main's runner sets up before the first test.
 */
#include "common/patientfixture.h"
#include "patients/widgets/patientlistbuddy.h"
#include "photos/library/widgets/mylistwidget.h"
#include "photos/library/widgets/mylistwidgetitem.h"
#include "photos/sorting/aligninfo.h"
#include "photos/sorting/widgets/imagealignctrllistitem.h"
#include "photos/sorting/widgets/imagealignmould.h"
#include "photos/sorting/widgets/imagealignmoulddlg.h"
#include "patients/loadedpatient.h"
#include "photos/sorting/sortingsession.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "shell/widgets/basewidget.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"

#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScopeGuard>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>

// The application's style sheet: loaded once by the application object, and the panels take their pictures
// from it by object name.
class tst_stylesheet : public QObject
{
    Q_OBJECT

private slots:
    void applicationCarriesTheCompiledInSheet();
    // QtTest does not run a slot ending in _data as a test; it calls it to fill the rows for the
    // slot of the same name without the suffix. The two names must change together.
    void panelPaintsItsPicture_data();
    void panelPaintsItsPicture();
    void pageButtonsTakeTheirPictures();
    void shownSortingDateIsReadable();
    void sortingPagesStayGreyInTheCentralArea_data();
    void sortingPagesStayGreyInTheCentralArea();
    void patientRowButtonsTakeTheirPictures_data();
    void patientRowButtonsTakeTheirPictures();
    void slideBarButtonsTakeTheirPictures_data();
    void slideBarButtonsTakeTheirPictures();
    void childRulesReachEveryWidgetOfTheirOwner();
    void thumbnailPartsTakeTheirBackgrounds();
};

namespace {

// Compares channel by channel with a tolerance of 8 for rounding in scaled pictures, and ignores
// alpha. Against (200, 30, 30), a red of 208 still passes and 209 does not.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

QImage grabbed(QWidget *w)
{
    // Style sheet rules reach a widget when it is polished, which otherwise waits until it is
    // first shown. Several callers pass widgets that are not shown.
    w->ensurePolished();
    // QImage equality also depends on the format, so everything compared with ==, here and in the
    // callers, is brought to RGB32.
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the widget paints over a parent of that colour (grab() would fill the untouched parts with the window
// colour).
QImage onWhite(QWidget *w, const QColor &parent = Qt::white)
{
    QImage image(w->size(), QImage::Format_RGB32);
    image.fill(parent);
    QPainter painter(&image);
    // DrawChildren without DrawWindowBackground leaves pixels the widget does not paint at the
    // fill colour. Transparent parts of a button picture therefore show the given parent colour.
    w->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

void tst_stylesheet::applicationCarriesTheCompiledInSheet()
{
    // Reads the same resource again and requires the application's sheet to equal it as a whole,
    // so text added to the sheet at run time would fail here too.
    QFile file(QStringLiteral(":/css/QWebViewStyle.css"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(file.readAll());
    QVERIFY(!sheet.isEmpty());
    QCOMPARE(qApp->styleSheet(), sheet);
}

// Each row pairs an object name with the one picture its panel must show. Some pictures serve two
// panels, such as the title bar and the bottom strip.
void tst_stylesheet::panelPaintsItsPicture_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("picture");
    const QString lib = QStringLiteral(":/image/middlewidget/imge_lib/image_lib_bkg.png");
    QTest::newRow("title bar") << "topWidget" << ":/image/topwidget/top_bkg.png";
    QTest::newRow("bottom strip") << "baseWidget" << ":/image/topwidget/top_bkg.png";
    QTest::newRow("function bar") << "middleWidgetFunctions" << ":/image/middlewidget/basic_info/function_bkg.png";
    QTest::newRow("guide page") << "middleWidgetAlignHelp" << lib;
    QTest::newRow("patient list") << "middleWidgetPatientList"
                                  << ":/image/middlewidget/patient_list/patient_list_bkg.png";
    QTest::newRow("information page") << "middleWidgetPatientInfo"
                                      << ":/image/middlewidget/basic_info/basic_info_bkg.png";
    QTest::newRow("information panel") << "basicInfoWnd" << ":/image/middlewidget/basic_info/basic_info_bkg2.png";
    QTest::newRow("patient dialog") << "CPatientInfoDlg" << ":/image/middlewidget/patient_list/patient_new_bkg.png";
    QTest::newRow("statistics") << "middleWidgetPatientChart"
                                << ":/image/middlewidget/patient_list/patient_new_bkg.png";
    QTest::newRow("sign-in dialog") << "CUserLoginDlg" << ":/image/otherWidget/user_login_bkg.png";
}

void tst_stylesheet::panelPaintsItsPicture()
{
    QFETCH(QString, objectName);
    QFETCH(QString, picture);
    const QImage expected = QImage(picture).convertToFormat(QImage::Format_RGB32);
    // A wrong resource path gives a null image of size 0 by 0. Stopping here reports that, rather
    // than a puzzling mismatch on an empty panel.
    QVERIFY(!expected.isNull());
    // A plain panel of the picture's size shows the picture unscaled.
    baseWidget panel;
    panel.setObjectName(objectName);
    panel.resize(expected.size());
    QCOMPARE(grabbed(&panel), expected);

    // The control: the same class at the same size under another name must not show the picture,
    // so the rule has to select by object name and not by class.
    baseWidget other;
    other.setObjectName(objectName + QStringLiteral("Other"));
    other.resize(expected.size());
    QVERIFY(grabbed(&other) != expected);
}

void tst_stylesheet::pageButtonsTakeTheirPictures()
{
    const QImage normal = QImage(QStringLiteral(":/image/middlewidget/basic_info/function_btn1.png"))
                              .convertToFormat(QImage::Format_RGB32);
    const QImage checked = QImage(QStringLiteral(":/image/middlewidget/basic_info/function_btn2.png"))
                               .convertToFormat(QImage::Format_RGB32);
    QVERIFY(!normal.isNull() && !checked.isNull());
    loadedPatient patient;
    sortingSession session;
    middleWidgetFunctions bar(patient, session);
    bar.resize(1000, 600);
    myPushButton *button = bar.m_btnFunction[4];
    QVERIFY(button);
    // Without its text the button has no glyph over the middle pixel that is sampled below.
    button->setText(QString());
    button->setChecked(false);
    const QImage plain = grabbed(button);
    // Away from the edges the picture is stretched evenly: compare the colour in the middle.
    const QPoint middle(plain.width() / 2, plain.height() / 2);
    // Stretching maps centre to centre, so the middle of the button is compared with the middle of
    // the picture. The point is taken from the unchecked picture and used on the checked one as
    // well, so both need matching sizes.
    const QPoint source(normal.width() / 2, normal.height() / 2);
    QVERIFY2(near(plain.pixelColor(middle), normal.pixelColor(source)), qPrintable(plain.pixelColor(middle).name()));
    button->setChecked(true);
    const QImage on = grabbed(button);
    QVERIFY2(near(on.pixelColor(middle), checked.pixelColor(source)), qPrintable(on.pixelColor(middle).name()));
    // If the two pictures had nearly the same colour at this point, the checks above would pass
    // with the wrong one shown.
    QVERIFY(!near(normal.pixelColor(source), checked.pixelColor(source)));
}

namespace {

// Relative luminance as WCAG defines it, from 0 for black to 1 for white. Each channel is first
// made linear: values up to 10 take the straight segment (10 / 255 is about 0.0392), and 11 and
// above take the power curve.
double luminance(QRgb c)
{
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

} // namespace

void tst_stylesheet::shownSortingDateIsReadable()
{
    // The date of the group shown in the sorting page's list stands out from its highlight: its glyphs (what
    // differs from the same button without text) against the highlight under them.
    align_group_info group;
    group.time_name = QStringLiteral("2024-05-06");
    QListWidget list;
    imageAlignCtrlListItem item(&group, true, &list);
    item.resize(150, 30);
    // The highlight belongs to the checked state, so the button is checked before either grab.
    item.m_btnDate->setChecked(true);
    const QImage shot = grabbed(item.m_btnDate);
    const QString text = item.m_btnDate->text();
    item.m_btnDate->setText(QString());
    const QImage plain = grabbed(item.m_btnDate);
    item.m_btnDate->setText(text);
    // The loop reads both images at the same coordinates, so taking the text away must not have
    // changed the button's size.
    QCOMPARE(shot.size(), plain.size());
    // Keeps the highest WCAG contrast ratio of all the pixels. Where no glyph lies, both images
    // agree and the ratio is 1, the lowest possible; blended glyph edges give less than the solid
    // strokes. A white stroke (1.0) on a highlight of luminance 0.2 gives 1.05 / 0.25 = 4.2, which
    // passes the limit of 3.
    double contrast = 1.0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const double a = luminance(shot.pixel(x, y)), b = luminance(plain.pixel(x, y));
            contrast = std::max(contrast, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
        }
    QVERIFY2(contrast >= 3.0, qPrintable(QString::number(contrast)));
}

void tst_stylesheet::sortingPagesStayGreyInTheCentralArea_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::newRow("group") << "imageAlignGroup";
    QTest::newRow("template page") << "imageAlignMode";
}

void tst_stylesheet::sortingPagesStayGreyInTheCentralArea()
{
    QFETCH(QString, objectName);
    // The central area makes its panels white; a sorting page and the panels in it are grey all the same.
    loadedPatient patient;
    sortingSession session;
    middleWidget area(patient, session);
    area.resize(800, 600);
    // The page, the panel inside it and the sibling are all of one class, and only the page has a
    // name. Any difference in colour thus comes from the page's name and from the nesting.
    auto *page = new baseWidget(&area);
    page->setObjectName(objectName);
    page->setGeometry(300, 100, 60, 60);
    auto *inner = new baseWidget(page);
    inner->setGeometry(10, 10, 40, 40);
    auto *other = new baseWidget(&area);
    other->setGeometry(400, 100, 60, 60);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    const QImage shot = grabbed(&area);
    const QColor grey(0xF0, 0xF0, 0xF0);
    // The point 5, 5 lies on the page but outside the inner panel, which starts at 10, 10. The
    // next check adds the inner panel's centre, given in page coordinates, to the page's corner to
    // get area coordinates.
    QCOMPARE(shot.pixelColor(page->geometry().topLeft() + QPoint(5, 5)), grey);
    QCOMPARE(shot.pixelColor(page->geometry().topLeft() + inner->geometry().center()), grey);
    QCOMPARE(shot.pixelColor(other->geometry().center()), QColor(Qt::white));
}

void tst_stylesheet::patientRowButtonsTakeTheirPictures_data()
{
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("ownSheet");
    const QString list = QStringLiteral(":/image/middlewidget/patient_list/");
    // Here %1 is the picture at rest, and %2 stands twice, for hover and for pressed; arg() fills
    // both places with the same path.
    const QString pair = QStringLiteral("QPushButton{border-image:url(%1);}QPushButton:hover{border-image:url(%2);}"
                                        "QPushButton:pressed{border-image:url(%2);}");
    const QString mark = QStringLiteral("QAbstractButton{border-image:url(%1);background-color:rgba(200,200,200,0);}");
    QTest::newRow("x-ray mark") << "m_btnXRay" << mark.arg(list + QStringLiteral("patient_item_xray.png"));
    QTest::newRow("photo mark") << "m_btnPhoto" << mark.arg(list + QStringLiteral("patient_item_photo.png"));
    QTest::newRow("edit") << "m_btnEdit"
                          << pair.arg(list + QStringLiteral("patient_item_edit1.png"),
                                      list + QStringLiteral("patient_item_edit2.png"));
    QTest::newRow("folder") << "m_btnDir"
                            << pair.arg(QStringLiteral(":/image/middlewidget/imge_lib/image_lib_dir1.png"),
                                        QStringLiteral(":/image/middlewidget/imge_lib/image_lib_dir2.png"));
    QTest::newRow("delete") << "m_btnDelete"
                            << pair.arg(list + QStringLiteral("patient_item_delete1.png"),
                                        list + QStringLiteral("patient_item_delete2.png"));
}

void tst_stylesheet::patientRowButtonsTakeTheirPictures()
{
    QFETCH(QString, objectName);
    QFETCH(QString, ownSheet);
    // A row of the patient list; beside its button, one with the sheet of its own that the button used to carry.
    baseWidget panel;
    // Plain widgets stand in for the real page and its list, so the object names that rules can
    // match are given by hand.
    panel.setObjectName(QStringLiteral("middleWidgetPatientList"));
    panel.resize(400, 200);
    auto *list = new QListWidget(&panel);
    list->setObjectName(QStringLiteral("m_listPatients"));
    list->setGeometry(0, 0, 400, 200);
    auto *item = new QListWidgetItem(list);
    auto *row = new PatientListBuddy(item, list);
    list->setItemWidget(item, row);
    row->setMarks(true, true);
    row->showRowButtons(true);
    auto *button = row->findChild<QPushButton *>(objectName);
    QVERIFY(button);
    // A picture in the button's own sheet would make the comparison below pass without the
    // application's rule.
    QVERIFY(!button->styleSheet().contains(QLatin1String("border-image")));
    auto *reference = new myPushButton(row);
    // The picture is stretched to the button, and onWhite() makes its image as large as the
    // widget, so only buttons of equal size can compare equal.
    reference->setFixedSize(button->size());
    reference->setStyleSheet(ownSheet);
    auto *plain = new myPushButton(row);
    plain->setFixedSize(button->size());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(onWhite(button), onWhite(reference));
    // A button with neither name nor sheet must look different from the reference. Otherwise the
    // match above could be two buttons that both lack the picture.
    QVERIFY(onWhite(plain) != onWhite(reference));
}

void tst_stylesheet::slideBarButtonsTakeTheirPictures_data()
{
    // Picture paths are relative to the middlewidget image folder, which the test puts in front.
    // An empty checked path means the button has no checked picture, and the second comparison is
    // skipped.
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("checked");
    QTest::newRow("add") << "m_btnAddPicture" << "imge_lib/image_lib_import.png" << QString();
    QTest::newRow("delete") << "m_btnDeletePicture" << "patient_list/patient_item_delete1.png" << QString();
    QTest::newRow("folder") << "m_btnOpenPictureDir" << "imge_lib/image_lib_dir1.png" << QString();
    QTest::newRow("save") << "m_btnSavePPT" << "image_align/image_align_save1.png" << QString();
    QTest::newRow("list view") << "m_btnNormal" << "label_ppt/list_label_normal1.png"
                               << "label_ppt/list_label_normal2.png";
    QTest::newRow("grid view") << "m_btnGrid" << "label_ppt/list_label_grid1.png" << "label_ppt/list_label_grid2.png";
    QTest::newRow("full screen") << "m_btnFullScreen" << "label_ppt/list_label_ppt1.png"
                                 << "label_ppt/list_label_ppt2.png";
}

void tst_stylesheet::slideBarButtonsTakeTheirPictures()
{
    QFETCH(QString, objectName);
    QFETCH(QString, normal);
    QFETCH(QString, checked);
    // Each button beside one with a sheet of its own naming the same pictures.
    loadedPatient patient;
    imagePPTCtrl bar(patient, nullptr);
    bar.resize(600, 32);
    auto *button = bar.findChild<QPushButton *>(objectName);
    QVERIFY(button);
    QVERIFY(!button->styleSheet().contains(QLatin1String("border-image")));
    const QString base = QStringLiteral(":/image/middlewidget/");
    QString sheet = QStringLiteral("QPushButton{border-image:url(%1);}").arg(base + normal);
    if (!checked.isEmpty())
        sheet += QStringLiteral("QPushButton::checked{border-image:url(%1);}").arg(base + checked);
    auto *reference = new myPushButton(&bar);
    reference->setFixedSize(button->size());
    reference->setCheckable(true);
    reference->setStyleSheet(sheet);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Over the bar's grey, where the buttons sit; unchecked, and checked where the button has a checked picture.
    const QColor grey(0xE0, 0xE0, 0xE0);
    // setChecked() does nothing on a button that is not checkable, so both this button and the
    // reference are made checkable.
    button->setCheckable(true);
    if (QButtonGroup *group = button->group()) {
        // A view button unchecks when the other view button is checked.
        for (QAbstractButton *other : group->buttons())
            if (other != button)
                other->setChecked(true);
    }
    // This unchecks a button without a group. In an exclusive group it would be refused while the
    // button is the checked one, hence the loop before it.
    button->setChecked(false);
    QVERIFY(!button->isChecked());
    QCOMPARE(onWhite(button, grey), onWhite(reference, grey));
    if (!checked.isEmpty()) {
        button->setChecked(true);
        reference->setChecked(true);
        QCOMPARE(onWhite(button, grey), onWhite(reference, grey));
    }
}

void tst_stylesheet::childRulesReachEveryWidgetOfTheirOwner()
{
    // The slide bar's and the template previews' rules name their children, not all descendants, so that no
    // other widget has to look through its ancestors for them: every widget under them must be a child.
    auto childrenOnly = [](QWidget *owner) {
        // findChildren() searches the whole tree below the owner, so a widget nested one level
        // deeper turns up here with another parent and fails the check.
        for (QWidget *w : owner->findChildren<QWidget *>())
            if (w->parentWidget() != owner)
                return false;
        return true;
    };
    loadedPatient patient;
    imagePPTCtrl bar(patient, nullptr);
    bar.ensurePolished();
    QVERIFY(childrenOnly(&bar));
    for (QWidget *w : bar.findChildren<QWidget *>()) {
        w->ensurePolished();
        // A font sized in points reports a pixel size of -1, so a widget the rule misses fails
        // even if its text looks about as large.
        QCOMPARE(w->font().pixelSize(), 25);
    }
    ImageALignMouldDlg dialog;
    const QList<ImageAlignMould *> moulds = dialog.findChildren<ImageAlignMould *>();
    // With no previews found, the loop below would check nothing and still pass.
    QVERIFY(!moulds.isEmpty());
    for (ImageAlignMould *mould : moulds) {
        QVERIFY(childrenOnly(mould));
        mould->ensurePolished();
        for (QWidget *w : mould->findChildren<QWidget *>()) {
            w->ensurePolished();
            // Labels, including classes derived from QLabel, have 20 pixel text, and the other
            // children 14.
            QCOMPARE(w->font().pixelSize(), qobject_cast<QLabel *>(w) ? 20 : 14);
        }
    }
}

void tst_stylesheet::thumbnailPartsTakeTheirBackgrounds()
{
    // A thumbnail is painted by its list, with no widget of its own for the style sheet's rules to be tried on:
    // a white picture canvas and a white bar behind the buttons.
    myListWidget list;
    // The list's sizes are set before the item is made and match the sizes handed to it: a square
    // box of 120, with the button bar added to the cell's height.
    const int box = 120;
    list.m_thumbWidth = box;
    list.m_thumbHeight = box;
    list.m_cellWidth = box;
    list.m_cellHeight = box + myListWidgetItem::kActionBarHeight;
    list.setViewMode(QListView::IconMode);
    image_file_info info;
    info.file_name = QStringLiteral("/nowhere/a.jpg");
    // Half as high as the box, so the photo leaves 30 pixels of canvas above and below it when
    // centred. The samples at heights 2 and 60 then fall on canvas and photo.
    QImage photo(120, 60, QImage::Format_RGB32);
    photo.fill(QColor(200, 30, 30));
    auto *item = new myListWidgetItem(info, photo, box, box, box, box + myListWidgetItem::kActionBarHeight, &list);
    list.resize(300, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QVERIFY(!list.itemWidget(item));
    QVERIFY(list.viewport()->findChildren<QWidget *>().isEmpty());

    // White above the short photo and right of the buttons, the photo in the middle, a button's picture on the bar.
    const QRect cell = list.visualItemRect(item);
    QCOMPARE(cell.size(), QSize(box, box + myListWidgetItem::kActionBarHeight));
    // Only the cell is grabbed, so positions in the image count from the cell's corner.
    const QImage shot = list.viewport()->grab(cell).toImage();
    QCOMPARE(shot.pixelColor(box / 2, 2), QColor(Qt::white));
    QVERIFY(near(shot.pixelColor(box / 2, box / 2), QColor(200, 30, 30)));
    QCOMPARE(shot.pixelColor(shot.width() - 2, box + myListWidgetItem::kActionBarHeight / 2), QColor(Qt::white));
    // Moved by the cell's corner, because the list gives the button's place in its viewport while
    // the image starts at the cell.
    const QRect button = list.actionRect(item, myListWidgetItem::OpenFolder).translated(-cell.topLeft());
    // One pixel that is not white is enough: the bar behind the button is white, so any other
    // colour comes from the button's picture.
    bool drawn = false;
    for (int y = button.top(); y <= button.bottom(); ++y)
        for (int x = button.left(); x <= button.right(); ++x)
            drawn = drawn || shot.pixelColor(x, y) != QColor(Qt::white);
    QVERIFY(drawn);
}

int main(int argc, char **argv)
{
    // The runner has to provide an application object that already carries the style sheet, since
    // the tests read it from qApp and build widgets at once.
    return PatientFixture::runTest<tst_stylesheet>(argc, argv);
}

#include "tst_stylesheet.moc"
