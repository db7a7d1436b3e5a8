// Tests of the package jobs as long jobs: the keep-alive between entries and within large ones, one job at a
// time, and an extraction that breaks off half-way. Real zip files and a real SQLCipher database; unzip checks.
#include "patients/patientpackage.h"

#include "common/jobturns.h"
#include "common/corefixture.h"
#include "common/filesizelimit.h"
#include "common/sqlciphertool.h"
#include "common/syncgatevfs.h"
#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "patients/sqlcipherdriver.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <map>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes that do not repeat, so that the deflated entries stay as large as the files.
QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator rng(seed);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(rng.bounded(256));
    return bytes;
}

// Every file below dir with its bytes, by relative path.
QMap<QString, QByteArray> filesOf(const QString &dir)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out.insert(QDir(dir).relativeFilePath(path), readBytes(path));
    }
    return out;
}

int unzipTest(const QString &package)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-tqq"), package});
    if (!p.waitForFinished(120000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

CPatientRecord makePatient(const QString &name)
{
    CPatientRecord r;
    r.PatientName = name;
    r.PatientBirthday = QStringLiteral("2001-02-03");
    r.PatientGender = QStringLiteral("0");
    r.PatientDoctor = QStringLiteral("DrJobs");
    r.LastTime = QStringLiteral("2021-01-01 10:00:00");
    return r;
}

} // namespace

class tst_PatientPackageJobs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exportTurnsPerEntry_data();
    void exportTurnsPerEntry();
    void importTurnsPerEntry_data();
    void importTurnsPerEntry();
    void importTurnsBetweenPlacingAFolderAndItsRow();
    void importRowsCommitOnTheLane();
    void mergeTakesNewAndChangedFiles();
    void copyAcrossDisksTurns();
    void secondJobDoesNotStart();
    void extractionBreaksOff_data();
    void extractionBreaksOff();

private:
    QString patientsDir() const { return m_root->filePath(QStringLiteral("patients")); }
    QString stagingDir() const { return m_root->filePath(QStringLiteral("stage")); }
    // patients patients of photos photos each, "1.jpg", ... below one time point, plus a record file; a
    // photo of bigBytes (when not 0) as "big.jpg" in the first patient. Their records, in name order.
    std::vector<CPatientRecord> addPatients(int patients, int photos, int bigBytes = 0);
    std::vector<CPatientRecord> storedRows();
    PackageImportResult import(const QString &package, const QString &staging, int *turns);

    QTemporaryDir *m_root = nullptr;
    RecordingMessages *m_messages = nullptr;
};

void tst_PatientPackageJobs::init()
{
    for (int i = 0; i < 16; ++i) {
        g_app->m_fileKey[i] = static_cast<unsigned char>(0x31 + i);
        g_app->m_fileIv[i] = static_cast<unsigned char>(0x41 + i);
    }
    m_root = new QTemporaryDir;
    QVERIFY(m_root->isValid());
    QVERIFY(QDir().mkpath(patientsDir()));
    g_app->m_settings = app_settings();
    g_app->m_settings.PatientsDir = patientsDir();
    m_messages = new RecordingMessages;
}

void tst_PatientPackageJobs::cleanup()
{
    delete m_messages;
    m_messages = nullptr;
    delete m_root;
    m_root = nullptr;
}

std::vector<CPatientRecord> tst_PatientPackageJobs::addPatients(int patients, int photos, int bigBytes)
{
    std::vector<CPatientRecord> out;
    for (int p = 0; p < patients; ++p) {
        const CPatientRecord r = makePatient(QStringLiteral("P%1").arg(p, 3, 10, QLatin1Char('0')));
        const QString dir = joinPath(patientsDir(), r.PatientName);
        writeBytes(joinPath(dir, r.PatientName + QStringLiteral(".vxpf")), patientRecordFileBytes(fileKeyPair(1)));
        for (int i = 0; i < photos; ++i)
            writeBytes(joinPath(dir, QStringLiteral("image_align/2020-01-01/image_zoo/%1.jpg").arg(i + 1)),
                       noise(3000, quint32(p * 1000 + i)));
        if (p == 0 && bigBytes > 0)
            writeBytes(joinPath(dir, QStringLiteral("image_align/2020-01-01/image_zoo/big.jpg")), noise(bigBytes, 7));
        out.push_back(r);
    }
    return out;
}

