// Benchmark of finding the QR code photos of a shoot: QRPhotoSorter::scanFolder (the program's scan: listing,
// capture times, one reduced gray decode per photo, larger ones only on a sign of a code) beside an independent
// in-process reference on the same files in the same run: libjpeg-turbo's 1/4 gray decode of each file and
// zbar on that picture, one pass, in a plain loop over threads of its own (nothing shared with the program), and
// the same loop with our decoder (zxing-cpp's quick scan once on that picture).
// Both at one thread and at QThread::idealThreadCount() threads, repeats interleaved, min and median printed,
// with the page faults and CPU time a photo of every run, how busy the calling (GUI) thread was, how long our
// scan took before its first decode (listing, dating, ordering) and the longest gap of a 1 ms timer during it
// (the progress steps turn the event loop as the program's progress dialog does). Three corpora: the main one
// (codes 20-38 % of the height, 2-8 degrees), a harder one with other photo sizes, smaller codes, steeper angles
// and blur, and one whose every photo shows a sheet of fine print, which our scan also decodes at larger sizes
// (as busy photos make it do: text, fabric, brackets). Not a test: it prints figures and checks that every
// planted code is read and nothing else.
//   bench_qrphotos [folder] [photos] [code photos] [width] [height] [repeats]
// Each corpus folder is filled once (kept for later runs when it already holds the set); the second and third are
// the folder's name with "-second" and "-print".
#include "cameraexif.h"
#include "photos/sorting/cellpicturecache.h"
#include "qrcode/grayjpegreader.h"
#include "qrcode/patientqrtext.h"
#include "qrcode/qrphotoreader.h"
#include "qrcode/qrphotosorter.h"
#include "qrphotofixture.h"
#include "resources/vexiloresources.h"
#include "shell/jobcontext.h"
#include "shell/pixelpool.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMap>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <zbar.h>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

extern "C" {
#include <jpeglib.h>
}

