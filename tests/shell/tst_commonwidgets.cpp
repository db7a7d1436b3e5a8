/*
 * Runs the shared widgets of the shell through Qt Test: style sheets, painted pixels, signals,
 * keyboard and mouse handling, and the nullable date field. QTest calls initTestCase once, then
 * init before each test function or data row, and cleanupTestCase at the end. The first of these
 * writes settings with a known home page into a temporary directory and redirects opened web
 * addresses to a recording slot, on which the link label test depends. Many tests compare a widget
 * with a plain Qt counterpart or with a picture drawn here, so that the expected result follows
 * the running style and Qt library.
 */
#include "common/awayfrommidnight.h"
#include "shell/widgets/basewidget.h"
#include "shell/installsettings.h"
#include "shell/widgets/mydateedit.h"
#include "shell/widgets/myproxystyle.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/myslider.h"
#include "shell/widgets/qurllabel.h"
#include "shell/widgets/toolbutton.h"
#include "common/teststartup.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionFocusRect>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// Panel subclasses as the program's panels make them: with a meta-object of their own.
class InfoPanel : public baseWidget
{
    Q_OBJECT
public:
    using baseWidget::baseWidget;
};

// Serves as the control case for baseWidget: it also has its own meta-object but does no painting,
// so a style rule that shows on InfoPanel and not here must come from baseWidget's painting.
class PlainPanel : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Opens the protected validate for the test.
class ProbeDateEdit : public myDateEdit
{
    Q_OBJECT
public:
    using myDateEdit::myDateEdit;
    using myDateEdit::validate;
};

// QTest runs the private slots as tests and feeds a test the rows of the function with the same
// name plus _data. Helpers therefore have to stay out of the private slots section, or they would
// be run as tests too.
class tst_commonwidgets : public QObject
{
    Q_OBJECT

public slots:
    // QDesktopServices calls this by its name through the meta-object, so it must stay a slot with
    // one QUrl argument, and a new name has to be repeated in the strings given to setUrlHandler.
    void recordUrl(const QUrl &url) { m_openedUrls.append(url); }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void metaObjects();

    void baseWidgetMouseTracking();
    void baseWidgetPaintsStyleRule_data();
    void baseWidgetPaintsStyleRule();
    void baseWidgetMouseMoveChangesNothing();

    void pushButtonLook();
    void pushButtonClickAndTransparency();

    void toolButtonOneImage();
    void toolButtonTwoImages();
    void toolButtonCheckedKeepsHoverPicture();
    void toolButtonSharedPicturesPaintAsAStretch_data();
    void toolButtonSharedPicturesPaintAsAStretch();

    void sliderLookAndSignals();

    void proxyStyleDrawsNoFocusRect();

    void dateEditNotNullableIsPlain_data();
    void dateEditNotNullableIsPlain();
    void dateEditEmptyAndFilled_data();
    void dateEditEmptyAndFilled();
    void dateEditStaysBlank();
    void dateEditValidateWhileEmpty();
    void dateEditDigitStartsFromToday_data();
    void dateEditDigitStartsFromToday();
    void dateEditTypedDateIsStored_data();
    void dateEditTypedDateIsStored();
    void dateEditTab_data();
    void dateEditTab();
    void dateEditBackspace_data();
    void dateEditBackspace();
    void dateEditCalendarPopup_data();
    void dateEditCalendarPopup();
    void dateEditSizeHints();

    void urlLabelClicks_data();
    void urlLabelClicks();

private:
    // Returns the full path of the written PNG, or an empty string when saving fails, which
    // callers check with QVERIFY before they use the path in a style sheet.
    QString writeImage(const QString &name, const QImage &image);
    // Renders the widget off screen and reads one pixel, so the widget need not be shown. The
    // point is in image pixels, which equal widget coordinates at a device pixel ratio of 1.
    static QColor pixel(QWidget *widget, const QPoint &at);

    // Holds the pictures and the settings file of the run and deletes them when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_homePage = QStringLiteral("https://home.vexilo.test/start?from=app");
    // Filled by recordUrl in the order of the calls and emptied by init, so its size counts the
    // openings within one test or data row.
    QList<QUrl> m_openedUrls;
};

QString tst_commonwidgets::writeImage(const QString &name, const QImage &image)
{
    // A second call with the same name overwrites the first file, so two pictures needed at the
    // same time must have different names.
    const QString path = m_dir.filePath(name);
    if (!image.save(path, "PNG"))
        return QString();
    return path;
}

QColor tst_commonwidgets::pixel(QWidget *widget, const QPoint &at)
{
    return widget->grab().toImage().pixelColor(at);
}

void tst_commonwidgets::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The variable has to be set before the default path is asked for. The check on that path then
    // stops the run before the save if the file would land outside the temporary directory.
    qputenv("VEXILO_DRIVES", m_dir.filePath(QStringLiteral("drives")).toLocal8Bit());
    const QString iniPath = InstallSettings::defaultFilePath();
    QVERIFY(iniPath.startsWith(m_dir.path()));
    InstallSettings settings = InstallSettings::generate();
    settings.homePageUrl = m_homePage;
    QVERIFY(settings.save(iniPath));
    // The file was written behind the back of the shared instance, so it is loaded again; the
    // comparison below confirms that the instance now returns the test's home page.
    InstallSettings::reload();
    QCOMPARE(InstallSettings::instance().homePageUrl, m_homePage);

    // With both web schemes handled here, opening an address ends up in m_openedUrls and starts no
    // browser during the run.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "recordUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "recordUrl");
}

void tst_commonwidgets::init()
{
    // Without this, a row of urlLabelClicks would also count the addresses opened by the rows
    // before it.
    m_openedUrls.clear();
}

