// Event-loop stalls of the long jobs on the GUI thread: a 1 ms timer probe records the longest gap between two
// of its turns while the job runs the way the program runs it (its own progress dialog letting events through).
// Jobs: the sorting save (sortingSession::saveResults under the save's progress dialog), the slide page loading
// its slides in the main window, and the package export and import (under a window-modal progress dialog as the
// patient list shows it); at 50, 500 and 2000 photos, with one pixel thread and with the pool. The photos are
// hard links to a few distinct JPEGs, so that every path is its own file to the program.
// Not a test: it prints figures.
//   bench_stalls [sizes, default 50,500,2000] [photo WxH, default 4000x3000] [jobs, default all: sorting,slides,package]
#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "patients/patientpackage.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/widgets/photoprogressdialog.h"
#include "photos/sorting/aligninfo.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/sortingsession.h"
#include "resources/vexiloresources.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/pixelpool.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "slideshow/pptalignfile.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/middlewidgetimageppt.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QScreen>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

const QStringList kViews = {"正面", "正面微笑", "侧面", "上颌牙列", "下颌牙列", "右侧咬合", "正面咬合", "左侧咬合"};
const int kDistinct = 8;

// The longest gap between two turns of a 1 ms timer, from start() to stop(): what a user could feel.
class stallProbe
{
public:
    stallProbe()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { tick(); });
    }
    void start()
    {
        m_longest = 0;
        m_turns = 0;
        m_since.start();
        m_timer.start();
    }
    // Milliseconds of the longest gap, the last one (to the job's end) included.
    double stop()
    {
        tick();
        m_timer.stop();
        return m_longest;
    }
    int turns() const { return m_turns; }

private:
    void tick()
    {
        m_longest = std::max(m_longest, m_since.nsecsElapsed() / 1e6);
        ++m_turns;
        m_since.restart();
    }
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
    int m_turns = 0;
};

QByteArray noiseJpeg(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator rng{quint32(seed)};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x / 8 + seed * 30) & 255, (y / 8) & 255, int(rng.bounded(256u)) / 2 + 64);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// count photo paths under dir, hard links to the distinct files (written once in dir/distinct).
std::vector<QString> linkedPhotos(const QString &dir, const std::vector<QString> &distinct, int count,
                                  const std::function<QString(int)> &relative)
{
    std::vector<QString> paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(dir).filePath(relative(i));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        if (::link(QFile::encodeName(distinct[size_t(i % distinct.size())]).constData(),
                   QFile::encodeName(path).constData()) != 0)
            QFile::copy(distinct[size_t(i % distinct.size())], path);
        paths.push_back(path);
    }
    return paths;
}

class saveView : public sortingSession::view
{
public:
    bool resultCells(const align_group_info &group, std::vector<sorting_view_cell> &out) const override
    {
        const auto it = cells.find(&group);
        if (it == cells.end())
            return false;
        out = it->second;
        return true;
    }
    std::map<const align_group_info *, std::vector<sorting_view_cell>> cells;
};

// The sorting save of count photos, eight views a time point, all saved, under the save's progress dialog.
double sortingSave(const QString &root, const std::vector<QString> &distinct, int count, QSize photo, QWidget *owner)
{
    const QString lib = QDir(root).filePath(QStringLiteral("sorting-%1").arg(count));
    const int groups = (count + 7) / 8;
    const std::vector<QString> photos = linkedPhotos(lib, distinct, count, [](int i) {
        return QStringLiteral("%1/%2/%3.jpg")
            .arg(QDate(2020, 1, 1).addDays(i / 8).toString(QStringLiteral("yyyy-MM-dd")), patientLayout::imageZooDirName())
            .arg(i % 8);
    });
    sortingSession session;
    saveView v;
    session.setView(&v);
    for (int g = 0; g < groups; ++g) {
        auto group = std::make_unique<align_group_info>();
        group->time_name = QDate(2020, 1, 1).addDays(g).toString(QStringLiteral("yyyy-MM-dd"));
        align_group_info *added = session.addGroup(std::move(group));
        std::vector<sorting_view_cell> &cells = v.cells[added];
        for (int k = 0; k < 8 && g * 8 + k < count; ++k) {
            sorting_view_cell cell;
            cell.index = k;
            cell.selected = true;
            cell.viewName = kViews[k];
            cell.picturePath = photos[size_t(g * 8 + k)];
            cell.values.bbox1 = QRectF(photo.width() / 10, photo.height() / 10, photo.width() * 0.85,
                                       photo.height() * (k < 3 ? 0.8 : 0.55));
            cell.mark = cellWatermark{QStringLiteral("VEXILO"), QStringLiteral("DejaVu Sans"), 24,
                                      QColor(255, 0, 0, 100), 0};
            cell.viewWidth = 300;
            cells.push_back(cell);
        }
        // The session takes the page's cells as a run places a group.
        session.placeCells(added);
    }
    cellPictureCache::forget();
    // The page has painted its cells' watermarks before any save: the font is known by then.
    QFontInfo(QFont(QStringLiteral("DejaVu Sans"))).family();
    stallProbe probe;
    probe.start();
    std::unique_ptr<photoProgressDialog> progress;
    const bool ok = session.saveResults(lib, true, [&progress, owner](int value, int maximum) {
        if (!progress)
            progress = std::make_unique<photoProgressDialog>(QStringLiteral("图片整理结果保存"), maximum, 800, owner);
        else
            progress->step(value);
    });
    progress.reset();
    const double longest = probe.stop();
    cellPictureCache::forget();
    QDir(lib).removeRecursively();
    return ok ? longest : -1;
}

