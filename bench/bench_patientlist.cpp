// Benchmark of the patient list panel inside the main window (offscreen): list every patient of a real
// database, then type one letter into the search box. Beside it, on the same data in the same run, the bare
// CPatientDB searches the panel runs and a plain QListWidget of as many text items. Not a test: it prints figures.
//   bench_patientlist [patients] [work folder]
#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Rounds behind most figures. Round 0 fills the "first" column and the fastest round the "best"
// column; the closing printf quotes this number, but the "type" mode has its own count of 8.
const int kRepeats = 3;
// fill() indexes both name lists with values from 0 to 9, so each needs at least ten entries. A
// pair comes back after 100 IDs and the number at the end keeps the name unique: id 123 takes
// surname 3 and given name 2, giving "Liu Na 123".
const QStringList kSurnames = {"Li", "Wang", "Zhang", "Liu", "Chen", "Yang", "Zhao", "Huang", "Zhou", "Wu"};
const QStringList kGiven = {"Wei", "Fang", "Na", "Min", "Jing", "Li", "Qiang", "Lei", "Jun", "Yang"};
const QStringList kTypes = {"固定矫治", "隐形矫治", "功能矫治", "早期矫治"};

// Peak resident set of this process in MB (VmHWM), or -1.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of 0, so the text is read in one go instead of looping until
    // atEnd().
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Runs pending layouts and paints the window at once, so a figure includes what the user waits for.
void showNow(QWidget *window)
{
    // The order matters: the first call delivers layout requests still in the queue, repaint()
    // then paints synchronously with the settled geometry, and the last call handles what the
    // painting itself has posted.
    QCoreApplication::processEvents();
    window->repaint();
    QCoreApplication::processEvents();
}

// Wall time of one call in milliseconds, with the fraction kept. Objects that are local to the
// callable are destroyed before the clock is read, so their destructors count too.
double timed(const std::function<void()> &run)
{
    QElapsedTimer t;
    t.start();
    run();
    return t.nsecsElapsed() / 1e6;
}

// Collects the rounds of one measurement. The huge start value of best makes the first add()
// replace it, and callers have to pass round 0 once or first stays 0.
struct Figure
{
    double first = 0;
    double best = 1e300;
    void add(double ms, int round)
    {
        if (round == 0)
            first = ms;
        best = std::min(best, ms);
    }
};

// Writes the test data through the same CPatientDB calls the program has, with values derived from
// id alone, so equal counts give equal data. If the database does not open, it returns without
// writing a row.
void fill(const QString &file, int patients)
{
    CPatientDB db;
    if (db.openDataBase(file) != 0)
        return;
    db.m_db.transaction();   // one commit for the whole fill, not one per statement
    for (int id = 0; id < patients; ++id) {
        CPatientRecord r;
        r.PatientName = kSurnames.at(id % 10) + QLatin1Char(' ') + kGiven.at((id / 10) % 10) + QLatin1Char(' ')
                        + QString::number(id);
        // Years run from 1950 to 1999, and days stop at 28 so that the date exists in every month.
        // For id 37 the parts are 50 + 37, 1 + 1 and 1 + 9, giving 1987-02-10.
        r.PatientBirthday = QStringLiteral("19%1-%2-%3").arg(50 + id % 50).arg(1 + id % 12, 2, 10, QChar('0')).arg(1 + id % 28, 2, 10, QChar('0'));
        r.PatientAge = QString::number(10 + id % 40);
        r.PatientGender = QString::number(id % 2);
        // The state changes after every seven IDs while the gender alternates with each ID, so
        // both genders occur in both states.
        r.PatientProcState = QString::number((id / 7) % 2);
        r.PatientDate = QStringLiteral("2020-03-04");
        r.PatientDoctor = QStringLiteral("Dr%1").arg(id % 10);
        r.PatientClinic = QStringLiteral("诊所%1").arg(id % 5);
        r.LastTime = QStringLiteral("2021-05-06 07:08:09");
        r.PatientDateEnd = QStringLiteral("0-00-00");
        r.DiagnosisNotes = QStringLiteral("备注") + QString::number(id);
        r.TreatmentType = kTypes.at(id % 4);
        for (int k = 1; k <= 5; ++k) {
            CTreatmentRecord v;
            v.TreatmentTime = QStringLiteral("2021-0%1-01").arg(k);
            v.TreatmentContent = QStringLiteral("第%1次复诊，调整弓丝").arg(k);
            // Photo marks alternate between visits and start on the other foot for the next
            // patient. X-ray marks go to every third patient only, on visits 1, 3 and 5.
            v.PhotoRecord = (k + id) % 2;
            v.XRecord = (id % 3 == 0) ? k % 2 : 0;
            v.TreatmentComments = QStringLiteral("无");
            r.treatments.push_back(v);
        }
        db.insertPatient(&r);
    }
    // The rows become lasting here, so the commit has to come before the connection is closed.
    db.m_db.commit();
    db.closeDataBase();
}