void tst_commonwidgets::cleanupTestCase()
{
    // The handlers refer to this object, so they are removed while it still exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

// A class without Q_OBJECT reports the name of its nearest base that has one, so the names prove
// that each widget class has a meta-object of its own. MyProxyStyle is pinned the other way: it
// reports the one of QProxyStyle.
void tst_commonwidgets::metaObjects()
{
    baseWidget base;
    myPushButton push;
    toolButton tool(QStringLiteral(":/a.png"), QString(), nullptr);
    mySlider slider(Qt::Vertical, nullptr);
    myDateEdit dateEdit;
    QUrlLabel label;
    MyProxyStyle style;
    QCOMPARE(base.metaObject()->className(), "baseWidget");
    QCOMPARE(push.metaObject()->className(), "myPushButton");
    QCOMPARE(tool.metaObject()->className(), "toolButton");
    QCOMPARE(slider.metaObject()->className(), "mySlider");
    QCOMPARE(dateEdit.metaObject()->className(), "myDateEdit");
    QCOMPARE(label.metaObject()->className(), "QUrlLabel");
    QCOMPARE(style.metaObject(), &QProxyStyle::staticMetaObject);

    // The setters are slots of myDateEdit itself.
    const QMetaObject *mo = dateEdit.metaObject();
    // The base class has slots with these signatures too. An index below methodOffset would be an
    // inherited slot and -1 would mean none at all; both fail the check.
    for (const char *slot : {"setDate(QDate)", "setDateTime(QDateTime)", "setTime(QTime)"}) {
        const int index = mo->indexOfSlot(slot);
        QVERIFY2(index >= mo->methodOffset(), slot);
    }
    // The difference counts the signals, slots and invokable methods that myDateEdit itself
    // declares. A new one breaks this check even if the three setters are intact.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), 3);
}

void tst_commonwidgets::baseWidgetMouseTracking()
{
    baseWidget panel;
    QVERIFY(panel.hasMouseTracking());
    QVERIFY(panel.testAttribute(Qt::WA_MouseTracking));
    // Mouse tracking is set per widget and not passed on by a parent, so the child must get it
    // from its own constructor.
    InfoPanel child(&panel);
    QVERIFY(child.hasMouseTracking());
}

void tst_commonwidgets::baseWidgetPaintsStyleRule_data()
{
    QTest::addColumn<QString>("property");
    QTest::newRow("border-image") << QStringLiteral("border-image");
    QTest::newRow("background-image") << QStringLiteral("background-image");
}

void tst_commonwidgets::baseWidgetPaintsStyleRule()
{
    QFETCH(QString, property);
    const QColor colour(10, 120, 230);
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(colour);
    const QString path = writeImage(QStringLiteral("panel_bkg.png"), picture);
    QVERIFY(!path.isEmpty());

    // The two-argument form of arg replaces both markers in one pass, so a percent sign followed
    // by a digit inside the path would not be taken for a marker.
    const QString rule = QStringLiteral("QWidget#basicInfoWnd{%1:url(%2);}").arg(property, path);
    InfoPanel panel;
    PlainPanel plain;
    // Both widgets get the same name, rule and size, which leaves the class as the only difference
    // between them.
    for (QWidget *w : {static_cast<QWidget *>(&panel), static_cast<QWidget *>(&plain)}) {
        w->setObjectName(QStringLiteral("basicInfoWnd"));
        w->setStyleSheet(rule);
        w->resize(16, 16);
    }
    // The picture is as large as the widget, 16 by 16, so the colour must reach the centre as well
    // as the bottom left corner.
    QCOMPARE(pixel(&panel, QPoint(8, 8)), colour);
    QCOMPARE(pixel(&panel, QPoint(0, 15)), colour);
    // A widget subclass that does not draw PE_Widget leaves the rule unpainted.
    QVERIFY(pixel(&plain, QPoint(8, 8)) != colour);

    // A rule for another object name does not apply.
    panel.setObjectName(QStringLiteral("otherWnd"));
    // Setting the same sheet again makes the style match its selectors against the new object
    // name, which the rule no longer fits.
    panel.setStyleSheet(rule);
    QVERIFY(pixel(&panel, QPoint(8, 8)) != colour);
}

// Drags with the left button held from (10, 10) to (60, 30) and expects neither the window nor the
// panel to move and the picture to stay the same. A panel that dragged its window along would fail
// here.
void tst_commonwidgets::baseWidgetMouseMoveChangesNothing()
{
    QWidget window;
    window.setObjectName(QStringLiteral("frame"));
    window.setStyleSheet(QStringLiteral("QWidget#titlePanel{background-color:rgb(40,50,60);}"));
    InfoPanel *panel = new InfoPanel(&window);
    panel->setObjectName(QStringLiteral("titlePanel"));
    panel->setGeometry(0, 0, 100, 40);
    window.resize(120, 60);
    window.move(30, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Read only after the window is exposed, because the window system may place it somewhere
    // other than the requested (30, 40).
    const QPoint windowPos = window.pos();
    const QImage before = panel->grab().toImage();

    QTest::mouseMove(panel, QPoint(10, 10));
    QTest::mousePress(panel, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(panel, QPoint(60, 30));
    QTest::mouseRelease(panel, Qt::LeftButton, Qt::NoModifier, QPoint(60, 30));
    // Delivers what the mouse steps may have queued, so that a late move or repaint would still be
    // seen by the checks.
    QCoreApplication::processEvents();

    QCOMPARE(window.pos(), windowPos);
    QCOMPARE(panel->pos(), QPoint(0, 0));
    QCOMPARE(panel->grab().toImage(), before);
    // Shows that the style rule was really painted; without it, two equally blank pictures would
    // pass the comparison above.
    QCOMPARE(before.pixelColor(50, 20), QColor(40, 50, 60));
}

void tst_commonwidgets::pushButtonLook()
{
    QWidget parent;
    // The buttons are declared after their parent and so destroyed before it. In the other order
    // the parent would try to delete children that live on the stack.
    myPushButton plain(&parent);
    myPushButton titled(QStringLiteral("登录"), &parent);
    // Both constructors must give the same look, so the button without a text and the one with a
    // text go through the same checks.
    for (myPushButton *b : {&plain, &titled}) {
        QCOMPARE(b->parentWidget(), &parent);
        QVERIFY(b->isFlat());
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(b->styleSheet(), QStringLiteral("QPushButton{background:transparent;}"));
        QVERIFY(!b->isCheckable());
    }
    QCOMPARE(plain.text(), QString());
    QCOMPARE(titled.text(), QStringLiteral("登录"));
}

void tst_commonwidgets::pushButtonClickAndTransparency()
{
    const QColor backing(0, 160, 70);
    // A baseWidget serves as the window because it paints its own style rule, which gives a known
    // colour behind the button.
    baseWidget window;
    window.setObjectName(QStringLiteral("backing"));
    window.setStyleSheet(QStringLiteral("QWidget#backing{background-color:rgb(0,160,70);}"));
    myPushButton *button = new myPushButton(QStringLiteral("OK"), &window);
    button->setGeometry(10, 10, 80, 30);
    window.resize(100, 50);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The button's own background is transparent: the panel shows through its edges.
    const QImage shot = window.grab().toImage();
    // The button covers x from 10 to 89 and y from 10 to 39, so these points lie two pixels inside
    // opposite corners, well away from the centred text.
    QCOMPARE(shot.pixelColor(12, 12), backing);
    QCOMPARE(shot.pixelColor(87, 37), backing);

    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy pressed(button, &QPushButton::pressed);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(pressed.count(), 1);
    // A right click must not count as a click, so the total stays at the one from the left button.
    QTest::mouseClick(button, Qt::RightButton);
    QCOMPARE(clicked.count(), 1);
}

void tst_commonwidgets::toolButtonOneImage()
{
    // Left half opaque red, right half fully transparent.
    QImage picture(28, 28, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the picture is finished before
    // it is written to the file.
    QPainter(&picture).fillRect(0, 0, 14, 28, QColor(220, 0, 0));
    const QString path = writeImage(QStringLiteral("tool_one.png"), picture);
    QVERIFY(!path.isEmpty());

    QWidget parent;
    toolButton button(path, QStringLiteral("放大"), &parent);
    QCOMPARE(button.parentWidget(), &parent);
    QCOMPARE(button.toolTip(), QStringLiteral("放大"));
    QVERIFY(button.isFlat());
    QVERIFY(!button.isCheckable());
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    // The one picture is used for the normal state and for hover, pressed and checked alike; the
    // states differ only in the grey background, which shows where the picture is transparent.
    QCOMPARE(button.styleSheet(),
             QStringLiteral("QAbstractButton{border-image:url(") + path
                 + QStringLiteral(");}QAbstractButton:hover,QAbstractButton:pressed,QAbstractButton:checked"
                                  "{border-image:url(")
                 + path + QStringLiteral(");background-color:rgb(200,200,200);}"));

    button.resize(28, 28);
    const QColor grey(200, 200, 200);
    QImage shot = button.grab().toImage();
    // x = 5 lies in the red half, which ends at x = 13, and x = 22 in the transparent half. Red
    // must look the same in both states, while the transparent half may turn grey only when the
    // button is active.
    QCOMPARE(shot.pixelColor(5, 14), QColor(220, 0, 0));
    QVERIFY(shot.pixelColor(22, 14) != grey);

    // A button ignores setChecked(true) while it is not checkable, so this call has to come first.
    button.setCheckable(true);
    button.setChecked(true);
    shot = button.grab().toImage();
    QCOMPARE(shot.pixelColor(5, 14), QColor(220, 0, 0));
    QCOMPARE(shot.pixelColor(22, 14), grey);

    // Unchecking first leaves the pressed state to explain the grey that is read next.
    button.setChecked(false);
    button.setDown(true);
    shot = button.grab().toImage();
    QCOMPARE(shot.pixelColor(22, 14), grey);
}

void tst_commonwidgets::toolButtonSharedPicturesPaintAsAStretch_data()
{
    // The pictures are 32 by 32, so the sizes cover shrinking by half, a change of proportions, no
    // scaling and enlarging. The second column chooses the hover picture through the pressed
    // state.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("down");
    QTest::newRow("half size") << QSize(16, 16) << false;
    QTest::newRow("half size, pressed") << QSize(16, 16) << true;
    QTest::newRow("other shape") << QSize(20, 11) << false;
    QTest::newRow("own size") << QSize(32, 32) << true;
    QTest::newRow("larger") << QSize(45, 40) << false;
}

void tst_commonwidgets::toolButtonSharedPicturesPaintAsAStretch()
{
    // Pictures with every kind of edge: colour steps, a soft alpha ramp and fully transparent corners.
    QFETCH(QSize, size);
    QFETCH(bool, down);
    auto picture = [](QColor colour) {
        QImage image(32, 32, QImage::Format_ARGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // The top left triangle and the three rightmost columns, 29 to 31, are fully
                // transparent. Elsewhere alpha rises with the row: 40 at y = 0 and 250 at y = 30,
                // while y = 31 would give 257 and is capped at 255.
                const int alpha = (x + y < 6 || x > 28) ? 0 : std::min(255, 40 + 7 * y);
                // Alternates two shades in blocks 3 wide and 5 high: (3, 0) gives 1 + 0, odd, so
                // the plain colour; (3, 5) gives 1 + 1, even, so the darker one.
                QColor c = (x / 3 + y / 5) % 2 ? colour : colour.darker(180);
                c.setAlpha(alpha);
                image.setPixelColor(x, y, c);
            }
        return QPixmap::fromImage(image);
    };
    const QPixmap normal = picture(QColor(30, 140, 220));
    const QPixmap hover = picture(QColor(230, 90, 20));
    toolButton button(normal, hover, QStringLiteral("tip"), size, nullptr);
    // This constructor applies the given size itself; no resize call is made before the check.
    QCOMPARE(button.size(), size);
    button.setDown(down);

    // What the button paints over grey, and a smooth stretch of its picture over the same grey.
    const QColor backing(200, 200, 200);
    // Rendering with DrawChildren alone leaves out the window background, so the grey stays
    // visible under the transparent parts of the picture, just as in the expected image.
    auto buttonOverGrey = [&]() {
        QImage painted(size, QImage::Format_ARGB32_Premultiplied);
        painted.fill(backing);
        QPainter painter(&painted);
        button.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return painted;
    };
    // Uses the same size, pixel format and backing as the button's image, so a mismatch can only
    // come from how the picture is stretched and blended.
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(backing);
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(QPoint(), size), down ? hover : normal);
    }
    QCOMPARE(buttonOverGrey(), expected);
    // Painted again from the shared stretch: the same.
    QCOMPARE(buttonOverGrey(), expected);
    // A null picture or a target without area gives a null pixmap instead of a stretched one.
    QVERIFY(toolButton::fittedPicture(QPixmap(), size, 1).isNull());
    QVERIFY(toolButton::fittedPicture(normal, QSize(0, 16), 1).isNull());
}

void tst_commonwidgets::toolButtonTwoImages()
{
    QWidget parent;
    // This constructor fixes the size: minimum and maximum are both 28 by 28, so a layout cannot
    // stretch the button. The flag after the size decides whether it is checkable.
    toolButton button(QStringLiteral(":/image/middlewidget/image_align/zoom_in1.png"),
                      QStringLiteral(":/image/middlewidget/image_align/zoom_in2.png"), QStringLiteral("放大"),
                      QSize(28, 28), true, &parent);
    QCOMPARE(button.parentWidget(), &parent);
    QCOMPARE(button.toolTip(), QStringLiteral("放大"));
    QVERIFY(button.isFlat());
    QVERIFY(button.isCheckable());
    QCOMPARE(button.size(), QSize(28, 28));
    QCOMPARE(button.minimumSize(), QSize(28, 28));
    QCOMPARE(button.maximumSize(), QSize(28, 28));
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    // The sheet is compared character by character, double colons included. Unlike the form with
    // one picture, it sets no background colour for the active states.
    QCOMPARE(button.styleSheet(),
             QStringLiteral("QPushButton{border-image:url(:/image/middlewidget/image_align/zoom_in1.png);}"
                            "QPushButton::hover,QPushButton::pressed,QPushButton::checked"
                            "{border-image:url(:/image/middlewidget/image_align/zoom_in2.png);}"));

    toolButton plain(QStringLiteral(":/n.png"), QStringLiteral(":/h.png"), QString(), QSize(20, 24), false,
                     nullptr);
    QVERIFY(!plain.isCheckable());
    QCOMPARE(plain.size(), QSize(20, 24));

    // Checkable: clicks toggle the checked state.
    parent.resize(60, 60);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy toggled(&button, &QPushButton::toggled);
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(button.isChecked());
    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(!button.isChecked());
    // Each of the two clicks emits toggled once, and the arguments recorded below show the order:
    // first true, then false.
    QCOMPARE(toggled.count(), 2);
    QCOMPARE(toggled.at(0).at(0).toBool(), true);
    QCOMPARE(toggled.at(1).at(0).toBool(), false);
}

// Checks pixels for the two-picture button: the hover picture must stay while the button is
// checked, even after the mouse has left it, and go away again on unchecking.
void tst_commonwidgets::toolButtonCheckedKeepsHoverPicture()
{
    const QColor normal(0, 200, 0);
    const QColor hover(0, 0, 210);
    QImage picture(28, 28, QImage::Format_ARGB32);
    picture.fill(normal);
    const QString normalPath = writeImage(QStringLiteral("tool_normal.png"), picture);
    // The first file is already saved, so the same image can be refilled for the second picture.
    picture.fill(hover);
    const QString hoverPath = writeImage(QStringLiteral("tool_hover.png"), picture);
    QVERIFY(!normalPath.isEmpty() && !hoverPath.isEmpty());

    QWidget window;
    window.resize(200, 100);
    toolButton *button = new toolButton(normalPath, hoverPath, QStringLiteral("tip"), QSize(28, 28), true, &window);
    button->move(10, 10);
    // Gives the mouse a place to rest away from the button, so that hovering cannot influence the
    // pixels that are read.
    QWidget *elsewhere = new QWidget(&window);
    elsewhere->setGeometry(100, 10, 80, 80);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QTest::mouseMove(elsewhere, QPoint(40, 40));
    QVERIFY(!button->underMouse());
    QCOMPARE(pixel(button, QPoint(14, 14)), normal);

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(button->isChecked());
    QTest::mouseMove(elsewhere, QPoint(40, 40));
    // Lets the button handle the mouse leaving it. Only then does the hover picture prove the
    // checked state and not a leftover hover.
    QCoreApplication::processEvents();
    QVERIFY(!button->underMouse());
    QCOMPARE(pixel(button, QPoint(14, 14)), hover);
    // A point near the bottom left corner shows that the picture covers the whole button and not
    // just its middle.
    QCOMPARE(pixel(button, QPoint(1, 26)), hover);

    button->setChecked(false);
    QCOMPARE(pixel(button, QPoint(14, 14)), normal);
    button->setDown(true);
    QCOMPARE(pixel(button, QPoint(14, 14)), hover);
}

void tst_commonwidgets::sliderLookAndSignals()
{
    QWidget parent;
    mySlider slider(Qt::Vertical, &parent);
    QCOMPARE(slider.parentWidget(), &parent);
    QCOMPARE(slider.orientation(), Qt::Vertical);
    QCOMPARE(slider.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(slider.styleSheet(),
             QStringLiteral(
                 "QSlider{background:transparent;border:0px;}QSlider::add-page:vertical{border-image:url(:/image/"
                 "middlewidget/image_align/image_align_slider2.png);width:4px;}QSlider::sub-page:vertical{border-"
                 "image:url(:/image/middlewidget/image_align/image_align_slider1.png);width:4px;}QSlider::groove:"
                 "vertical{background:transparent;width:6px;}QSlider::handle:vertical{height: 13px;width:13px;"
                 "border-image: url(:/image/middlewidget/image_align/image_align_slider3.png);margin: -0 -4px;}"));
    mySlider horizontal(Qt::Horizontal, nullptr);
    QCOMPARE(horizontal.orientation(), Qt::Horizontal);

    // Still an ordinary slider for its users: range, value and keyboard steps.
    slider.setRange(-100, 100);
    slider.setValue(0);
    // Created after the range and the start value are set, so those calls do not enter the count.
    QSignalSpy changed(&slider, &QSlider::valueChanged);
    slider.setValue(30);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().at(0).toInt(), 30);
    QTest::keyClick(&slider, Qt::Key_Up);
    QCOMPARE(slider.value(), 31);
    QTest::keyClick(&slider, Qt::Key_Home);
    QCOMPARE(slider.value(), -100);
    slider.setValue(500);
    QCOMPARE(slider.value(), 100);
    // The four changes are 0 to 30, 30 to 31 by the Up key, 31 to -100 by Home, and -100 to 100,
    // where the requested 500 was cut to the maximum.
    QCOMPARE(changed.count(), 4);
}

// Draws the same elements with MyProxyStyle and with the application style on equal white images.
// The focus rectangle must be missing from the first, and a button panel must come out identical
// in both.
void tst_commonwidgets::proxyStyleDrawsNoFocusRect()
{
    MyProxyStyle style;
    QCOMPARE(style.baseStyle()->objectName(), QApplication::style()->objectName());
    QWidget widget;
    widget.resize(40, 40);

    QStyleOptionFocusRect focus;
    focus.initFrom(&widget);
    focus.rect = QRect(2, 2, 36, 36);
    // Some styles draw the rectangle only when the focus came from the keyboard, so both flags are
    // set to make the reference draw it.
    focus.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;

    QImage blank(40, 40, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    QImage mine = blank;
    QImage reference = blank;
    {
        QPainter p(&mine);
        style.drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, &widget);
    }
    {
        QPainter p(&reference);
        QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, &widget);
    }
    // Guards the next check: if the application style drew nothing either, a blank image from
    // MyProxyStyle would prove nothing.
    QVERIFY2(reference != blank, "the default style draws a focus rectangle");
    QCOMPARE(mine, blank);

    // Every other element looks as with the default style.
    QStyleOptionButton button;
    button.initFrom(&widget);
    button.rect = QRect(0, 0, 40, 40);
    mine = blank;
    reference = blank;
    {
        QPainter p(&mine);
        style.drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &p, &widget);
    }
    {
        QPainter p(&reference);
        QApplication::style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &p, &widget);
    }
    QVERIFY(reference != blank);
    QCOMPARE(mine, reference);
}

