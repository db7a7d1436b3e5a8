// Sorting page figures for one time point of 8 sorted photos, each beside an in-process reference on the same
// files in the same run, in interleaved rounds (min and median): building the group page against decoding the
// photos at the cells' size with QImageReader at 1 and N threads; saving the views straight after the build
// (nothing decoded whole; the save button's path, with the pool and with one thread) and after the idle-time
// decode against QImage::save of the same pictures, and the cold saves against the whole job done with Qt's own
// calls at the same thread count (each view's rectangle read from its photo with a clip rectangle, encoded,
// written and synced); the peak memory of generating the slide images.
// Usage: bench_sorting [photo size in MB, default 3] [rounds, default 5].
#include "photos/sorting/aligninfo.h"
#include "photos/sorting/celladjustments.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/cellviewbatch.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmode.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/jobcontext.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/pixelpool.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

namespace {

const char *const kViews[] = {"正面", "正面微笑", "侧面", "上颌牙列", "下颌牙列", "右侧咬合", "正面咬合", "左侧咬合"};

long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// A photo of about mb megabytes as JPEG: noise keeps it from compressing away.
void writePhoto(const QString &path, double mb, int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator rng{quint32(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 8 + seed * 30) & 255, (y / 8) & 255, int(rng.bounded(256u)) / 2 + 64);
    }
    int quality = 90;
    for (;;) {
        image.save(path, "JPG", quality);
        if (QFile(path).size() >= mb * 1e6 * 0.85 || quality >= 100)
            break;
        quality += 3;
    }
}

