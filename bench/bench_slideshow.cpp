// Benchmark of the slide-show page in the main window, on a real display (Xvfb): a patient with N slides of
// W x H pixels. Beside each figure, on the same files in the same run, its reference:
//   - page with thumbnails shown   vs  the 1/8 scaled decode of every slide in this process, at equal threads
//     (ours with the pixel pool at 1 thread beside the reference at 1, at N beside N)
//   - next slide in the full-screen viewer (after a moment of idle time)  vs  QImageReader decoding that slide
//     at its shown size alone
//   - one drawn stroke segment repainted  vs  one frame at 60 Hz (16.7 ms)
// Beside the page's times, the GUI thread's CPU time during them: what the page itself costs, which a busy
// machine does not inflate the way it does wall time.
// With --shots DIR it instead takes the screenshots of a sorted patient's slide page, its grid view and the
// full-screen viewer with a stroke saved as the drawing copy.
//   bench_slideshow [--slides N] [--size WxH] [--shots DIR]
#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/pixelpool.h"
#include "shell/widgets/toolbutton.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/imagepptgrid.h"
#include "slideshow/widgets/imagepptnormal.h"
#include "slideshow/widgets/middlewidgetimageppt.h"
#include "slideshow/pptalignfile.h"
#include "slideshow/widgets/pptfulllabel.h"
#include "slideshow/slideimage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

const QStringList kViews = {"正面", "正面微笑", "侧面", "正面咬合", "右侧咬合", "左侧咬合", "上颌牙列", "下颌牙列"};

// A slide like the composed ones: the time point's date over a column of view tiles (head) or a grid (teeth).
QImage makeSlide(int w, int h, const QString &date, bool head, int seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(250, 250, 248));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(std::max(12, w / 18));
    p.setFont(font);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRect(0, 0, w, h / 10), Qt::AlignCenter, date + (head ? QStringLiteral("  面像") : QStringLiteral("  口内像")));
    const int cols = head ? 1 : 2;
    const int rows = head ? 3 : 3;
    const int top = h / 10;
    const int cw = w / cols;
    const int ch = (h - top) / rows;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int i = (r * cols + c + seed) % kViews.size();
            const QRect cell(c * cw + cw / 20, top + r * ch + ch / 20, cw - cw / 10, ch - ch / 10);
            QLinearGradient g(cell.topLeft(), cell.bottomRight());
            g.setColorAt(0, QColor::fromHsv((40 * i + 15 * seed) % 360, 90, 230));
            g.setColorAt(1, QColor::fromHsv((40 * i + 15 * seed + 30) % 360, 140, 150));
            p.fillRect(cell, g);
            p.setPen(QPen(QColor(255, 255, 255, 200), std::max(2, w / 200)));
            p.drawEllipse(cell.center(), cell.width() / 4, cell.height() / 4);
            p.setPen(Qt::white);
            p.drawText(cell.adjusted(0, 0, 0, -cell.height() / 20), Qt::AlignHCenter | Qt::AlignBottom, kViews[i]);
        }
    }
    return image;
}

void showNow(QWidget *window)
{
    QCoreApplication::processEvents();
    window->repaint();
    QCoreApplication::processEvents();
}

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double msSince(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

double minOf(const std::vector<double> &v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Setup
{
    MainWindow *window = nullptr;
    middleWidgetPatientList *list = nullptr;
    middleWidgetFunctions *functions = nullptr;
    imagePPTCtrl *ctrl = nullptr;
    QString pptDir;
    std::vector<QString> slides;
};

bool makePatient(Setup &s, const QString &root, const QString &name, int count, QSize size)
{
    const QString patients = joinPath(root, QStringLiteral("patients"));
    makePath(patients);
    g_app->setPatientsDir(patients);
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) != 0)
        return false;
    CPatientRecord rec;
    rec.PatientName = name;
    rec.PatientDoctor = QStringLiteral("王医生");
    rec.PatientGender = QStringLiteral("1");
    rec.PatientBirthday = QStringLiteral("2008-05-12");
    db.insertPatient(&rec);
    db.closeDataBase();
    s.pptDir = joinPath(getPatientImageAlignDir(rec), QStringLiteral("ppt_align"));
    makePath(s.pptDir);
    const QDate first(2020, 3, 2);
    for (int i = 0; i < count; ++i) {
        const QString date = first.addDays(35 * (i / 2)).toString(QStringLiteral("yyyy-MM-dd"));
        const bool head = i % 2 == 0;
        const QString path = joinPath(s.pptDir, date + (head ? QStringLiteral("_head.jpg") : QStringLiteral("_tooth.jpg")));
        if (!makeSlide(size.width(), size.height(), date, head, i).save(path, "JPG", 90))
            return false;
        s.slides.push_back(path);
    }
    return writePptAlignFile(s.pptDir, s.slides);
}

