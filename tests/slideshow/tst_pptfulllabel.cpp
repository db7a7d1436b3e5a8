// The full-screen slide viewer: stepping through slides, strokes saved as drawing copies, failed writes.
#include "slideshow/widgets/pptfulllabel.h"

#include "common/filesizelimit.h"
#include "common/patientfixture.h"
#include "common/recordingprompter.h"
#include "common/waitlimits.h"
#include "shell/filehelpers.h"
#include "shell/pixelpool.h"
#include "shell/widgets/toolbutton.h"
#include "slidefixture.h"
#include "slideshow/widgets/ppttools.h"
#include "slideshow/slideimage.h"

#include <QDir>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

// Drives a real viewer window with key, mouse and button events, then compares its state, its
// canvas and the files on disk. init writes three slides to a new folder, open shows the viewer
// and paints it once, and cleanup deletes a viewer that is still there. After a change of slide
// the tests call grab before they read the canvas, because it is built while painting. Message
// boxes end up in m_prompter, where their number and text tell a silent save from a reported one.
class tst_PptFullLabel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void stepsWithoutWrapping();
    void strokeSavedOnNextAndShownOnReturn();
    void clickWithoutMoveLeavesDot();
    void noStrayDotOnDrawingModeOrSwitch();
    void saveAndErase();
    void failedCopyWriteLetsTheViewerGoOn_data();
    void failedCopyWriteLetsTheViewerGoOn();
    void penWidthsAndEscape();
    void nextSlideShownFromThePreparedPicture_data();
    void nextSlideShownFromThePreparedPicture();
    void reopenedViewerStartsFromTheSlides_data();
    void reopenedViewerStartsFromTheSlides();
    void drawingCopyUnderFileSizeLimit();

private:
    pptFullLabel *open(int index);
    void stroke(const QPoint &from, const QPoint &to);
    QImage fittedOf(const QString &path) const;
    // The limits leave room for JPEG loss. The slides of init have green and blue of 230 or more,
    // so their background does not pass for a stroke.
    static bool isStrokeRed(const QColor &c) { return c.red() > 200 && c.green() < 80 && c.blue() < 80; }

    QTemporaryDir m_root;
    RecordingPrompter m_prompter;
    std::vector<QString> m_files;
    // Turns null when the viewer deletes itself after closing; the tests wait for that, and the
    // delete in cleanup then does nothing.
    QPointer<pptFullLabel> m_viewer;
    int m_round = 0;
};

// Returns null if the window does not appear, which fails the QVERIFY around the call. The pointer
// is overwritten, so an earlier viewer must be gone before the next call.
pptFullLabel *tst_PptFullLabel::open(int index)
{
    m_viewer = new pptFullLabel(m_files, index, nullptr);
    if (!QTest::qWaitForWindowExposed(m_viewer))
        return nullptr;
    m_viewer->grab();   // paints once: the canvas exists
    return m_viewer;
}

// Drags in eight equal steps: from x = 100 to 300 the moves go to 125, 150 and on to 300, with the
// fourth at the midpoint 200 that tests look at. sendEvent delivers at once, so the stroke is
// complete on return.
void tst_PptFullLabel::stroke(const QPoint &from, const QPoint &to)
{
    QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_viewer, &press);
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        // As in a real drag, the move names no button of its own but reports the left one as held.
        QMouseEvent move(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_viewer, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_viewer, &release);
}

// The picture an undrawn slide must show at the viewer's size. Both sides of a comparison are
// converted to RGB32, since QImage counts images of different formats as unequal. The viewer must
// still be open.
QImage tst_PptFullLabel::fittedOf(const QString &path) const
{
    return loadFittedSlideImage(path, m_viewer->width(), m_viewer->height(), 1).convertToFormat(QImage::Format_RGB32);
}

void tst_PptFullLabel::initTestCase()
{
    QVERIFY(m_root.isValid());
}

