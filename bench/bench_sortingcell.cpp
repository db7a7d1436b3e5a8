// Benchmark of the sorting cell on 3 MB photographs (2000 x 1500): a brightness or contrast step beside a bare
// QPainter::drawImage of the cached view, straightening beside Qt's own QTransform rotation and crop, and
// saveView beside QImage::save of the cut picture. Not a test: it prints figures.
//   bench_sortingcell [work folder]
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/celladjustments.h"
#include "photos/sorting/celledits.h"
#include "photos/sorting/sortingsession.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "photos/sorting/straightengeometry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Median time of runs of job in milliseconds.
double medianMs(int runs, const std::function<void()> &job)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        job();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A photograph-like picture: smooth shapes with sensor-like noise, so that a JPEG of it weighs about 3 MB.
QImage makePhoto()
{
    QImage image(2000, 1500, QImage::Format_RGB32);
    QRandomGenerator rng(15);
    for (int y = 0; y < image.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(112)) - 56;
            const int r = std::clamp(150 + int(60 * std::sin(x / 97.0)) + n, 0, 255);
            const int g = std::clamp(120 + int(50 * std::cos(y / 71.0)) + n, 0, 255);
            const int b = std::clamp(110 + int(40 * std::sin((x + y) / 53.0)) + n, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

// Medians of ours and of the reference, run alternately so that a busy machine slows both alike.
std::pair<double, double> compare(int runs, const std::function<void()> &ours, const std::function<void()> &ref)
{
    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(medianMs(1, ours));
        b.push_back(medianMs(1, ref));
    }
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return {a[a.size() / 2], b[b.size() / 2]};
}

void row(const char *what, double ours, const char *refWhat, double ref, double target)
{
    std::printf("%-44s %9.2f ms | %-40s %9.2f ms | ratio %5.2f (target <= %.1f) %s\n", what, ours, refWhat, ref,
                ours / ref, target, ours / ref <= target ? "met" : "MISSED");
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir temp;
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(work);
    const QString photoPath = QDir(work).filePath(QStringLiteral("photo.jpg"));
    const QImage photo = makePhoto();
    photo.save(photoPath, "JPG", 98);
    std::printf("photo %dx%d, %.2f MB JPEG\n", photo.width(), photo.height(),
                QFileInfo(photoPath).size() / 1048576.0);

    // The face view rectangle of the photograph, shown in a cell of 402 x 460 pixels.
    cell_template_info info;
    info.m_viewName = QStringLiteral("正面");
    info.m_aspectWidth = 3.4;
    info.m_aspectHeight = 3.9;
    // The cell shows what the sorting session holds for it, as on a group page.
    sortingSession session;
    const align_group_info *group = session.addGroup(std::make_unique<align_group_info>());
    session.openPage(group, {info.m_viewName}, false, sortingSession::defaultMarkText());
    myLabelSplite cell(&session, group, info, myLabelSplite::PhotoCell, nullptr);
    QObject::connect(&session, &sortingSession::cellChanged, &cell, [&cell] { cell.showRecord(); });
    session.placeCell(group, info.m_viewName, [&](sorting_view_cell &r) {
        r.picturePath = photoPath;
        r.anchors.pictureSize = photo.size();
        setCellViewRect(r.values, r.anchors, QRectF(346, 0, 1307, 1499), true);
        r.mark.text = QStringLiteral("VEXILO");
    });
    cell.resize(402, 460);
    cell.show();
    QImage screen(cell.size(), QImage::Format_RGB32);
    cell.render(&screen);
    const QImage cached = cell.m_viewPixmap->toImage();

    // 1. One slider step: brightness or contrast changed through the cell's adjustments, then a repaint.
    int step = 0;
    const auto slider = compare(61, [&]() {
        ++step;
        cellAdjustments adjust = cell.adjustments();
        if (step % 2)
            adjust.brightness = 1 + step % 60;
        else
            adjust.contrast = 80 + step % 60;
        cell.setAdjustments(adjust);
        cell.render(&screen);
    }, [&]() {
        QPainter p(&screen);
        p.drawImage(QRect(1, 1, cell.width() - 2, cell.height() - 2), cached);
    });
    row("slider step (tone + repaint)", slider.first, "QPainter::drawImage of the cached view", slider.second, 2.0);

    // 2. Straightening: a tilted frontal photograph, turned and cut.
    straightenGeometry::refPoints refs {};
    refs[0] = QPointF(700, 640);
    refs[2] = QPointF(1300, 600);
    QPointF centre;
    const double angle = straightenGeometry::turnAngle(QStringLiteral("正面"), refs, &centre);
    const QRect crop = straightenGeometry::cropRect(photo.width(), photo.height(), angle, centre);
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotate(angle);
    turn.translate(-centre.x(), -centre.y());
    const QRect bounds = turn.mapRect(QRectF(photo.rect())).toAlignedRect();
    QImage sink;
    const auto straight = compare(11, [&]() {
        sink = straightenGeometry::straighten(photo, QStringLiteral("正面"), refs).image;
    }, [&]() {
        sink = photo.transformed(turn, Qt::SmoothTransformation).copy(crop.translated(-bounds.topLeft()));
    });
    row("straighten (turn + crop)", straight.first, "QImage::transformed + copy", straight.second, 1.5);

    // The whole cell step with its file work, beside the same file work around Qt's transform.
    cell.m_photoPath = photoPath;
    cell.m_timePointDir = work;
    cell.m_refPoints = refs;
    const QString refRot = QDir(work).filePath(QStringLiteral("ref_rot.jpg"));
    const auto straightFile = compare(7, [&]() { cell.straighten(); }, [&]() {
        QImageReader reader(photoPath);
        reader.setAutoTransform(true);
        reader.read().transformed(turn, Qt::SmoothTransformation).copy(crop.translated(-bounds.topLeft()))
            .save(refRot, "JPG");
    });
    row("straighten with decode and JPEG write", straightFile.first, "decode + transformed + copy + save",
        straightFile.second, 1.5);

    // 3. saveView: the view rectangle with the watermark as JPEG.
    const QString viewPath = QDir(work).filePath(QStringLiteral("view.jpg"));
    const QString refView = QDir(work).filePath(QStringLiteral("ref_view.jpg"));
    // The reference cuts the same decoded picture that the cell shows.
    const QImage decoded(photoPath);
    const QImage cut = decoded.copy(cellCutRect(cell.values().bbox1, decoded.size()));
    const auto save = compare(11, [&]() { cell.saveView(viewPath); }, [&]() { cut.save(refView, "JPG"); });
    row("saveView (picture read before)", save.first, "QImage::save of the cut picture", save.second, 1.5);
    const auto cold = compare(7, [&]() {
        cellPictureCache::forget();
        cell.saveView(viewPath);
    }, [&]() { cut.save(refView, "JPG"); });
    row("saveView (picture not read before)", cold.first, "QImage::save of the cut picture", cold.second, 1.5);
    return 0;
}
