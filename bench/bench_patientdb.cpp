// Benchmark of the patient database: CPatientDB beside a bare sqlite3_step loop and the sqlcipher tool running
// the same statements, on one file of 100,000 patients with 5 visits each. Not a test: it prints figures.
//   bench_patientdb [patients] [work folder]
#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "shell/installsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

// Must precede the include: the header declares sqlite3_key() only when this is defined.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

namespace {

const int kRepeats = 5;
// The page cache the program's driver gives every connection (64 MB, PRAGMA cache_size in KiB): the bare
// loop and the sqlcipher tool run with the same, so that the comparison is at equal settings.
const int kCacheKiB = 65536;

QByteArray cachePragma()
{
    // The minus sign makes SQLite read the number as KiB; a positive one would count pages.
    return "PRAGMA cache_size = -" + QByteArray::number(kCacheKiB) + ";";
}
// fill() picks from these four lists by remainders of 10, 10, 4 and 5, so a changed list length
// needs the matching remainder changed too.
const QStringList kSurnames = {"李", "王", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
const QStringList kGiven = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"};
const QStringList kTypes = {"固定矫治", "隐形矫治", "功能矫治", "早期矫治"};
const QStringList kChief = {"牙列拥挤", "牙齿前突", "反颌", "深覆合", "开颌"};

// PatientID and then 26 text columns. bareSearch() stores them by position in
// CPatientRecord::textFields(), and fill() binds them by position, so the order here must agree
// with both.
const char *const kColumns =
    "PatientID, PatientName, PatientBirthday, PatientAge, PatientGender, PatientProcState, PatientDate, "
    "PatientDoctor, PatientClinic, LastTime, PatientDateEnd, DiagnosisChief, DiagnosisAngel, "
    "DiagnosisAnteroposterior, DiagnosisVertical, DiagnosisClinical, DiagnosisDifficulty, DiagnosisFunctional, "
    "DiagnosisTMJ, DiagnosisPeriodontal, DiagnosisNotes, TreatmentType, TreatmentBrands, TreatmentSelfLigate, "
    "TreatmentExtraction, TreatmentPattern, TreatmentSurgery";
// The program's statement for the visits of every patient a search finds (%1: the search's WHERE clause).
const char *const kFoundVisits =
    "SELECT PatientID, TreatmentIndex, TreatmentTime, TreatmentContent, PhotoRecord, XRecord, TreatmentComments "
    "FROM TreatmentRecord WHERE PatientID IN (SELECT PatientID FROM PatientName%1) ORDER BY PatientID, PID";

// One search in two forms: where and values feed the bare loop and the sqlcipher script, program
// calls CPatientDB. Both forms have to describe the same search, or the printed ratios compare
// different work.
struct Query
{
    QString label;
    QString where;            // with ? placeholders
    QStringList values;       // bound in order
    std::function<int(CPatientDB &, std::vector<CPatientRecord> *)> program;
};

// Returns the shortest of kRepeats runs in milliseconds, as the shortest is the one least
// disturbed by other load. run is executed every time, so its side effects happen kRepeats times.
double bestOf(const std::function<void()> &run)
{
    double best = 1e300;
    for (int i = 0; i < kRepeats; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// Takes the vector by value because it sorts it. Five times give the third smallest, four give the
// mean of the second and third, and none gives 0.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return n == 0 ? 0 : (n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2);
}

// Times a single run in milliseconds; the caller collects the runs and picks the best or the
// median itself.
double bestOf1(const std::function<void()> &run)
{
    QElapsedTimer t;
    t.start();
    run();
    return t.nsecsElapsed() / 1e6;
}

// Makes an SQL string literal by doubling the quotes inside: O'Neil becomes 'O''Neil'.
QString sqlQuote(const QString &v)
{
    QString q = v;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Measures the tool's whole life, from process start through key derivation to exit. Callers
// therefore subtract the time of a nearly empty script to get the cost of their statements.
double runCli(const QString &file, const QString &pass, const QString &script)
{
    QProcess p;
    // The result rows are thrown away, so reading them back does not enter the time.
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), file});
    p.waitForStarted();
    // The key must come first, since an encrypted database cannot be read before it is set.
    p.write((QStringLiteral("PRAGMA key='%1';\n").arg(pass) + QString::fromLatin1(cachePragma()) + QLatin1Char('\n')
             + script).toUtf8());
    // End of input is what makes the tool exit. Without it the wait below, which has no time
    // limit, would not return.
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    // Read after the time is taken, so reporting errors costs the measurement nothing.
    const QByteArray err = p.readAllStandardError();
    if (!err.isEmpty())
        std::fprintf(stderr, "sqlcipher: %s\n", err.constData());
    return ms;
}

// Opens an existing file for reading and writing; it does not create one. The caller closes the
// handle with sqlite3_close_v2().
sqlite3 *openBare(const QString &file, const QString &pass)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = pass.toUtf8();
    sqlite3_key(db, key.constData(), key.size());
    sqlite3_exec(db, cachePragma().constData(), nullptr, nullptr, nullptr);
    // SQLCipher derives the key when it first reads a page. This read forces that now, so that the
    // first timed search does not pay for it.
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    return db;
}