void tst_PptFullLabel::init()
{
    const QString dir = joinPath(m_root.path(), QStringLiteral("r%1/ppt_align").arg(++m_round));
    m_files.clear();
    // Pale colours, so that red stands out, and three different ones, so that a wrong slide is
    // noticed.
    const QColor colors[] = {QColor(250, 250, 250), QColor(230, 240, 250), QColor(240, 250, 230)};
    const char *names[] = {"2020-01-01_head.jpg", "2020-01-01_tooth.jpg", "b.png"};
    for (int i = 0; i < 3; ++i) {
        const QString path = joinPath(dir, QLatin1String(names[i]));
        QVERIFY(SlideFixture::writeSlide(path, 300, 200, colors[i]));
        m_files.push_back(path);
    }
    m_prompter.clear();
}

// Runs after a failed test too. The thread count belongs to the whole process, so the value set by
// one test would otherwise carry over to the next.
void tst_PptFullLabel::cleanup()
{
    delete m_viewer.data();
    PixelPool::setThreadCount(0);
}

void tst_PptFullLabel::stepsWithoutWrapping()
{
    QVERIFY(open(0));
    QVERIFY(m_viewer->isFullScreen());
    QVERIFY(!m_viewer->m_btnNext->isVisible() && !m_viewer->m_btnPrevious->isVisible());
    // At the first slide a step back is ignored, as is a step forward at the last one below. Right
    // and Down go forward, Left and Up back.
    QTest::keyClick(m_viewer, Qt::Key_Left);
    QCOMPARE(m_viewer->m_currentIndex, 0);
    QTest::keyClick(m_viewer, Qt::Key_Right);
    QTest::keyClick(m_viewer, Qt::Key_Down);
    QCOMPARE(m_viewer->m_currentIndex, 2);
    QCOMPARE(m_viewer->m_currentImagePath, m_files[2]);
    QTest::keyClick(m_viewer, Qt::Key_Right);
    QCOMPARE(m_viewer->m_currentIndex, 2);
    QTest::keyClick(m_viewer, Qt::Key_Up);
    QCOMPARE(m_viewer->m_currentIndex, 1);
    // Hovering the right edge shows "下一张".
    QMouseEvent hover(QEvent::MouseMove, QPoint(m_viewer->width() - 10, m_viewer->height() / 2), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_viewer, &hover);
    QVERIFY(m_viewer->m_btnNext->isVisible());
    // Slide 1 does have a predecessor: this button stays hidden because the pointer is at the
    // other edge.
    QVERIFY(!m_viewer->m_btnPrevious->isVisible());
    // Nothing drawn: no copies were written.
    for (const QString &f : m_files)
        QVERIFY(!pathExists(editedCopyPath(f)));
}

void tst_PptFullLabel::strokeSavedOnNextAndShownOnReturn()
{
    QVERIFY(open(0));
    m_viewer->m_btnDraw->click();
    QVERIFY(m_viewer->m_drawingMode);
    QVERIFY(m_viewer->m_tools->isVisible());
    const QPoint a(100, m_viewer->height() / 2);
    const QPoint b(m_viewer->width() - 100, m_viewer->height() / 2);
    // Both ends lie at half height, so the midpoint checked below is the middle of the line.
    stroke(a, b);
    QVERIFY(m_viewer->m_slides[0].modified);
    QVERIFY(isStrokeRed(m_viewer->m_canvas->toImage().pixelColor((a + b) / 2)));

    QTest::keyClick(m_viewer, Qt::Key_Right);
    QCOMPARE(m_viewer->m_currentIndex, 1);
    QVERIFY(m_prompter.boxes.empty());   // saved silently
    const QString copy = editedCopyPath(m_files[0]);
    QCOMPARE(fileNameOf(copy), QStringLiteral("2020-01-01_head_edit.jpg"));
    const QImage written(copy);
    QCOMPARE(written.size(), m_viewer->size());   // the screen's size, margins included
    // The copy has the size of the window, so a screen position is the same pixel in the file.
    QVERIFY(isStrokeRed(written.pixelColor((a + b) / 2)));
    // Saving moves the slide from modified to copyWritten; the second flag makes the viewer show
    // the copy on return.
    QVERIFY(m_viewer->m_slides[0].copyWritten && !m_viewer->m_slides[0].modified);

    // The new slide starts clean even in drawing mode.
    m_viewer->grab();
    QVERIFY(!isStrokeRed(m_viewer->m_canvas->toImage().pixelColor((a + b) / 2)));
    QTest::keyClick(m_viewer, Qt::Key_Left);
    // The path changes from the slide to its copy, so the strokes seen now were read from disk.
    QCOMPARE(m_viewer->m_currentImagePath, copy);
    m_viewer->grab();
    QVERIFY(isStrokeRed(m_viewer->m_canvas->toImage().pixelColor((a + b) / 2)));
    // The viewer never writes the list file.
    QVERIFY(!pathExists(joinPath(dirPathOf(m_files[0]), QStringLiteral("ppt.align"))));
}

