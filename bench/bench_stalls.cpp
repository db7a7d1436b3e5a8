// Event-loop stalls of the long jobs on the GUI thread: a 1 ms timer probe records the longest gap between two
// of its turns (and the gaps over 100 ms) while the job runs the way the program runs it (its own progress dialog
// letting events through). Jobs: the photo import into the shown library and that library's page loaded afresh
// (the main window's library page), the QR sort (every photo copied into its patient's folder), the sorting save
// (sortingSession::saveResults under the save's progress dialog), the slide page loading its slides in the main
// window, and the package export and import (under a window-modal progress dialog as the patient list shows
// it); at 50, 500 and 2000 photos, with one pixel thread and with the pool. The photos are hard links to a few
// distinct JPEGs, so that every path is its own file to the program. The reference, in the same run and under
// the same load: the event loop alone, turning for two seconds with nothing to do ("event loop alone").
// Not a test: it prints figures, and the peak resident memory of the import (with the page) and of the sorting save.
//   bench_stalls [--cpu[=N]] [--disk[=N]] [sizes, default 50,500,2000] [photo WxH, default 4000x3000]
//                [jobs, default all: import,qrsort,sorting,slides,package]
//   --cpu[=N]   N processes spinning beside the jobs (default: as many as cores)
//   --disk[=N]  N writers beside the jobs, each writing and syncing a 512 MB file in a loop (dd conv=fdatasync;
//               default 2)
//   --pool-only the pool's runs alone, without the one-thread runs before them (their cells print 0)
#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "patients/patientpackage.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/library/widgets/photoprogressdialog.h"
#include "photos/sorting/aligninfo.h"
#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/sortingsession.h"
#include "qrcode/qrphotosorter.h"
#include "resources/vexiloresources.h"
#include "shell/filehelpers.h"
#include "shell/jobcontext.h"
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
#include <QProcess>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QScreen>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <time.h>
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

// The calling thread's CPU time, waits, preemptions and page faults so far: across a gap, what the thread
// spent it on (its own work, a wait for a file or a lock, the scheduler, or pages read back from the disk).
struct threadUsage
{
    double clockMs = 0;   // CLOCK_MONOTONIC, as perf's -k CLOCK_MONOTONIC stamps its events (not differenced)
    double cpuMs = 0;
    long waits = 0;
    long preempted = 0;
    long majorFaults = 0;
    long minorFaults = 0;

    static threadUsage now()
    {
        threadUsage u;
        timespec clock {};
        timespec cpu {};
        if (clock_gettime(CLOCK_MONOTONIC, &clock) == 0)
            u.clockMs = clock.tv_sec * 1e3 + clock.tv_nsec / 1e6;
        if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
            u.cpuMs = cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6;   // getrusage's times go by the scheduler's tick
#ifdef RUSAGE_THREAD
        rusage r {};
        if (getrusage(RUSAGE_THREAD, &r) == 0) {
            u.waits = r.ru_nvcsw;
            u.preempted = r.ru_nivcsw;
            u.majorFaults = r.ru_majflt;
            u.minorFaults = r.ru_minflt;
        }
#endif
        return u;
    }
    threadUsage operator-(const threadUsage &earlier) const
    {
        threadUsage d;
        d.cpuMs = cpuMs - earlier.cpuMs;
        d.waits = waits - earlier.waits;
        d.preempted = preempted - earlier.preempted;
        d.majorFaults = majorFaults - earlier.majorFaults;
        d.minorFaults = minorFaults - earlier.minorFaults;
        return d;
    }
    QString text() const
    {
        return QStringLiteral("cpu %1 ms, %2 waits, %3 preempted, %4 major and %5 minor faults")
            .arg(cpuMs, 0, 'f', 1)
            .arg(waits)
            .arg(preempted)
            .arg(majorFaults)
            .arg(minorFaults);
    }
};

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
        m_usage = threadUsage::now();
        m_turns = 0;
        m_over100 = 0;
        m_since.start();
        m_timer.start();
    }
    // Milliseconds of the longest gap, the last one (to the job's end) included.
    double stop()
    {
        tick();
        m_timer.stop();
        std::fprintf(stderr, "  longest gap %.1f ms, ending at %.3f s (monotonic): %s\n", m_longest,
                     m_longestEnd / 1e3, qPrintable(m_longestUsage.text()));
        return m_longest;
    }
    int turns() const { return m_turns; }
    // Gaps longer than 100 ms in the last run.
    int over100() const { return m_over100; }