QString columnText(sqlite3_stmt *s, int c)
{
    const char *t = reinterpret_cast<const char *>(sqlite3_column_text(s, c));
    // An SQL NULL becomes an empty string. The byte count is asked for after the text, so it is
    // the length of the UTF-8 form.
    return QString::fromUtf8(t ? t : "", sqlite3_column_bytes(s, c));
}

// The floor: the program's statements (the patient query, then one query for all their visits), the same
// records built, no Qt SQL layer in between.
int bareSearch(sqlite3 *db, const Query &q, std::vector<CPatientRecord> *out)
{
    const QString where = q.where.isEmpty() ? QString() : " WHERE " + q.where;
    const QByteArray sql = QStringLiteral("SELECT %1 FROM PatientName%2 ORDER BY PatientID DESC")
                               .arg(QString::fromLatin1(kColumns), where)
                               .toUtf8();
    // The same condition goes into the subquery that selects the visits, so this statement has the
    // same placeholders as the patient query.
    const QByteArray visitSql = QString::fromLatin1(kFoundVisits).arg(where).toUtf8();
    sqlite3_stmt *main = nullptr;
    sqlite3_stmt *visits = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), -1, &main, nullptr);
    sqlite3_prepare_v2(db, visitSql.constData(), -1, &visits, nullptr);
    for (int i = 0; i < q.values.size(); ++i) {
        const QByteArray v = q.values.at(i).toUtf8();
        // Placeholders count from 1. SQLITE_TRANSIENT makes SQLite copy the bytes, which it must,
        // as v is gone after this pass while the statements run later.
        sqlite3_bind_text(main, i + 1, v.constData(), v.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(visits, i + 1, v.constData(), v.size(), SQLITE_TRANSIENT);
    }
    const auto &fields = CPatientRecord::textFields();
    std::vector<CPatientRecord> found;
    QHash<qint64, size_t> rowOfID;
    while (sqlite3_step(main) == SQLITE_ROW) {
        CPatientRecord r;
        r.PatientID = sqlite3_column_int64(main, 0);
        // Column 0 is PatientID, so text field c is found in column c + 1.
        for (int c = 0; c < CPatientRecord::kTextFieldCount; ++c)
            r.*fields[c] = columnText(main, c + 1);
        // The size before the push is the new row's index. An index stays valid when the vector
        // grows, which a pointer would not.
        rowOfID.insert(r.PatientID, found.size());
        found.push_back(std::move(r));
    }
    // With no patient found the visit query is never run.
    if (!found.empty()) {
        while (sqlite3_step(visits) == SQLITE_ROW) {
            CTreatmentRecord v;
            v.PatientID = sqlite3_column_int64(visits, 0);
            v.TreatmentIndex = sqlite3_column_int(visits, 1);
            v.TreatmentTime = columnText(visits, 2);
            v.TreatmentContent = columnText(visits, 3);
            v.PhotoRecord = sqlite3_column_int(visits, 4);
            v.XRecord = sqlite3_column_int(visits, 5);
            v.TreatmentComments = columnText(visits, 6);
            // Visits arrive by ascending PatientID but the patients were read in descending order,
            // so each visit finds its patient through the hash.
            const auto row = rowOfID.constFind(v.PatientID);
            if (row != rowOfID.cend())
                found[*row].treatments.push_back(std::move(v));
        }
    }
    sqlite3_finalize(main);
    sqlite3_finalize(visits);
    for (CPatientRecord &r : found)
        out->push_back(std::move(r));
    return 1;
}

// The same statements for the sqlcipher tool: the patient query, then the query for their visits.
QString cliScript(const Query &q)
{
    QString where = q.where;
    // Each pass fills the first placeholder still left, so values go in from left to right. They
    // must not contain a question mark themselves, as the next pass would take it for a
    // placeholder.
    for (const QString &v : q.values)
        where.replace(where.indexOf(QLatin1Char('?')), 1, sqlQuote(v));
    QString script = QStringLiteral("SELECT %1 FROM PatientName%2 ORDER BY PatientID DESC;\n")
                         .arg(QString::fromLatin1(kColumns), where.isEmpty() ? QString() : " WHERE " + where);
    script += QString::fromLatin1(kFoundVisits).arg(where.isEmpty() ? QString() : " WHERE " + where)
              + QLatin1String(";\n");
    return script;
}