void tst_commonwidgets::dateEditNotNullableIsPlain_data()
{
    QTest::addColumn<int>("setter");
    QTest::newRow("setDate") << 0;
    QTest::newRow("setDateTime") << 1;
    QTest::newRow("setTime") << 2;
}

// Without the nullable mode, a null date, date-time or time must be ignored by each of the three
// setters: value, text and signal count stay as they were.
void tst_commonwidgets::dateEditNotNullableIsPlain()
{
    QFETCH(int, setter);
    myDateEdit edit;
    QVERIFY(!edit.isNullable());
    edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit.setDate(QDate(2019, 7, 21));
    QCOMPARE(edit.date(), QDate(2019, 7, 21));
    QCOMPARE(edit.text(), QStringLiteral("2019-07-21"));
    // Created after the valid date is set, so a count of 0 speaks only about the null value that
    // follows.
    QSignalSpy changed(&edit, &QDateTimeEdit::dateChanged);

    if (setter == 0)
        edit.setDate(QDate());
    else if (setter == 1)
        edit.setDateTime(QDateTime());
    else
        edit.setTime(QTime());

    QCOMPARE(edit.date(), QDate(2019, 7, 21));
    QVERIFY(edit.dateTime().isValid());
    QVERIFY(edit.time().isValid());
    QCOMPARE(edit.text(), QStringLiteral("2019-07-21"));
    QCOMPARE(changed.count(), 0);

    // Backspace over the whole text behaves as in QDateEdit (no emptying).
    QDateEdit reference;
    reference.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    reference.setDate(QDate(2019, 7, 21));
    // The same keys go to a plain QDateEdit, so the expected outcome is whatever Qt itself does
    // with Backspace over the whole text.
    for (QDateTimeEdit *e : {static_cast<QDateTimeEdit *>(&edit), static_cast<QDateTimeEdit *>(&reference)}) {
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
    }
    QCOMPARE(edit.text(), reference.text());
    QCOMPARE(edit.date(), reference.date());
    QVERIFY(edit.date().isValid());
}