struct figures
{
    std::vector<double> ms;
    void add(qint64 nsecs) { ms.push_back(nsecs / 1e6); }
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

qint64 timed(const std::function<void()> &job)
{
    QElapsedTimer t;
    t.start();
    job();
    return t.nsecsElapsed();
}

// Runs job(i) for i in [0, n) on threads threads of Qt's pool (the calling thread with 1).
void forAll(int n, int threads, const std::function<void(int)> &job)
{
    if (threads <= 1) {
        for (int i = 0; i < n; ++i)
            job(i);
        return;
    }
    std::atomic<int> next {0};
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    for (int t = 0; t < threads; ++t)
        pool.start([&]() {
            for (int i = next++; i < n; i = next++)
                job(i);
        });
    pool.waitForDone();
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void row(QTextStream &out, const char *what, const figures &ours, const char *refWhat, const figures &ref)
{
    out << qSetRealNumberPrecision(4) << what << ": min " << ours.min() << " ms, median " << ours.median()
        << " ms | " << refWhat << ": min " << ref.min() << " ms, median " << ref.median() << " ms | ratio of medians "
        << ours.median() / ref.median() << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    cellPictureCache::shareOneHeap();   // as the program starts
    CalyraApplication app(argc, argv);
    const double mb = argc > 1 ? QByteArray(argv[1]).toDouble() : 3.0;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
    const int threads = PixelPool::threadCount();
    QTemporaryDir dir;
    QTextStream out(stdout);
    std::vector<QString> photos;
    qint64 bytes = 0;
    for (int i = 0; i < 8; ++i) {
        photos.push_back(dir.filePath(QStringLiteral("%1.jpg").arg(i)));
        writePhoto(photos.back(), mb, i);
        bytes += QFile(photos.back()).size();
    }
    out << "photos: 8 x 4000x3000, " << bytes / 8 / 1000 << " kB each; cores " << QThread::idealThreadCount()
        << ", picture threads " << threads << "; " << rounds << " rounds\n";

    align_group_info record;
    record.time_name = QStringLiteral("2024-05-06");
    for (int i = 0; i < 8; ++i) {
        align_cell_info c;
        c.dir_name = record.time_name;
        c.class_name = QString::fromUtf8(kViews[i]);
        c.image_path = photos[size_t(i)];
        c.bbox = QRectF(400, 300, 3400, i < 3 ? 2400 : 1600);
        record.cell_list.push_back(c);
    }

    // Group page: built, restored, shown at 1200 x 900 and painted once, with nothing cached.
    sortingSession session;
    std::unique_ptr<imageAlignGroup> group;
    const auto build = [&]() {
        group.reset();
        cellPictureCache::forget();
        return timed([&]() {
            group = std::make_unique<imageAlignGroup>(session, &record);
            group->restoreCells(dir.path(), &record);
            // Shown as the controller shows a group: its first page, the shared cells moved into that page.
            group->m_pageStack.setCurrentIndex(0);
            if (auto *mode = qobject_cast<imageAlignMode *>(group->m_pageStack.currentWidget()))
                mode->showMode(0);
            group->resize(1200, 900);
            group->show();
            QCoreApplication::processEvents();
            group->grab();   // the shown cells paint their views, decoding their photos
            for (myLabelSplite *cell : group->m_cells)
                cell->grab();
        });
    };
    // Saves all views as the save button does (sortingSession::saveResults without the state files).
    const auto saveAll = [&](const QString &result) {
        makePath(result);
        return timed([&]() {
            std::vector<cellViewSource> views;
            for (myLabelSplite *cell : group->m_cells)
                views.push_back(cell->viewSource());
            cellViewBatch batch(std::move(views));
            jobContext context([] { QCoreApplication::processEvents(); });
            batch.saveInOrder(
                [&](int i, const cellViewBatch::commitViews &) {
                    return joinPath(result, group->m_cells[size_t(i)]->m_viewName + QStringLiteral(".jpg"));
                },
                {}, context);
        });
    };
    std::vector<QSize> cellSizes;
    const auto decodeAtCellSize = [&](int n) {
        return timed([&]() {
            forAll(int(photos.size()), n, [&](int i) {
                QImageReader reader(photos[size_t(i)]);
                const QSize full = reader.size();
                reader.setScaledSize(full.scaled(cellSizes[size_t(i)], Qt::KeepAspectRatioByExpanding));
                reader.read();
            });
        });
    };
    // The saved views, read one at a time outside the timing: the reference holds no more than one in memory,
    // so that the peak memory figures are the page's.
    std::vector<QString> outputs;
    const auto qtSave = [&]() {
        qint64 nsecs = 0;
        for (size_t i = 0; i < outputs.size(); ++i) {
            const QImage view(outputs[i]);
            nsecs += timed([&]() { view.save(dir.filePath(QStringLiteral("ref%1.jpg").arg(i)), "JPG"); });
        }
        return nsecs;
    };

    // The cold save's fair reference: the whole job of each view with Qt's calls on n threads, nothing shared
    // with the program: the view rectangle decoded from the photo (QImageReader's clip rectangle), encoded as
    // JPEG at Qt's default quality, written to a new file, synced and put in place.
    const QString refDir = dir.filePath(QStringLiteral("ref_whole"));
    makePath(refDir);
    const auto wholeJob = [&](int n) {
        return timed([&]() {
            forAll(int(record.cell_list.size()), n, [&](int i) {
                const align_cell_info &c = record.cell_list[size_t(i)];
                QImageReader reader(c.image_path);
                reader.setClipRect(cellCutRect(c.bbox, reader.size()));
                const QImage cut = reader.read();
                QSaveFile file(joinPath(refDir, c.class_name + QStringLiteral(".jpg")));
                if (cut.isNull() || !file.open(QIODevice::WriteOnly) || !cut.save(&file, "JPG") || !file.flush()
                    || ::fdatasync(int(file.handle())) != 0 || !file.commit())
                    std::abort();
            });
        });
    };

    figures built, ref1, refN, coldPool, coldOne, saveRef, wholeRefPool, wholeRefOne;
    bool same = true;
    const QString coldDir = dir.filePath(QStringLiteral("align_result_cold"));
    const QString oneDir = dir.filePath(QStringLiteral("align_result_one"));
    long peakBuilt = 0, peakCold = 0;
    for (int r = 0; r < rounds; ++r) {
        built.add(build());
        peakBuilt = std::max(peakBuilt, peakRssKb());
        if (cellSizes.empty())
            for (myLabelSplite *cell : group->m_cells)
                cellSizes.push_back(cell->size());
        coldPool.add(saveAll(coldDir));   // straight after the build: nothing decoded whole
        peakCold = std::max(peakCold, peakRssKb());
        wholeRefPool.add(wholeJob(threads));
        ref1.add(decodeAtCellSize(1));
        refN.add(decodeAtCellSize(threads));
        if (outputs.empty())
            for (myLabelSplite *cell : group->m_cells)
                outputs.push_back(joinPath(coldDir, cell->m_viewName + QStringLiteral(".jpg")));
        saveRef.add(qtSave());
        build();
        PixelPool::setThreadCount(1);
        coldOne.add(saveAll(oneDir));
        PixelPool::setThreadCount(0);
        wholeRefOne.add(wholeJob(1));
    }
    row(out, "group page build+paint", built, "decode at cell size (QImageReader::setScaledSize), 1 thread", ref1);
    out << qSetRealNumberPrecision(4) << "  same decode on " << threads << " threads: median " << refN.median()
        << " ms; build / that: " << built.median() / refN.median() << "\n";
    row(out, "cold save (after build, pool)", coldPool, "QImage::save of the same pictures", saveRef);
    row(out, "cold save (after build, one thread)", coldOne, "QImage::save of the same pictures", saveRef);
    const QByteArray wholeN = QByteArray("clip read, encode, write and sync of the same views on ")
                                  + QByteArray::number(threads) + " threads";
    row(out, "cold save (after build, pool)", coldPool, wholeN.constData(), wholeRefPool);
    row(out, "cold save (after build, one thread)", coldOne, "the same on one thread", wholeRefOne);

    // The whole pictures are decoded while the page waits for the user, a slice per event-loop turn; the
    // longest turn is what the user could feel.
    QElapsedTimer timer;
    timer.start();
    qint64 longestTurn = 0;
    QElapsedTimer turn;
    while (cellPictureCache::pendingPrefetches() > 0) {
        turn.start();
        QCoreApplication::processEvents();
        longestTurn = std::max(longestTurn, turn.elapsed());
    }
    out << "idle-time decode of the whole pictures: " << timer.elapsed() << " ms, longest event-loop turn "
        << longestTurn << " ms\n";
    out << "peak RSS: " << peakBuilt / 1024 << " MB after the builds, " << peakCold / 1024
        << " MB after the cold saves, " << peakRssKb() / 1024 << " MB after the idle-time decode\n";
    const QString result = dir.filePath(QStringLiteral("align_result"));
    figures warm, warmRef;
    for (int r = 0; r < rounds; ++r) {
        warm.add(saveAll(result));
        warmRef.add(qtSave());
    }
    row(out, "save after idle-time decode", warm, "QImage::save of the same pictures", warmRef);
    for (myLabelSplite *cell : group->m_cells) {
        const QString name = cell->m_viewName + QStringLiteral(".jpg");
        const QByteArray warmBytes = contents(joinPath(result, name));
        same = same && !warmBytes.isEmpty() && contents(joinPath(coldDir, name)) == warmBytes
               && contents(joinPath(oneDir, name)) == warmBytes;
    }
    out << "saved bytes: pool cold, one-thread cold and warm saves " << (same ? "identical" : "DIFFER") << "\n";
    outputs.clear();

    // Slides, made as often as the rest; the peak memory measured as for the phases before.
    auto *page = qobject_cast<imageAlignMode *>(group->m_pageStack.widget(0));
    const long beforeSlides = peakRssKb();
    figures slides;
    for (int r = 0; r < rounds; ++r)
        slides.add(timed([&]() { page->makeSlideImages(dir.path(), record.time_name); }));
    out << qSetRealNumberPrecision(4) << "slides: min " << slides.min() << " ms, median " << slides.median()
        << " ms, head " << (page->m_headImagePath.isEmpty() ? "missing" : "written") << ", teeth "
        << (page->m_toothImagePath.isEmpty() ? "missing" : "written") << "\n";
    out << "peak RSS: " << beforeSlides / 1024 << " MB before the slides, " << peakRssKb() / 1024
        << " MB after making them\n";
    group.reset();
    return same ? 0 : 1;
}