struct mainSetup
{
    MainWindow *window = nullptr;
    middleWidgetFunctions *functions = nullptr;
    imagePPTCtrl *ctrl = nullptr;
    QString pptDir;
};

bool makePatient(mainSetup &s, const QString &root)
{
    const QString patients = joinPath(root, QStringLiteral("patients"));
    makePath(patients);
    g_app->setPatientsDir(patients);
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) != 0)
        return false;
    CPatientRecord rec;
    rec.PatientName = QStringLiteral("Stall");
    rec.PatientDoctor = QStringLiteral("王医生");
    rec.PatientGender = QStringLiteral("1");
    rec.PatientBirthday = QStringLiteral("2008-05-12");
    db.insertPatient(&rec);
    db.closeDataBase();
    s.pptDir = joinPath(getPatientImageAlignDir(rec), QStringLiteral("ppt_align"));
    makePath(s.pptDir);
    s.window = MainWindow::instance();
    g_app->m_mainWindow = s.window;
    g_app->setLoginState(3, QStringLiteral("13900000000"), QStringLiteral("Demo"), 0, QString(), QString(),
                         QStringLiteral("Vexilo Clinic"));
    s.window->setGeometry(QGuiApplication::primaryScreen()->geometry());
    s.window->show();
    s.functions = s.window->m_middleWidget.m_functions;
    s.ctrl = s.functions->m_pageImagePPT->m_pptCtrl;
    s.window->m_middleWidget.m_patientList->refreshSearch();
    s.window->m_middleWidget.m_patientList->selectRow(0);
    QCoreApplication::processEvents();
    return true;
}

// The slide page of count slides shown from another page, as its button does.
double slidePage(mainSetup &s, const std::vector<QString> &distinctSlides, int count)
{
    QDir(s.pptDir).removeRecursively();
    makePath(s.pptDir);
    const std::vector<QString> slides = linkedPhotos(s.pptDir, distinctSlides, count, [](int i) {
        return QStringLiteral("%1%2").arg(QDate(2020, 1, 1).addDays(i / 2).toString(QStringLiteral("yyyy-MM-dd")),
                                          i % 2 == 0 ? QStringLiteral("_head.jpg") : QStringLiteral("_tooth.jpg"));
    });
    if (!writePptAlignFile(s.pptDir, slides))
        return -1;
    s.functions->m_btnFunction[0]->click();
    s.ctrl->clearPPT();
    QCoreApplication::processEvents();
    stallProbe probe;
    probe.start();
    s.functions->m_btnFunction[3]->click();
    const double longest = probe.stop();
    return int(s.ctrl->m_slideFiles.size()) == count ? longest : -1;
}

// A window-modal progress dialog as the patient list shows over a package job: setValue lets events through.
PackageProgress dialogProgress(QProgressDialog &dialog)
{
    return [&dialog](int value, int maximum, const QString &label) {
        if (dialog.labelText() != label)
            dialog.setLabelText(label);
        if (dialog.maximum() != maximum)
            dialog.setRange(0, maximum);
        dialog.setValue(value);
    };
}