private:
    void tick()
    {
        const double gap = m_since.nsecsElapsed() / 1e6;
        const threadUsage now = threadUsage::now();
        if (gap > m_longest) {
            m_longest = gap;
            m_longestUsage = now - m_usage;
            m_longestEnd = now.clockMs;
        }
        if (gap > 100) {
            ++m_over100;
            std::fprintf(stderr, "  gap %.1f ms on the GUI thread: %s\n", gap, qPrintable((now - m_usage).text()));
        }
        ++m_turns;
        m_usage = now;
        m_since.restart();
    }
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
    threadUsage m_usage;
    threadUsage m_longestUsage;
    double m_longestEnd = 0;
    int m_turns = 0;
    int m_over100 = 0;
};

// The probe's last gaps over 100 ms, kept per job and thread setting for the table.
int g_lastOver100 = 0;

// The machine's load average over the last minute.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

// The peak resident memory counted from here on: the kernel's high-water mark set back to what is resident now.
void restartPeak()
{
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly))
        file.write("5");
}

// A memory figure of /proc/self/status in MB ("VmHWM:", "VmRSS:").
double statusMegabytes(const QByteArray &key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// The resident high-water mark in MB since the last restartPeak().
double peakMegabytes()
{
    return statusMegabytes("VmHWM:");
}

// The resident memory in MB now.
double residentMegabytes()
{
    return statusMegabytes("VmRSS:");
}

// What the sorting save's session and its listing held when the save began, in MB.
double g_saveStartMegabytes = 0;

// Processes beside the jobs: spinning ones for a busy CPU, writers that write and sync a large file in a loop
// for a busy disk. They end with this object.
class background
{
public:
    background(int spinners, int writers, const QString &dir)
    {
        for (int i = 0; i < spinners; ++i)
            start(QStringLiteral("while :; do :; done"));
        for (int i = 0; i < writers; ++i)
            start(QStringLiteral("while :; do dd if=/dev/zero of='%1/writer-%2' bs=1M count=512 conv=fdatasync "
                                 "status=none; done")
                      .arg(dir)
                      .arg(i));
    }
    ~background()
    {
        for (QProcess *p : m_processes) {
            p->kill();
            p->waitForFinished(10000);
            delete p;
        }
    }
    background(const background &) = delete;
    background &operator=(const background &) = delete;

private:
    void start(const QString &script)
    {
        auto *p = new QProcess;
        p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        p->waitForStarted(10000);
        m_processes.push_back(p);
    }
    std::vector<QProcess *> m_processes;
};

// The event loop alone, with nothing to do, for two seconds: the gap the machine's load causes by itself.
double eventLoopAlone()
{
    stallProbe probe;
    probe.start();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    const double longest = probe.stop();
    g_lastOver100 = probe.over100();
    return longest;
}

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
    g_saveStartMegabytes = residentMegabytes();
    stallProbe probe;
    probe.start();
    std::unique_ptr<photoProgressDialog> progress;
    jobContext context(&photoProgressDialog::turn, [&progress, owner](int value, int maximum, const QString &) {
        if (!progress)
            progress = std::make_unique<photoProgressDialog>(QStringLiteral("图片整理结果保存"), maximum, 800, owner);
        else
            progress->step(value);
    });
    const bool ok = session.saveResults(lib, true, context);
    progress.reset();
    const double longest = probe.stop();
    g_lastOver100 = probe.over100();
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
    QString libDir;   // the loaded patient's library folder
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
    s.libDir = getPatientImageAlignDir(rec);
    s.pptDir = joinPath(s.libDir, QStringLiteral("ppt_align"));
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
    g_lastOver100 = probe.over100();
    return int(s.ctrl->m_slideFiles.size()) == count ? longest : -1;
}