std::vector<CPatientRecord> tst_PatientPackageJobs::storedRows()
{
    std::vector<CPatientRecord> out;
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) == 0)
        db.searchPatients(QString(), QString(), QString(), QString(), &out, false);
    db.closeDataBase();
    return out;
}

PackageImportResult tst_PatientPackageJobs::import(const QString &package, const QString &staging, int *turns)
{
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) != 0)
        return PackageImportResult();
    PatientPackageImporter importer(package, patientsDir(), staging);
    jobContext context([turns] {
        if (turns)
            ++*turns;
    });
    const PackageImportResult result = importer.run(db, context);
    db.closeDataBase();
    return result;
}

void tst_PatientPackageJobs::exportTurnsPerEntry_data()
{
    QTest::addColumn<int>("patients");
    QTest::addColumn<int>("photos");
    QTest::addColumn<int>("bigBytes");

    QTest::newRow("60 photos") << 2 << 30 << 0;
    QTest::newRow("one large photo") << 1 << 1 << 9 * 1024 * 1024;
}

void tst_PatientPackageJobs::exportTurnsPerEntry()
{
    QFETCH(int, patients);
    QFETCH(int, photos);
    QFETCH(int, bigBytes);
    const std::vector<CPatientRecord> records = addPatients(patients, photos, bigBytes);
    const QString package = m_root->filePath(QStringLiteral("out.vxpk"));

    // Each turn records how far the progress was: the turns come between steps, not only with them.
    std::vector<int> valueAtTurn;
    int value = -1;
    int steps = 0;
    PatientPackageExporter exporter(package, records, patientsDir(), stagingDir());
    QThread *caller = QThread::currentThread();
    bool elsewhere = false;
    jobContext context([&] {
            valueAtTurn.push_back(value);
            elsewhere = elsewhere || QThread::currentThread() != caller || jobContext::onLane();
        },
        [&](int v, int, const QString &) {
            value = v;
            ++steps;
        });
    const PackageExportResult result = exporter.run(context);
    QCOMPARE(int(result.outcome), int(PackageExportResult::Outcome::Written));
    QCOMPARE(unzipTest(package), 0);

    // Per patient: its folder, "config.conf", the record file, three folders and the photos; each entry is one
    // step of the disk lane, a large photo too (the caller turns while it is written), with a turn after it.
    const int entries = patients * (photos + 6) + (bigBytes > 0 ? 1 : 0);
    QVERIFY2(int(valueAtTurn.size()) >= entries, qPrintable(QString::number(valueAtTurn.size())));
    QVERIFY2(context.diskSteps() >= entries + 2, qPrintable(QString::number(context.diskSteps())));
    QVERIFY(int(valueAtTurn.size()) > steps);
    QVERIFY(!elsewhere);
    QVERIFY(!packageJobRunning());
}

void tst_PatientPackageJobs::importTurnsPerEntry_data()
{
    exportTurnsPerEntry_data();
}