void tst_commonwidgets::dateEditEmptyAndFilled_data()
{
    QTest::addColumn<int>("setter");
    QTest::newRow("setDate") << 0;
    QTest::newRow("setDateTime") << 1;
    QTest::newRow("setTime") << 2;
}

// Follows a nullable field through emptying and refilling. While it is blank, its own getters
// return null values, but the base class still holds the last date, which decides what comes back
// when a time is set or the nullable mode is turned off.
void tst_commonwidgets::dateEditEmptyAndFilled()
{
    QFETCH(int, setter);
    myDateEdit edit;
    edit.setCalendarPopup(true);
    edit.setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    edit.setNullable(true);
    QVERIFY(edit.isNullable());
    edit.setDate(QDate(2020, 2, 29));
    QCOMPARE(edit.text(), QStringLiteral("2020/02/29"));

    // Each row empties the field through a different setter, and the rest of the test expects the
    // same result from all three.
    const auto empty = [&] {
        if (setter == 0)
            edit.setDate(QDate());
        else if (setter == 1)
            edit.setDateTime(QDateTime());
        else
            edit.setTime(QTime());
    };
    empty();
    QCOMPARE(edit.text(), QString());
    QVERIFY(edit.date().isNull());
    QVERIFY(edit.dateTime().isNull());
    QVERIFY(edit.time().isNull());
    // The value behind the blank field is the one shown before.
    QCOMPARE(edit.QDateTimeEdit::date(), QDate(2020, 2, 29));

    // Emptying twice keeps it empty.
    empty();
    // A null value given to an already blank field must not bring the held date back.
    QCOMPARE(edit.text(), QString());
    QVERIFY(edit.date().isNull());

    edit.setDate(QDate(2023, 11, 5));
    QCOMPARE(edit.text(), QStringLiteral("2023/11/05"));
    QCOMPARE(edit.date(), QDate(2023, 11, 5));
    QCOMPARE(edit.dateTime().date(), QDate(2023, 11, 5));
    QVERIFY(edit.time().isValid());

    // The same date as the value behind the blank field also fills it again.
    empty();
    QCOMPARE(edit.text(), QString());
    edit.setDate(QDate(2023, 11, 5));
    QCOMPARE(edit.text(), QStringLiteral("2023/11/05"));
    QCOMPARE(edit.date(), QDate(2023, 11, 5));

    empty();
    // The display format has no time part, so the 8:30 does not appear in the text; only the date
    // is compared.
    edit.setDateTime(QDateTime(QDate(1999, 1, 2), QTime(8, 30)));
    QCOMPARE(edit.text(), QStringLiteral("1999/01/02"));
    QCOMPARE(edit.date(), QDate(1999, 1, 2));

    // A valid time fills the field again with the held date.
    empty();
    // A time alone carries no date, so the field falls back on 1999-01-02, held since the step
    // before it was emptied.
    edit.setTime(QTime(10, 0));
    QCOMPARE(edit.text(), QStringLiteral("1999/01/02"));
    QCOMPARE(edit.date(), QDate(1999, 1, 2));

    // No longer nullable: the held value is returned again.
    empty();
    edit.setNullable(false);
    QCOMPARE(edit.date(), QDate(1999, 1, 2));
}