void showMain(Setup &s)
{
    s.window = MainWindow::instance();
    g_app->m_mainWindow = s.window;
    g_app->setLoginState(3, QStringLiteral("13900000000"), QStringLiteral("Demo"), 0, QString(), QString(),
                         QStringLiteral("Vexilo Clinic"));
    s.window->setGeometry(QGuiApplication::primaryScreen()->geometry());
    s.window->show();
    s.list = s.window->m_middleWidget.m_patientList;
    s.functions = s.window->m_middleWidget.m_functions;
    s.ctrl = s.functions->m_pageImagePPT->m_pptCtrl;
    s.list->refreshSearch();
    s.list->selectRow(0);
    showNow(s.window);
}

void waitPainted(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool grabScreen(const QString &path)
{
    waitPainted(400);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    const bool ok = shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

pptFullLabel *openViewer(Setup &s)
{
    s.ctrl->m_btnFullScreen->click();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *v = qobject_cast<pptFullLabel *>(w))
            return v;
    }
    return nullptr;
}

int takeShots(const QString &dir)
{
    QTemporaryDir root;
    Setup s;
    if (!makePatient(s, root.path(), QStringLiteral("林晓"), 6, QSize(1200, 1800)))
        return 1;
    showMain(s);
    makePath(dir);
    s.functions->m_btnFunction[3]->click();
    bool ok = grabScreen(joinPath(dir, QStringLiteral("slideshow-page.png")));
    s.ctrl->m_btnGrid->click();
    ok = grabScreen(joinPath(dir, QStringLiteral("slideshow-grid.png"))) && ok;
    s.ctrl->m_btnNormal->click();
    pptFullLabel *viewer = openViewer(s);
    if (!viewer)
        return 1;
    waitPainted(300);
    viewer->m_btnDraw->click();
    // A loop around the first view, drawn as a user would.
    const QPoint c(viewer->width() / 2, viewer->height() / 2);
    sendMouse(viewer, QEvent::MouseButtonPress, c + QPoint(120, 0), Qt::LeftButton);
    for (int a = 0; a <= 360; a += 6) {
        const double r = a * 3.14159265 / 180;
        sendMouse(viewer, QEvent::MouseMove, c + QPoint(int(120 * std::cos(r)), int(-80 * std::sin(r) - a / 4)),
                  Qt::LeftButton);
    }
    sendMouse(viewer, QEvent::MouseButtonRelease, c + QPoint(120, -90), Qt::NoButton);
    // Next saves the copy silently; back shows it.
    viewer->m_btnNext->click();
    waitPainted(100);
    viewer->m_btnPrevious->click();
    const QString copy = editedCopyPath(s.slides[0]);
    std::printf("drawing copy %s: %s\n", qPrintable(fileNameOf(copy)), pathExists(copy) ? "written" : "MISSING");
    ok = grabScreen(joinPath(dir, QStringLiteral("slideshow-fullscreen.png"))) && pathExists(copy) && ok;
    viewer->m_btnClose->click();
    waitPainted(100);
    return ok ? 0 : 1;
}