void tst_PatientPackageJobs::importTurnsPerEntry()
{
    QFETCH(int, patients);
    QFETCH(int, photos);
    QFETCH(int, bigBytes);
    const std::vector<CPatientRecord> records = addPatients(patients, photos, bigBytes);
    const QString package = m_root->filePath(QStringLiteral("out.vxpk"));
    QCOMPARE(int(PatientPackageExporter(package, records, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));
    const QMap<QString, QByteArray> before = filesOf(joinPath(patientsDir(), QStringLiteral("P000")));

    // Into another patients folder: new patients, extracted and moved in.
    const QString target = m_root->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    g_app->m_settings.PatientsDir = target;
    int turns = 0;
    CPatientDB db;
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    PatientPackageImporter importer(package, target, stagingDir());
    jobContext context([&turns] { ++turns; });
    const PackageImportResult result = importer.run(db, context);
    db.closeDataBase();
    QCOMPARE(result.succeeded, patients);
    QCOMPARE(int(result.created.size()), patients);

    // At least one turn per extracted entry, each entry (the large one too) a step of the disk lane.
    const int minimum = patients * (photos + 6) + (bigBytes > 0 ? 1 : 0);
    QVERIFY2(turns >= minimum, qPrintable(QString::number(turns)));
    QVERIFY2(context.diskSteps() >= minimum, qPrintable(QString::number(context.diskSteps())));
    QMap<QString, QByteArray> after = filesOf(joinPath(target, QStringLiteral("P000")));
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it) {
        // The state files are enciphered again under this account's keys; the rest is byte for byte.
        if (it.key().endsWith(QLatin1String(".jpg")) || it.key().endsWith(QLatin1String(".vxpf")))
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    }
    QVERIFY(!QFileInfo::exists(stagingDir()));
}

// A patient's folder is moved in under its name as extracted: nothing in the patients folder is made to be
// removed again (no empty folder in its place, no "config.conf" in it), since a removal can wait long for a disk
// that trims what is freed. The events go through between placing the folder and adding its row, which comes last.
void tst_PatientPackageJobs::importTurnsBetweenPlacingAFolderAndItsRow()
{
    const std::vector<CPatientRecord> records = addPatients(2, 3);
    // A time point's index travels plain and is enciphered again where it was extracted.
    const QString zoo = QStringLiteral("image_align/2020-01-01/image_zoo/image.zoo");
    const QByteArray index = QByteArrayLiteral("{\"photos\":[\"1.jpg\",\"2.jpg\",\"3.jpg\"]}");
    const CipherKeyPair keys = fileKeyPair(1);
    QVERIFY(writeBytes(joinPath3(patientsDir(), QStringLiteral("P000"), zoo), aesCbcEncrypt128(index, keys.key, keys.iv)));
    const QString package = m_root->filePath(QStringLiteral("out.vxpk"));
    QCOMPARE(int(PatientPackageExporter(package, records, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));
    const QString target = m_root->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    g_app->m_settings.PatientsDir = target;
    const QString stagedZoo = joinPath3(stagingDir(), QStringLiteral("P000"), zoo);
    QByteArray stagedPlain;
    quint64 stagedInode = 0;
#ifdef Q_OS_LINUX
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(target).constData(), IN_DELETE | IN_MOVED_FROM) >= 0);
#endif
    const QString placed = joinPath(target, QStringLiteral("P000"));
    const QString config = joinPath(placed, QStringLiteral("config.conf"));
    bool sawConfig = false;
    bool sawPlaced = false;
    int rowsWhenPlaced = -1;
    CPatientDB db;
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    PatientPackageImporter importer(package, target, stagingDir());
    jobContext context([&] {
        if (stagedPlain.isEmpty() && QFileInfo(stagedZoo).size() == index.size()) {
            stagedPlain = readBytes(stagedZoo);
#ifdef Q_OS_LINUX
            struct stat info {};
            if (::stat(QFile::encodeName(stagedZoo).constData(), &info) == 0)
                stagedInode = quint64(info.st_ino);
#endif
        }
        if (!QFileInfo(joinPath(placed, QStringLiteral("P000.vxpf"))).isFile())
            return;
        sawConfig = sawConfig || QFileInfo::exists(config);
        if (!sawPlaced) {
            sawPlaced = true;
            std::vector<CPatientRecord> rows;
            if (db.searchPatients(QStringLiteral("P000"), QString(), QString(), QString(), &rows, true) == 1)
                rowsWhenPlaced = int(rows.size());
        }
    });
    const PackageImportResult result = importer.run(db, context);
    db.closeDataBase();
    QCOMPARE(result.succeeded, 2);
    QVERIFY(sawPlaced);
    QVERIFY(!sawConfig);
    QCOMPARE(rowsWhenPlaced, 0);
    const std::vector<CPatientRecord> rows = storedRows();
    QCOMPARE(int(rows.size()), 2);
    // The record comes from the package's "config.conf", read as it was extracted.
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [](const CPatientRecord &r) { return r.PatientName == QLatin1String("P000"); });
    QVERIFY(row != rows.end());
    QCOMPARE(row->PatientBirthday, records.front().PatientBirthday);
    QCOMPARE(row->PatientDoctor, records.front().PatientDoctor);
    QVERIFY(!QFileInfo::exists(config));
    // The staged index was enciphered over its plain bytes: the placed one is the file extracted.
    QCOMPARE(stagedPlain, index);
    const QString placedZoo = joinPath(placed, zoo);
    QCOMPARE(readBytes(placedZoo), aesCbcEncrypt128(index, keys.key, keys.iv));