// Takes a blank field through showing, hiding, repainting and focus changes. The text must stay
// empty on screen, and the held date must remain 2015-08-09 without a dateChanged signal.
void tst_commonwidgets::dateEditStaysBlank()
{
    QWidget window;
    QHBoxLayout *layout = new QHBoxLayout(&window);
    myDateEdit *edit = new myDateEdit(&window);
    QLineEdit *other = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setNullable(true);
    edit->setDate(QDate(2015, 8, 9));
    // Created before the field is emptied, so the final count of 0 covers the emptying itself as
    // well as the later steps.
    QSignalSpy changed(edit, &QDateTimeEdit::dateChanged);
    edit->setDate(QDate());
    QCOMPARE(edit->text(), QString());

    // What the field shows after each step: the base class may write its text while the field is hidden or
    // loses focus, but every paint blanks it first.
    const auto shownText = [edit] {
        // Grabbing forces a paint, which blanks any text the base class has written, so the text
        // read afterwards is what a user would see.
        edit->grab();
        return edit->text();
    };

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(edit->text(), QString());
    QCOMPARE(shownText(), QString());
    edit->repaint();
    QCOMPARE(edit->text(), QString());
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(edit->text(), QString());
    QCOMPARE(shownText(), QString());

    // setFocus gives real keyboard focus only in the active window, so the focus steps have to
    // wait for this.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    other->setFocus();
    // After focus changes only the text following a paint is checked, since the base class may
    // have written its own text in between.
    QCOMPARE(shownText(), QString());
    edit->setFocus();
    QCOMPARE(shownText(), QString());
    edit->hide();
    edit->show();
    QCOMPARE(edit->text(), QString());
    QCOMPARE(shownText(), QString());

    QVERIFY(edit->date().isNull());
    // Blanking the text never turned it into a date of its own.
    QCOMPARE(edit->QDateTimeEdit::date(), QDate(2015, 8, 9));
    QCOMPARE(changed.count(), 0);
}