void fill(const QString &file, const QString &pass, int patients)
{
    {
        // The block ends this connection's life before the bare one starts writing to the same
        // file.
        CPatientDB db;   // creates the tables and indexes as the program does
        db.openDataBase(file);
        db.closeDataBase();
    }
    sqlite3 *db = openBare(file, pass);
    // One transaction for the whole fill. Otherwise each insert would commit on its own, which for
    // 100,000 patients means 600,000 commits.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *p = nullptr;
    sqlite3_stmt *v = nullptr;
    // The statement takes 28 values: the 27 columns of kColumns and PatientDir. That is one
    // question mark plus 27 repeated ones.
    sqlite3_prepare_v2(db,
                       QStringLiteral("INSERT INTO PatientName (%1, PatientDir) VALUES (?%2)")
                           .arg(QString::fromLatin1(kColumns), QString(", ?").repeated(27))
                           .toUtf8()
                           .constData(),
                       -1, &p, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO TreatmentRecord (PatientID, TreatmentIndex, TreatmentTime, TreatmentContent, "
                       "PhotoRecord, XRecord, TreatmentComments) VALUES (?, ?, ?, ?, ?, ?, ?)",
                       -1, &v, nullptr);
    auto bind = [](sqlite3_stmt *s, int i, const QString &t) {
        const QByteArray b = t.toUtf8();
        sqlite3_bind_text(s, i, b.constData(), b.size(), SQLITE_TRANSIENT);
    };
    for (int id = 0; id < patients; ++id) {
        // A statement that has been stepped must be reset before it takes new bindings.
        sqlite3_reset(p);
        sqlite3_bind_int64(p, 1, id);
        // The values depend on id alone, so each fill gives the same data. For id 123 the name is
        // "刘娜123" (surname 3, given name 2), the birthday 1973-04-12, the gender 1 and the doctor
        // Dr3.
        const QString texts[26] = {
            kSurnames.at(id % 10) + kGiven.at((id / 10) % 10) + QString::number(id),
            QStringLiteral("19%1-%2-%3").arg(50 + id % 50).arg(1 + id % 12, 2, 10, QChar('0')).arg(1 + id % 28, 2, 10, QChar('0')),
            QString::number(10 + id % 40), QString::number(id % 2), QString::number((id / 7) % 2),
            QStringLiteral("2020-03-04"), QStringLiteral("Dr%1").arg(id % 10), QStringLiteral("诊所%1").arg(id % 5),
            QStringLiteral("2021-05-06 07:08:09"), QStringLiteral("0-00-00"), kChief.at(id % 5),
            QStringLiteral("I类"), QStringLiteral("正常"), QStringLiteral("均角"), QStringLiteral("无"),
            QStringLiteral("中"), QStringLiteral("无"), QStringLiteral("正常"), QStringLiteral("正常"),
            QStringLiteral("备注") + QString::number(id), kTypes.at(id % 4), QStringLiteral("品牌"),
            QStringLiteral("是"), QStringLiteral("不拔牙"), QStringLiteral("常规"), QStringLiteral("否")};
        for (int i = 0; i < 26; ++i)
            bind(p, i + 2, texts[i]);
        bind(p, 28, QStringLiteral(" "));
        sqlite3_step(p);
        for (int k = 1; k <= 5; ++k) {
            sqlite3_reset(v);
            sqlite3_bind_int64(v, 1, id);
            sqlite3_bind_int(v, 2, k);
            bind(v, 3, QStringLiteral("2021-0%1-01").arg(k));
            bind(v, 4, QStringLiteral("第%1次复诊，调整弓丝").arg(k));
            // Odd visits have a photo and even ones an X-ray, so each visit has exactly one of the
            // two.
            sqlite3_bind_int(v, 5, k % 2);
            sqlite3_bind_int(v, 6, (k + 1) % 2);
            bind(v, 7, QStringLiteral("无"));
            sqlite3_step(v);
        }
    }
    sqlite3_finalize(p);
    sqlite3_finalize(v);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Turns off the database category's debug messages, whose output would otherwise count in the
    // program's times.
    QLoggingCategory::setFilterRules(QStringLiteral("vexilo.db.debug=false"));
    const int patients = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir scratch;
    // Without a second argument everything lives in a temporary folder that is deleted at the end.
    // A folder that is given keeps its bench.db for the next run.
    const QString work = argc > 2 ? QString::fromLocal8Bit(argv[2]) : scratch.path();
    QDir().mkpath(work);
    // A value already in the environment wins. It is set before InstallSettings and CPatientDB are
    // first used, so that they run with it in place.
    if (qEnvironmentVariableIsEmpty("VEXILO_DRIVES"))
        qputenv("VEXILO_DRIVES", QDir(work).filePath(QStringLiteral("drives")).toUtf8());
    const QString pass = InstallSettings::instance().dbPassphrase;
    const QString file = QDir(work).filePath(QStringLiteral("bench.db"));

    // An existing file is used as it is: the patients argument then has no effect, and the rows
    // that earlier runs inserted are still in it.
    if (!QFileInfo::exists(file)) {
        QElapsedTimer t;
        t.start();
        fill(file, pass, patients);
        std::printf("filled %d patients x 5 visits in %.1f s, file %.1f MB\n", patients, t.elapsed() / 1000.0,
                    QFileInfo(file).size() / 1048576.0);
    }

    CPatientDB db;
    if (db.openDataBase(file) != 0)
        return 1;
    // Stays open beside db for all the searches, so neither side pays for opening the file or
    // deriving the key again.
    sqlite3 *bare = openBare(file, pass);

    const QString star = QStringLiteral("*");
    // The patterns spell out what the calls search for: "李" is matched as *李* and a star as ***,
    // while the treatment type is compared without added stars.
    const QList<Query> queries = {
        {QStringLiteral("list all patients"), QStringLiteral("IFNULL(PatientName, '') GLOB ?"), {star},
         [star](CPatientDB &d, std::vector<CPatientRecord> *o) { return d.searchPatients(QString(), QString(), QString(), QString(), o, false); }},
        {QStringLiteral("search box \"李\""),
         QStringLiteral("IFNULL(PatientName, '') GLOB ? AND IFNULL(PatientBirthday, '') GLOB ? AND "
                        "IFNULL(PatientDoctor, '') GLOB ? AND IFNULL(PatientClinic, '') GLOB ?"),
         {QStringLiteral("*李*"), QStringLiteral("***"), QStringLiteral("***"), QStringLiteral("***")},
         [star](CPatientDB &d, std::vector<CPatientRecord> *o) {
             // A fresh fill gives the surname 李 to each id divisible by 10, so 100,000 patients
             // yield 10,000 rows.
             return d.searchPatients(QStringLiteral("李"), star, star, star, o, false);
         }},
        {QStringLiteral("advanced: doctor+gender+type"),
         QStringLiteral("IFNULL(PatientDoctor, '') GLOB ? AND IFNULL(PatientGender, '') GLOB ? AND "
                        "IFNULL(TreatmentType, '') GLOB ?"),
         {QStringLiteral("*Dr3*"), QStringLiteral("*1*"), QStringLiteral("隐形矫治")},
         [](CPatientDB &d, std::vector<CPatientRecord> *o) {
             // Doctor Dr3 means id % 10 == 3, which also makes the gender 1, and the type needs id
             // % 4 == 1. Both hold for every twentieth id (13, 33, 53), so 100,000 patients yield
             // 5,000 rows.
             CPatientRecord f;
             f.PatientDoctor = QStringLiteral("Dr3");
             f.PatientGender = QStringLiteral("1");
             f.TreatmentType = QStringLiteral("隐形矫治");
             return d.advancedSearchPatients(&f, o);
         }},
    };

    // Start-up, key derivation and one tiny query. It is measured once and subtracted from every
    // later sqlcipher time.
    const double cliOpen = runCli(file, pass, QStringLiteral("SELECT count(*) FROM sqlite_master;\n"));
    std::printf("\n%-30s %8s %10s %10s %10s %10s %12s %9s %9s %13s\n", "query (rows)", "rows", "program",
                "prog med", "bare loop", "bare med", "sqlcipher", "prog/bare", "prog/cli", "median p/b");
    for (const Query &q : queries) {
        std::vector<CPatientRecord> found;
        std::vector<double> programTimes;
        std::vector<double> floorTimes;
        // Interleaved, so that load from elsewhere on the machine hits both alike.
        for (int i = 0; i < kRepeats; ++i) {
            programTimes.push_back(bestOf1([&] {
                std::vector<CPatientRecord> out;
                q.program(db, &out);
                // Keeps the rows for the printed count. The swap hands the previous run's list to
                // out, which is freed inside the timed run, just as the bare loop frees its own
                // list.
                found.swap(out);
            }));
            floorTimes.push_back(bestOf1([&] {
                std::vector<CPatientRecord> out;
                bareSearch(bare, q, &out);
            }));
        }
        const double program = *std::min_element(programTimes.begin(), programTimes.end());
        const double floor = *std::min_element(floorTimes.begin(), floorTimes.end());
        const QString script = cliScript(q);
        double cli = 1e300;
        for (int i = 0; i < kRepeats; ++i)
            cli = std::min(cli, runCli(file, pass, script) - cliOpen);
        // The ratios divide the program's time by the other one, so 50 ms against a floor of 40 ms
        // prints 1.25, and a value below 1 means the program was faster. The row count comes from
        // the program's result.
        std::printf("%-30s %8zu %8.1fms %8.1fms %8.1fms %8.1fms %10.1fms %9.2f %9.2f %13.2f\n", qPrintable(q.label),
                    found.size(), program, median(programTimes), floor, median(floorTimes), cli, program / floor,
                    program / cli, median(programTimes) / median(floorTimes));
    }

    // One insert (patient and 5 visits) and one update, each statement committed on its own as in the program.
    CPatientRecord record;
    record.PatientName = QStringLiteral("基准测试");
    record.PatientGender = QStringLiteral("0");
    record.treatments.resize(5);
    const double insert = bestOf([&] {
        // Each run inserts a fresh copy, so five runs add five patients. The ID of the last one
        // stays in record and is the row that the updates below work on.
        CPatientRecord r = record;
        db.insertPatient(&r);
        record.PatientID = r.PatientID;
    });
    const double update = bestOf([&] {
        record.DiagnosisNotes = QStringLiteral("改") + QString::number(record.DiagnosisNotes.size());
        db.updatePatient(&record);
    });
    QString insertScript;
    insertScript += QStringLiteral("SELECT * FROM PatientName ORDER BY PatientID DESC LIMIT 1;\n");
    // 28 values in the order of kColumns: the ID, five written out from name to state, 21 empty
    // ones and the blank PatientDir.
    insertScript += QStringLiteral("INSERT INTO PatientName (%1, PatientDir) VALUES (%2%3, ' ');\n")
                        .arg(QString::fromLatin1(kColumns))
                        .arg(record.PatientID + 100)
                        .arg(QStringLiteral(", '基准测试', '', '', '0', '0'") + QString(", ''").repeated(21));
    for (int k = 0; k < 5; ++k) {
        insertScript += QStringLiteral("SELECT TreatmentIndex FROM TreatmentRecord WHERE PatientID = %1 ORDER BY "
                                       "TreatmentIndex DESC;\n").arg(record.PatientID + 100);
        // Visits are numbered from 1, as in fill().
        insertScript += QStringLiteral("INSERT INTO TreatmentRecord (PatientID, TreatmentIndex, TreatmentTime, "
                                       "TreatmentContent, PhotoRecord, XRecord, TreatmentComments) VALUES "
                                       "(%1, %2, '', '', 0, 0, '');\n").arg(record.PatientID + 100).arg(k + 1);
    }
    double cliInsert = 1e300;
    for (int i = 0; i < kRepeats; ++i)
        cliInsert = std::min(cliInsert, runCli(file, pass, insertScript) - cliOpen);
    const QString updateScript = QStringLiteral("UPDATE PatientName SET DiagnosisNotes = 'x' WHERE PatientID = %1;\n")
                                     .arg(record.PatientID);
    double cliUpdate = 1e300;
    for (int i = 0; i < kRepeats; ++i)
        cliUpdate = std::min(cliUpdate, runCli(file, pass, updateScript) - cliOpen);
    // The dashes fill the row count and the columns of the bare loop, which takes no part in the
    // writes.
    std::printf("%-30s %8s %8.1fms %10s %10s %10s %10.1fms %9s %9.2f\n", "insert patient + 5 visits", "-", insert,
                "-", "-", "-", cliInsert, "-", insert / cliInsert);
    std::printf("%-30s %8s %8.1fms %10s %10s %10s %10.1fms %9s %9.2f\n", "update patient", "-", update, "-", "-",
                "-", cliUpdate, "-", update / cliUpdate);
    std::printf("\nsqlcipher figures exclude its start and key derivation (%.1f ms, measured alone); best of %d;\n"
                "program and bare loop interleaved, best and median of %d; all with a %d KiB page cache.\n",
                cliOpen, kRepeats, kRepeats, kCacheKiB);
    // Both connections close before main() returns, when scratch is destroyed and deletes its
    // folder.
    db.closeDataBase();
    sqlite3_close_v2(bare);
    return 0;
}