#ifdef Q_OS_LINUX
    struct stat placedStat {};
    QCOMPARE(::stat(QFile::encodeName(placedZoo).constData(), &placedStat), 0);
    QVERIFY(stagedInode != 0);
    QCOMPARE(quint64(placedStat.st_ino), stagedInode);
    // Nothing was removed from the patients folder nor moved out of it (the database's journal included).
    char events[4096];
    const ssize_t n = ::read(watch, events, sizeof events);
    ::close(watch);
    QCOMPARE(n, ssize_t(-1));
#endif
}

// The rows of an import go in through a connection of the disk lane: every write of the database and its journal
// comes from there, and the commits' syncs wait there while this thread turns (each one is held until a turn lets
// it go). The rows are the same, read back through this thread's connection and with the sqlcipher tool.
void tst_PatientPackageJobs::importRowsCommitOnTheLane()
{
    const std::vector<CPatientRecord> records = addPatients(3, 2);
    const QString package = m_root->filePath(QStringLiteral("out.vxpk"));
    QCOMPARE(int(PatientPackageExporter(package, records, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));
    const QString target = m_root->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    {
        CPatientDB made;
        QCOMPARE(made.openDataBase(g_app->databaseFile()), 0);
        made.closeDataBase();
    }
    // Only connections opened from here on go through the gate.
    SqlCipherDriver::closeIdleConnections();
    syncGateVfs gate(g_app->databaseFile());
    CPatientDB db;
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    const int derivations = SqlCipherDriver::keyDerivationCount();
    int turnsWhileSyncHeld = 0;
    jobContext context([&gate, &turnsWhileSyncHeld] {
        if (gate.release())
            ++turnsWhileSyncHeld;
    });
    PatientPackageImporter importer(package, target, stagingDir());
    gate.arm();
    const PackageImportResult result = importer.run(db, context);
    gate.disarm();
    QCOMPARE(result.succeeded, 3);
    QCOMPARE(int(result.created.size()), 3);
    QVERIFY(m_messages->boxes.empty());
    QCOMPARE(gate.syncsHere(), 0);
    QCOMPARE(gate.writesHere(), 0);
    QCOMPARE(gate.writesElsewhere(), 0);
    QVERIFY(gate.writesOnLane() > 0);
    // Each row's commit syncs the journal and the database at least once, each held until this thread turned.
    QVERIFY2(gate.syncsOnLane() >= 3, qPrintable(QString::number(gate.syncsOnLane())));
    QCOMPARE(turnsWhileSyncHeld, gate.syncsOnLane());
    // The lane's connection is keyed with the key this process derived already.
    QCOMPARE(SqlCipherDriver::keyDerivationCount(), derivations);

    // The records the import hands back carry the PatientIDs the rows were given, in creation order.
    std::vector<CPatientRecord> stored;
    QCOMPARE(db.searchPatients(QString(), QString(), QString(), QString(), &stored, false), 1);
    db.closeDataBase();
    QCOMPARE(int(stored.size()), 3);
    QStringList expected;
    for (int i = 0; i < 3; ++i) {
        const CPatientRecord &made = result.created.at(size_t(i));
        QCOMPARE(made.PatientName, records.at(size_t(i)).PatientName);
        const CPatientRecord &row = stored.at(size_t(2 - i));   // newest PatientID first
        QCOMPARE(row.PatientID, made.PatientID);
        QCOMPARE(row.PatientName, made.PatientName);
        QCOMPARE(row.PatientBirthday, records.at(size_t(i)).PatientBirthday);
        QCOMPARE(row.PatientDoctor, records.at(size_t(i)).PatientDoctor);
        QCOMPARE(row.LastTime, records.at(size_t(i)).LastTime);
        expected << QStringLiteral("%1|%2|%3|%4")
                        .arg(made.PatientID)
                        .arg(made.PatientName, made.PatientBirthday, made.PatientDoctor);
    }
    bool ok = false;
    QString errors;
    const QString key = QStringLiteral("PRAGMA key='%1';\n").arg(InstallSettings::instance().dbPassphrase);
    const QString rows = runSqlcipherTool(
        g_app->databaseFile(),
        key + QStringLiteral("SELECT PatientID, PatientName, PatientBirthday, PatientDoctor FROM PatientName "
                             "ORDER BY PatientID;\n"),
        &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));
    QCOMPARE(rows.split(QLatin1Char('\n')), expected);
    QCOMPARE(runSqlcipherTool(g_app->databaseFile(), key + QStringLiteral("PRAGMA integrity_check;\n"), &ok)
                 .split(QLatin1Char('\n')).value(0),
             QStringLiteral("ok"));
}