// While the field is blank, validate accepts any input and leaves text and cursor untouched; in
// the other states the normal date check applies. Being nullable is not enough, as the second
// check shows: the field must also be empty.
void tst_commonwidgets::dateEditValidateWhileEmpty()
{
    ProbeDateEdit edit;
    edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    QString input = QStringLiteral("xx");
    int pos = 1;
    QCOMPARE(edit.validate(input, pos), QValidator::Invalid);

    edit.setNullable(true);
    QCOMPARE(edit.validate(input, pos), QValidator::Invalid);
    edit.setDate(QDate());
    QCOMPARE(edit.validate(input, pos), QValidator::Acceptable);
    QCOMPARE(input, QStringLiteral("xx"));
    QCOMPARE(pos, 1);
    input.clear();
    QCOMPARE(edit.validate(input, pos), QValidator::Acceptable);

    // A valid date ends the blank state, so the same input "xx" is rejected again.
    edit.setDate(QDate(2000, 3, 4));
    input = QStringLiteral("xx");
    QCOMPARE(edit.validate(input, pos), QValidator::Invalid);
}

void tst_commonwidgets::dateEditDigitStartsFromToday_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("1") << int(Qt::Key_1);
    QTest::newRow("0") << int(Qt::Key_0);
    QTest::newRow("9") << int(Qt::Key_9);
}

void tst_commonwidgets::dateEditDigitStartsFromToday()
{
    QFETCH(int, key);
    // The field and the reference each read the current date, so both reads have to fall on the
    // same day.
    awayFromMidnight();
    myDateEdit edit;
    edit.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit.setNullable(true);
    // Leaves 2001-01-01 as the held value behind the blank field. A digit that continued from it
    // instead of from today would give another month and day, except on January 1st.
    edit.setDate(QDate(2001, 1, 1));
    edit.setDate(QDate());
    QCOMPARE(edit.text(), QString());

    // Reference: a plain QDateEdit holding today, its first section selected.
    QDateEdit reference;
    reference.setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    reference.setDateTime(QDateTime::currentDateTime());
    // The digit must replace the year in the reference too, so that section is selected before the
    // key is sent.
    reference.setSelectedSection(QDateTimeEdit::YearSection);
    // Taken before the key press, because the digit changes the year; the parts after the first
    // dash are compared later.
    const QString today = reference.text();

    QTest::keyClick(&edit, Qt::Key(key));
    QTest::keyClick(&reference, Qt::Key(key));
    QVERIFY(!edit.text().isEmpty());
    QCOMPARE(edit.text(), reference.text());
    QCOMPARE(edit.date(), reference.date());
    // The digit went into the year; month and day are today's.
    QCOMPARE(edit.text().section(QLatin1Char('-'), 1), today.section(QLatin1Char('-'), 1));
    QCOMPARE(edit.currentSection(), QDateTimeEdit::YearSection);
}