// Sends press and release by hand, as stroke would add moves. Slide 1 is used so that marking the
// wrong entry of m_slides would show.
void tst_PptFullLabel::clickWithoutMoveLeavesDot()
{
    QVERIFY(open(1));
    m_viewer->m_btnDraw->click();
    const QPoint at(200, 150);
    QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_viewer, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_viewer, &release);
    QVERIFY(m_viewer->m_slides[1].modified);
    QVERIFY(isStrokeRed(m_viewer->m_canvas->toImage().pixelColor(at)));
}

void tst_PptFullLabel::noStrayDotOnDrawingModeOrSwitch()
{
    QVERIFY(open(0));
    // A stroke, then leave drawing mode, move, and enter it again: nothing more is drawn.
    m_viewer->m_btnDraw->click();
    stroke(QPoint(300, 300), QPoint(400, 300));
    // The whole canvas is compared, since a stray dot or a line from the last position could be
    // anywhere.
    const QImage before = m_viewer->m_canvas->toImage();
    m_viewer->m_btnDraw->click();
    // No button is held: this shifts the pointer away from the end of the stroke, which must not
    // become the start of a new line.
    QMouseEvent move(QEvent::MouseMove, QPoint(50, 60), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_viewer, &move);
    m_viewer->m_btnDraw->click();
    m_viewer->grab();
    QCOMPARE(m_viewer->m_canvas->toImage(), before);

    // Switching slides in drawing mode: the next canvas is the fitted slide alone, also after a move.
    QTest::keyClick(m_viewer, Qt::Key_Right);
    m_viewer->grab();
    QMouseEvent hover(QEvent::MouseMove, QPoint(70, 80), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_viewer, &hover);
    m_viewer->grab();
    QCOMPARE(m_viewer->m_canvas->toImage().convertToFormat(QImage::Format_RGB32), fittedOf(m_files[1]));
    QVERIFY(!m_viewer->m_slides[1].modified);
    // Entering drawing mode on a fresh viewer draws nothing either.
    delete m_viewer.data();
    QVERIFY(open(2));
    m_viewer->m_btnDraw->click();
    m_viewer->grab();
    QCOMPARE(m_viewer->m_canvas->toImage().convertToFormat(QImage::Format_RGB32), fittedOf(m_files[2]));
}

void tst_PptFullLabel::saveAndErase()
{
    QVERIFY(open(2));
    // Saving depends on the modified flag, so without a stroke there is neither a file nor a
    // message.
    m_viewer->m_btnSave->click();   // nothing drawn: nothing happens
    QVERIFY(m_prompter.boxes.empty());
    m_viewer->m_btnDraw->click();
    stroke(QPoint(100, 100), QPoint(300, 100));
    m_viewer->m_btnSave->click();
    QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("保存成功!")});
    // "b.png" gets a copy of its own, not the one a "b.jpg" would get.
    const QString copy = editedCopyPath(m_files[2]);
    QCOMPARE(fileNameOf(copy), QStringLiteral("b_png_edit.jpg"));
    QVERIFY(QFileInfo(copy).isFile());
    QVERIFY(isStrokeRed(m_viewer->m_canvas->toImage().pixelColor(200, 100)));   // stays on screen
    m_viewer->m_btnSave->click();   // saved already: no second message
    QCOMPARE(m_prompter.boxes.size(), size_t(1));

    m_viewer->m_btnErase->click();
    // Erasing goes back to the slide's own picture on screen and leaves the written copy on disk.
    // The canvas is read without a grab: the click has rebuilt it already.
    QCOMPARE(m_viewer->m_currentImagePath, m_files[2]);
    QVERIFY(!isStrokeRed(m_viewer->m_canvas->toImage().pixelColor(200, 100)));
    QVERIFY(QFileInfo(copy).isFile());
    // Leaving and coming back shows the written copy again.
    QTest::keyClick(m_viewer, Qt::Key_Left);
    QTest::keyClick(m_viewer, Qt::Key_Right);
    // copyWritten outlives the erasing, so the return loads the copy with the strokes in it.
    QCOMPARE(m_viewer->m_currentImagePath, copy);
}