// Removes the time points of the loaded patient's library, its slides left as they are.
void clearLibrary(mainSetup &s)
{
    for (const QString &name : listSubDirNames(s.libDir))
        if (name != QLatin1String("ppt_align"))
            removeDir(joinPath(s.libDir, name));
}

// The import of count photos into the library the page shows, then that page loaded afresh; the two stalls and
// their gaps over 100 ms.
struct importStalls
{
    double import = -1;
    int importOver100 = 0;
    double page = -1;
    int pageOver100 = 0;
};

importStalls importIntoShownLibrary(mainSetup &s, const QString &root, const std::vector<QString> &distinct, int count)
{
    importStalls out;
    const QString camera = QDir(root).filePath(QStringLiteral("camera-%1").arg(count));
    QDir(camera).removeRecursively();
    linkedPhotos(camera, distinct, count, [](int i) { return QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')); });
    clearLibrary(s);
    imageTimeLineCtrl *ctrl = s.functions->m_pageImageLib->m_timeLineCtrl;
    s.functions->m_btnFunction[0]->click();
    ctrl->clearImageLib();
    ctrl->m_imageLibDir.clear();
    s.functions->m_btnFunction[1]->click();
    QCoreApplication::processEvents();
    stallProbe probe;
    probe.start();
    ctrl->importPictureDir(s.libDir, camera);
    out.import = probe.stop();
    out.importOver100 = probe.over100();
    int stored = 0;
    for (const QString &name : listSubDirNames(s.libDir))
        stored += listImageFileNames(zooDirOf(joinPath(s.libDir, name))).size();
    if (stored != count)
        out.import = -1;

    s.functions->m_btnFunction[0]->click();
    ctrl->clearImageLib();
    ctrl->m_imageLibDir.clear();
    QCoreApplication::processEvents();
    probe.start();
    s.functions->m_btnFunction[1]->click();
    out.page = probe.stop();
    out.pageOver100 = probe.over100();
    s.functions->m_btnFunction[0]->click();
    ctrl->clearImageLib();
    ctrl->m_imageLibDir.clear();
    QCoreApplication::processEvents();
    clearLibrary(s);
    QDir(camera).removeRecursively();
    return out;
}

// The QR sort of count photos, a code photo before every 50, each photo copied into its patient's folder, under
// the QR window's progress dialog.
double qrSort(const QString &root, const std::vector<QString> &distinct, int count, QWidget *owner)
{
    const QString shoot = QDir(root).filePath(QStringLiteral("shoot-%1").arg(count));
    const QString exportDir = QDir(root).filePath(QStringLiteral("sorted-%1").arg(count));
    QDir(shoot).removeRecursively();
    QDir(exportDir).removeRecursively();
    QDir().mkpath(exportDir);
    const std::vector<QString> photos = linkedPhotos(shoot, distinct, count, [](int i) {
        return QStringLiteral("DSC_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
    });
    std::vector<qrcode_file> files;
    for (int i = 0; i < count; ++i) {
        qrcode_file file;
        file.FilePath = photos[size_t(i)];
        file.FileDateTime = QStringLiteral("2024-05-01 10:00:00");
        if (i % 50 == 0) {
            file.PatientName = QStringLiteral("患者%1").arg(i / 50 + 1, 3, 10, QLatin1Char('0'));
            file.PatientDoctor = QStringLiteral("王医生");
            file.QRCodeDateTime = QStringLiteral("2024-05-01 09:59:00");
        }
        files.push_back(file);
    }
    QProgressDialog dialog(owner);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(1);
    dialog.setCancelButton(nullptr);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.show();
    jobContext context([]() { QCoreApplication::processEvents(); }, [&dialog](int value, int maximum, const QString &) {
        if (maximum != dialog.maximum())
            dialog.setMaximum(maximum);
        dialog.setValue(value);
    });
    stallProbe probe;
    probe.start();
    QRSortReport report;
    QRPhotoSorter::sortIntoGroups(files, exportDir, QRPhotoSorter::commonDoctor(), context, &report);
    const double longest = probe.stop();
    g_lastOver100 = probe.over100();
    const int copies = count - (count + 49) / 50;
    QDir(shoot).removeRecursively();
    QDir(exportDir).removeRecursively();
    return report.complete() && report.copied == copies ? longest : -1;
}

// A window-modal progress dialog as the patient list shows over a package job: setValue lets events through,
// and so does every turn of the job's context.
jobContext::Progress dialogProgress(QProgressDialog &dialog)
{
    return [&dialog](int value, int maximum, const QString &label) {
        if (dialog.labelText() != label)
            dialog.setLabelText(label);
        if (dialog.maximum() != maximum)
            dialog.setRange(0, maximum);
        dialog.setValue(value);
    };
}

// Export of count photos (50 a patient) to a package and its import into an empty folder; the two stalls, the
// gaps over 100 ms of each in overs.
// The package and the extracted copy each take about count photos of disk: without that room, -1.
std::pair<double, double> packageJobs(const QString &root, const std::vector<QString> &distinct, int count,
                                      QWidget *owner, std::pair<int, int> &overs)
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
        jobContext context([] { QCoreApplication::processEvents(); }, dialogProgress(dialog));
        probe.start();
        const PackageExportResult r = exporter.run(context);
        exportStall = probe.stop();
        overs.first = probe.over100();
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
        jobContext context([] { QCoreApplication::processEvents(); }, dialogProgress(dialog));
        probe.start();
        const PackageImportResult r = importer.run(db, context);
        importStall = probe.stop();
        overs.second = probe.over100();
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
    // As the program starts: the peaks are those of its one heap.
    cellPictureCache::shareOneHeap();
    CalyraApplication app(argc, argv);
    initVexiloResources();
    for (int i = 0; i < 16; ++i)
        g_app->m_fileKey[i] = static_cast<unsigned char>(0x51 + i);

    std::vector<int> sizes = {50, 500, 2000};
    QSize photo(4000, 3000);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    int spinners = 0;
    int writers = 0;
    bool poolOnly = false;
    for (int i = 0; i < args.size();) {
        const QString arg = args.at(i);
        if (arg.startsWith(QLatin1String("--cpu"))) {
            spinners = arg.contains(QLatin1Char('=')) ? arg.section(QLatin1Char('='), 1).toInt()
                                                      : QThread::idealThreadCount();
            args.removeAt(i);
        } else if (arg == QLatin1String("--pool-only")) {
            poolOnly = true;
            args.removeAt(i);
        } else if (arg.startsWith(QLatin1String("--disk"))) {
            writers = arg.contains(QLatin1Char('=')) ? arg.section(QLatin1Char('='), 1).toInt() : 2;
            args.removeAt(i);
        } else {
            ++i;
        }
    }
    if (args.size() > 0) {
        sizes.clear();
        for (const QString &n : args[0].split(QLatin1Char(',')))
            if (n.toInt() > 0)
                sizes.push_back(n.toInt());
    }
    if (args.size() > 1) {
        const QStringList wh = args[1].split(QLatin1Char('x'));
        if (wh.size() == 2)
            photo = QSize(wh[0].toInt(), wh[1].toInt());
    }
    const QStringList jobs = args.size() > 2 ? args[2].split(QLatin1Char(','))
                                             : QStringList{QStringLiteral("import"), QStringLiteral("qrsort"),
                                                           QStringLiteral("sorting"), QStringLiteral("slides"),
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
    const double loadBefore = loadAverage();
    const background beside(spinners, writers, root.path());
    std::printf("cores %d, pool %d threads; photos %dx%d (%lld kB), slides 2000x5000; beside: %d spinning, %d "
                "writing and syncing; load %.1f at the start; longest event-loop gap in ms (1 ms timer probe), in "
                "brackets the gaps over 100 ms\n",
                QThread::idealThreadCount(), pool, photo.width(), photo.height(),
                QFileInfo(distinct.front()).size() / 1000, spinners, writers, loadBefore);
    std::printf("%-30s %7s %14s %14s\n", "job", "photos", "1 thread", "pool");
    std::fflush(stdout);
    const auto row = [](const char *job, int n, const double *v, const int *over) {
        std::printf("%-30s %7d %9.1f (%2d) %9.1f (%2d)\n", job, n, v[0], over[0], v[1], over[1]);
        std::fflush(stdout);
    };
    {
        double alone[2];
        int over[2];
        for (int t = 0; t < 2; ++t) {
            alone[t] = eventLoopAlone();
            over[t] = g_lastOver100;
        }
        row("event loop alone (2 s)", 0, alone, over);
    }
    for (const int n : sizes) {
        double imported[2] = {}, page[2] = {}, sorted[2] = {}, save[2] = {}, slidePages[2] = {}, packed[2] = {},
               unpacked[2] = {};
        double importPeak[2] = {0, 0}, savePeak[2] = {0, 0}, saveStart[2] = {0, 0};
        int importedOver[2] = {}, pageOver[2] = {}, sortedOver[2] = {}, saveOver[2] = {}, slideOver[2] = {},
            packedOver[2] = {}, unpackedOver[2] = {};
        for (int t = poolOnly ? 1 : 0; t < 2; ++t) {
            PixelPool::setThreadCount(t == 0 ? 1 : pool);
            if (jobs.contains(QLatin1String("import"))) {
                restartPeak();
                const importStalls i = importIntoShownLibrary(s, root.path(), distinct, n);
                imported[t] = i.import;
                importedOver[t] = i.importOver100;
                page[t] = i.page;
                pageOver[t] = i.pageOver100;
                importPeak[t] = peakMegabytes();
            }
            if (jobs.contains(QLatin1String("qrsort"))) {
                sorted[t] = qrSort(root.path(), distinct, n, s.window);
                sortedOver[t] = g_lastOver100;
            }
            if (jobs.contains(QLatin1String("sorting"))) {
                restartPeak();
                save[t] = sortingSave(root.path(), distinct, n, photo, s.window);
                saveOver[t] = g_lastOver100;
                savePeak[t] = peakMegabytes();
                saveStart[t] = g_saveStartMegabytes;
            }
            if (jobs.contains(QLatin1String("slides"))) {
                slidePages[t] = slidePage(s, slides, n);
                slideOver[t] = g_lastOver100;
            }
            if (jobs.contains(QLatin1String("package"))) {
                std::pair<int, int> overs {0, 0};
                const auto package = packageJobs(root.path(), distinct, n, s.window, overs);
                packed[t] = package.first;
                unpacked[t] = package.second;
                packedOver[t] = overs.first;
                unpackedOver[t] = overs.second;
            }
        }
        PixelPool::setThreadCount(0);
        if (jobs.contains(QLatin1String("import"))) {
            row("import into the shown library", n, imported, importedOver);
            row("library page", n, page, pageOver);
            std::printf("%-30s %7d %9.0f MB    %9.0f MB\n", "  peak RSS, import and page", n, importPeak[0],
                        importPeak[1]);
        }
        if (jobs.contains(QLatin1String("qrsort")))
            row("QR sort", n, sorted, sortedOver);
        if (jobs.contains(QLatin1String("sorting"))) {
            row("sorting save", n, save, saveOver);
            std::printf("%-30s %7d %9.0f MB    %9.0f MB\n", "  peak RSS, sorting save", n, savePeak[0], savePeak[1]);
            std::printf("%-30s %7d %9.0f MB    %9.0f MB\n", "  resident as the save begins", n, saveStart[0],
                        saveStart[1]);
        }
        if (jobs.contains(QLatin1String("slides")))
            row("slide page", n, slidePages, slideOver);
        if (jobs.contains(QLatin1String("package"))) {
            row("package export", n, packed, packedOver);
            row("package import", n, unpacked, unpackedOver);
        }
    }
    std::printf("load %.1f at the end\n", loadAverage());
    return 0;
}