void tst_PatientPackageJobs::mergeTakesNewAndChangedFiles()
{
    // The package brings a new time point of 60 photos and a large one into an existing patient.
    const QString src = m_root->filePath(QStringLiteral("src"));
    const QString dst = m_root->filePath(QStringLiteral("dst"));
    for (int i = 0; i < 60; ++i)
        QVERIFY(writeBytes(joinPath(src, QStringLiteral("image_align/2020-02-02/image_zoo/%1.jpg").arg(i + 1)),
                           noise(2000, quint32(i))));
    const QByteArray big = noise(6 * 1024 * 1024, 3);
    QVERIFY(writeBytes(joinPath(src, QStringLiteral("image_align/align_result/2020-02-02/正面.jpg")), big));
    QVERIFY(writeBytes(joinPath(dst, QStringLiteral("image_align/2019-01-01/image_zoo/1.jpg")), "mine"));

    const PatientMergeResult result = mergePatientFolderFiles(dst, QStringLiteral("P.vxpf"), src);
    QVERIFY(result.changed);
    QCOMPARE(result.failures, QStringList());
    QCOMPARE(readBytes(joinPath(dst, QStringLiteral("image_align/align_result/2020-02-02/正面.jpg"))), big);
    QCOMPARE(readBytes(joinPath(dst, QStringLiteral("image_align/2019-01-01/image_zoo/1.jpg"))), QByteArray("mine"));
    QCOMPARE(filesOf(joinPath(dst, QStringLiteral("image_align/2020-02-02"))),
             filesOf(joinPath(src, QStringLiteral("image_align/2020-02-02"))));

    // A time point whose folder exists without photos is merged file by file: equal files are compared, not
    // written.
    const QString dst2 = m_root->filePath(QStringLiteral("dst2"));
    QVERIFY(writeBytes(joinPath(dst2, QStringLiteral("image_align/2020-02-02/extra.txt")), "x"));
    QVERIFY(writeBytes(joinPath(dst2, QStringLiteral("image_align/2020-02-02/image_zoo/readme.txt")), "y"));
    QVERIFY(writeBytes(joinPath(src, QStringLiteral("image_align/2020-02-02/same.bin")), big));
    QVERIFY(writeBytes(joinPath(dst2, QStringLiteral("image_align/2020-02-02/same.bin")), big));
    const QDateTime sameWritten = QFileInfo(joinPath(dst2, QStringLiteral("image_align/2020-02-02/same.bin"))).lastModified();
    const PatientMergeResult second = mergePatientFolderFiles(dst2, QStringLiteral("P.vxpf"), src);
    QCOMPARE(second.failures, QStringList());
    QVERIFY(second.changed);
    QCOMPARE(QFileInfo(joinPath(dst2, QStringLiteral("image_align/2020-02-02/same.bin"))).lastModified(), sameWritten);
    QCOMPARE(readBytes(joinPath(dst2, QStringLiteral("image_align/2020-02-02/extra.txt"))), QByteArray("x"));
}