// The rows cover separators typed, left out or different from the display format, and months and
// days without a leading zero. All of them must end as the same kind of date once the field loses
// focus.
void tst_commonwidgets::dateEditTypedDateIsStored_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("with separators") << "2012-05-01" << QDate(2012, 5, 1);
    QTest::newRow("digits only") << "20120501" << QDate(2012, 5, 1);
    QTest::newRow("short month") << "2012-5-21" << QDate(2012, 5, 21);
    QTest::newRow("short month and day") << "2012-5-1" << QDate(2012, 5, 1);
    QTest::newRow("end of a year") << "1999-12-31" << QDate(1999, 12, 31);
    QTest::newRow("other separator") << "2012/05/01" << QDate(2012, 5, 1);
}

void tst_commonwidgets::dateEditTypedDateIsStored()
{
    QFETCH(QString, typed);
    QFETCH(QDate, expected);
    awayFromMidnight();
    QWidget window;
    QHBoxLayout *layout = new QHBoxLayout(&window);
    myDateEdit *edit = new myDateEdit(&window);
    QLineEdit *next = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(next);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setNullable(true);
    // Held behind the blank field on purpose: leftovers of 2010-05-06 mixed into the typed digits
    // would show up as a wrong date.
    edit->setDate(QDate(2010, 5, 6));
    edit->setDate(QDate());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus(Qt::MouseFocusReason);
    // The cursor where a click at the end of the field leaves it.
    edit->findChild<QLineEdit *>(QStringLiteral("qt_spinbox_lineedit"))->setCursorPosition(10);

    // Typing has to start at the year even though the cursor was placed at position 10, the end of
    // a text in the form yyyy-MM-dd.
    QTest::keyClicks(edit, typed);
    // Leaving the field completes the entry: a short form such as 2012-5-1 is now read as a date
    // and shown as 2012-05-01.
    next->setFocus(Qt::TabFocusReason);
    QCOMPARE(edit->date(), expected);
    QCOMPARE(edit->text(), expected.toString(QStringLiteral("yyyy-MM-dd")));
}

void tst_commonwidgets::dateEditTab_data()
{
    // The third column empties the field by keyboard while the month is current. Tab must then
    // leave the field although a later section remains.
    QTest::addColumn<bool>("nullable");
    QTest::addColumn<bool>("empty");
    QTest::addColumn<bool>("emptyInMonth");
    QTest::addColumn<bool>("focusLeaves");
    QTest::newRow("empty nullable leaves") << true << true << false << true;
    QTest::newRow("emptied in month section leaves") << true << false << true << true;
    QTest::newRow("filled nullable steps section") << true << false << false << false;
    QTest::newRow("plain steps section") << false << false << false << false;
}

void tst_commonwidgets::dateEditTab()
{
    QFETCH(bool, nullable);
    QFETCH(bool, empty);
    QFETCH(bool, emptyInMonth);
    QFETCH(bool, focusLeaves);
    QWidget window;
    QHBoxLayout *layout = new QHBoxLayout(&window);
    myDateEdit *edit = new myDateEdit(&window);
    QLineEdit *next = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(next);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setNullable(nullable);
    edit->setDate(QDate(2022, 6, 15));
    if (empty)
        edit->setDate(QDate());
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The tab reason makes the field start at its first section, the year, so one Tab in a filled
    // field leads to the month.
    edit->setFocus(Qt::TabFocusReason);
    QVERIFY(edit->hasFocus());
    if (emptyInMonth) {
        // The user steps to the month, selects everything and erases it.
        QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(edit->currentSection(), QDateTimeEdit::MonthSection);
        edit->findChild<QLineEdit *>(QStringLiteral("qt_spinbox_lineedit"))->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString());
        QVERIFY(edit->hasFocus());
    }

    QTest::keyClick(edit, Qt::Key_Tab);
    if (focusLeaves) {
        QVERIFY(next->hasFocus());
        // Losing focus may let the base class write its text again; the repaint blanks it before
        // it is read.
        edit->repaint();
        QCOMPARE(edit->text(), QString());
        QVERIFY(edit->date().isNull());
    } else {
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->currentSection(), QDateTimeEdit::MonthSection);
        QCOMPARE(edit->date(), QDate(2022, 6, 15));
    }
}

void tst_commonwidgets::dateEditBackspace_data()
{
    QTest::addColumn<bool>("selectAll");
    QTest::addColumn<bool>("empties");
    QTest::newRow("whole text selected") << true << true;
    QTest::newRow("part selected") << false << false;
}

void tst_commonwidgets::dateEditBackspace()
{
    QFETCH(bool, selectAll);
    QFETCH(bool, empties);
    myDateEdit edit;
    QDateEdit reference;
    // The base class setters are not virtual, so calls through this pointer reach QDateTimeEdit
    // itself and prepare both fields in the same way.
    for (QDateTimeEdit *e : {static_cast<QDateTimeEdit *>(&edit), static_cast<QDateTimeEdit *>(&reference)}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setDate(QDate(2018, 12, 24));
        QLineEdit *line = e->findChild<QLineEdit *>(QStringLiteral("qt_spinbox_lineedit"));
        // The line edit is found by the object name Qt gives it internally; the check catches a Qt
        // that names it differently before the pointer is used.
        QVERIFY(line);
        // The partial case selects positions 8 and 9, the day "24" in 2018-12-24. Deleting it must
        // behave as in QDateEdit, and only a selection of the whole text empties the field.
        if (selectAll)
            line->selectAll();
        else
            line->setSelection(8, 2);
    }
    edit.setNullable(true);
    QSignalSpy changed(&edit, &QDateTimeEdit::dateChanged);

    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&reference, Qt::Key_Backspace);
    if (empties) {
        QCOMPARE(edit.text(), QString());
        QVERIFY(edit.date().isNull());
        // Backspace on the empty field keeps it empty.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), QString());
        QVERIFY(edit.date().isNull());
    } else {
        QVERIFY(!edit.text().isEmpty());
        QCOMPARE(edit.text(), reference.text());
        QCOMPARE(edit.date(), reference.date());
    }
}

