// Benchmark of the photo library: importing camera photos into one patient and showing one time point of
// 500 stored photos with every thumbnail painted. Run by bench_photolibrary.sh, which times the reference
// tools on the same files. Not a test: it prints figures.
//   bench_photolibrary generate <dir> [count]   camera folder <dir>/camera: 4000 x 3000 JPEGs, EXIF dates over
//                                              three days, every seventh with orientation 6
//   bench_photolibrary import <dir>            imports <dir>/camera into <dir>/library, prints seconds
//   bench_photolibrary show <dir>              one time point of all stored photos on the library page of the
//                                              main window, prints seconds and the peak memory
#include "patients/cpatientrecord.h"
#include "patients/middlewidgetpatientlist.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/imagetimelinectrl.h"
#include "photos/library/middlewidgetimagetime.h"
#include "photos/library/pictureimportjob.h"
#include "resources/vexiloresources.h"
#include "shell/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/mainwindow.h"
#include "shell/middlewidget.h"
#include "shell/middlewidgetfunctions.h"
#include "shell/mypushbutton.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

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

void put16(QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void put32(QByteArray &b, quint32 v) { put16(b, quint16(v & 0xFFFF)); put16(b, quint16(v >> 16)); }

// APP1 segment with IFD0 (Orientation, Exif pointer) and the Exif IFD (DateTimeOriginal), little-endian.
QByteArray exifSegment(const QByteArray &dateTime, quint16 orientation)
{
    QByteArray tiff("II*\0", 4);
    put32(tiff, 8);
    put16(tiff, 2);                                  // IFD0 at 8: 2 entries, 12 bytes each, next 0
    put16(tiff, 0x0112); put16(tiff, 3); put32(tiff, 1); put16(tiff, orientation); put16(tiff, 0);
    const quint32 exifIfd = 8 + 2 + 2 * 12 + 4;
    put16(tiff, 0x8769); put16(tiff, 4); put32(tiff, 1); put32(tiff, exifIfd);
    put32(tiff, 0);
    const quint32 text = exifIfd + 2 + 12 + 4;
    put16(tiff, 1);
    put16(tiff, 0x9003); put16(tiff, 2); put32(tiff, 20); put32(tiff, text);
    put32(tiff, 0);
    tiff.append(dateTime.left(19)).append('\0');
    QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    const int length = body.size() + 2;
    segment.append(char(length >> 8)).append(char(length & 0xFF));
    return segment + body;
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
        const QByteArray photo = base.left(2) + exifSegment(date, i % 7 == 3 ? 6 : 1) + base.mid(2);
        total += photo.size();
        if (!writeFileBytes(joinPath(camera, QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))), photo))
            return 1;
    }
    std::printf("generated %d photos of 4000x3000, %.1f MB\n", count, total / 1048576.0);
    return 0;
}

int import(const QString &dir)
{
    const QString library = joinPath(dir, QStringLiteral("library"));
    removeDir(library);
    QElapsedTimer timer;
    timer.start();
    std::vector<image_time_info> groups;
    collectPictureGroups(library, joinPath(dir, QStringLiteral("camera")), groups);
    pictureImportJob job(library, groups);
    job.run();
    const double seconds = timer.elapsed() / 1000.0;
    int stored = 0;
    for (const image_time_info &g : job.groups())
        for (const image_file_info &p : g.file_list)
            stored += dirPathOf(p.file_name).endsWith(QStringLiteral("image_zoo")) ? 1 : 0;
    std::printf("import: %d photos in %zu time points: %.2f s (%.1f ms a photo), peak %.0f MB\n", stored,
                job.groups().size(), seconds, seconds * 1000.0 / std::max(stored, 1), peakMegabytes());
    return 0;
}

// Gathers every stored photo of <dir>/library into one time point of the patient's library folder.
int show(const QString &dir)
{
    const QString name = QStringLiteral("bench");
    const QString lib = getPatientImageAlignDir(name);
    const QString zoo = zooDirOf(joinPath(lib, QStringLiteral("2021-05-01")));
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
    CPatientRecord rec;
    rec.PatientName = name;
    middleWidgetFunctions *functions = window->m_middleWidget.m_functions;
    window->m_middleWidget.m_patientList->insertPatientItem(rec);
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    functions->m_btnFunction[1]->click();
    middleWidgetImageTime *page = functions->m_pageImageLib;
    // Every thumbnail painted: the whole scroll content, not only what the window shows.
    const QImage painted = page->m_widgetScroll->grab().toImage();
    const double seconds = timer.elapsed() / 1000.0;
    const std::vector<image_time_info> shown = page->timePoints();
    std::printf("show: %zu photos in one time point, content %dx%d painted: %.2f s (%.1f ms a photo), "
                "peak %.0f MB\n",
                shown.empty() ? size_t(0) : shown[0].file_list.size(), painted.width(), painted.height(), seconds,
                seconds * 1000.0 / std::max<size_t>(shown.empty() ? 1 : shown[0].file_list.size(), 1),
                peakMegabytes());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s generate|import|show <dir> [count]\n", argv[0]);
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
    if (mode == QLatin1String("import"))
        return import(dir);
    if (mode == QLatin1String("show"))
        return show(dir);
    return 2;
}