// Whole records with their visits, or (summaries) the ID, name, date and state a list row shows.
int searchAll(const QString &name, bool summaries = false)
{
    // Opens and closes its own connection, so the cost of opening is part of each search figure;
    // dbOpen in main() measures that share alone. Returns the number of records found, or -1 if
    // the database does not open.
    std::vector<CPatientRecord> out;
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) != 0)
        return -1;
    const QString any = QStringLiteral("*");
    if (summaries)
        db.searchPatientSummaries(name, any, any, any, &out, false);
    else
        db.searchPatients(name, any, any, any, &out, false);
    db.closeDataBase();
    return static_cast<int>(out.size());
}

// Same search as searchAll() without summaries, but it hands the records over, so that main() can
// load them once outside the timed steps. An empty vector also stands for a database that did not
// open.
std::vector<CPatientRecord> recordsOf(const QString &name)
{
    std::vector<CPatientRecord> out;
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) != 0)
        return out;
    const QString any = QStringLiteral("*");
    db.searchPatients(name, any, any, any, &out, false);
    db.closeDataBase();
    return out;
}

// Passes empty strings where searchAll() passes "*", and gets the count from the size of the
// result, so the figure includes building a summary record for each row found.
int countAll()
{
    std::vector<CPatientRecord> out;
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) != 0)
        return -1;
    db.searchPatientSummaries(QString(), QString(), QString(), QString(), &out, false);
    db.closeDataBase();
    return static_cast<int>(out.size());
}

// The whole records of a screenful of rows, read by ID as the list does before it shows them.
int readScreenful(const std::vector<CPatientRecord> &all)
{
    // At most 20 IDs from the front of the list; a smaller database gives fewer.
    QVector<qint64> ids;
    for (size_t i = 0; i < all.size() && i < 20; ++i)
        ids.append(all[i].PatientID);
    std::vector<CPatientRecord> out;
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) != 0)
        return -1;
    db.readPatients(ids, &out);
    db.closeDataBase();
    return static_cast<int>(out.size());
}

// Sends the key straight to the box, so the window needs no keyboard focus. sendEvent() returns
// after the box has handled the key, which keeps that work inside the caller's timing. The key
// code is an offset from Key_A, so letter must be A to Z in either case: 'H' is 72 - 65 = 7 places
// on, Key_H.
void typeLetter(QLineEdit *edit, QChar letter)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter.toUpper().unicode() - 'A'), Qt::NoModifier, QString(letter));
    QCoreApplication::sendEvent(edit, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (letter.toUpper().unicode() - 'A'), Qt::NoModifier, QString(letter));
    QCoreApplication::sendEvent(edit, &release);
}

void emptyBox(QLineEdit *edit)
{
    // With signals blocked, clearing the box does not announce a text change, so no search starts
    // from here. The list still shows its old rows afterwards, and the caller has to refresh it.
    edit->blockSignals(true);
    edit->clear();
    edit->blockSignals(false);
}

// The verdict compares the best round with the target, not the first one. A target of 0 or less
// means there is none and prints "-".
void row(const char *label, int rows, const Figure &f, double target)
{
    std::printf("%-40s %7d %9.1fms %9.1fms %9s\n", label, rows, f.first, f.best,
                target > 0 ? (f.best < target ? "ok" : "MISSED") : "-");
}

} // namespace