void tst_commonwidgets::dateEditCalendarPopup_data()
{
    QTest::addColumn<bool>("empty");
    QTest::newRow("empty stays empty") << true;
    QTest::newRow("filled keeps its date") << false;
}

void tst_commonwidgets::dateEditCalendarPopup()
{
    QFETCH(bool, empty);
    // The expected date is read again after the popup has opened, so both moments must belong to
    // the same day.
    awayFromMidnight();
    QWidget window;
    QHBoxLayout *layout = new QHBoxLayout(&window);
    myDateEdit *edit = new myDateEdit(&window);
    layout->addWidget(edit);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setNullable(true);
    edit->setDate(QDate(2010, 5, 6));
    if (empty)
        edit->setDate(QDate());
    window.resize(200, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QStyleOptionComboBox option;
    // Builds a combo box option of the field's size to ask the style where the drop-down arrow
    // lies, so the click hits it whatever style is in use.
    option.initFrom(edit);
    option.editable = true;
    option.subControls = QStyle::SC_All;
    const QRect arrow = edit->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, edit);
    QVERIFY(!arrow.isEmpty());

    // A click opens the calendar on today (empty) or on the shown date, and changes nothing.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, arrow.center());
    QCalendarWidget *calendar = edit->calendarWidget();
    QVERIFY(calendar);
    QVERIFY(calendar->isVisible());
    QCOMPARE(calendar->selectedDate(), empty ? QDate::currentDate() : QDate(2010, 5, 6));
    const QDate expected = empty ? QDate() : QDate(2010, 5, 6);
    QCOMPARE(edit->date(), expected);
    // The text is read only after a paint, since a blank field is blanked by painting.
    edit->repaint();
    // A null date turns into an empty string, so the same line fits the empty and the filled row.
    QCOMPARE(edit->text(), expected.toString(QStringLiteral("yyyy-MM-dd")));
    // Escape closes it without a pick: still nothing changed.
    QTableView *days = calendar->findChild<QTableView *>();
    QVERIFY(days);
    // The key goes to the day table inside the calendar rather than to the date field.
    QTest::keyClick(days, Qt::Key_Escape);
    QVERIFY(!calendar->isVisible());
    QCOMPARE(edit->date(), expected);
    edit->repaint();
    QCOMPARE(edit->text(), expected.toString(QStringLiteral("yyyy-MM-dd")));

    // A day picked in the calendar is the date.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, arrow.center());
    QVERIFY(calendar->isVisible());
    // Selecting the date in the calendar stands in for a click on a day, and the field must take
    // it over at once, while the popup is still open.
    calendar->setSelectedDate(QDate(2012, 5, 1));
    QCOMPARE(edit->date(), QDate(2012, 5, 1));
    QCOMPARE(edit->text(), QStringLiteral("2012-05-01"));
    // Closing the popup must not put the earlier date or the blank back.
    calendar->window()->close();
    QCOMPARE(edit->date(), QDate(2012, 5, 1));
}

void tst_commonwidgets::dateEditSizeHints()
{
    myDateEdit edit;
    QDateEdit reference;
    for (QDateTimeEdit *e : {static_cast<QDateTimeEdit *>(&edit), static_cast<QDateTimeEdit *>(&reference)}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        e->setDate(QDate(2024, 1, 31));
    }
    // The field asks for 3 pixels more width than a QDateEdit with the same format and popup, and
    // for the same height.
    QCOMPARE(edit.sizeHint(), reference.sizeHint() + QSize(3, 0));
    // The qualified call takes the minimum straight from QAbstractSpinBox, the value that the
    // extra 3 pixels are measured against.
    QCOMPARE(edit.minimumSizeHint(), reference.QAbstractSpinBox::minimumSizeHint() + QSize(3, 0));
    edit.setNullable(true);
    edit.setDate(QDate());
    // Emptying must not shrink the hint, otherwise a layout would shift whenever the field goes
    // blank.
    QCOMPARE(edit.sizeHint(), reference.sizeHint() + QSize(3, 0));
}

void tst_commonwidgets::urlLabelClicks_data()
{
    // Gives the mouse button, the number of clicks and the number of addresses expected. Only the
    // left button opens one, and three clicks open three.
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("opened");
    QTest::newRow("left once") << int(Qt::LeftButton) << 1 << 1;
    QTest::newRow("left three times") << int(Qt::LeftButton) << 3 << 3;
    QTest::newRow("right") << int(Qt::RightButton) << 2 << 0;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 2 << 0;
}

void tst_commonwidgets::urlLabelClicks()
{
    QFETCH(int, button);
    QFETCH(int, presses);
    QFETCH(int, opened);
    QWidget parent;
    QUrlLabel *label = new QUrlLabel(&parent);
    // The text is not an address, so a matching result shows that the target comes from the
    // settings and not from the label.
    label->setText(QStringLiteral("www"));
    label->resize(60, 20);
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    for (int i = 0; i < presses; ++i)
        QTest::mouseClick(label, Qt::MouseButton(button), Qt::NoModifier, QPoint(10, 10));
    // Lets a handler call that is still queued arrive before the addresses are counted.
    QCoreApplication::processEvents();
    QCOMPARE(m_openedUrls.size(), opened);
    for (const QUrl &url : qAsConst(m_openedUrls))
        QCOMPARE(url, QUrl(m_homePage, QUrl::TolerantMode));
    // first() needs a list with at least one entry, so the host is checked only in the rows that
    // expect an opening.
    if (opened > 0)
        QCOMPARE(m_openedUrls.first().host(), QStringLiteral("home.vexilo.test"));
}

// The moc include that follows supplies the meta-object code for the Q_OBJECT classes declared in
// this .cpp; without it the build would fail at linking.
VEXILO_TEST_MAIN(tst_commonwidgets)
#include "tst_commonwidgets.moc"