namespace {

// What the process has used so far: minor page faults, CPU time of all its threads, CPU time of this thread.
struct Usage
{
    qint64 faults = 0;
    double cpuMs = 0;
    double threadMs = 0;
};

Usage usageNow()
{
    Usage u;
    rusage r {};
    getrusage(RUSAGE_SELF, &r);
    u.faults = r.ru_minflt + r.ru_majflt;
    u.cpuMs = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    u.threadMs = double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    return u;
}

QString codeText(int i)
{
    static const char *const names[] = {"张晓燕", "欧阳明德", "李雷", "韩梅梅", "王小二", "赵钱孙", "周吴郑王",
                                        "司马相如", "诸葛孔明", "上官婉儿"};
    return QStringLiteral("%1,HX-%2,19%3-03-07,%4,欧阳医生,2024-05-01 09:%5:00")
        .arg(QString::fromUtf8(names[i % 10]))
        .arg(1000 + i)
        .arg(70 + i % 30)
        .arg(i % 2)
        .arg(10 + i % 50, 2, 10, QLatin1Char('0'));
}

// Which of the photos show a code: spread evenly through the shoot.
bool isCodeIndex(int index, int photos, int codes)
{
    if (codes <= 0)
        return false;
    const int step = photos / codes;
    return index % step == step / 2 && index / step < codes;
}

// Box blur of the given radius, three passes (close to a Gaussian), in place.
void blur(QImage &image, int radius)
{
    if (radius <= 0)
        return;
    image = image.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    std::vector<QRgb> line(size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w, length = horizontal ? w : h;
        for (int k = 0; k < count; ++k) {
            auto at = [&](int i) -> QRgb & {
                return horizontal ? reinterpret_cast<QRgb *>(image.scanLine(k))[i]
                                  : reinterpret_cast<QRgb *>(image.scanLine(i))[k];
            };
            for (int i = 0; i < length; ++i)
                line[size_t(i)] = at(i);
            int r = 0, g = 0, b = 0;
            const int n = 2 * radius + 1;
            for (int i = -radius; i <= radius; ++i) {
                const QRgb p = line[size_t(qBound(0, i, length - 1))];
                r += qRed(p), g += qGreen(p), b += qBlue(p);
            }
            for (int i = 0; i < length; ++i) {
                at(i) = qRgb(r / n, g / n, b / n);
                const QRgb out = line[size_t(qBound(0, i - radius, length - 1))];
                const QRgb in = line[size_t(qBound(0, i + radius + 1, length - 1))];
                r += qRed(in) - qRed(out), g += qGreen(in) - qGreen(out), b += qBlue(in) - qBlue(out);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

struct Corpus
{
    QString name;
    QString folder;
    int photos = 0;
    int codes = 0;
    int width = 0;
    int height = 0;
    bool hard = false;
    bool busy = false;   // every photo shows a sheet of fine print: a sign of a code at every size
    QMap<QString, QString> expected;   // file -> planted text
    QStringList files;
};

QString photoPath(const Corpus &c, int i)
{
    return QDir(c.folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
}

// A sheet of fine print lying in the picture (a form, a label): high-contrast detail dense enough to look like
// a code too fine for the reduced copies, which makes the scan look at every size.
void addPrint(QImage &image, quint32 seed)
{
    QRandomGenerator random(seed);
    QPainter painter(&image);
    const int w = image.width(), h = image.height();
    // On the left, clear of a code photographed in the middle.
    const QRect sheet(int(w * (0.02 + 0.04 * random.generateDouble())), int(h * (0.05 + 0.3 * random.generateDouble())),
                      w / 4, h / 2);
    painter.fillRect(sheet, QColor(240, 238, 232));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(8, h / 140));
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 30));
    const QString words = QStringLiteral("Ab3 Kx7 mwq Zr9 0O8 HHj tTf 55# WqM %d&k ");
    const int line = font.pixelSize() + 2;
    for (int y = sheet.top() + line; y < sheet.bottom(); y += line) {
        QString text;
        while (text.size() * font.pixelSize() / 2 < sheet.width())
            text += words.mid(int(random.bounded(words.size() / 2)), 12);
        painter.drawText(QRect(sheet.left() + 4, y - line, sheet.width() - 8, line), Qt::AlignLeft | Qt::TextSingleLine,
                         text);
    }
}

QImage makePhoto(const Corpus &c, int i, int code)
{
    if (c.busy) {
        QImage image = isCodeIndex(i, c.photos, c.codes)
            ? QRPhotoFixture::photographedCode(codeText(200 + code), c.width, c.height, (code % 2 ? -1 : 1) * 4.0,
                                               0.25, quint32(i + 3))
            : QRPhotoFixture::plainPhoto(c.width, c.height, quint32(i + 1) * 17u);
        addPrint(image, quint32(i + 5));
        return image;
    }
    if (!isCodeIndex(i, c.photos, c.codes))
        return QRPhotoFixture::plainPhoto(c.width, c.height, quint32(i + 1) * (c.hard ? 31u : 1u));
    if (!c.hard) {
        // Codes fill 20 to 38 % of the picture's height, turned by 2 to 8 degrees either way.
        return QRPhotoFixture::photographedCode(codeText(code), c.width, c.height,
                                                (code % 2 ? -1 : 1) * (2.0 + code % 7), 0.20 + 0.02 * (code % 10),
                                                quint32(i + 1));
    }
    // Smaller codes (12 to 33 % of the height), turned up to 40 degrees, blurred by up to 3 pixels.
    QImage image = QRPhotoFixture::photographedCode(codeText(100 + code), c.width, c.height,
                                                    (code % 2 ? -1 : 1) * (5.0 + 35.0 * (code % 5) / 4.0),
                                                    0.12 + 0.03 * (code % 8), quint32(i + 7));
    blur(image, code % 4);
    return image;
}

bool makeSet(Corpus &c)
{
    QDir().mkpath(c.folder);
    std::vector<int> codeOf(size_t(c.photos), -1);
    for (int i = 0, code = 0; i < c.photos; ++i) {
        c.files << photoPath(c, i);
        if (isCodeIndex(i, c.photos, c.codes)) {
            codeOf[size_t(i)] = code;
            c.expected.insert(photoPath(c, i), codeText(c.busy ? 200 + code : c.hard ? 100 + code : code));
            ++code;
        }
    }
    std::vector<int> missing;
    for (int i = 0; i < c.photos; ++i)
        if (!QFileInfo::exists(photoPath(c, i)))
            missing.push_back(i);
    bool ok = true;
    // Made on the pool, written here.
    PixelPool::runInOrder<QByteArray>(
        int(missing.size()),
        [&](int k) -> std::function<QByteArray()> {
            const int i = missing[size_t(k)];
            return [&c, i, &codeOf]() {
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                makePhoto(c, i, codeOf[size_t(i)]).save(&buffer, "JPG", 90);
                // A camera's EXIF block, the shoot a few seconds a photo.
                const QDateTime taken = QDateTime(QDate(2026, 12, 16), QTime(9, 0)).addSecs(7 * i);
                return benchExif::withExif(bytes, taken.toString(QStringLiteral("yyyy:MM:dd hh:mm:ss")).toLatin1(), 1);
            };
        },
        [&](int k, QByteArray &&bytes) {
            QFile file(photoPath(c, missing[size_t(k)]));
            ok = ok && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        });
    if (!missing.empty())
        std::printf("made %zu photos in %s\n", missing.size(), qPrintable(c.folder));
    return ok;
}

// The reference: libjpeg-turbo's 1/4 gray decode, then the same QR decoder on that picture.
struct errorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void errorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<errorManager *>(info->err)->jump, 1);
}

bool decodeQuarterGray(jpeg_decompress_struct *info, errorManager *err, const QByteArray &bytes, QImage *out)
{
    if (setjmp(err->jump))
        return false;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(info, TRUE);
    info->out_color_space = JCS_GRAYSCALE;
    info->scale_num = 1;
    info->scale_denom = 4;
    jpeg_start_decompress(info);
    *out = QImage(int(info->output_width), int(info->output_height), QImage::Format_Grayscale8);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = out->scanLine(int(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    return true;
}

QImage quarterGray(const QByteArray &bytes)
{
    jpeg_decompress_struct info {};
    errorManager err {};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    jpeg_create_decompress(&info);
    QImage image;
    if (!decodeQuarterGray(&info, &err, bytes, &image))
        image = QImage();
    jpeg_destroy_decompress(&info);
    return image;
}

// zbar, QR codes only, on the 1/4 gray copy: the first symbol's text. One scanner for each thread.
QString referenceDecode(const QByteArray &bytes)
{
    using namespace zbar;
    struct scanner
    {
        zbar_image_scanner_t *handle = zbar_image_scanner_create();
        scanner()
        {
            zbar_image_scanner_set_config(handle, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
            zbar_image_scanner_set_config(handle, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
        }
        ~scanner() { zbar_image_scanner_destroy(handle); }
    };
    thread_local scanner zbarScanner;
    const QImage gray = quarterGray(bytes);
    if (gray.isNull())
        return QString();
    // zbar wants the rows packed.
    std::vector<unsigned char> packed(size_t(gray.width()) * size_t(gray.height()));
    for (int y = 0; y < gray.height(); ++y)
        std::copy_n(gray.constScanLine(y), gray.width(), packed.begin() + ptrdiff_t(y) * gray.width());
    zbar_image_t *image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(gray.width()), unsigned(gray.height()));
    zbar_image_set_data(image, packed.data(), packed.size(), nullptr);
    QString text;
    if (zbar_scan_image(zbarScanner.handle, image) > 0) {
        const zbar_symbol_t *symbol = zbar_image_first_symbol(image);
        if (symbol)
            text = QString::fromUtf8(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol)));
    }
    zbar_image_destroy(image);
    return text;
}

// The same QR decoder as ours (zxing-cpp, QR codes only, its quick scan) once on the 1/4 gray copy.
QString zxingDecode(const QByteArray &bytes)
{
    const QImage gray = quarterGray(bytes);
    if (gray.isNull())
        return QString();
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(false);
    hints.setTryRotate(false);
    hints.setTryDownscale(false);
    hints.setMaxNumberOfSymbols(1);
    hints.setCharacterSet("UTF-8");
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

// The reference loop: threads of its own take the files in turn, read and decode each (zbar, or with zxing
// our decoder).
QMap<QString, QString> runReference(const QStringList &files, int threads, bool zxing = false)
{
    std::vector<QString> texts(size_t(files.size()));
    std::atomic<int> next{0};
    auto worker = [&]() {
        for (int i = next++; i < files.size(); i = next++) {
            QFile file(files[i]);
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            texts[size_t(i)] = zxing ? zxingDecode(bytes) : referenceDecode(bytes);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread &thread : pool)
        thread.join();
    QMap<QString, QString> found;
    for (int i = 0; i < files.size(); ++i)
        if (!texts[size_t(i)].isEmpty())
            found.insert(files[i], texts[size_t(i)]);
    return found;
}

// Runs job and gives the longest gap of a 1 ms timer meanwhile: job's progress steps turn the event loop as the
// program's window-modal progress dialog does.
qint64 longestGapDuring(const std::function<void()> &job)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&]() {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    probe.start();
    job();
    longest = std::max(longest, clock.elapsed() - last);
    probe.stop();
    return longest;
}

void turnEvents()
{
    QCoreApplication::processEvents();
}

// file -> "name,record number" of the code scanFolder read. stallMs: the longest gap of a 1 ms timer during
// the scan; datingMs: the time from the start until every photo was dated and ordered (the decodes follow).
QMap<QString, QString> runOurs(const QString &folder, qint64 &stallMs, qint64 &datingMs)
{
    std::vector<qrcode_file> files;
    QElapsedTimer clock;
    clock.start();
    auto progress = [&clock, &datingMs](int value, int maximum, const QString &) {
        // Steps 3 + photos: listed, dated and ordered.
        if (value == 3 + (maximum - 5) / 2)
            datingMs = clock.elapsed();
    };
    jobContext context(&turnEvents, progress);
    stallMs = longestGapDuring([&]() { files = QRPhotoSorter::scanFolder(folder, context); });
    QMap<QString, QString> found;
    for (const qrcode_file &f : files)
        if (f.isCodePhoto())
            found.insert(f.FilePath, f.PatientName + QLatin1Char(',') + f.PatientTrueID);
    return found;
}

// The longest gap of the 1 ms timer while the scanned photos are sorted into patient folders (every doctor),
// and the number of groups made.
qint64 sortStall(const QString &folder, int &groups)
{
    jobContext scan;
    std::vector<qrcode_file> files = QRPhotoSorter::scanFolder(folder, scan);
    QTemporaryDir exportDir;
    std::vector<qrcode_file> made;
    jobContext context(&turnEvents);
    const qint64 stall = longestGapDuring([&]() {
        made = QRPhotoSorter::sortIntoGroups(files, exportDir.path(), QRPhotoSorter::commonDoctor(), context);
    });
    groups = int(made.size());
    return stall;
}

QString nameAndNumber(const QString &text)
{
    PatientQRText code;
    return PatientQRText::parse(text, code) ? code.name + QLatin1Char(',') + code.recordNumber : QString();
}

template <typename T>
T medianOf(std::vector<T> s)
{
    std::sort(s.begin(), s.end());
    return s.empty() ? T() : s[s.size() / 2];
}

// The runs of one job: wall time, page faults, CPU time of the process and of the calling (GUI) thread.
struct Times
{
    std::vector<qint64> ms;
    std::vector<qint64> faults;
    std::vector<double> cpuMs;
    std::vector<double> threadMs;
    qint64 min() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    qint64 median() const { return medianOf(ms); }
    // Runs job and records it.
    template <typename Job>
    void run(Job &&job)
    {
        const Usage before = usageNow();
        QElapsedTimer t;
        t.start();
        job();
        ms.push_back(t.elapsed());
        const Usage after = usageNow();
        faults.push_back(after.faults - before.faults);
        cpuMs.push_back(after.cpuMs - before.cpuMs);
        threadMs.push_back(after.threadMs - before.threadMs);
    }
};

// Misses and false codes of found against the planted codes (compared as name and record number).
void check(const Corpus &c, const QMap<QString, QString> &found, bool raw, int &missed, int &falseCodes)
{
    missed = falseCodes = 0;
    for (auto it = c.expected.constBegin(); it != c.expected.constEnd(); ++it) {
        const QString want = raw ? it.value() : nameAndNumber(it.value());
        if (found.value(it.key()) != want)
            ++missed;
    }
    for (auto it = found.constBegin(); it != found.constEnd(); ++it)
        if (!c.expected.contains(it.key()))
            ++falseCodes;
}

int runCorpus(Corpus &c, int repeats)
{
    if (!makeSet(c)) {
        std::fprintf(stderr, "cannot write the photos\n");
        return 1;
    }
    qint64 bytes = 0;
    for (const QString &file : c.files) {   // warm the page cache for all
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            bytes += f.readAll().size();
    }
    // How many photos our scan looks at beyond the first reduced copy: those whose copy shows a sign of a code.
    int signs = 0;
    for (const QString &file : c.files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const grayJpegReader jpeg(f.readAll());
        if (jpeg.isValid() && QRPhotoReader::mayShowCode(jpeg.read(QRPhotoReader::jpegDenominators(jpeg.size()).front())))
            ++signs;
    }
    const int threads = std::max(1, QThread::idealThreadCount());
    // VEXILO_BENCH_REFERENCES=0 runs our scan alone (for a profiler).
    const bool references = qgetenv("VEXILO_BENCH_REFERENCES") != "0";
    Times ours1, oursN, ref1, refN, zx1, zxN, stall1, stallN, dating1, datingN;
    QMap<QString, QString> found1, foundN, ref1Found, refNFound, zx1Found, zxNFound;
    std::vector<double> loads;
    for (int r = 0; r < repeats; ++r) {
        qint64 stall = 0;
        qint64 dating = 0;
        double load[1] = {0};
        if (getloadavg(load, 1) == 1)
            loads.push_back(load[0]);
        PixelPool::setThreadCount(1);
        ours1.run([&]() { found1 = runOurs(c.folder, stall, dating); });
        stall1.ms.push_back(stall);
        dating1.ms.push_back(dating);
        if (references) {
            ref1.run([&]() { ref1Found = runReference(c.files, 1); });
            zx1.run([&]() { zx1Found = runReference(c.files, 1, true); });
        }
        PixelPool::setThreadCount(threads);
        oursN.run([&]() { foundN = runOurs(c.folder, stall, dating); });
        stallN.ms.push_back(stall);
        datingN.ms.push_back(dating);
        if (references) {
            refN.run([&]() { refNFound = runReference(c.files, threads); });
            zxN.run([&]() { zxNFound = runReference(c.files, threads, true); });
        }
    }
    int groups = 0;
    PixelPool::setThreadCount(1);
    const qint64 sort1 = sortStall(c.folder, groups);
    PixelPool::setThreadCount(threads);
    const qint64 sortN = sortStall(c.folder, groups);
    PixelPool::setThreadCount(0);
    std::printf("\n%s: %d photos of %d x %d (%.0f MB), %d planted codes, all counted, %d repeats, %d threads\n",
                qPrintable(c.name), c.photos, c.width, c.height, bytes / 1048576.0, int(c.expected.size()), repeats,
                threads);
    std::printf("  photos whose first reduced copy shows a sign of a code (decoded at larger sizes unless read): %d\n",
                signs);
    std::printf("  load average (1 min) at the repeats: min %.1f, max %.1f\n",
                loads.empty() ? 0.0 : *std::min_element(loads.begin(), loads.end()),
                loads.empty() ? 0.0 : *std::max_element(loads.begin(), loads.end()));
    auto line = [&](const char *what, const Times &t, const QMap<QString, QString> &found, bool raw) {
        int missed = 0, falseCodes = 0;
        check(c, found, raw, missed, falseCodes);
        std::printf("  %-44s min %6lld ms  median %6lld ms  (%.1f ms a photo)  missed %d, false %d\n", what,
                    t.min(), t.median(), double(t.min()) / c.photos, missed, falseCodes);
        // Medians over the repeats: page faults and CPU time a photo, and how busy the calling thread was.
        std::printf("  %-44s page faults %.1f a photo, CPU %.1f ms a photo, calling thread busy %.0f %% of the "
                    "time\n",
                    "", double(medianOf(t.faults)) / c.photos, medianOf(t.cpuMs) / c.photos,
                    100.0 * medianOf(t.threadMs) / std::max<double>(1, double(t.median())));
        return missed + falseCodes;
    };
    int bad = 0;
    bad += line("scanFolder, 1 thread", ours1, found1, false);
    line("reference 1/4 gray + zbar, 1 thread", ref1, ref1Found, true);
    line("reference 1/4 gray + zxing once, 1 thread", zx1, zx1Found, true);
    bad += line(qPrintable(QStringLiteral("scanFolder, %1 threads").arg(threads)), oursN, foundN, false);
    line(qPrintable(QStringLiteral("reference 1/4 gray + zbar, %1 threads").arg(threads)), refN, refNFound, true);
    line(qPrintable(QStringLiteral("reference 1/4 gray + zxing once, %1 threads").arg(threads)), zxN, zxNFound, true);
    std::printf("  scanFolder listing, dating and ordering before the decodes: 1 thread median %lld ms; %d threads "
                "median %lld ms\n",
                dating1.median(), threads, datingN.median());
    std::printf("  longest event-loop stall during scanFolder (1 ms timer): 1 thread min %lld ms median %lld ms; "
                "%d threads min %lld ms median %lld ms\n",
                stall1.min(), stall1.median(), threads, stallN.min(), stallN.median());
    std::printf("  longest event-loop stall during sortIntoGroups (%d patients, every photo copied): 1 thread %lld ms; "
                "%d threads %lld ms\n",
                groups, sort1, threads, sortN);
    // The pool must find what one thread finds, photo for photo.
    for (const QString &file : c.files)
        if (found1.value(file) != foundN.value(file))
            std::printf("  differs at %d threads: %s: one thread [%s], %d threads [%s]\n", threads, qPrintable(file),
                        qPrintable(found1.value(file)), threads, qPrintable(foundN.value(file)));
    std::printf("  ours / reference at 1 thread: %.2f; at %d threads: %.2f; ours 1 thread / ours %d threads: %.2f "
                "(medians %.2f); reference 1 thread / reference %d threads: %.2f (medians %.2f)\n",
                ref1.min() ? double(ours1.min()) / ref1.min() : 0.0, threads,
                refN.min() ? double(oursN.min()) / refN.min() : 0.0, threads,
                oursN.min() ? double(ours1.min()) / oursN.min() : 0.0,
                oursN.median() ? double(ours1.median()) / oursN.median() : 0.0, threads,
                refN.min() ? double(ref1.min()) / refN.min() : 0.0,
                refN.median() ? double(ref1.median()) / refN.median() : 0.0);
    std::printf("  zxing reference 1 thread / %d threads: %.2f (medians %.2f)\n", threads,
                zxN.min() ? double(zx1.min()) / zxN.min() : 0.0, zxN.median() ? double(zx1.median()) / zxN.median() : 0.0);
    return bad == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    // One malloc heap for every thread, as the program starts; VEXILO_BENCH_HEAPS=threads leaves glibc a heap
    // for each thread.
    if (qgetenv("VEXILO_BENCH_HEAPS") != "threads")
        cellPictureCache::shareOneHeap();
    QGuiApplication app(argc, argv);
    initVexiloResources();
    const QStringList args = app.arguments();
    const QString folder = args.value(1, QStringLiteral("/tmp/vexilo-bench-qrphotos"));
    Corpus main;
    main.name = QStringLiteral("main corpus");
    main.folder = folder;
    main.photos = args.value(2, QStringLiteral("210")).toInt();
    main.codes = args.value(3, QStringLiteral("10")).toInt();
    main.width = args.value(4, QStringLiteral("4000")).toInt();
    main.height = args.value(5, QStringLiteral("3000")).toInt();
    const int repeats = std::max(1, args.value(6, QStringLiteral("3")).toInt());
    Corpus hard;
    hard.name = QStringLiteral("second corpus (16 MP, codes 12-33 % of the height, 5-40 degrees, blur 0-3 px)");
    hard.folder = folder + QStringLiteral("-second");
    hard.photos = std::max(main.photos / 2, 16);
    hard.codes = 16;
    hard.width = 4608;
    hard.height = 3456;
    hard.hard = true;
    Corpus busy;
    busy.name = QStringLiteral("third corpus (12 MP, every photo with a sheet of fine print, codes 25 % of the height)");
    busy.folder = folder + QStringLiteral("-print");
    busy.photos = std::max(main.photos / 4, 8);
    busy.codes = 4;
    busy.width = 4000;
    busy.height = 3000;
    busy.busy = true;
    // VEXILO_BENCH_CORPUS=main, second or print runs that corpus alone.
    const QByteArray only = qgetenv("VEXILO_BENCH_CORPUS");
    int bad = 0;
    if (only.isEmpty() || only == "main")
        bad = std::max(bad, runCorpus(main, repeats));
    if (only.isEmpty() || only == "second")
        bad = std::max(bad, runCorpus(hard, repeats));
    if (only.isEmpty() || only == "print")
        bad = std::max(bad, runCorpus(busy, repeats));
    return bad;
}