void tst_PatientPackageJobs::copyAcrossDisksTurns()
{
    // Staged on another file system than the patients folder, the patient cannot be moved: it is copied.
    QTemporaryDir shm(QStringLiteral("/dev/shm/vexilo-jobs-XXXXXX"));
    if (!shm.isValid() || QStorageInfo(shm.path()).device() == QStorageInfo(m_root->path()).device())
        QSKIP("no second file system for the staging folder");
    const std::vector<CPatientRecord> records = addPatients(1, 40, 5 * 1024 * 1024);
    const QString package = m_root->filePath(QStringLiteral("out.vxpk"));
    QCOMPARE(int(PatientPackageExporter(package, records, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));
    const QMap<QString, QByteArray> before = filesOf(joinPath(patientsDir(), QStringLiteral("P000")));
    const QString target = m_root->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    g_app->m_settings.PatientsDir = target;

    int turns = 0;
    CPatientDB db;
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    PatientPackageImporter importer(package, target, joinPath(shm.path(), QStringLiteral("stage")));
    jobContext context([&turns] { ++turns; });
    const PackageImportResult result = importer.run(db, context);
    db.closeDataBase();
    QCOMPARE(result.succeeded, 1);
    // The extraction turns per entry; the copy is a step of the disk lane, the caller turning while it runs.
    QVERIFY2(turns >= 41 + 6, qPrintable(QString::number(turns)));
    QVERIFY2(context.diskSteps() >= 41 + 6 + 1, qPrintable(QString::number(context.diskSteps())));
    const QMap<QString, QByteArray> after = filesOf(joinPath(target, QStringLiteral("P000")));
    QCOMPARE(after.keys(), before.keys());
    QCOMPARE(after.value(QStringLiteral("image_align/2020-01-01/image_zoo/big.jpg")),
             before.value(QStringLiteral("image_align/2020-01-01/image_zoo/big.jpg")));
}

void tst_PatientPackageJobs::secondJobDoesNotStart()
{
    const std::vector<CPatientRecord> records = addPatients(3, 20);
    const QString package = m_root->filePath(QStringLiteral("out.vxpk"));
    const QString other = m_root->filePath(QStringLiteral("other.vxpk"));
    QVERIFY(writeBytes(other, "an older package"));

    // From inside the export's keep-alive (as events a dialog lets through would): another export into
    // the same staging folder, and an import.
    int nested = 0;
    bool sawRunning = true;
    PackageExportResult::Outcome nestedExport = PackageExportResult::Outcome::Nothing;
    bool nestedImportBusy = false;
    PatientPackageExporter exporter(package, records, patientsDir(), stagingDir());
    jobContext context([&] {
        sawRunning = sawRunning && packageJobRunning();
        if (nested++ != 5)
            return;
        nestedExport = PatientPackageExporter(other, records, patientsDir(), stagingDir()).run(laneContext()).outcome;
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) != 0)
            return;
        PatientPackageImporter importer(package, patientsDir(), stagingDir());
        const PackageImportResult imported = importer.run(db, laneContext());
        db.closeDataBase();
        nestedImportBusy = imported.busy;
        PatientPackageImporter::report(imported);
    });
    const PackageExportResult result = exporter.run(context);
    QVERIFY(nested > 5);
    QVERIFY(sawRunning);
    QCOMPARE(int(nestedExport), int(PackageExportResult::Outcome::Busy));
    QVERIFY(nestedImportBusy);
    // The refused import says nothing; the other package is as it was; the export is whole.
    QCOMPARE(m_messages->texts(), QStringList());
    QCOMPARE(readBytes(other), QByteArray("an older package"));
    QCOMPARE(int(result.outcome), int(PackageExportResult::Outcome::Written));
    QCOMPARE(result.succeeded, 3);
    QCOMPARE(unzipTest(package), 0);
    QVERIFY(storedRows().empty());

    // Once it ended, the next job runs.
    QVERIFY(!packageJobRunning());
    QCOMPARE(int(PatientPackageExporter(other, records, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));
    QCOMPARE(unzipTest(other), 0);
}