// Lets the events through between two pieces of a package job, as the patient list does.
PackageKeepAlive dialogKeepAlive()
{
    return [] { QCoreApplication::processEvents(); };
}

// Export of count photos (50 a patient) to a package and its import into an empty folder; the two stalls.
// The package and the extracted copy each take about count photos of disk: without that room, -1.
std::pair<double, double> packageJobs(const QString &root, const std::vector<QString> &distinct, int count,
                                      QWidget *owner)
{
    qint64 photoBytes = 0;
    for (const QString &path : distinct)
        photoBytes += QFileInfo(path).size();
    const qint64 needed = 2 * count * (photoBytes / qint64(distinct.size())) + (qint64(1) << 30);
    if (QStorageInfo(root).bytesAvailable() < needed) {
        std::fprintf(stderr, "package jobs of %d photos need %lld MB of disk in %s\n", count, needed >> 20,
                     qPrintable(root));
        return {-1, -1};
    }
    const QString work = QDir(root).filePath(QStringLiteral("package-%1").arg(count));
    const QString patientsDir = QDir(work).filePath(QStringLiteral("patients"));
    const int perPatient = 50;
    const int patients = (count + perPatient - 1) / perPatient;
    std::vector<CPatientRecord> records;
    QDir().mkpath(work);
    CPatientDB source;
    if (source.openDataBase(QDir(work).filePath(QStringLiteral("source.db"))) != 0)
        return {-1, -1};
    for (int p = 0; p < patients; ++p) {
        CPatientRecord r;
        r.PatientName = QStringLiteral("患者%1").arg(p + 1, 3, 10, QLatin1Char('0'));
        r.PatientBirthday = QStringLiteral("2008-03-01");
        r.PatientGender = QString::number(p % 2);
        r.PatientDoctor = QStringLiteral("Dr");
        r.PatientDate = QStringLiteral("2021-01-01");
        r.LastTime = QStringLiteral("2021-06-01 09:00:00");
        if (source.insertPatient(&r) != 1)
            return {-1, -1};
        const QString dir = QDir(patientsDir).filePath(r.PatientName);
        QDir().mkpath(dir);
        QFile record(patientLayout::recordFile(dir, r.PatientName));
        if (!record.open(QIODevice::WriteOnly) || record.write(QByteArray(2048, 'v')) != 2048)
            return {-1, -1};
        const int photos = std::min(perPatient, count - p * perPatient);
        linkedPhotos(dir, distinct, photos, [](int i) {
            return QStringLiteral("%1/2021-0%2-01/%3/%4.jpg")
                .arg(patientLayout::imageAlignDirName())
                .arg(1 + i % 2)
                .arg(patientLayout::imageZooDirName())
                .arg(i / 2 + 1);
        });
        // Each time point's photo index, as the library writes it: the import enciphers it again.
        for (int month = 1; month <= 2; ++month) {
            QJsonArray list;
            for (int i = month - 1; i < photos; i += 2)
                list.append(zooEntry(QStringLiteral("%1.jpg").arg(i / 2 + 1), QStringLiteral("IMG_%1.JPG").arg(i),
                                     QStringLiteral("2021-0%1-01 09:00:00").arg(month)));
            writeZooIndex(QStringLiteral("%1/%2/2021-0%3-01/%4")
                              .arg(dir, patientLayout::imageAlignDirName())
                              .arg(month)
                              .arg(patientLayout::imageZooDirName()),
                          QJsonObject {{QStringLiteral("img_list"), list}});
        }
        records.push_back(r);
    }
    source.closeDataBase();
    const QString package = QDir(work).filePath(QStringLiteral("out.vxpk"));
    const QString staging = QDir(work).filePath(QStringLiteral("stage"));
    stallProbe probe;
    double exportStall = -1;
    {
        QProgressDialog dialog(owner);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(1);
        dialog.setCancelButton(nullptr);
        dialog.setAutoReset(false);
        dialog.setAutoClose(false);
        dialog.show();
        PatientPackageExporter exporter(package, records, patientsDir, staging);
        exporter.setProgress(dialogProgress(dialog));
        exporter.setKeepAlive(dialogKeepAlive());
        probe.start();
        const PackageExportResult r = exporter.run();
        exportStall = probe.stop();
        if (r.outcome != PackageExportResult::Outcome::Written)
            exportStall = -1;
    }
    double importStall = -1;
    {
        const QString imported = QDir(work).filePath(QStringLiteral("imported"));
        QDir().mkpath(imported);
        CPatientDB db;
        if (db.openDataBase(QDir(work).filePath(QStringLiteral("import.db"))) != 0)
            return {exportStall, -1};
        QProgressDialog dialog(owner);
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(1);
        dialog.setCancelButton(nullptr);
        dialog.setAutoReset(false);
        dialog.setAutoClose(false);
        dialog.show();
        PatientPackageImporter importer(package, imported, staging);
        importer.setProgress(dialogProgress(dialog));
        importer.setKeepAlive(dialogKeepAlive());
        probe.start();
        const PackageImportResult r = importer.run(db);
        importStall = probe.stop();
        db.closeDataBase();
        if (r.succeeded != patients)
            importStall = -1;
    }
    QDir(work).removeRecursively();
    return {exportStall, importStall};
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

    std::vector<int> sizes = {50, 500, 2000};
    QSize photo(4000, 3000);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1) {
        sizes.clear();
        for (const QString &n : args[1].split(QLatin1Char(',')))
            if (n.toInt() > 0)
                sizes.push_back(n.toInt());
    }
    if (args.size() > 2) {
        const QStringList wh = args[2].split(QLatin1Char('x'));
        if (wh.size() == 2)
            photo = QSize(wh[0].toInt(), wh[1].toInt());
    }
    const QStringList jobs = args.size() > 3 ? args[3].split(QLatin1Char(','))
                                             : QStringList{QStringLiteral("sorting"), QStringLiteral("slides"),
                                                           QStringLiteral("package")};

    QTemporaryDir root(QStringLiteral("/tmp/vexilo-stalls-XXXXXX"));
    std::vector<QString> distinct, slides;
    makePath(joinPath(root.path(), QStringLiteral("distinct")));
    for (int i = 0; i < kDistinct; ++i) {
        const QString path = QDir(root.path()).filePath(QStringLiteral("distinct/%1.jpg").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(noiseJpeg(photo, i)) <= 0)
            return 1;
        distinct.push_back(path);
        const QString slide = QDir(root.path()).filePath(QStringLiteral("distinct/slide%1.jpg").arg(i));
        QFile slideFile(slide);
        if (!slideFile.open(QIODevice::WriteOnly) || slideFile.write(noiseJpeg(QSize(2000, 5000), 40 + i)) <= 0)
            return 1;
        slides.push_back(slide);
    }
    mainSetup s;
    if (!makePatient(s, root.path()))
        return 1;
    const int pool = PixelPool::threadCount();
    std::printf("cores %d, pool %d threads; photos %dx%d (%lld kB), slides 2000x5000; longest event-loop gap in ms "
                "(1 ms timer probe)\n",
                QThread::idealThreadCount(), pool, photo.width(), photo.height(),
                QFileInfo(distinct.front()).size() / 1000);
    std::printf("%-22s %7s %12s %12s\n", "job", "photos", "1 thread", "pool");
    std::fflush(stdout);
    for (const int n : sizes) {
        double save[2], page[2], exported[2], imported[2];
        for (int t = 0; t < 2; ++t) {
            PixelPool::setThreadCount(t == 0 ? 1 : pool);
            if (jobs.contains(QLatin1String("sorting")))
                save[t] = sortingSave(root.path(), distinct, n, photo, s.window);
            if (jobs.contains(QLatin1String("slides")))
                page[t] = slidePage(s, slides, n);
            if (jobs.contains(QLatin1String("package"))) {
                const auto package = packageJobs(root.path(), distinct, n, s.window);
                exported[t] = package.first;
                imported[t] = package.second;
            }
        }
        PixelPool::setThreadCount(0);
        if (jobs.contains(QLatin1String("sorting")))
            std::printf("%-22s %7d %12.1f %12.1f\n", "sorting save", n, save[0], save[1]);
        if (jobs.contains(QLatin1String("slides")))
            std::printf("%-22s %7d %12.1f %12.1f\n", "slide page", n, page[0], page[1]);
        if (jobs.contains(QLatin1String("package"))) {
            std::printf("%-22s %7d %12.1f %12.1f\n", "package export", n, exported[0], exported[1]);
            std::printf("%-22s %7d %12.1f %12.1f\n", "package import", n, imported[0], imported[1]);
        }
        std::fflush(stdout);
    }
    return 0;
}