void tst_PptFullLabel::failedCopyWriteLetsTheViewerGoOn_data()
{
    QTest::addColumn<QString>("leave");   // how the slide is left after the failed write
    QTest::newRow("next") << QStringLiteral("next");
    QTest::newRow("previous") << QStringLiteral("previous");
    QTest::newRow("save then close") << QStringLiteral("close");
}

void tst_PptFullLabel::failedCopyWriteLetsTheViewerGoOn()
{
    QFETCH(QString, leave);
    // A folder where the copy should go: the write fails.
    QVERIFY(QDir().mkpath(editedCopyPath(m_files[1])));
    QVERIFY(open(1));
    m_viewer->m_btnDraw->click();
    stroke(QPoint(100, 200), QPoint(300, 200));
    QVERIFY(m_viewer->m_slides[1].modified);

    // Save reports the failure and stays on the slide, with the strokes still marked as unsaved.
    // Closing tries the write once more, but a failure does not keep the window open.
    if (leave == QLatin1String("close")) {
        m_viewer->m_btnSave->click();
        QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("保存失败!")});
        QCOMPARE(m_viewer->m_currentIndex, 1);
        QVERIFY(m_viewer->m_slides[1].modified && !m_viewer->m_slides[1].copyWritten);
        QVERIFY(isStrokeRed(m_viewer->m_canvas->toImage().pixelColor(200, 200)));   // strokes stay on screen
        m_viewer->m_btnClose->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_viewer.isNull(), kWaitMs);
        QCOMPARE(m_prompter.texts().size(), 2);   // told again, and closed all the same
        // The folder in the way is still there: the failed write did not replace it.
        QVERIFY(QFileInfo(editedCopyPath(m_files[1])).isDir());
        return;
    }

    // The drawing is on the middle slide, so both directions have a neighbour: 2 or 0.
    const int target = leave == QLatin1String("next") ? 2 : 0;
    QTest::keyClick(m_viewer, leave == QLatin1String("next") ? Qt::Key_Right : Qt::Key_Left);
    QCOMPARE(m_prompter.texts(), QStringList {QStringLiteral("保存失败!")});
    QCOMPARE(m_viewer->m_currentIndex, target);
    QCOMPARE(m_viewer->m_currentImagePath, m_files[size_t(target)]);
    // The flag survives leaving the slide, which is why closing at the end tries this write a
    // second time.
    QVERIFY(m_viewer->m_slides[1].modified && !m_viewer->m_slides[1].copyWritten);
    // The new slide is built afresh, without the strokes of the one left.
    m_viewer->grab();
    QCOMPARE(m_viewer->m_canvas->toImage().convertToFormat(QImage::Format_RGB32), fittedOf(m_files[size_t(target)]));
    // Coming back shows the slide's own picture: no copy counts as written.
    QTest::keyClick(m_viewer, leave == QLatin1String("next") ? Qt::Key_Left : Qt::Key_Right);
    QCOMPARE(m_viewer->m_currentIndex, 1);
    // copyWritten is false, so the path is that of the slide, although something does exist under
    // the copy's name.
    QCOMPARE(m_viewer->m_currentImagePath, m_files[1]);
    m_viewer->m_btnClose->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_viewer.isNull(), kWaitMs);
    QCOMPARE(m_prompter.texts().size(), 2);   // the slide is still modified: its write is tried, and fails, again
}

