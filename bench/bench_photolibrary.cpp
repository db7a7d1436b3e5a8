// Benchmark of the photo library: importing camera photos into one patient and showing one time point of
// 500 stored photos, the pictures the page holds painted, each beside an in-process libjpeg-turbo loop over the same
// files in the same run, at one thread and at the pool's thread count (QThread::idealThreadCount(), or
// VEXILO_PIXEL_THREADS), repeats interleaved, min and median printed. Not a test: it prints figures.
//   bench_photolibrary generate <dir> [count]   camera folder <dir>/camera: 4000 x 3000 JPEGs, EXIF dates over
//                                              three days, every seventh with orientation 6
//   bench_photolibrary import <dir> [repeats]  imports <dir>/camera into <dir>/library (ours, then the reference:
//                                              libjpeg 1/2 decode, turn, libjpeg encode at quality 75, write)
//   bench_photolibrary peak <dir>              one import with the pool, prints the peak memory
//   bench_photolibrary show <dir> [repeats]    one time point of all stored photos on the library page of the
//                                              main window (ours, then the references: libjpeg 1/8 decode,
//                                              and the page's own thumbnail reader in the same loop)
//   bench_photolibrary page <dir> [repeats]    the page alone at the pool's thread count (VEXILO_PIXEL_THREADS),
//                                              for a profiler
//   bench_photolibrary stall <dir> [counts]    the longest event-loop stall (gap between two ticks of a 1 ms timer)
//                                              of an import of the first n camera photos into the shown library
//                                              and of the library page of those n photos, for each n of counts
//                                              (default "50,500,2000"; the camera folder needs the largest n), at
//                                              1 thread and at the pool's thread count
#include "cameraexif.h"
#include "patients/cpatientrecord.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/library/widgets/mylistwidget.h"
#include "photos/library/widgets/mylistwidgetitem.h"
#include "photos/library/widgets/thumbnailcache.h"
#include "photos/library/pictureimportjob.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/patientlayout.h"
#include "shell/jobcontext.h"
#include "shell/pixelpool.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImage>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <functional>
#include <csetjmp>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" {
#include <jpeglib.h>
}

namespace {

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Sky, ground, a few shapes and sensor noise: compresses like a photo, not like a flat test card.
QImage cameraPicture(int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed) * 7919u + 17u);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int sky = y < 1400;
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random.bounded(24)) - 12;
            const int r = (sky ? 120 + y / 20 : 90 + x / 60) + n;
            const int g = (sky ? 150 + y / 25 : 110 + (x + y) / 90) + n;
            const int b = (sky ? 210 - y / 40 : 60 + y / 80) + n;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256))));
        painter.drawEllipse(int(random.bounded(3600)), int(random.bounded(2600)), 200 + int(random.bounded(600)),
                            200 + int(random.bounded(600)));
    }
    return image;
}

int generate(const QString &dir, int count)
{
    const QString camera = joinPath(dir, QStringLiteral("camera"));
    makePath(camera);
    const int kBases = 8;
    QList<QByteArray> bases;
    for (int i = 0; i < kBases; ++i) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        cameraPicture(i).save(&buffer, "JPEG", 92);
        bases << bytes;
    }
    qint64 total = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray &base = bases[i % kBases];
        const int day = 1 + (i * 3) / count;
        const QByteArray date = QStringLiteral("2021:05:%1 %2:%3:%4")
                                    .arg(day, 2, 10, QLatin1Char('0'))
                                    .arg(8 + (i / 3600) % 10, 2, 10, QLatin1Char('0'))
                                    .arg((i / 60) % 60, 2, 10, QLatin1Char('0'))
                                    .arg(i % 60, 2, 10, QLatin1Char('0'))
                                    .toLatin1();
        const QByteArray photo = benchExif::withExif(base, date, i % 7 == 3 ? 6 : 1);
        total += photo.size();
        if (!writeFileBytes(joinPath(camera, QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))), photo))
            return 1;
    }
    std::printf("generated %d photos of 4000x3000, %.1f MB\n", count, total / 1048576.0);
    return 0;
}