int main(int argc, char **argv)
{
    // Without buffering, the lines show up as they are printed even when the output goes to a pipe
    // or a file.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Qt reads the platform name while the application object is constructed, so this must stay
    // above it. A value already set in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : scratch.path();
    QDir().mkpath(work);
    if (qEnvironmentVariableIsEmpty("VEXILO_DRIVES"))
        qputenv("VEXILO_DRIVES", QDir(work).filePath(QStringLiteral("drives")).toUtf8());
    CalyraApplication app(argc, argv);
    initVexiloResources();
    QLoggingCategory::setFilterRules(QStringLiteral("vexilo.db.debug=false"));
    const int patients = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

    const QString patientsDir = QDir(work).filePath(QStringLiteral("patients"));
    makePath(patientsDir);
    if (!g_app->setPatientsDir(patientsDir))
        return 1;
    // An existing database is taken as it is, and the patient count from the command line then has
    // no effect. To measure another size in a kept work folder, remove the database or name a new
    // folder.
    if (!QFileInfo::exists(g_app->databaseFile())) {
        QElapsedTimer t;
        t.start();
        fill(g_app->databaseFile(), patients);
        std::printf("filled %d patients x 5 visits through CPatientDB in %.1f s\n", patients, t.elapsed() / 1000.0);
    }
    // The mark covers the whole life of the process and never falls, so on a run that filled the
    // database it includes the fill.
    const double startMb = peakMegabytes();

    MainWindow *window = MainWindow::instance();
    g_app->m_mainWindow = window;
    window->resize(1200, 800);
    window->show();
    // Gives the window up to 100 turns of about 10 ms to become exposed, then goes on regardless.
    // windowHandle() is tested first because it can be null.
    for (int i = 0; i < 100 && !(window->windowHandle() && window->windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    showNow(window);
    middleWidgetPatientList *list = window->m_middleWidget.m_patientList;
    // As at start-up: one search with the empty box lists every patient and counts them.
    emptyBox(list->m_lineEditSearch);
    list->refreshSearch();
    showNow(window);

    // The panel: show-all (what sign-in does), then the first letter typed into an empty box.
    const QList<QChar> letters = {QLatin1Char('H'), QLatin1Char('Z'), QLatin1Char('L')};
    // "type" as third argument: only the typing step, often, for profiling (best of each letter).
    if (argc > 3 && qstrcmp(argv[3], "type") == 0) {
        for (int i = 0; i < letters.size(); ++i) {
            Figure f;
            for (int round = 0; round < 8; ++round) {
                // Preparation stays outside the timing: each round starts from an empty box and a
                // full list that is already painted, so only the letter's own work is counted.
                emptyBox(list->m_lineEditSearch);
                list->showAllPatients();
                showNow(window);
                f.add(timed([&] {
                    typeLetter(list->m_lineEditSearch, letters.at(i));
                    showNow(window);
                }), round);
            }
            const QByteArray label = QStringLiteral("panel: type \"%1\" into empty box").arg(letters.at(i)).toUtf8();
            row(label.constData(), list->m_listPatients->count(), f, 100.0);
        }
        return 0;
    }
    Figure fillFigure;
    QVector<Figure> letterFigures(letters.size());
    QVector<int> letterRows(letters.size());
    Figure clearFigure;
    int listed = 0;
    for (int round = 0; round < kRepeats; ++round) {
        emptyBox(list->m_lineEditSearch);
        fillFigure.add(timed([&] {
            list->showAllPatients();
            showNow(window);
        }), round);
        // Read after the clock has stopped. The plain QListWidget further down is filled with this
        // many items, so both lists have the same length.
        listed = list->m_listPatients->count();
        for (int i = 0; i < letters.size(); ++i) {
            emptyBox(list->m_lineEditSearch);
            list->showAllPatients();
            showNow(window);
            letterFigures[i].add(timed([&] {
                typeLetter(list->m_lineEditSearch, letters.at(i));
                showNow(window);
            }), round);
            letterRows[i] = list->m_listPatients->count();
        }
        // The clear button: from the last letter back to every patient.
        clearFigure.add(timed([&] {
            // Cleared with signals on, unlike emptyBox(), so whatever the text change sets off
            // falls inside the figure. It relies on the last letter of the loop above still being
            // in the box.
            list->m_lineEditSearch->clear();
            showNow(window);
        }), round);
    }
    // Where the panel's time goes: emptying a full list, loading the first row, painting the window.
    Figure clearFull;
    Figure loadFirst;
    Figure paintOnly;
    for (int round = 0; round < kRepeats; ++round) {
        emptyBox(list->m_lineEditSearch);
        list->showAllPatients();
        showNow(window);
        loadFirst.add(timed([&] { list->selectRow(0); }), round);
        paintOnly.add(timed([&] { showNow(window); }), round);
        // Has to be the last of the three, since it empties the list the other two work on; the
        // next round fills it again.
        clearFull.add(timed([&] { list->clearPatientList(); }), round);
    }
    // Taken before the reference runs, because their record copies would raise a peak that cannot
    // go down again.
    const double panelMb = peakMegabytes();

    // References on the same data: the bare database searches the panel runs, and a plain list of text items.
    Figure dbAll;
    QVector<Figure> dbLetter(letters.size());
    QVector<Figure> dbSummary(letters.size());
    Figure dbScreen;
    Figure dbCount;
    Figure dbOpen;
    Figure plain;
    int plainRows = 0;
    Figure plainClear;
    Figure recordsFree;
    const std::vector<CPatientRecord> all = recordsOf(QStringLiteral("*"));
    for (int round = 0; round < kRepeats; ++round) {
        dbAll.add(timed([&] { searchAll(QStringLiteral("*")); }), round);
        for (int i = 0; i < letters.size(); ++i)
            dbLetter[i].add(timed([&] { searchAll(QString(letters.at(i))); }), round);
        for (int i = 0; i < letters.size(); ++i)
            dbSummary[i].add(timed([&] { searchAll(QString(letters.at(i)), true); }), round);
        dbScreen.add(timed([&] { readScreenful(all); }), round);
        dbCount.add(timed([&] { countAll(); }), round);
        // The fixed cost contained in the other database figures, for subtracting by eye.
        dbOpen.add(timed([&] {
            CPatientDB db;
            db.openDataBase(g_app->databaseFile());
            db.closeDataBase();
        }), round);
        // Construction, filling, painting and destruction of the widget are all inside this
        // figure.
        plain.add(timed([&] {
            QListWidget widget;
            widget.resize(250, 600);
            widget.show();
            for (int i = 0; i < listed; ++i)
                widget.addItem(kSurnames.at(i % 10) + QLatin1Char(' ') + kGiven.at((i / 10) % 10) + QLatin1Char(' ')
                               + QString::number(i));
            showNow(&widget);
            plainRows = widget.count();
        }), round);
        {
            QListWidget widget;
            for (const CPatientRecord &rec : all) {
                auto *item = new QListWidgetItem;
                // Each item carries a whole record, so clear() also has to free these values.
                // addItem() takes ownership of the item, which is why nothing deletes it here.
                item->setData(Qt::UserRole, QVariant::fromValue(rec));
                widget.addItem(item);
            }
            plainClear.add(timed([&] { widget.clear(); }), round);
        }
        {
            // The copy is made outside the timing, and the pointer allows it to be destroyed at a
            // chosen moment, so reset() measures the freeing and nothing else.
            auto copies = std::make_unique<std::vector<CPatientRecord>>(all);
            recordsFree.add(timed([&] { copies.reset(); }), round);
        }
    }

    std::printf("\n%-40s %7s %11s %11s %9s\n", "operation", "rows", "first", "best", "target");
    row("panel: show all, filled and painted", listed, fillFigure, 500);
    for (int i = 0; i < letters.size(); ++i) {
        const QByteArray label = QStringLiteral("panel: type \"%1\" into empty box").arg(letters.at(i)).toUtf8();
        row(label.constData(), letterRows.at(i), letterFigures.at(i), 100);
    }
    row("panel: clear the box (all again)", listed, clearFigure, -1);
    row("  of which: empty a full list", listed, clearFull, -1);
    row("  of which: load row 0 (page filled)", 1, loadFirst, -1);
    row("  of which: paint the window", 0, paintOnly, -1);
    std::printf("--- references, same data, same run\n");
    row("CPatientDB: search \"*\" (all, visits)", listed, dbAll, -1);
    for (int i = 0; i < letters.size(); ++i) {
        const QByteArray label = QStringLiteral("CPatientDB: search \"%1\"").arg(letters.at(i)).toUtf8();
        row(label.constData(), letterRows.at(i), dbLetter.at(i), -1);
    }
    for (int i = 0; i < letters.size(); ++i) {
        const QByteArray label = QStringLiteral("CPatientDB: summaries \"%1\" (list rows)").arg(letters.at(i)).toUtf8();
        row(label.constData(), letterRows.at(i), dbSummary.at(i), -1);
    }
    row("CPatientDB: 20 whole records by ID", 20, dbScreen, -1);
    row("CPatientDB: count caption (all, again)", listed, dbCount, -1);
    row("CPatientDB: open and close alone", 0, dbOpen, -1);
    row("plain QListWidget, text items, painted", plainRows, plain, -1);
    row("plain QListWidget: clear, records as data", static_cast<int>(all.size()), plainClear, -1);
    row("free the copied records alone", static_cast<int>(all.size()), recordsFree, -1);
    std::printf("\npeak memory (VmHWM): %.0f MB before the window, %.0f MB after the panel runs (target 300 MB: %s), "
                "%.0f MB at the end\n",
                startMb, panelMb, panelMb < 300 ? "ok" : "MISSED", peakMegabytes());
    std::printf("first = first run, best = best of %d; each figure runs until the window has painted.\n", kRepeats);
    return 0;
}