void tst_PptFullLabel::penWidthsAndEscape()
{
    QVERIFY(open(0));
    // The three widths are 1, 3 and 5, with medium chosen at the start.
    QCOMPARE(m_viewer->m_penWidth, 3);
    QVERIFY(m_viewer->m_tools->m_radioMedium->isChecked());
    m_viewer->m_btnDraw->click();
    m_viewer->m_tools->m_radioThick->click();
    QCOMPARE(m_viewer->m_penWidth, 5);
    m_viewer->m_tools->m_radioThin->click();
    QCOMPARE(m_viewer->m_penWidth, 1);
    // Escape leaves as the close button does: the unsaved stroke is written first, without a message.
    m_viewer->m_tools->m_radioThick->click();
    stroke(QPoint(100, 100), QPoint(300, 100));
    QVERIFY(m_viewer->m_slides[0].modified);
    QTest::keyClick(m_viewer, Qt::Key_Escape);
    // Hidden at once but not yet deleted: deletion waits for the event loop, hence the timed check
    // that follows.
    QVERIFY(!m_viewer.isNull() && !m_viewer->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(m_viewer.isNull(), kWaitMs);   // deleted on close
    QVERIFY(m_prompter.boxes.empty());
    const QImage written(editedCopyPath(m_files[0]));
    QVERIFY(!written.isNull());
    QVERIFY(isStrokeRed(written.pixelColor(200, 100)));
}

void tst_PptFullLabel::nextSlideShownFromThePreparedPicture_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("idle time on the GUI thread") << 1;
    QTest::newRow("thread pool") << 4;
}

// The viewer prepares the following slide ahead of time. m_preparedShown goes up when such a
// picture is shown and stays put when the slide is loaded afresh, so it tells the two ways apart
// where the pixels would be the same.
void tst_PptFullLabel::nextSlideShownFromThePreparedPicture()
{
    QFETCH(int, threads);
    PixelPool::setThreadCount(threads);
    QVERIFY(open(0));
    QVERIFY(m_viewer->m_nextSlide.holds());
    // Lets pending work run, which the row with one thread needs to prepare the picture in idle
    // time.
    QCoreApplication::processEvents();   // the user looks at the first slide
    // click works on a hidden button too, so no hovering is needed.
    m_viewer->m_btnNext->click();
    m_viewer->grab();
    QCOMPARE(m_viewer->m_preparedShown, 1);
    // A prepared picture must match a direct load pixel for pixel.
    QCOMPARE(m_viewer->m_canvas->toImage().convertToFormat(QImage::Format_RGB32), fittedOf(m_files[1]));
    // The slide after it was prepared too, but its file is rewritten before it is shown: read afresh.
    QVERIFY(m_viewer->m_nextSlide.holds());
    QCoreApplication::processEvents();
    QTest::qWait(20);   // a new modification time
    // Other proportions and another colour, so the outdated prepared picture could not pass for
    // the new one.
    QVERIFY(SlideFixture::writeSlide(m_files[2], 200, 300, QColor(20, 90, 200)));
    m_viewer->m_btnNext->click();
    m_viewer->grab();
    // Still 1: the prepared picture was discarded because the file had changed.
    QCOMPARE(m_viewer->m_preparedShown, 1);
    QCOMPARE(m_viewer->m_canvas->toImage().convertToFormat(QImage::Format_RGB32), fittedOf(m_files[2]));
    // Back: nothing was prepared for it, and nothing after the last slide.
    QVERIFY(!m_viewer->m_nextSlide.holds());
    m_viewer->m_btnPrevious->click();
    m_viewer->grab();
    QCOMPARE(m_viewer->m_preparedShown, 1);
    QCOMPARE(m_viewer->m_canvas->toImage().convertToFormat(QImage::Format_RGB32), fittedOf(m_files[1]));
}

// Each row draws on one slide and reopens on the same or a neighbouring one, so a single key press
// is enough to reach the drawing.
void tst_PptFullLabel::reopenedViewerStartsFromTheSlides_data()
{
    QTest::addColumn<int>("drawn");
    QTest::addColumn<int>("openAt");
    QTest::newRow("opened on the drawn slide") << 0 << 0;
    QTest::newRow("stepped forward to it") << 1 << 0;
    QTest::newRow("stepped back to it") << 0 << 1;
}