struct Times
{
    std::vector<double> ms;
    double min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double median() const
    {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[s.size() / 2];
    }
};

void printTimes(const char *what, const Times &t, int photos)
{
    std::printf("  %-46s min %8.0f ms  median %8.0f ms  (%.2f ms a photo)\n", what, t.min(), t.median(),
                t.min() / std::max(photos, 1));
}

struct errorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<errorManager *>(info->err)->jump, 1);
}

bool decodeScaled(jpeg_decompress_struct *info, errorManager *err, const QByteArray &bytes, int denominator,
                  QImage *out)
{
    if (setjmp(err->jump))
        return false;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(info, TRUE);
    info->out_color_space = JCS_EXT_BGRX;
    info->scale_num = 1;
    info->scale_denom = unsigned(denominator);
    jpeg_start_decompress(info);
    *out = QImage(int(info->output_width), int(info->output_height), QImage::Format_RGB32);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = out->scanLine(int(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

// libjpeg-turbo's scaled decode to 32-bit pixels; a denominator of 0 halves pictures above 2000 pixels.
QImage libjpegDecode(const QByteArray &bytes, int denominator)
{
    jpeg_decompress_struct info {};
    errorManager err {};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    jpeg_create_decompress(&info);
    QImage image;
    if (denominator == 0) {
        if (setjmp(err.jump)) {
            jpeg_destroy_decompress(&info);
            return QImage();
        }
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&info, TRUE);
        denominator = std::max(info.image_width, info.image_height) > 2000 ? 2 : 1;
        jpeg_abort_decompress(&info);
    }
    if (!decodeScaled(&info, &err, bytes, denominator, &image))
        image = QImage();
    jpeg_destroy_decompress(&info);
    return image;
}

bool encodeRows(jpeg_compress_struct *info, errorManager *err, const QImage &image, unsigned char **out,
                unsigned long *size)
{
    if (setjmp(err->jump))
        return false;
    jpeg_mem_dest(info, out, size);
    info->image_width = JDIMENSION(image.width());
    info->image_height = JDIMENSION(image.height());
    info->input_components = 4;
    info->in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, 75, TRUE);
    jpeg_start_compress(info, TRUE);
    while (info->next_scanline < info->image_height) {
        JSAMPROW row = const_cast<uchar *>(image.constScanLine(int(info->next_scanline)));
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

QByteArray libjpegEncode(const QImage &image)
{
    jpeg_compress_struct info {};
    errorManager err {};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    QByteArray bytes;
    if (encodeRows(&info, &err, image, &out, &size))
        bytes = QByteArray(reinterpret_cast<const char *>(out), int(size));
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// The reference import of one photo's bytes: 1/2 decode above 2000 pixels, turned upright, encoded.
QByteArray referenceImport(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader header(&buffer);
    const QImageIOHandler::Transformations turn = header.transformation();
    QImage image = libjpegDecode(bytes, 0);
    if (turn & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return libjpegEncode(image);
}

double runReferenceImport(const QStringList &files, const QString &out)
{
    removeDir(out);
    makePath(out);
    QElapsedTimer timer;
    timer.start();
    PixelPool::runInOrder<QByteArray>(
        files.size(),
        [&files](int i) -> std::function<QByteArray()> {
            QFile file(files[i]);
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            return [bytes]() { return referenceImport(bytes); };
        },
        [&out](int i, QByteArray &&jpeg) {
            QFile file(joinPath(out, QString::number(i) + QStringLiteral(".jpg")));
            if (file.open(QIODevice::WriteOnly))
                file.write(jpeg);
        });
    return double(timer.nsecsElapsed()) / 1e6;
}

double runOurImport(const QString &dir, int *stored)
{
    const QString library = joinPath(dir, QStringLiteral("library"));
    removeDir(library);
    QElapsedTimer timer;
    timer.start();
    std::vector<image_time_info> groups;
    collectPictureGroups(library, joinPath(dir, QStringLiteral("camera")), groups);
    pictureImportJob job(library, groups);
    // As the program runs it: the event loop turning, the files written on the disk lane.
    jobContext context([] { QCoreApplication::processEvents(); });
    job.run(context);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *stored = 0;
    for (const image_time_info &g : job.groups())
        for (const image_file_info &p : g.file_list)
            *stored += dirPathOf(p.file_name).endsWith(patientLayout::imageZooDirName()) ? 1 : 0;
    return ms;
}

QStringList cameraFiles(const QString &dir)
{
    QStringList files;
    const QString camera = joinPath(dir, QStringLiteral("camera"));
    for (const QString &name : listImageFileNames(camera))
        files << joinPath(camera, name);
    return files;
}

int import(const QString &dir, int repeats)
{
    const QStringList files = cameraFiles(dir);
    for (const QString &file : files) {   // page cache warm for all
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            f.readAll();
    }
    const int threads = PixelPool::threadCount();
    Times ours1, oursN, ref1, refN;
    int stored = 0;
    const QString refOut = joinPath(dir, QStringLiteral("reference"));
    for (int r = 0; r < repeats; ++r) {
        PixelPool::setThreadCount(1);
        ours1.ms.push_back(runOurImport(dir, &stored));
        ref1.ms.push_back(runReferenceImport(files, refOut));
        PixelPool::setThreadCount(threads);
        oursN.ms.push_back(runOurImport(dir, &stored));
        refN.ms.push_back(runReferenceImport(files, refOut));
    }
    PixelPool::setThreadCount(0);
    std::printf("import of %d photos of 4000x3000 (%d stored), %d repeats, %d threads:\n", int(files.size()), stored,
                repeats, threads);
    printTimes("pictureImportJob, 1 thread", ours1, stored);
    printTimes("reference libjpeg-turbo loop, 1 thread", ref1, stored);
    printTimes(qPrintable(QStringLiteral("pictureImportJob, %1 threads").arg(threads)), oursN, stored);
    printTimes(qPrintable(QStringLiteral("reference libjpeg-turbo loop, %1 threads").arg(threads)), refN, stored);
    std::printf("  ours / reference: 1 thread %.2f, %d threads %.2f; ours 1 thread / %d threads %.2f\n",
                ours1.min() / ref1.min(), threads, oursN.min() / refN.min(), threads, ours1.min() / oursN.min());
    return 0;
}

int peak(const QString &dir)
{
    int stored = 0;
    const double ms = runOurImport(dir, &stored);
    std::printf("import with %d threads: %d photos in %.2f s, peak %.0f MB\n", PixelPool::threadCount(), stored,
                ms / 1000.0, peakMegabytes());
    return 0;
}

// One thumbnail loop over the files as the page runs it: each file read and decode(bytes) run on the pool, the
// pictures taken in order.
double runThumbnailLoop(const QStringList &files, const std::function<QImage(const QByteArray &)> &decode,
                        int window = 0)
{
    QElapsedTimer timer;
    timer.start();
    qint64 pixels = 0;
    PixelPool::runInOrder<QImage>(
        files.size(),
        [&files, &decode](int i) -> std::function<QImage()> {
            // Read with the decode on the pool, as the page reads its photos.
            return [path = files[i], &decode]() {
                QFile file(path);
                return decode(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
            };
        },
        [&pixels](int, QImage &&image) { pixels += qint64(image.width()) * image.height(); }, window);
    return double(timer.nsecsElapsed()) / 1e6;
}

double runReferenceThumbnails(const QStringList &files)
{
    return runThumbnailLoop(files, [](const QByteArray &bytes) { return libjpegDecode(bytes, 8); });
}

// The page's own pixel work alone, with the page's window: myListWidgetItem::readThumbnail at the page's
// thumbnail size. Beside the libjpeg loop it shows what of the page's time is decoding and what is the widgets.
double runReaderThumbnails(const QStringList &files, QSize thumb)
{
    return runThumbnailLoop(
        files,
        [thumb](const QByteArray &bytes) {
            return myListWidgetItem::readThumbnail(bytes, thumb.width(), thumb.height());
        },
        PixelPool::inFlight(8));
}

// Makes name a patient of the database (when it is not one yet) and loads it as a click on its row does.
void loadPatient(MainWindow *window, const QString &name)
{
    CPatientRecord rec;
    rec.PatientName = name;
    rec.PatientGender = QStringLiteral("1");
    rec.PatientDoctor = QStringLiteral("Dr");
    rec.PatientBirthday = QStringLiteral("2008-05-12");
    window->m_middleWidget.m_patientList->createPatient(rec);
    window->m_middleWidget.m_patientList->showPatientByName(name);
    QCoreApplication::processEvents();
}

// Gathers every stored photo of <dir>/library into one time point of the patient's library folder.
int show(const QString &dir, int repeats, bool pageOnly)
{
    const QString name = QStringLiteral("bench");
    const QString lib = getPatientImageAlignDir(name);
    const QString zoo = zooDirOf(joinPath(lib, QStringLiteral("2021-05-01")));
    removeDir(zoo);
    makePath(zoo);
    QJsonArray list;
    const QString library = joinPath(dir, QStringLiteral("library"));
    for (const QString &day : listSubDirNames(library)) {
        std::vector<image_file_info> photos;
        readImageLibConfig(joinPath(library, day), photos);
        for (const image_file_info &p : photos) {
            const QString target = nextFreePicturePath(zoo);
            copyFile(p.file_name, target, false);
            list.append(zooEntry(fileNameOf(target), p.src_file_name, p.src_file_datetime));
        }
    }
    QJsonObject index;
    index.insert(QStringLiteral("img_list"), list);
    writeZooIndex(zoo, index);

    MainWindow *window = MainWindow::instance();
    g_app->m_mainWindow = window;
    window->resize(1600, 1000);
    window->show();
    QCoreApplication::processEvents();
    middleWidgetFunctions *functions = window->m_middleWidget.m_functions;
    loadPatient(window, name);

    functions->m_btnFunction[1]->click();   // the page made once; the timed runs below fill it again
    middleWidgetImageTime *page = functions->m_pageImageLib;
    QStringList files;
    for (const QString &stored : listImageFileNames(zoo))
        files << joinPath(zoo, stored);
    const int threads = PixelPool::threadCount();
    Times ours1, oursN, ref1, refN, reader1, readerN, paint1, paintN;
    QSize content;
    QSize thumb;
    size_t photos = 0;
    int decoded = 0;
    double painting = 0;
    auto runOurs = [&]() {
        page->m_timeLineCtrl->clearImageLib();
        page->m_timeLineCtrl->m_imageLibDir.clear();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        page->m_timeLineCtrl->loadImageLib();
        const qint64 loaded = timer.nsecsElapsed();
        // The page holds the pictures of the rows on screen and a few screens ahead, read on the pool: done when
        // every one it asked for is in, and the screen painted with them (the rows below are painted as they
        // are scrolled to, as in the program).
        thumbnailCache *cache = page->thumbnails();
        while (cache->pendingCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const QImage painted = page->m_ImageThumb->viewport()->grab().toImage();
        const qint64 total = timer.nsecsElapsed();
        decoded = cache->heldCount();
        painting = double(total - loaded) / 1e6;
        content = painted.size();
        if (const auto *list = page->m_widgetScroll->findChild<myListWidget *>())
            thumb = QSize(list->m_thumbWidth, list->m_thumbHeight);
        const std::vector<image_time_info> shown = page->timePoints();
        photos = shown.empty() ? 0 : shown[0].file_list.size();
        return double(total) / 1e6;
    };
    if (pageOnly) {
        // The page alone at the pool's own thread count, for a profiler; the GUI thread's CPU time beside the
        // wall time, which is steadier on a busy machine.
        Times wall, cpu;
        for (int r = 0; r < repeats; ++r) {
            const double before = threadCpuMs();
            wall.ms.push_back(runOurs());
            cpu.ms.push_back(threadCpuMs() - before);
        }
        std::printf("library page: %zu photos, %d repeats, %d threads:\n", photos, repeats, PixelPool::threadCount());
        printTimes("page", wall, int(photos));
        printTimes("page, GUI thread CPU (with clearing the page before)", cpu, int(photos));
        return 0;
    }
    for (int r = 0; r < repeats; ++r) {
        PixelPool::setThreadCount(1);
        ours1.ms.push_back(runOurs());
        paint1.ms.push_back(painting);
        // The reference decodes as many photos as the page holds pictures of.
        ref1.ms.push_back(runReferenceThumbnails(files.mid(0, decoded)));
        reader1.ms.push_back(runReaderThumbnails(files.mid(0, decoded), thumb));
        PixelPool::setThreadCount(threads);
        oursN.ms.push_back(runOurs());
        paintN.ms.push_back(painting);
        refN.ms.push_back(runReferenceThumbnails(files.mid(0, decoded)));
        readerN.ms.push_back(runReaderThumbnails(files.mid(0, decoded), thumb));
    }
    PixelPool::setThreadCount(0);
    std::printf("library page: %zu photos of 2000x1500 in one time point, a screen of %dx%d painted, %d repeats, "
                "%d threads, peak %.0f MB:\n",
                photos, content.width(), content.height(), repeats, threads, peakMegabytes());
    printTimes("page, 1 thread", ours1, int(photos));
    printTimes("  of which the last loads and painting the screen", paint1, int(photos));
    printTimes("reference libjpeg-turbo 1/8 decode, 1 thread", ref1, int(photos));
    printTimes("the page's thumbnail reader alone, 1 thread", reader1, int(photos));
    printTimes(qPrintable(QStringLiteral("page, %1 threads").arg(threads)), oursN, int(photos));
    printTimes("  of which the last loads and painting the screen", paintN, int(photos));
    printTimes(qPrintable(QStringLiteral("reference libjpeg-turbo 1/8 decode, %1 threads").arg(threads)), refN,
               int(photos));
    printTimes(qPrintable(QStringLiteral("the page's thumbnail reader alone, %1 threads").arg(threads)), readerN,
               int(photos));
    std::printf("  thumbnails of %dx%d; the page holds the pictures of %d of them (the rows on screen and a few screens"
                " ahead), the references decode as many\n",
                thumb.width(), thumb.height(), decoded);
    std::printf("  ours / reference: 1 thread %.2f, %d threads %.2f; ours 1 thread / %d threads %.2f\n",
                ours1.min() / ref1.min(), threads, oursN.min() / refN.min(), threads, ours1.min() / oursN.min());
    std::printf("  reader / reference: 1 thread %.2f, %d threads %.2f\n", reader1.min() / ref1.min(), threads,
                readerN.min() / refN.min());
    return 0;
}

// The longest time the event loop went without running a 1 ms timer while a job ran: how long the window went
// without answering.
class stallProbe
{
public:
    stallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_ticks = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // Milliseconds of the longest gap, the one up to now included.
    double stop()
    {
        tick();
        m_timer.stop();
        return double(m_longest) / 1e6;
    }
    int ticks() const { return m_ticks; }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
        ++m_ticks;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

MainWindow *showMainWindow()
{
    MainWindow *window = MainWindow::instance();
    g_app->m_mainWindow = window;
    window->resize(1600, 1000);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// Loads the patient name and shows the library page; the page of the patient's library folder.
middleWidgetImageTime *showLibraryOf(MainWindow *window, const QString &name)
{
    loadPatient(window, name);
    middleWidgetFunctions *functions = window->m_middleWidget.m_functions;
    functions->m_btnFunction[1]->click();
    QCoreApplication::processEvents();
    return functions->m_pageImageLib;
}

// A folder of hard links to the first count camera photos.
QString cameraSubset(const QString &dir, int count)
{
    const QString subset = joinPath(dir, QStringLiteral("camera-%1").arg(count));
    removeDir(subset);
    makePath(subset);
    const QStringList files = cameraFiles(dir);
    for (int i = 0; i < count && i < files.size(); ++i) {
        const QString target = joinPath(subset, fileNameOf(files[i]));
        if (::link(QFile::encodeName(files[i]).constData(), QFile::encodeName(target).constData()) != 0)
            QFile::copy(files[i], target);
    }
    return subset;
}

int stalls(const QString &dir, const QString &countList)
{
    QList<int> counts;
    for (const QString &n : countList.split(QLatin1Char(','), Qt::SkipEmptyParts))
        counts << n.toInt();
    if (counts.isEmpty())
        counts = {50, 500, 2000};
    const int threads = PixelPool::threadCount();
    // Patients (and their database) of an earlier run are not this run's.
    removeDir(g_app->m_settings.PatientsDir);
    makePath(g_app->m_settings.PatientsDir);
    MainWindow *window = showMainWindow();
    stallProbe probe;
    std::printf("longest event-loop stall (1 ms timer), %d cores:\n", threads);
    std::printf("  %-34s %14s %14s %16s\n", "job", "1 thread", qPrintable(QStringLiteral("%1 threads").arg(threads)),
                "job time (pool)");
    for (const int count : counts) {
        const QString camera = cameraSubset(dir, count);
        const int available = listImageFileNames(camera).size();
        double importStall[2] = {0, 0};
        double importTime = 0;
        double pageStall[2] = {0, 0};
        double pageTime = 0;
        for (int t = 0; t < 2; ++t) {
            PixelPool::setThreadCount(t == 0 ? 1 : threads);
            // The import into the library the page shows: its photos join the page as they are stored.
            const QString name = QStringLiteral("stall-%1-%2").arg(count).arg(t);
            const QString lib = getPatientImageAlignDir(name);
            removeDir(lib);
            middleWidgetImageTime *page = showLibraryOf(window, name);
            QElapsedTimer timer;
            timer.start();
            probe.start();
            page->m_timeLineCtrl->importPictureDir(lib, camera);
            importStall[t] = probe.stop();
            importTime = double(timer.nsecsElapsed()) / 1e6;

            // The library page of the photos just stored, loaded afresh.
            middleWidgetFunctions *functions = window->m_middleWidget.m_functions;
            functions->m_btnFunction[0]->click();
            page->m_timeLineCtrl->clearImageLib();
            page->m_timeLineCtrl->m_imageLibDir.clear();
            QCoreApplication::processEvents();
            timer.restart();
            probe.start();
            functions->m_btnFunction[1]->click();
            pageStall[t] = probe.stop();
            pageTime = double(timer.nsecsElapsed()) / 1e6;
            functions->m_btnFunction[0]->click();
            page->m_timeLineCtrl->clearImageLib();
            page->m_timeLineCtrl->m_imageLibDir.clear();
            QCoreApplication::processEvents();
            removeDir(lib);
        }
        PixelPool::setThreadCount(0);
        std::printf("  %-34s %11.0f ms %11.0f ms %13.2f s\n",
                    qPrintable(QStringLiteral("import into shown library, %1").arg(available)), importStall[0],
                    importStall[1], importTime / 1000.0);
        std::printf("  %-34s %11.0f ms %11.0f ms %13.2f s\n", qPrintable(QStringLiteral("library page, %1").arg(count)),
                    pageStall[0], pageStall[1], pageTime / 1000.0);
        std::fflush(stdout);
        removeDir(camera);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s generate|import|peak|show|page|stall <dir> [count]\n", argv[0]);
        return 2;
    }
    QTemporaryDir drives;
    qputenv("VEXILO_DRIVES", drives.path().toUtf8());
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nqt.*=false"));
    CalyraApplication app(argc, argv);
    initVexiloResources();
    for (int i = 0; i < 16; ++i)
        g_app->m_fileKey[i] = static_cast<unsigned char>(i + 1);
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString dir = QDir(QString::fromLocal8Bit(argv[2])).absolutePath();
    g_app->m_settings.PatientsDir = joinPath(dir, QStringLiteral("patients"));
    makePath(g_app->m_settings.PatientsDir);
    if (mode == QLatin1String("generate"))
        return generate(dir, argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 500);
    const int repeats = argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 3;
    if (mode == QLatin1String("import"))
        return import(dir, repeats);
    if (mode == QLatin1String("peak"))
        return peak(dir);
    if (mode == QLatin1String("stall"))
        return stalls(dir, argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    if (mode == QLatin1String("show") || mode == QLatin1String("page"))
        return show(dir, repeats, mode == QLatin1String("page"));
    return 2;
}
