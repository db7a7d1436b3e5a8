// Sorting page figures for one time point of 8 sorted photos: building the group page against decoding the
// photos at the cells' size, saving the views against QImage::save of the same pictures, and the peak memory
// of generating the slide images. Usage: bench_sorting [photo size in MB, default 3].
#include "photos/sorting/aligninfo.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/imagealigngroup.h"
#include "photos/sorting/imagealignmode.h"
#include "photos/sorting/mylabelsplite.h"
#include "shell/calyraapplication.h"
#include "shell/filehelpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    CalyraApplication app(argc, argv);
    const double mb = argc > 1 ? QByteArray(argv[1]).toDouble() : 3.0;
    QTemporaryDir dir;
    QTextStream out(stdout);
    std::vector<QString> photos;
    qint64 bytes = 0;
    for (int i = 0; i < 8; ++i) {
        photos.push_back(dir.filePath(QStringLiteral("%1.jpg").arg(i)));
        writePhoto(photos.back(), mb, i);
        bytes += QFile(photos.back()).size();
    }
    out << "photos: 8 x 4000x3000, " << bytes / 8 / 1000 << " kB each\n";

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

    // Group page: built, restored, shown at 1200 x 900 and painted once.
    QElapsedTimer timer;
    timer.start();
    auto *group = new imageAlignGroup(&record);
    group->restoreCells(dir.path(), &record);
    group->resize(1200, 900);
    group->show();
    QCoreApplication::processEvents();
    group->grab();
    for (myLabelSplite *cell : group->m_cells)
        cell->grab();   // every cell paints its view, decoding its photo
    const qint64 buildMs = timer.elapsed();
    std::vector<QSize> cellSizes;
    for (myLabelSplite *cell : group->m_cells)
        cellSizes.push_back(cell->size());

    timer.restart();
    for (size_t i = 0; i < photos.size(); ++i) {
        QImageReader reader(photos[i]);
        const QSize full = reader.size();
        reader.setScaledSize(full.scaled(cellSizes[i], Qt::KeepAspectRatioByExpanding));
        reader.read();
    }
    const qint64 decodeMs = timer.elapsed();
    out << "group page build+paint: " << buildMs << " ms; decode at cell size (QImageReader::setScaledSize): "
        << decodeMs << " ms; ratio " << double(buildMs) / std::max<qint64>(1, decodeMs) << "\n";

    // The whole pictures are decoded while the page waits for the user, a slice per event-loop turn; the
    // longest turn is what the user could feel.
    timer.restart();
    qint64 longestTurn = 0;
    QElapsedTimer turn;
    while (cellPictureCache::pendingPrefetches() > 0) {
        turn.start();
        QCoreApplication::processEvents();
        longestTurn = std::max(longestTurn, turn.elapsed());
    }
    out << "idle-time decode of the whole pictures: " << timer.elapsed() << " ms, longest event-loop turn "
        << longestTurn << " ms\n";

    // Save all views, as the save button does, once with the pictures decoded in idle time and once cold.
    const auto saveAll = [&](const QString &result) {
        makePath(result);
        QElapsedTimer t;
        t.start();
        for (myLabelSplite *cell : group->m_cells)
            cell->saveView(joinPath(result, cell->m_viewName + QStringLiteral(".jpg")));
        return t.elapsed();
    };
    const QString result = dir.filePath(QStringLiteral("align_result"));
    const qint64 saveMs = saveAll(result);
    cellPictureCache::forget();
    const qint64 coldMs = saveAll(dir.filePath(QStringLiteral("align_result_cold")));
    std::vector<QImage> outputs;
    for (myLabelSplite *cell : group->m_cells)
        outputs.push_back(QImage(joinPath(result, cell->m_viewName + QStringLiteral(".jpg"))));
    timer.restart();
    for (size_t i = 0; i < outputs.size(); ++i)
        outputs[i].save(dir.filePath(QStringLiteral("ref%1.jpg").arg(i)), "JPG");
    const qint64 refMs = timer.elapsed();
    out << "save views after idle time: " << saveMs << " ms; QImage::save of the same pictures: " << refMs
        << " ms; ratio " << double(saveMs) / std::max<qint64>(1, refMs) << "\n";
    out << "save views cold (each view rectangle read from its file): " << coldMs << " ms; ratio "
        << double(coldMs) / std::max<qint64>(1, refMs) << "\n";
    outputs.clear();

    // Slides.
    const long before = peakRssKb();
    timer.restart();
    auto *page = qobject_cast<imageAlignMode *>(group->m_pageStack.widget(0));
    page->makeSlideImages(dir.path(), record.time_name);
    out << "slides: " << timer.elapsed() << " ms, head " << (page->m_headImagePath.isEmpty() ? "missing" : "written")
        << ", teeth " << (page->m_toothImagePath.isEmpty() ? "missing" : "written") << "; peak RSS " << before / 1024
        << " MB before, " << peakRssKb() / 1024 << " MB after\n";
    delete group;
    return 0;
}