// Whether a copy counts as written is known to one viewer only. A new one starts with both flags
// clear and does not pick up a copy found on disk.
void tst_PptFullLabel::reopenedViewerStartsFromTheSlides()
{
    QFETCH(int, drawn);
    QFETCH(int, openAt);
    const QPoint a(100, 150);
    const QPoint b(400, 150);
    QVERIFY(open(drawn));
    m_viewer->m_btnDraw->click();
    stroke(a, b);
    m_viewer->m_btnClose->click();   // saved silently
    QTRY_VERIFY_WITH_TIMEOUT(m_viewer.isNull(), kWaitMs);
    const QString copy = editedCopyPath(m_files[size_t(drawn)]);
    QVERIFY(QFileInfo(copy).isFile());
    // The bytes are kept for the end: closing the second viewer without drawing must not write the
    // copy again. A failed open gives an empty array.
    const QByteArray copyBytes = [&copy] {
        QFile file(copy);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // A new viewer shows the slide's own picture; the drawing stays on disk beside it.
    QVERIFY(open(openAt));
    if (openAt != drawn)
        QTest::keyClick(m_viewer, drawn > openAt ? Qt::Key_Right : Qt::Key_Left);
    QCOMPARE(m_viewer->m_currentIndex, drawn);
    m_viewer->grab();
    QCOMPARE(m_viewer->m_currentImagePath, m_files[size_t(drawn)]);
    QVERIFY(!isStrokeRed(m_viewer->m_canvas->toImage().pixelColor((a + b) / 2)));
    // The other slides are checked as well, not just the one drawn on.
    for (const ppt_slide_edit &slide : m_viewer->m_slides)
        QVERIFY(!slide.copyWritten && !slide.modified);
    m_viewer->m_btnClose->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_viewer.isNull(), kWaitMs);
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), copyBytes);
}

// A save that breaks off halfway must leave the earlier copy intact. The test saves once normally,
// draws again, saves under a limit of 4096 bytes and then compares the file and the folder with
// what was there before.
void tst_PptFullLabel::drawingCopyUnderFileSizeLimit()
{
    // A slide of noise: its copy at the screen's size is far above the limit.
    QImage noise(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 97 + y * 31) % 256, (x * y) % 256, (x * 13 + y * 211) % 256));
    QVERIFY(noise.save(m_files[0], "JPG", 95));
    QVERIFY(open(0));
    m_viewer->m_btnDraw->click();
    stroke(QPoint(100, 100), QPoint(300, 100));
    m_viewer->m_btnSave->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("保存成功!")});
    const QString copy = editedCopyPath(m_files[0]);
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    // The same QFile is opened again below, which fails on a file that is still open.
    file.close();
    // The limit only bites if a copy is larger than it.
    QVERIFY(old.size() > 4096);

    // Marks the slide as modified again; without a new stroke the second save would do nothing.
    stroke(QPoint(100, 300), QPoint(300, 300));
    {
        // The limit holds inside this block and ends with it, so the later write on closing is not
        // affected.
        FileSizeLimit limit(4096);
        QVERIFY(limit.ok());
        m_viewer->m_btnSave->click();
    }
    QCOMPARE(m_prompter.texts(), (QStringList{QStringLiteral("保存成功!"), QStringLiteral("保存失败!")}));
    QVERIFY(m_viewer->m_slides[0].modified);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    file.close();
    // Hidden files are listed too, so a leftover temporary file with a leading dot is found.
    const QStringList left = QDir(dirPathOf(copy)).entryList(QDir::Files | QDir::Hidden);
    // filter keeps names that contain the copy's name; the copy itself must be the sole match.
    QCOMPARE(left.filter(fileNameOf(copy)), QStringList{fileNameOf(copy)});
    // Three slides and one copy make four, which also rules out a leftover under an unrelated
    // name.
    QCOMPARE(left.size(), int(m_files.size()) + 1);
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_PptFullLabel>(argc, argv);
}

#include "tst_pptfulllabel.moc"