int bench(int count, QSize size)
{
    QTemporaryDir root;
    Setup s;
    std::printf("making %d slides of %dx%d ...\n", count, size.width(), size.height());
    if (!makePatient(s, root.path(), QStringLiteral("Bench"), count, size))
        return 1;
    showMain(s);
    std::printf("cores: %d, screen %dx%d\n", QThread::idealThreadCount(),
                QGuiApplication::primaryScreen()->geometry().width(),
                QGuiApplication::primaryScreen()->geometry().height());

    // Reference: the 1/8 scaled decode (libjpeg-turbo through QImageReader) of every slide, in this process, on
    // 1 and on N threads of a pool; interleaved with ours, round by round.
    const int threads = PixelPool::threadCount();
    auto decodeAll = [&s](int n) {
        std::atomic<int> next {0}, failed {0};
        const auto work = [&]() {
            for (int i = next++; i < int(s.slides.size()); i = next++) {
                QImageReader reader(s.slides[size_t(i)]);
                const QSize full = reader.size();
                reader.setScaledSize(QSize((full.width() + 7) / 8, (full.height() + 7) / 8));
                if (reader.read().isNull())
                    ++failed;
            }
        };
        QElapsedTimer t;
        t.start();
        if (n <= 1) {
            work();
        } else {
            QThreadPool pool;
            pool.setMaxThreadCount(n);
            for (int k = 0; k < n; ++k)
                pool.start(work);
            pool.waitForDone();
        }
        const double ms = msSince(t);
        return failed == 0 ? ms : -1.0;
    };
    if (decodeAll(1) < 0) {
        std::printf("the reference decode failed\n");
        return 1;
    }
    // Ours at 1 thread beside the reference at 1, ours at N beside the reference at N: equal threads.
    std::vector<double> cpu1, cpuN;
    const auto showPage = [&s, count](int n, std::vector<double> &cpu) {
        PixelPool::setThreadCount(n);
        s.functions->m_btnFunction[0]->click();
        s.ctrl->clearPPT();
        showNow(s.window);
        QElapsedTimer t;
        t.start();
        const double cpuBefore = threadCpuMs();
        s.functions->m_btnFunction[3]->click();
        showNow(s.window);
        const double ms = msSince(t);
        cpu.push_back(threadCpuMs() - cpuBefore);
        PixelPool::setThreadCount(0);
        return int(s.ctrl->m_slideFiles.size()) == count && s.ctrl->normalView()->slideCount() == count ? ms : -1.0;
    };
    std::vector<double> ref1, refN, ours1, oursN;
    for (int round = 0; round < 5; ++round) {
        ref1.push_back(decodeAll(1));
        ours1.push_back(showPage(1, cpu1));
        refN.push_back(decodeAll(threads));
        oursN.push_back(showPage(threads, cpuN));
        if (ours1.back() < 0 || oursN.back() < 0)
            return 1;
    }
    std::printf("page with %d thumbnails shown, 1 thread: min %.1f ms, median %.1f ms   1/8 decode x %d, 1 thread: "
                "min %.1f, median %.1f ms   ratio of medians %.2f\n",
                count, minOf(ours1), median(ours1), count, minOf(ref1), median(ref1), median(ours1) / median(ref1));
    std::printf("page with %d thumbnails shown, %d threads: min %.1f ms, median %.1f ms   1/8 decode x %d, %d "
                "threads: min %.1f, median %.1f ms   ratio of medians %.2f\n",
                count, threads, minOf(oursN), median(oursN), count, threads, minOf(refN), median(refN),
                median(oursN) / median(refN));
    std::printf("GUI thread CPU during the page, 1 thread: min %.1f ms, median %.1f ms   %d threads: min %.1f ms, "
                "median %.1f ms\n",
                minOf(cpu1), median(cpu1), threads, minOf(cpuN), median(cpuN));

    // Full-screen viewer: next slide shown vs the decode alone at the shown size.
    pptFullLabel *viewer = openViewer(s);
    if (!viewer)
        return 1;
    waitPainted(300);
    // Reference per slide: the plain reader at the size the slide is shown (what loadScaledSlideImage adds to
    // it is the size look-up), measured right after our step on the same file.
    std::vector<double> next, decode, helper;
    const QSize box = viewer->size();
    for (int i = 0; i + 1 < count; ++i) {
        waitPainted(30);   // the user looks at the slide: idle time
        QElapsedTimer t;
        t.start();
        viewer->m_btnNext->click();
        viewer->repaint();
        next.push_back(msSince(t));
        const QString file = s.slides[size_t(i + 1)];
        QElapsedTimer d;
        d.start();
        QImageReader reader(file);
        reader.setScaledSize(fittedSize(reader.size(), box));
        const QImage alone = reader.read();
        decode.push_back(msSince(d));
        if (alone.isNull())
            return 1;
        QElapsedTimer h;
        h.start();
        loadScaledSlideImage(file, box);
        helper.push_back(msSince(h));
    }
    std::printf("full screen %dx%d, next slide shown: median %.1f ms (%d of %d from the prepared picture)   "
                "QImageReader at shown size alone: %.1f ms (loadScaledSlideImage %.1f ms)   ratio %.2f\n",
                box.width(), box.height(), median(next), viewer->m_preparedShown, count - 1, median(decode),
                median(helper), median(next) / median(decode));

    // Drawing: one segment of a stroke painted into the canvas and repainted on screen.
    viewer->m_btnDraw->click();
    viewer->repaint();
    const QPoint start(box.width() / 4, box.height() / 2);
    sendMouse(viewer, QEvent::MouseButtonPress, start, Qt::LeftButton);
    std::vector<double> segment;
    for (int i = 1; i <= 300; ++i) {
        const QPoint p = start + QPoint(i * 2, int(60 * std::sin(i / 15.0)));
        QElapsedTimer t;
        t.start();
        sendMouse(viewer, QEvent::MouseMove, p, Qt::LeftButton);
        viewer->repaint();   // the dirty region only: what the next frame shows
        segment.push_back(msSince(t));
    }
    sendMouse(viewer, QEvent::MouseButtonRelease, start, Qt::NoButton);
    std::printf("stroke segment repainted: median %.2f ms, worst %.2f ms   one frame at 60 Hz: 16.7 ms\n",
                median(segment), *std::max_element(segment.begin(), segment.end()));
    // A full repaint of the viewer, for comparison.
    std::vector<double> full;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        viewer->repaint();
        full.push_back(msSince(t));
    }
    std::printf("whole viewer repainted: median %.2f ms\n", median(full));
    viewer->m_btnErase->click();
    viewer->m_btnClose->click();
    waitPainted(50);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir drives;
    qputenv("VEXILO_DRIVES", drives.path().toUtf8());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    CalyraApplication app(argc, argv);
    initVexiloResources();
    for (int i = 0; i < 16; ++i)
        g_app->m_fileKey[i] = static_cast<unsigned char>(0x51 + i);

    int count = 60;
    QSize size(2000, 5000);
    QString shots;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--slides"))
            count = std::max(2, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--size")) {
            const QStringList wh = args[i + 1].split(QLatin1Char('x'));
            if (wh.size() == 2)
                size = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (args[i] == QLatin1String("--shots"))
            shots = args[i + 1];
    }
    return shots.isEmpty() ? bench(count, size) : takeShots(shots);
}