void tst_PatientPackageJobs::extractionBreaksOff_data()
{
    QTest::addColumn<bool>("sizeLimit");

    QTest::newRow("damaged entry") << false;
    QTest::newRow("disk full") << true;
}

void tst_PatientPackageJobs::extractionBreaksOff()
{
    QFETCH(bool, sizeLimit);
    // 60 patients; the 31st holds a photo that cannot be extracted: its bytes are damaged in the package,
    // or it is larger than the disk takes.
    std::vector<CPatientRecord> records = addPatients(60, 1);
    const QString badPhoto = joinPath(patientsDir(), QStringLiteral("P030/image_align/2020-01-01/image_zoo/9.jpg"));
    QByteArray marked = noise(3 * 1024 * 1024, 11);
    marked.replace(0, 16, "DAMAGE-ME-HERE--");
    QVERIFY(writeBytes(badPhoto, marked));
    const QString package = m_root->filePath(QStringLiteral("out.vxpk"));
    QCOMPARE(int(PatientPackageExporter(package, records, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));
    if (!sizeLimit) {
        QByteArray bytes = readBytes(package);
        const int at = bytes.indexOf("DAMAGE-ME-HERE--");
        QVERIFY(at > 0);
        bytes[at + 1000] = static_cast<char>(bytes[at + 1000] ^ 0x5a);
        QVERIFY(writeBytes(package, bytes));
    }

    // The target already holds P031 (the same patient: a merge); it may lose nothing.
    const QString target = m_root->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    g_app->m_settings.PatientsDir = target;
    QVERIFY(CPatientDB().initDataBase());
    CPatientRecord p31 = records[31];
    CPatientDB db;
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    QCOMPARE(db.insertPatient(&p31), 1);
    QVERIFY(writeBytes(joinPath(target, QStringLiteral("P031/image_align/2019-01-01/image_zoo/1.jpg")), "old"));
    const QMap<QString, QByteArray> kept = filesOf(joinPath(target, QStringLiteral("P031")));

    int turns = 0;
    PackageImportResult result;
    {
        PatientPackageImporter importer(package, target, stagingDir());
        jobContext context([&turns] { ++turns; });
        if (sizeLimit) {
            FileSizeLimit limit(2 * 1024 * 1024);
            QVERIFY(limit.ok());
            result = importer.run(db, context);
        } else {
            result = importer.run(db, context);
        }
    }
    db.closeDataBase();

    QCOMPARE(result.rejectedEntries, QStringList({QStringLiteral("P030/image_align/2020-01-01/image_zoo/9.jpg")}));
    QCOMPARE(result.failedPatients, QStringList({QStringLiteral("P030")}));
    QCOMPARE(result.total, 60);
    QCOMPARE(result.succeeded, 59);
    QCOMPARE(int(result.created.size()), 58);
    QVERIFY(turns >= 60 * 8);
    // Nothing of the broken patient, nothing half-written, nothing staged; what was there is still there.
    QVERIFY(!QFileInfo::exists(joinPath(target, QStringLiteral("P030"))));
    QVERIFY(!QFileInfo::exists(joinPath(target, QStringLiteral("P030_1"))));
    QVERIFY(!QFileInfo::exists(stagingDir()));
    const QMap<QString, QByteArray> after = filesOf(joinPath(target, QStringLiteral("P031")));
    for (auto it = kept.begin(); it != kept.end(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    QCOMPARE(int(storedRows().size()), 59);

    // One box for the entry, one summary.
    PatientPackageImporter::report(result);
    QCOMPARE(m_messages->texts().size(), 2);
    QVERIFY(m_messages->texts().at(0).contains(QStringLiteral("P030/image_align/2020-01-01/image_zoo/9.jpg")));
    QCOMPARE(m_messages->texts().at(1), QStringLiteral("导入 60 个患者， 成功 59个, 重命名 0个, 覆盖 1个."));
}

int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_PatientPackageJobs>(argc, argv);
}

#include "tst_patientpackagejobs.moc"
