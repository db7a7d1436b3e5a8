// Tests of patient package export and import on real zip files and a real SQLCipher database, with unzip
// and Python's zipfile as independent readers.
#include "patients/patientpackage.h"

#include "common/jobturns.h"
#include "common/awayfrommidnight.h"
#include "common/corefixture.h"
#include "common/filesizelimit.h"
#include "common/sqlciphertool.h"
#include "common/systempython.h"
#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "photos/library/imagelibindex.h"
#include "photos/sorting/alignfile.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"
#include "slideshow/pptalignfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// Starts the program directly, with no shell, so arguments such as package paths need no quoting.
// Returns standard output decoded as UTF-8; standard error is not part of it. The wait ends after
// 60 seconds, and a caller that cares about success passes exitCode and compares it, as the
// asserts in the Python scripts show up only there.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes the list by value, so the caller's own list keeps its order. Zip readers and directory
// iterators list names in an order the tests do not want to depend on, so both sides of a
// comparison go through here first.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Makes the missing parent folders first, because QFile does not create them, so a test can name a
// deep path in one call. An existing file is truncated, and a short write counts as failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A missing or unreadable file gives an empty array, the same as an empty file. Tests for which
// absence matters use pathExists instead.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two records made with the same name and doctor agree in each field, so an import takes them for
// one patient; passing another doctor is how the tests get a namesake who is somebody else.
// PatientID is left as the constructor sets it, since a number comes only with insert().
CPatientRecord makePatient(const QString &name, const QString &doctor = QStringLiteral("DrA"))
{
    CPatientRecord r;
    r.PatientName = name;
    r.PatientBirthday = QStringLiteral("2000-01-01");
    r.PatientAge = QStringLiteral("20");
    r.PatientGender = QStringLiteral("1");
    r.PatientProcState = QStringLiteral("0");
    r.PatientDate = QStringLiteral("2020-01-01");
    r.PatientDoctor = doctor;
    r.PatientClinic = QStringLiteral("C1");
    r.LastTime = QStringLiteral("2020-02-02 08:00:00");
    r.PatientDateEnd = QStringLiteral("0-00-00");
    r.DiagnosisChief = QStringLiteral("拥挤");
    r.TreatmentBrands = QStringLiteral("Brand");
    return r;
}

// Every file below dir, relative, in '/' form; links are listed with a trailing '@'.
QStringList treeOf(const QString &dir)
{
    QStringList out;
    // Hidden and System bring in dot files and broken links, so a leftover cannot escape the
    // comparison. Without FollowSymlinks the iterator lists a link but does not walk into it.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString rel = QDir(dir).relativeFilePath(info.filePath());
        // The link test has to come before isDir(), which follows links: a link to a folder would
        // satisfy both and would then be listed with '/' in place of '@'.
        if (info.isSymLink())
            rel += QLatin1Char('@');
        else if (info.isDir())
            rel += QLatin1Char('/');
        out << rel;
    }
    return sorted(out);
}

// A zip file holding the given entries as they are named, "/"-ended names as folders.
bool writeZip(const QString &path, const std::vector<std::pair<QString, QByteArray>> &entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto &entry : entries) {
        QuaZipFile out(&zip);
        // The name goes into the archive exactly as given, ".." and trailing '/' included. That is
        // what lets a test build entries such as "carl/../../escape.txt", which no ordinary
        // packing of a folder would produce.
        if (!out.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first)))
            return false;
        if (out.write(entry.second) != entry.second.size())
            return false;
        out.close();
        // Closing an entry flushes its remaining compressed data, so its error state is read after
        // close(), not before. The same holds below for the archive, whose central directory is
        // written when it is closed.
        if (out.getZipError() != UNZ_OK)
            return false;
    }
    zip.close();
    return zip.getZipError() == UNZ_OK;
}

// Key pair 1 of the signed-in account: key first, first + 1, ..., IV first + 0x10, ...
void useAccountKeys(unsigned char first)
{
    for (int i = 0; i < 16; ++i) {
        // With first = 0x31 the key runs from 0x31 to 0x40 and the IV from 0x41 to 0x50; with 0x71
        // they run from 0x71 to 0x80 and from 0x81 to 0x90. The two accounts of a test thus share
        // no byte at the same position.
        g_app->m_fileKey[i] = static_cast<unsigned char>(first + i);
        g_app->m_fileIv[i] = static_cast<unsigned char>(first + 0x10 + i);
    }
}

// The state a patient's photo library, sorting and slide show keep, read back through their own readers.
struct PhotoState
{
    ZooIndexState zooState = ZooIndexState::Missing;
    QJsonObject zoo;
    std::vector<image_file_info> photos;
    // Kept apart from the object, so that an object that was read but is empty can be told from
    // one that could not be read.
    bool alignRead = false;
    QJsonObject align;
    std::vector<QString> slides;
};

// Reads the one time point that addPhotoState writes, 2020-01-01, and the slide list. Nothing is
// asserted here: a failed read shows in the fields, for the caller to check. The readers work with
// the keys in g_app at the time of the call, so an account's state has to be read before
// useAccountKeys switches to another.
PhotoState photoStateOf(const QString &patientDir)
{
    PhotoState state;
    const QString timePoint = joinPath(patientDir, QStringLiteral("image_align/2020-01-01"));
    state.zooState = readZooIndex(zooDirOf(timePoint), state.zoo);
    readImageLibConfig(timePoint, state.photos);
    state.alignRead = readAlignJson(alignFilePath(timePoint), state.align);
    // Only the file name is kept, in the stored order, so that lists read from two different
    // patients folders can be compared.
    for (const QString &slide : readPptAlignList(joinPath(patientDir, QStringLiteral("image_align/ppt_align"))))
        state.slides.push_back(QFileInfo(slide).fileName());
    return state;
}

// Keeps the progress reports of one job: the full series of values, but just the latest maximum
// and text. The callback holds a pointer to this object, so the Recorder has to outlive the
// context it is given to.
struct Recorder
{
    std::vector<int> values;
    int maximum = -1;
    QString label;
    jobContext::Progress callback()
    {
        return [this](int value, int max, const QString &text) {
            values.push_back(value);
            maximum = max;
            label = text;
        };
    }
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so a test starts
// with its own temporary root, default settings and no recorded messages. Under that root lie the
// patients folder, the staging folder and an "outside" folder that should stay empty. The usual
// path is addPatientOnDisk and perhaps insert, then an export, a change of patients folder or
// keys, an import, and checks on result, disk and database. A "_data" slot supplies the rows for
// the test whose name it extends.
class tst_PatientPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void configRoundTrip();
    void exportListsOnlyChosenPatients();
    void exportSkipsBadNamesAndHalfCopies();
    void exportStoresPicturesOnce();
    void roundTripImportAndMerge();
    void freeNameChecksDatabase();
    void mergeKeepsPhotographedTimePoints();
    void hostilePackage_data();
    void hostilePackage();
    void unreadablePackage();
    void stagingPerAccount();
    void stagingEmptiedWhateverTheOutcome();
    void exportCarriesStoredRecord();
    void importEndsOnFailedSearch();
    void importFailedInsertRemovesFolder();
    void replacingPackageKeepsOldOnFailure();
    void packageCarriesPhotosToAnotherAccount_data();
    void packageCarriesPhotosToAnotherAccount();
    void olderPackageUnderOwnKey();
    void taintedFolderNamedByAnother();
    void recordEntryIsAFileOfRecordSize_data();
    void recordEntryIsAFileOfRecordSize();
    void reimportKeepsLocalGroups_data();
    void reimportKeepsLocalGroups();
    void mergeFailuresListed_data();
    void mergeFailuresListed();
    void mergeFailureInSummary();
    void exportUnderSizeLimit_data();
    void exportUnderSizeLimit();

private:
    // The fixed first patients folder of a test, not the current one. After usePatientsDir() has
    // moved on to "patients2", g_app->patientsDir() and getPatientDir() point there, while this
    // still names the folder the package was exported from.
    QString patientsDir() const { return m_root->filePath(QStringLiteral("patients")); }
    // Not created by init(). Exporter and importer get the path and make the folder themselves,
    // and the tests expect it to be gone again when a run has ended.
    QString stagingDir() const { return m_root->filePath(QStringLiteral("stage")); }
    // Stands for anything beyond the reach of a package: the target of a link placed in a patient
    // folder, and a place where an import must leave nothing.
    QString outsideDir() const { return m_root->filePath(QStringLiteral("outside")); }
    void usePatientsDir(const QString &dir);
    void addPatientOnDisk(const CPatientRecord &r, bool withPhotos);
    qint64 insert(CPatientRecord &r);
    std::vector<CPatientRecord> rows(const QString &name);
    PackageImportResult import(const QString &package);
    // Exports the patient Bob of the current patients folder into "bob.vxpk"; its path, empty on failure.
    QString bobPackage(bool withPhotos);
    // Gives r's folder a time point with one indexed photo and its sorting state, and two slides listed in
    // the order "b_head.jpg", "a_head.jpg", all under the account's keys.
    void addPhotoState(const CPatientRecord &r);

    // Owned here, made in init() and deleted in cleanup(). Deleting the QTemporaryDir removes the
    // whole tree with it.
    QTemporaryDir *m_root = nullptr;
    // Collects the message boxes raised during a test, so that their number, order and wording can
    // be compared.
    RecordingMessages *m_prompter = nullptr;
};

void tst_PatientPackage::initTestCase()
{
    useAccountKeys(0x11);
}

void tst_PatientPackage::init()
{
    // Set again for each test, because some tests leave the keys of another account behind, for
    // example 0x71 or 0x41.
    useAccountKeys(0x11);
    m_root = new QTemporaryDir;
    QVERIFY(m_root->isValid());
    QVERIFY(QDir().mkpath(outsideDir()));
    usePatientsDir(patientsDir());
    m_prompter = new RecordingMessages;
}

// Also runs when a check in the test failed, so the temporary tree does not pile up. Both pointers
// are reset to null: if the next init() returns early at a failed check, the deletes here then
// meet a null pointer, which does nothing, and not one already freed.
void tst_PatientPackage::cleanup()
{
    delete m_prompter;
    m_prompter = nullptr;
    delete m_root;
    m_root = nullptr;
}

// Replaces the settings as a whole, so that a value such as usrName from an earlier test does not
// carry over, and then sets just the folder. The database goes with the folder: after a switch to
// "patients2" the tests expect imported patients to be new, although their rows exist in the first
// folder's database.
void tst_PatientPackage::usePatientsDir(const QString &dir)
{
    QVERIFY(QDir().mkpath(dir));
    g_app->m_settings = app_settings();
    g_app->m_settings.PatientsDir = dir;
}

// Builds the patient's folder below the current patients folder, with no database row; a test that
// wants one calls insert() as well. For Bob it writes Bob/Bob.vxpf, and with photos five more
// files: a photo, its image.align, a result picture, a slide and the ppt.align that lists the
// slide. The contents are filler, which is enough for tests that compare names, sizes and bytes;
// readable photo state comes from addPhotoState.
void tst_PatientPackage::addPatientOnDisk(const CPatientRecord &r, bool withPhotos)
{
    const QString dir = getPatientDir(r);
    QVERIFY(writeBytes(joinPath(dir, r.PatientName + QStringLiteral(".vxpf")), patientRecordFileBytes(fileKeyPair(1))));
    if (!withPhotos)
        return;
    const QString align = joinPath(dir, QStringLiteral("image_align"));
    // The size is relied on elsewhere: exportListsOnlyChosenPatients expects 5000 bytes back from
    // Python's reader, and exportUnderSizeLimit needs a package above 4000 bytes, which this
    // picture ensures because pictures are stored uncompressed.
    QVERIFY(writeBytes(align + QStringLiteral("/2020-01-01/image_zoo/1.jpg"), QByteArray(5000, 'j')));
    QVERIFY(writeBytes(align + QStringLiteral("/2020-01-01/image.align"), QByteArray(32, 'a')));
    QVERIFY(writeBytes(align + QStringLiteral("/align_result/2020-01-01/正面.jpg"), QByteArray(100, 'r')));
    QVERIFY(writeBytes(align + QStringLiteral("/ppt_align/2020-01-01_head.jpg"), QByteArray(100, 'h')));
    std::vector<QString> slides {QStringLiteral("2020-01-01_head.jpg")};
    QVERIFY(::mergePptAlignFile(align + QStringLiteral("/ppt_align"), slides));
}

// Uses a connection of its own and closes it before returning, so the database file is free for
// the import that follows. insertPatient reports success as 1 and leaves the new number in r,
// which is why r is not const. Callers test for >= 0, since -1 stands for a failed open or insert.
qint64 tst_PatientPackage::insert(CPatientRecord &r)
{
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) != 0)
        return -1;
    const int rc = db.insertPatient(&r);
    db.closeDataBase();
    return rc == 1 ? r.PatientID : -1;
}

// The search is expected to match the whole name: in freeNameChecksDatabase "Bob" gives one row
// although "Bob_1" is there too. A database that does not open gives an empty list.
std::vector<CPatientRecord> tst_PatientPackage::rows(const QString &name)
{
    std::vector<CPatientRecord> out;
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) == 0)
        db.searchPatients(name, QString(), QString(), QString(), &out, true);
    db.closeDataBase();
    return out;
}

// Imports into g_app->patientsDir(), so the last usePatientsDir() call decides where the patients
// go and which database is used. A test that needs progress reports or a database object in a
// special state builds the importer itself.
PackageImportResult tst_PatientPackage::import(const QString &package)
{
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) != 0)
        return PackageImportResult();
    PatientPackageImporter importer(package, g_app->patientsDir(), stagingDir());
    const PackageImportResult result = importer.run(db, laneContext());
    db.closeDataBase();
    return result;
}

// Call it before the patients folder is switched. The patient is written where getPatientDir()
// points, but the exporter reads from patientsDir(), and the two are the same place only until
// then. No database row is made, so an import into the same folder merges only if the test inserts
// Bob first.
QString tst_PatientPackage::bobPackage(bool withPhotos)
{
    const CPatientRecord bob = makePatient(QStringLiteral("Bob"));
    addPatientOnDisk(bob, withPhotos);
    const QString package = m_root->filePath(QStringLiteral("bob.vxpk"));
    const PackageExportResult result = PatientPackageExporter(package, {bob}, patientsDir(), stagingDir()).run(laneContext());
    return result.outcome == PackageExportResult::Outcome::Written ? package : QString();
}

// Unlike addPatientOnDisk, this goes through the program's own writers, so the index, the sorting
// state and the slide list can be read back by photoStateOf while the same keys are set. Two of
// these calls take the time point or zoo folder, whereas readAlignJson takes the path of the file,
// hence alignFilePath() on the reading side.
void tst_PatientPackage::addPhotoState(const CPatientRecord &r)
{
    const QString timePoint = joinPath(getPatientDir(r), QStringLiteral("image_align/2020-01-01"));
    QVERIFY(writeBytes(joinPath(zooDirOf(timePoint), QStringLiteral("1.jpg")), QByteArray(4000, 'j')));
    QJsonObject zoo;
    zoo.insert(QStringLiteral("img_list"), QJsonArray{zooEntry(QStringLiteral("1.jpg"), QStringLiteral("IMG_7.JPG"),
                                                               QStringLiteral("2020-01-01 09:10:11"))});
    QVERIFY(writeZooIndex(zooDirOf(timePoint), zoo));
    const QJsonObject align {{QStringLiteral("mould_type"), 3},
                             {QStringLiteral("file_list"), QJsonArray{QStringLiteral("1.jpg")}}};
    QVERIFY(writeAlignJson(timePoint, align));
    const QString ppt = joinPath(getPatientDir(r), QStringLiteral("image_align/ppt_align"));
    QVERIFY(writeBytes(joinPath(ppt, QStringLiteral("a_head.jpg")), QByteArray(100, 'a')));
    QVERIFY(writeBytes(joinPath(ppt, QStringLiteral("b_head.jpg")), QByteArray(100, 'b')));
    // "b" is listed before "a" on purpose: a reader that lost the stored order and fell back on
    // sorted file names would give "a" first and fail the comparison.
    QVERIFY(writePptAlignFile(ppt, {joinPath(ppt, QStringLiteral("b_head.jpg")),
                                    joinPath(ppt, QStringLiteral("a_head.jpg"))}));
}

// Writes a record to the bytes of "config.conf" and reads them back. Most values must survive, but
// two must not: the PatientID, which belongs to one database, and the age, which went in as "20"
// and comes back empty.
void tst_PatientPackage::configRoundTrip()
{
    CPatientRecord r = makePatient(QStringLiteral("张三"));
    // A real number, so that its absence from the text and the -1 after reading prove that it was
    // dropped.
    r.PatientID = 7;
    CTreatmentRecord t;
    t.TreatmentIndex = 3;
    t.TreatmentTime = QStringLiteral("2020-03-03");
    t.TreatmentContent = QStringLiteral("内容");
    t.PhotoRecord = 1;
    r.treatments.push_back(t);
    const QByteArray bytes = patientConfigBytes(r);
    QVERIFY(bytes.contains("\r\n"));
    // Equal counts mean that each "\n" is the second half of a "\r\n". Two full line ends give 2
    // and 2; one more bare "\n" would give 3 and 2.
    QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
    QVERIFY(!bytes.contains("PatientID"));
    // Keys in character-code order: "DiagnosisAngel" first, "version" last.
    QVERIFY(bytes.indexOf("\"DiagnosisAngel\"") < bytes.indexOf("\"PatientName\""));
    QVERIFY(bytes.indexOf("\"version\"") > bytes.indexOf("\"type\""));

    CPatientRecord back;
    QVERIFY(readPatientConfig(bytes, back));
    // -1 marks a record that has no row yet. The import gives the patient a number of this
    // database when it inserts the record.
    QCOMPARE(back.PatientID, qint64(-1));
    QCOMPARE(back.PatientName, r.PatientName);
    QCOMPARE(back.DiagnosisChief, r.DiagnosisChief);
    QCOMPARE(back.LastTime, r.LastTime);
    QVERIFY(back.PatientAge.isEmpty());
    QCOMPARE(back.treatments.size(), size_t(1));
    QCOMPARE(back.treatments[0].TreatmentContent, t.TreatmentContent);
    QCOMPARE(back.treatments[0].PhotoRecord, 1);

    // A patient without visits gets no "treatments" key at all, not an empty array.
    CPatientRecord noVisits = makePatient(QStringLiteral("Bob"));
    QVERIFY(!patientConfigBytes(noVisits).contains("treatments"));
    // A missing LastTime becomes the time of reading.
    awayFromMidnight();
    // back still holds the LastTime of the first read, 2020-02-02, so the check also shows that
    // the reader overwrites what the record held before. The date is compared with today's, so a
    // day change between the two lines would fail the test; the call above keeps clear of that.
    QVERIFY(readPatientConfig("{\"PatientName\":\"x\"}", back));
    QCOMPARE(back.LastTime.left(10), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // The top level has to be a JSON object; valid JSON of another kind is refused through the
    // return value.
    QVERIFY(!readPatientConfig("[1]", back));
}

// Puts three patients and a loose file on disk, exports two of the patients, and then lets unzip
// and Python list the package. It also pins down the progress reports, the summary text and the
// state of the staging folder afterwards.
void tst_PatientPackage::exportListsOnlyChosenPatients()
{
    CPatientRecord zhang = makePatient(QStringLiteral("张三"));
    CPatientRecord bob = makePatient(QStringLiteral("Bob"));
    CPatientRecord other = makePatient(QStringLiteral("Other"));
    addPatientOnDisk(zhang, true);
    addPatientOnDisk(bob, false);
    addPatientOnDisk(other, true);
    // A file directly in the patients folder belongs to no patient. It would turn up in the
    // package if the exporter packed the folder as a whole.
    QVERIFY(writeBytes(joinPath(patientsDir(), QStringLiteral("loose.txt")), "x"));

    const QString package = m_root->filePath(QStringLiteral("out.vxpk"));
    Recorder rec;
    PatientPackageExporter exporter(package, {zhang, bob}, patientsDir(), stagingDir());
    jobContext context([]() {}, rec.callback());
    const PackageExportResult result = exporter.run(context);
    // The enum values are cast to int so that a failed comparison prints the two numbers.
    QCOMPARE(int(result.outcome), int(PackageExportResult::Outcome::Written));
    QCOMPARE(result.total, 2);
    QCOMPARE(result.succeeded, 2);
    QCOMPARE(rec.maximum, 10);
    QCOMPARE(rec.values.back(), 10);
    QVERIFY(std::is_sorted(rec.values.begin(), rec.values.end()));
    // Sorted and without equal neighbours means strictly rising. A series such as 0, 4, 4, 10
    // passes the line above but fails here, so a progress value may not be reported twice in a
    // row.
    QVERIFY(std::adjacent_find(rec.values.begin(), rec.values.end()) == rec.values.end());
    QCOMPARE(PatientPackageExporter::summaryText(result), QStringLiteral("导出 2 个患者, 成功 2 个!"));

    // Nine files: two for Bob, who has no photos, and seven for the other patient. Neither patient
    // folder holds a "config.conf"; the exporter adds it from the record it was given.
    const QStringList expectedFiles = sorted({
        QStringLiteral("Bob/Bob.vxpf"), QStringLiteral("Bob/config.conf"), QStringLiteral("张三/张三.vxpf"),
        QStringLiteral("张三/config.conf"), QStringLiteral("张三/image_align/2020-01-01/image_zoo/1.jpg"),
        QStringLiteral("张三/image_align/2020-01-01/image.align"),
        QStringLiteral("张三/image_align/align_result/2020-01-01/正面.jpg"),
        QStringLiteral("张三/image_align/ppt_align/2020-01-01_head.jpg"),
        QStringLiteral("张三/image_align/ppt_align/ppt.align")});

    int code = -1;
    // "-Z1" makes unzip print bare entry names, one to a line, which is why the output can simply
    // be split at line ends.
    QStringList unzipList = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package}, &code)
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(code, 0);
    QStringList unzipFiles;
    for (const QString &e : unzipList) {
        QVERIFY2(e.startsWith(QStringLiteral("张三/")) || e.startsWith(QStringLiteral("Bob/")), qPrintable(e));
        // Folder entries may or may not be in the package; they only have to lie below a chosen
        // patient. The exact comparison is made on files.
        if (!e.endsWith(QLatin1Char('/')))
            unzipFiles << e;
    }
    QCOMPARE(sorted(unzipFiles), expectedFiles);

    // Python's reader: same names, every non-ASCII name flagged as UTF-8, contents intact.
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for i in z.infolist():\n"
        "    if not i.is_dir():\n"
        "        print(i.filename, int(bool(i.flag_bits & 0x800) or i.filename.isascii()), len(z.read(i)))\n");
    // The package path reaches the script as sys.argv[1]. A failed assert inside the script ends
    // Python with a non-zero code, so the check of code below is what carries the testzip()
    // result.
    const QStringList pyLines = run(systemPython(), {QStringLiteral("-c"), script, package}, &code)
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(code, 0);
    QStringList pyFiles;
    for (const QString &line : pyLines) {
        // Splitting at spaces works because none of the packed names contains one. The fields are
        // the name, the UTF-8 or ASCII test as 0 or 1, and the unpacked length.
        const QStringList f = line.split(QLatin1Char(' '));
        QCOMPARE(f.at(1), QStringLiteral("1"));
        pyFiles << f.at(0);
        if (f.at(0).endsWith(QStringLiteral("1.jpg")))
            QCOMPARE(f.at(2), QStringLiteral("5000"));
    }
    QCOMPARE(sorted(pyFiles), expectedFiles);

    // run() decodes the output and toUtf8() encodes it again, which gives back the same bytes for
    // valid UTF-8 text such as this. Picture data would not survive that detour.
    const QByteArray config = run(QStringLiteral("unzip"), {QStringLiteral("-p"), package,
                                                           QStringLiteral("Bob/config.conf")}).toUtf8();
    QVERIFY(config.contains("\r\n"));
    QVERIFY(!config.contains("treatments"));
    // Nothing staged stays behind, and nothing was staged in the patients folder.
    QVERIFY(!pathExists(stagingDir()));
    QVERIFY(!pathExists(joinPath(patientsDir(), QStringLiteral("temp"))));
}

// Six patients go in and one comes out. The failures are kept in the order of the patients given:
// 0 to 2 are the unusable names, 3 is the patient without a folder and 4 is the one whose copy
// breaks off. One failed patient must not stop those after it, so the good one stands last.
void tst_PatientPackage::exportSkipsBadNamesAndHalfCopies()
{
    CPatientRecord good = makePatient(QStringLiteral("Good"));
    CPatientRecord broken = makePatient(QStringLiteral("Broken"));
    CPatientRecord missing = makePatient(QStringLiteral("Missing"));
    addPatientOnDisk(good, true);
    addPatientOnDisk(broken, true);
    // A folder where the staged "config.conf" goes makes the copy fail half-way.
    QVERIFY(QDir().mkpath(joinPath(getPatientDir(broken), QStringLiteral("config.conf"))));
    // Joined to the patients folder, an empty name would mean that folder itself, ".." its parent,
    // and "a/../Good" the folder of another patient. All three have to be refused as names before
    // a path is made from them.
    CPatientRecord empty = makePatient(QString());
    CPatientRecord dotdot = makePatient(QStringLiteral(".."));
    CPatientRecord path = makePatient(QStringLiteral("a/../Good"));

    const QString package = m_root->filePath(QStringLiteral("out.vxpk"));
    PatientPackageExporter exporter(package, {empty, dotdot, path, missing, broken, good}, patientsDir(),
                                    stagingDir());
    const PackageExportResult result = exporter.run(laneContext());
    QCOMPARE(int(result.outcome), int(PackageExportResult::Outcome::Written));
    QCOMPARE(result.total, 6);
    QCOMPARE(result.succeeded, 1);
    QCOMPARE(result.failures.size(), size_t(5));
    QCOMPARE(int(result.failures[0].failure), int(PackageExportResult::Failure::InvalidName));
    QCOMPARE(int(result.failures[3].failure), int(PackageExportResult::Failure::MissingFolder));
    QCOMPARE(int(result.failures[4].failure), int(PackageExportResult::Failure::CopyFailed));
    // The copy of Broken fails after part of it may have been staged; that part must be gone, or
    // it would be packed along with Good.
    QCOMPARE(treeOf(stagingDir()).filter(QStringLiteral("Broken")), QStringList());

    const QStringList entries = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &e : entries)
        QVERIFY2(e.startsWith(QStringLiteral("Good/")), qPrintable(e));

    PatientPackageExporter::report(result);
    // Five patients failed, but there are just two messages: one for the failed copy and the
    // summary. Bad names and missing folders show only as the difference between 6 and 1.
    QCOMPARE(m_prompter->texts(), QStringList({QStringLiteral("复制导出文件失败"),
                                               QStringLiteral("导出 6 个患者, 成功 1 个!")}));

    // Nobody staged: no package, no message.
    m_prompter->clear();
    const QString none = m_root->filePath(QStringLiteral("none.vxpk"));
    const PackageExportResult nothing = PatientPackageExporter(none, {missing, empty}, patientsDir(),
                                                               stagingDir()).run(laneContext());
    QCOMPARE(int(nothing.outcome), int(PackageExportResult::Outcome::NoPatientStaged));
    QVERIFY(!pathExists(none));
    PatientPackageExporter::report(nothing);
    QVERIFY(m_prompter->boxes.empty());
    // With an empty package path there is nothing to do even though the patient is fine. This
    // outcome is distinct from NoPatientStaged, where a path was given but no patient could be
    // used.
    QCOMPARE(int(PatientPackageExporter(QString(), {good}, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Nothing));
}

// Checks how files are packed: pictures as they are, since they are compressed already, and the
// rest deflated. It also checks that no entry occurs twice and that links stay out.
void tst_PatientPackage::exportStoresPicturesOnce()
{
    CPatientRecord zhang = makePatient(QStringLiteral("张三"));
    addPatientOnDisk(zhang, true);
    // The upper-case extension shows that a picture is recognised whatever the case of its suffix.
    QVERIFY(writeBytes(joinPath(getPatientDir(zhang), QStringLiteral("image_align/2020-01-01/image_zoo/2.PNG")),
                       QByteArray(3000, 'p')));
    // A link in the patient folder is neither followed nor packed.
    QVERIFY(QFile::link(outsideDir(), joinPath(getPatientDir(zhang), QStringLiteral("image_align/out"))));

    // The same patient twice is packed once.
    const QString package = m_root->filePath(QStringLiteral("out.vxpk"));
    const PackageExportResult result = PatientPackageExporter(package, {zhang, zhang}, patientsDir(), stagingDir()).run(laneContext());
    QCOMPARE(int(result.outcome), int(PackageExportResult::Outcome::Written));

    // Pictures are stored, everything else deflated; names are unique and contents intact.
    const QString script = QStringLiteral(
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "names = z.namelist()\n"
        "assert len(names) == len(set(names)), names\n"
        "assert not [n for n in names if '/out' in n], names\n"
        "for i in z.infolist():\n"
        "    if not i.is_dir():\n"
        "        print(i.filename, i.compress_type, len(z.read(i)))\n");
    int code = -1;
    const QStringList lines = run(systemPython(), {QStringLiteral("-c"), script, package}, &code)
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(code, 0);
    QStringList stored;
    QStringList deflated;
    for (const QString &line : lines) {
        // Python gives the method as a number, 0 for stored. Whatever is not 0 lands in the other
        // list, and the two exact comparisons below then account for each file of the package.
        const QStringList f = line.split(QLatin1Char(' '));
        (f.at(1) == QLatin1String("0") ? stored : deflated) << f.at(0);
        if (f.at(0).endsWith(QStringLiteral("2.PNG")))
            QCOMPARE(f.at(2), QStringLiteral("3000"));
    }
    QCOMPARE(sorted(stored), sorted({QStringLiteral("张三/image_align/2020-01-01/image_zoo/1.jpg"),
                                     QStringLiteral("张三/image_align/2020-01-01/image_zoo/2.PNG"),
                                     QStringLiteral("张三/image_align/align_result/2020-01-01/正面.jpg"),
                                     QStringLiteral("张三/image_align/ppt_align/2020-01-01_head.jpg")}));
    QCOMPARE(sorted(deflated), sorted({QStringLiteral("张三/张三.vxpf"), QStringLiteral("张三/config.conf"),
                                       QStringLiteral("张三/image_align/2020-01-01/image.align"),
                                       QStringLiteral("张三/image_align/ppt_align/ppt.align")}));
}

// One package is imported four times, and each stage builds on what the one before left behind:
// into an empty folder, again with nothing missing, after a time point was lost, and after the
// local patient became somebody else. Moving a stage changes the counts the later ones expect.
void tst_PatientPackage::roundTripImportAndMerge()
{
    CPatientRecord zhang = makePatient(QStringLiteral("张三"));
    CTreatmentRecord v1;
    v1.TreatmentTime = QStringLiteral("2020-03-01");
    v1.TreatmentContent = QStringLiteral("first");
    v1.XRecord = 1;
    // Both visits have the same date and differ only in content. They must still arrive as two, so
    // the import may not treat the date as a key.
    CTreatmentRecord v2 = v1;
    v2.TreatmentContent = QStringLiteral("second");
    zhang.treatments = {v1, v2};
    CPatientRecord bob = makePatient(QStringLiteral("Bob"));
    QVERIFY(insert(zhang) >= 0);
    QVERIFY(insert(bob) >= 0);
    addPatientOnDisk(zhang, true);
    addPatientOnDisk(bob, false);
    // Reads the patient back, so that the exported record is the one the database holds, with its
    // number and visits.
    zhang = rows(QStringLiteral("张三")).at(0);
    const QString package = m_root->filePath(QStringLiteral("two.vxpk"));
    QCOMPARE(int(PatientPackageExporter(package, {zhang, bob}, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));

    // Into an empty patients folder.
    const QString second = m_root->filePath(QStringLiteral("patients2"));
    // From here on the target is empty and so is its database. The first folder stays as it was
    // and serves as the pattern for the comparison of trees below.
    usePatientsDir(second);
    Recorder rec;
    PackageImportResult result;
    {
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        // Built here and not through import(), because the recorder has to be hooked into the
        // context.
        PatientPackageImporter importer(package, g_app->patientsDir(), stagingDir());
        jobContext context([]() {}, rec.callback());
        result = importer.run(db, context);
        db.closeDataBase();
    }
    QCOMPARE(result.total, 2);
    QCOMPARE(result.succeeded, 2);
    QCOMPARE(result.renamed, 0);
    QCOMPARE(result.overwritten, 0);
    QVERIFY(result.rejectedEntries.isEmpty());
    QCOMPARE(result.created.size(), size_t(2));
    QCOMPARE(result.created[0].PatientName, QStringLiteral("Bob"));   // folder order, ignoring case
    QVERIFY(result.created[0].PatientID >= 0);
    // The import counts its progress in patients: two in the package, so the last report is 2 of
    // 2.
    QCOMPARE(rec.maximum, 2);
    QCOMPARE(rec.values.back(), 2);
    QVERIFY(rec.label.endsWith(package));

    const std::vector<CPatientRecord> zhangRows = rows(QStringLiteral("张三"));
    QCOMPARE(zhangRows.size(), size_t(1));
    QCOMPARE(zhangRows[0].DiagnosisChief, zhang.DiagnosisChief);
    QCOMPARE(zhangRows[0].PatientDoctor, zhang.PatientDoctor);
    QCOMPARE(zhangRows[0].treatments.size(), size_t(2));
    QCOMPARE(zhangRows[0].treatments[1].TreatmentContent, QStringLiteral("second"));
    QCOMPARE(zhangRows[0].treatments[0].XRecord, 1);
    QCOMPARE(rows(QStringLiteral("Bob")).at(0).treatments.size(), size_t(0));
    const QString zhangDir = joinPath(second, QStringLiteral("张三"));
    // The imported folder equals the exported one. "config.conf" travels in the package but is
    // used up by the import: its contents become the database row and the file does not reach the
    // patient folder.
    QCOMPARE(treeOf(zhangDir), treeOf(joinPath(patientsDir(), QStringLiteral("张三"))));
    QVERIFY(!pathExists(joinPath(zhangDir, QStringLiteral("config.conf"))));
    QCOMPARE(readBytes(zhangDir + QStringLiteral("/image_align/2020-01-01/image_zoo/1.jpg")), QByteArray(5000, 'j'));
    PatientPackageImporter::report(result);
    QCOMPARE(m_prompter->texts().last(), QStringLiteral("导入 2 个患者， 成功 2个, 重命名 0个, 覆盖 0个."));

    // Again: both merge, nothing new to copy, no new rows.
    result = import(package);
    QCOMPARE(result.total, 2);
    QCOMPARE(result.succeeded, 2);
    // A merge that finds nothing to copy still counts as succeeded, but not as overwritten; that
    // number stands for existing patients whose folder was changed.
    QCOMPARE(result.overwritten, 0);
    QVERIFY(result.created.empty());
    QCOMPARE(rows(QStringLiteral("张三")).size(), size_t(1));

    // A lost time point comes back on merge.
    QVERIFY(QDir(zhangDir + QStringLiteral("/image_align/2020-01-01")).removeRecursively());
    result = import(package);
    // Only one of the two merges changes a folder: Bob has no time points in the package, so
    // nothing can be added to him.
    QCOMPARE(result.overwritten, 1);
    QVERIFY(pathExists(zhangDir + QStringLiteral("/image_align/2020-01-01/image_zoo/1.jpg")));

    // The same name with another doctor is another patient: "张三_1", then "张三_2".
    CPatientRecord changed = rows(QStringLiteral("张三")).at(0);
    // Changes the database row alone and leaves the folder as it is. The record in the package
    // still says DrA, so it no longer matches the local patient and cannot be merged into it.
    changed.PatientDoctor = QStringLiteral("DrB");
    {
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        QCOMPARE(db.updatePatient(&changed), 1);
        db.closeDataBase();
    }
    result = import(package);
    QCOMPARE(result.total, 2);
    QCOMPARE(result.renamed, 1);
    QCOMPARE(result.created.size(), size_t(1));
    QCOMPARE(result.created[0].PatientName, QStringLiteral("张三_1"));
    // The folder takes the new name, but the record file inside keeps the name it had in the
    // package.
    QVERIFY(pathExists(joinPath(second, QStringLiteral("张三_1/张三.vxpf"))));
    QCOMPARE(rows(QStringLiteral("张三_1")).size(), size_t(1));
    QCOMPARE(rows(QStringLiteral("张三_1")).at(0).treatments.size(), size_t(2));
}

// A name is taken when the database has a row for it, even if the folder is gone. Traced: "Bob"
// has a row with doctor DrZ, so it is another patient and the name is not free; "Bob_1" has an
// empty folder and no row, so it is used. Looking at folders alone would give "Bob".
void tst_PatientPackage::freeNameChecksDatabase()
{
    CPatientRecord bob = makePatient(QStringLiteral("Bob"));
    addPatientOnDisk(bob, false);
    const QString package = m_root->filePath(QStringLiteral("bob.vxpk"));
    QCOMPARE(int(PatientPackageExporter(package, {bob}, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));

    usePatientsDir(m_root->filePath(QStringLiteral("patients2")));
    // A row named Bob without its folder, and an empty folder Bob_1 without a row.
    CPatientRecord ghost = makePatient(QStringLiteral("Bob"), QStringLiteral("DrZ"));
    QVERIFY(insert(ghost) >= 0);
    QVERIFY(QDir().mkpath(getPatientDir(QStringLiteral("Bob_1"))));
    const PackageImportResult result = import(package);
    QCOMPARE(result.created.size(), size_t(1));
    QCOMPARE(result.created[0].PatientName, QStringLiteral("Bob_1"));
    QCOMPARE(result.renamed, 1);
    QCOMPARE(rows(QStringLiteral("Bob")).size(), size_t(1));
    QCOMPARE(rows(QStringLiteral("Bob_1")).size(), size_t(1));
}

// Works on two plain folders, without package or database, to fix the merge rules. A time point
// that already has a photo is kept, one without photos is filled from the source, a folder whose
// name is no date is left out, and result pictures and slides already there win over those of the
// source.
void tst_PatientPackage::mergeKeepsPhotographedTimePoints()
{
    const QString src = m_root->filePath(QStringLiteral("src"));
    const QString dst = m_root->filePath(QStringLiteral("dst"));
    QVERIFY(writeBytes(src + QStringLiteral("/image_align/2020-01-01/image_zoo/1.jpg"), "new1"));
    QVERIFY(writeBytes(src + QStringLiteral("/image_align/2020-02-02/image_zoo/1.jpg"), "new2"));
    QVERIFY(writeBytes(src + QStringLiteral("/image_align/notadate/x.jpg"), "x"));
    QVERIFY(writeBytes(src + QStringLiteral("/image_align/align_result/2020-01-01/a.jpg"), "srcresult"));
    QVERIFY(writeBytes(src + QStringLiteral("/image_align/ppt_align/b_head.jpg"), "b"));
    QVERIFY(writeBytes(src + QStringLiteral("/image_align/ppt_align/a_head.jpg"), "a-src"));
    QVERIFY(writeBytes(src + QStringLiteral("/P.vxpf"), "record"));
    QVERIFY(writeBytes(dst + QStringLiteral("/image_align/2020-01-01/image_zoo/1.jpg"), "old1"));
    // This time point has an index file but no picture. It must count as empty, or the source's
    // photo would be lost without notice.
    QVERIFY(writeBytes(dst + QStringLiteral("/image_align/2020-02-02/image_zoo/image.zoo"), "zoo"));
    QVERIFY(writeBytes(dst + QStringLiteral("/image_align/align_result/2020-01-01/a.jpg"), "dstresult"));
    QVERIFY(writeBytes(dst + QStringLiteral("/image_align/ppt_align/a_head.jpg"), "a-dst"));
    // The list starts with one slide, so that the order after the merge shows what was there
    // before and what was added.
    std::vector<QString> slides {QStringLiteral("a_head.jpg")};
    QVERIFY(::mergePptAlignFile(dst + QStringLiteral("/image_align/ppt_align"), slides));

    // True means that the merge changed something in the destination. The same call further down
    // returns false, since by then each file is in place.
    QVERIFY(mergePatientFolderInto(dst, QStringLiteral("P.vxpf"), src));
    QCOMPARE(readBytes(dst + QStringLiteral("/image_align/2020-01-01/image_zoo/1.jpg")), QByteArray("old1"));
    QCOMPARE(readBytes(dst + QStringLiteral("/image_align/2020-02-02/image_zoo/1.jpg")), QByteArray("new2"));
    QVERIFY(!pathExists(dst + QStringLiteral("/image_align/notadate")));
    QCOMPARE(readBytes(dst + QStringLiteral("/image_align/align_result/2020-01-01/a.jpg")), QByteArray("dstresult"));
    QCOMPARE(readBytes(dst + QStringLiteral("/image_align/ppt_align/a_head.jpg")), QByteArray("a-dst"));
    QCOMPARE(readBytes(dst + QStringLiteral("/image_align/ppt_align/b_head.jpg")), QByteArray("b"));
    QCOMPARE(readBytes(dst + QStringLiteral("/P.vxpf")), QByteArray("record"));
    QJsonDocument doc;
    QVERIFY(readEncryptedJson(dst + QStringLiteral("/image_align/ppt_align/ppt.align"), doc));
    const QJsonArray list = doc.object().value(QStringLiteral("img_list")).toArray();
    QCOMPARE(list.size(), 2);
    // The slide already listed keeps its place and the new one goes behind it, so a local slide
    // order survives the merge.
    QCOMPARE(list.at(0).toObject().value(QStringLiteral("file_name")).toString(), QStringLiteral("a_head.jpg"));
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("file_name")).toString(), QStringLiteral("b_head.jpg"));

    // Everything there already: nothing copied.
    QVERIFY(!mergePatientFolderInto(dst, QStringLiteral("P.vxpf"), src));
    // No time points in the source: false, the record file is not copied either.
    const QString bare = m_root->filePath(QStringLiteral("bare"));
    QVERIFY(writeBytes(bare + QStringLiteral("/P.vxpf"), "r"));
    const QString dst2 = m_root->filePath(QStringLiteral("dst2"));
    QVERIFY(!mergePatientFolderInto(dst2, QStringLiteral("P.vxpf"), bare));
    QVERIFY(!pathExists(dst2 + QStringLiteral("/P.vxpf")));
}

// "rejected" counts entries of the package, while "failed" names patients, so the two need not
// agree. The first row has two refused entries but one failed patient, the absolute path has a
// refused entry that costs no patient, and the last row has three failed patients although no
// entry is refused.
void tst_PatientPackage::hostilePackage_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("failed");
    QTest::addColumn<int>("rejected");

    QTest::newRow("dotdot") << "entry-with-dotdot.zip" << QStringList({"p1"}) << 2;
    QTest::newRow("absolute") << "entry-absolute-path.zip" << QStringList() << 1;
    QTest::newRow("drive letter") << "entry-drive-letter.zip" << QStringList({"p1"}) << 2;
    QTest::newRow("backslash") << "entry-backslash.zip" << QStringList({"p1"}) << 1;
    QTest::newRow("symlink") << "entry-symlink.zip" << QStringList({"p1"}) << 1;
    QTest::newRow("bad name") << "bad-patient-name.zip" << QStringList({"p2", "p3", "p4"}) << 0;
}

// Each package also holds a patient "good", who must be imported whatever happens to the others.
// For the row with p2, p3 and p4 that makes a total of 1 + 3 = 4, with 1 succeeded.
void tst_PatientPackage::hostilePackage()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, failed);
    QFETCH(int, rejected);

    const QString package = m_root->filePath(fixture);
    QVERIFY(QFile::copy(QStringLiteral(VEXILO_TEST_DATA "/patients/") + fixture, package));
    // A copy left by an earlier run would make the check for this file below fail although this
    // import did not write it.
    QFile::remove(QStringLiteral("/tmp/vexilo-absolute-escape.txt"));
    // Taken after the package was copied in, so the package itself is part of the list. After the
    // import the list must be the same, which also means that the staging folder has gone.
    const QStringList rootBefore = QDir(m_root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const PackageImportResult result = import(package);
    QCOMPARE(result.rejectedEntries.size(), rejected);
    QCOMPARE(result.failedPatients, failed);
    // Patients with a refused entry or a bad name are counted, but not as succeeded.
    QCOMPARE(result.total, 1 + failed.size());
    QCOMPARE(result.succeeded, 1);
    QCOMPARE(result.created.size(), size_t(1));
    QCOMPARE(result.created[0].PatientName, QStringLiteral("good"));
    QCOMPARE(rows(QStringLiteral("p1")).size(), size_t(0));

    // Nothing outside the staging and patients folders, no link anywhere.
    QCOMPARE(treeOf(outsideDir()), QStringList());
    QVERIFY(!pathExists(QStringLiteral("/tmp/vexilo-absolute-escape.txt")));
    QCOMPARE(QDir(m_root->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             sorted(rootBefore));
    // treeOf marks links with '@', so an empty filter result means that none was created.
    QCOMPARE(treeOf(stagingDir()).filter(QStringLiteral("@")), QStringList());
    QCOMPARE(treeOf(patientsDir()).filter(QStringLiteral("@")), QStringList());
    QCOMPARE(QDir(patientsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"good"}));

    PatientPackageImporter::report(result);
    // Refused entries get a message of their own before the summary; packages with none show the
    // summary alone.
    QCOMPARE(m_prompter->texts().size(), rejected > 0 ? 2 : 1);
    QVERIFY(m_prompter->texts().last().startsWith(QStringLiteral("导入 %1 个患者").arg(1 + failed.size())));
}

// A file that is no archive and a path with no file are handled alike: unpacking fails, no patient
// is counted, and the import itself shows nothing. The two messages come from the single report()
// call, which still adds the summary with its zeros.
void tst_PatientPackage::unreadablePackage()
{
    const QString notZip = m_root->filePath(QStringLiteral("bad.vxpk"));
    QVERIFY(writeBytes(notZip, "this is not a zip file"));
    PackageImportResult result = import(notZip);
    QVERIFY(result.unpackFailed);
    QCOMPARE(result.total, 0);
    result = import(m_root->filePath(QStringLiteral("missing.vxpk")));
    QVERIFY(result.unpackFailed);
    PatientPackageImporter::report(result);
    QCOMPARE(m_prompter->texts(), QStringList({QStringLiteral("解压文件失败!"),
                                               QStringLiteral("导入 0 个患者， 成功 0个, 重命名 0个, 覆盖 0个.")}));
    QVERIFY(QDir(m_root->path()).entryList({QStringLiteral("*.part")}).isEmpty());
}

// The account name becomes one folder in the staging path, so two accounts never unpack into the
// same place. An empty name or ".." cannot serve as such a folder and gives an empty path. The
// settings changed here are put back by the next init().
void tst_PatientPackage::stagingPerAccount()
{
    g_app->m_settings.usrName = QStringLiteral("13900000001");
    const QString first = packageStagingDir();
    QCOMPARE(first, joinPath3(g_app->userRootDir(), QStringLiteral("13900000001"), QStringLiteral("vxpk")));
    g_app->m_settings.usrName = QStringLiteral("13900000002");
    QVERIFY(packageStagingDir() != first);
    QVERIFY(!packageStagingDir().startsWith(g_app->patientsDir()));
    g_app->m_settings.usrName = QString();
    QCOMPARE(packageStagingDir(), QString());
    g_app->m_settings.usrName = QStringLiteral("..");
    QCOMPARE(packageStagingDir(), QString());
}

// Goes through four endings in turn: a written package, an export without a usable patient, a
// finished import and a package that cannot be unpacked. The folder is checked after each, so a
// run that forgets to clear up is found at its own step.
void tst_PatientPackage::stagingEmptiedWhateverTheOutcome()
{
    const QString package = bobPackage(true);
    QVERIFY(!package.isEmpty());
    QVERIFY(!pathExists(stagingDir()));
    CPatientRecord missing = makePatient(QStringLiteral("Missing"));
    QCOMPARE(int(PatientPackageExporter(m_root->filePath(QStringLiteral("none.vxpk")), {missing}, patientsDir(),
                                        stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::NoPatientStaged));
    QVERIFY(!pathExists(stagingDir()));

    usePatientsDir(m_root->filePath(QStringLiteral("patients2")));
    QCOMPARE(import(package).succeeded, 1);
    QVERIFY(!pathExists(stagingDir()));
    QVERIFY(writeBytes(m_root->filePath(QStringLiteral("bad.vxpk")), "no zip"));
    QVERIFY(import(m_root->filePath(QStringLiteral("bad.vxpk"))).unpackFailed);
    QVERIFY(!pathExists(stagingDir()));
}

void tst_PatientPackage::exportCarriesStoredRecord()
{
    // An old "config.conf" left in the patient folder describes another state of the record.
    CPatientRecord bob = makePatient(QStringLiteral("Bob"));
    addPatientOnDisk(bob, false);
    CPatientRecord stale = bob;
    stale.PatientDoctor = QStringLiteral("Stale");
    // Differs from the record only in the doctor. Both the old file and the one written by the
    // export want the same place in the package, and the one from the record given to the exporter
    // has to win.
    QVERIFY(writeBytes(joinPath(getPatientDir(bob), QStringLiteral("config.conf")), patientConfigBytes(stale)));
    const QString package = m_root->filePath(QStringLiteral("bob.vxpk"));
    QCOMPARE(int(PatientPackageExporter(package, {bob}, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));
    const QStringList entries = run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one such entry, so the old file was replaced and not packed a second time under the
    // same name.
    QCOMPARE(entries.filter(QStringLiteral("config.conf")), QStringList({QStringLiteral("Bob/config.conf")}));
    const QByteArray config = run(QStringLiteral("unzip"), {QStringLiteral("-p"), package,
                                                           QStringLiteral("Bob/config.conf")}).toUtf8();
    QCOMPARE(config, patientConfigBytes(bob));
}

// A search that fails is not the same as a search that finds nobody. Taken for the latter, it
// would let the import create Bob as a new patient, so the run has to end with him listed as
// failed and no folder made.
void tst_PatientPackage::importEndsOnFailedSearch()
{
    const QString package = bobPackage(false);
    QVERIFY(!package.isEmpty());
    usePatientsDir(m_root->filePath(QStringLiteral("patients2")));

    // The database is gone under the import: every search fails.
    CPatientDB db;
    // Opened and closed again, so the importer gets a database object without a connection.
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    db.closeDataBase();
    PatientPackageImporter importer(package, g_app->patientsDir(), stagingDir());
    const PackageImportResult result = importer.run(db, laneContext());
    QCOMPARE(result.total, 1);
    QCOMPARE(result.succeeded, 0);
    QCOMPARE(result.renamed, 0);
    QVERIFY(result.created.empty());
    QCOMPARE(result.failedPatients, QStringList({QStringLiteral("Bob")}));
    // One message and not one for each further search: the import stops at the first failure.
    QCOMPARE(m_prompter->boxes.size(), size_t(1));
    QVERIFY(!pathExists(getPatientDir(QStringLiteral("Bob"))));
}

// The patient is found to be new and the folder is made, but the row is refused. Folder and row
// belong together, so the folder has to be taken away again; otherwise a folder without a patient
// would remain.
void tst_PatientPackage::importFailedInsertRemovesFolder()
{
    const QString package = bobPackage(true);
    QVERIFY(!package.isEmpty());
    usePatientsDir(m_root->filePath(QStringLiteral("patients2")));
    {
        // Opening the new database once sets up its tables. The trigger below needs the table
        // PatientName to exist.
        CPatientDB db;
        QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
        db.closeDataBase();
    }
    // The key has to be the first statement given to the tool, since an SQLCipher database cannot
    // be read before it is set. It is put in front of both scripts of this test.
    const QString key = QStringLiteral("PRAGMA key='%1';\n").arg(InstallSettings::instance().dbPassphrase);
    bool ok = false;
    QString errors;
    // Makes inserts into PatientName abort with the text "blocked", while searches go on working.
    // That text is looked for in the message later, which ties the message to this very failure.
    runSqlcipherTool(g_app->databaseFile(),
                     key + QStringLiteral("CREATE TRIGGER block BEFORE INSERT ON PatientName "
                                          "BEGIN SELECT RAISE(ABORT, 'blocked'); END;\n"),
                     &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));

    // The row goes in on the disk lane; its failure is said once, on this thread.
    bool saidHere = true;
    // The handler refers to a local variable, so it is taken off again before that variable goes
    // out of scope. The && keeps a single wrong thread on record even if later messages come from
    // the right one.
    m_prompter->onBox = [&saidHere] {
        saidHere = saidHere && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    PackageImportResult result = import(package);
    m_prompter->onBox = nullptr;
    QCOMPARE(m_prompter->boxes.size(), size_t(1));
    QVERIFY(saidHere);
    QVERIFY2(m_prompter->boxes.front().text.startsWith(QStringLiteral("Insert患者table失败! 错误码: "))
                 && m_prompter->boxes.front().text.contains(QStringLiteral("blocked")),
             qPrintable(m_prompter->boxes.front().text));
    QCOMPARE(result.total, 1);
    QCOMPARE(result.succeeded, 0);
    QVERIFY(result.created.empty());
    QCOMPARE(result.failedPatients, QStringList({QStringLiteral("Bob")}));
    QVERIFY(!pathExists(getPatientDir(QStringLiteral("Bob"))));
    // No folder at all, under whatever name: the check above looks just for "Bob", this one would
    // also find a renamed or temporary folder.
    QCOMPARE(QDir(g_app->patientsDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

    // Once the database takes rows again the same package makes "Bob", not "Bob_1".
    runSqlcipherTool(g_app->databaseFile(), key + QStringLiteral("DROP TRIGGER block;\n"), &ok, &errors);
    QVERIFY2(ok, qPrintable(errors));
    result = import(package);
    QCOMPARE(result.succeeded, 1);
    QCOMPARE(result.renamed, 0);
    QCOMPARE(result.created.size(), size_t(1));
    QCOMPARE(result.created[0].PatientName, QStringLiteral("Bob"));
}

// The new package has to be written under another name and moved into place at the end, so that
// the old one is intact until then. The test disturbs the writing once and then exports again
// undisturbed.
void tst_PatientPackage::replacingPackageKeepsOldOnFailure()
{
    CPatientRecord bob = makePatient(QStringLiteral("Bob"));
    addPatientOnDisk(bob, true);
    const QString outDir = m_root->filePath(QStringLiteral("out"));
    const QString package = joinPath(outDir, QStringLiteral("bob.vxpk"));
    QVERIFY(writeBytes(package, "the old package"));

    // Another program clears the folder while the package is written: the half-written file is lost.
    PatientPackageExporter exporter(package, {bob}, patientsDir(), stagingDir());
    // Runs at each progress report and deletes what lies in the folder apart from the old package,
    // hidden files included, so it hits the unfinished file whatever its name is.
    jobContext context([]() {}, [&](int, int, const QString &) {
        for (const QString &name : QDir(outDir).entryList(QDir::Files | QDir::Hidden)) {
            if (name != QLatin1String("bob.vxpk"))
                QFile::remove(joinPath(outDir, name));
        }
    });
    // Either the new package is whole in place, or the old one is kept.
    int code = -1;
    const PackageExportResult::Outcome outcome = exporter.run(context).outcome;
    // Whether the loss is noticed depends on when the file is deleted, so both endings are
    // accepted, each with its own proof: "unzip -tq" checks the new package entry by entry, or the
    // old bytes are compared.
    if (outcome == PackageExportResult::Outcome::Written) {
        run(QStringLiteral("unzip"), {QStringLiteral("-tq"), package}, &code);
        QCOMPARE(code, 0);
    } else {
        QCOMPARE(int(outcome), int(PackageExportResult::Outcome::CompressFailed));
        QCOMPARE(readBytes(package), QByteArray("the old package"));
    }

    // Unhindered, the new package replaces the old one and nothing else is left beside it.
    QCOMPARE(int(PatientPackageExporter(package, {bob}, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));
    run(QStringLiteral("unzip"), {QStringLiteral("-tq"), package}, &code);
    QCOMPARE(code, 0);
    QCOMPARE(QDir(outDir).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("bob.vxpk")}));
}

void tst_PatientPackage::packageCarriesPhotosToAnotherAccount_data()
{
    QTest::addColumn<bool>("merge");
    QTest::newRow("new patient") << false;
    QTest::newRow("merged into an existing patient") << true;
}

// The state files are enciphered under the account's keys, so copied as they are they would be
// unreadable for anybody else. The test follows them from one key to plain JSON in the package and
// on to the other key, both for a new patient and for one that exists already.
void tst_PatientPackage::packageCarriesPhotosToAnotherAccount()
{
    QFETCH(bool, merge);
    // The exporting account.
    useAccountKeys(0x31);
    CPatientRecord carol = makePatient(QStringLiteral("Carol"));
    QVERIFY(insert(carol) >= 0);
    addPatientOnDisk(carol, false);
    addPhotoState(carol);
    // Read while the first keys are still set; after the switch this folder could no longer be
    // read. The checks that follow make sure that there is something in it, or the later
    // comparison might succeed on two empty states.
    const PhotoState exported = photoStateOf(getPatientDir(carol));
    QCOMPARE(int(exported.zooState), int(ZooIndexState::Ok));
    QCOMPARE(exported.photos.size(), size_t(1));
    QVERIFY(exported.alignRead);
    QCOMPARE(exported.slides, std::vector<QString>({QStringLiteral("b_head.jpg"), QStringLiteral("a_head.jpg")}));
    const QString package = m_root->filePath(QStringLiteral("carol.vxpk"));
    QCOMPARE(int(PatientPackageExporter(package, {carol}, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));

    // The package holds the three files as plain JSON, as unzip reads them.
    for (const QString &entry : {QStringLiteral("Carol/image_align/2020-01-01/image_zoo/image.zoo"),
                                 QStringLiteral("Carol/image_align/2020-01-01/image.align"),
                                 QStringLiteral("Carol/image_align/ppt_align/ppt.align")}) {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), package, entry});
        QVERIFY(unzip.waitForFinished(60000));
        QCOMPARE(unzip.exitCode(), 0);
        QJsonParseError error;
        // Enciphered bytes do not parse as JSON, so the absence of a parse error is the proof that
        // the entry is plain.
        QJsonDocument::fromJson(unzip.readAllStandardOutput(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(entry));
    }

    // The importing account has other keys, and no key pair 2 that would fit either.
    useAccountKeys(0x71);
    const QString second = m_root->filePath(QStringLiteral("patients2"));
    usePatientsDir(second);
    const QString carolDir = getPatientDir(QStringLiteral("Carol"));
    if (merge) {
        // Same fields as the exported patient, so the import recognises her and merges. Her
        // image_align folder is there but has no time points, so all photo state still has to come
        // from the package.
        CPatientRecord existing = makePatient(QStringLiteral("Carol"));
        QVERIFY(insert(existing) >= 0);
        QVERIFY(makePath(joinPath(carolDir, QStringLiteral("image_align"))));
    }
    const PackageImportResult result = import(package);
    QCOMPARE(result.succeeded, 1);
    // The photos are new to the existing patient, which counts as overwritten. For a new patient
    // the number stays 0.
    QCOMPARE(result.overwritten, merge ? 1 : 0);
    QCOMPARE(rows(QStringLiteral("Carol")).size(), size_t(1));

    const PhotoState imported = photoStateOf(carolDir);
    QCOMPARE(int(imported.zooState), int(ZooIndexState::Ok));
    // Compared as JSON and not as bytes, since the files of the two accounts are enciphered with
    // different keys.
    QCOMPARE(imported.zoo, exported.zoo);
    QCOMPARE(imported.photos.size(), size_t(1));
    QCOMPARE(imported.photos[0].src_file_name, QStringLiteral("IMG_7.JPG"));
    QCOMPARE(QFileInfo(imported.photos[0].file_name).fileName(), QStringLiteral("1.jpg"));
    QVERIFY(imported.alignRead);
    QCOMPARE(imported.align, exported.align);
    QCOMPARE(imported.slides, exported.slides);
    QVERIFY(m_prompter->boxes.empty());
    QVERIFY(!pathExists(joinPath(carolDir, QStringLiteral("config.conf"))));
}

// Builds a package by hand, with the state files still enciphered, and imports it with the same
// keys set. The importer has to accept such files beside plain ones and leave them readable.
void tst_PatientPackage::olderPackageUnderOwnKey()
{
    // A package written before the state files travelled plain: they are enciphered under this account's key.
    useAccountKeys(0x41);
    CPatientRecord dan = makePatient(QStringLiteral("Dan"));
    addPatientOnDisk(dan, false);
    addPhotoState(dan);
    const QString stage = m_root->filePath(QStringLiteral("old"));
    QVERIFY(QDir().mkpath(stage));
    QVERIFY(copyDir(getPatientDir(dan), joinPath(stage, QStringLiteral("Dan")), true));
    QVERIFY(writeBytes(joinPath(stage, QStringLiteral("Dan/config.conf")), patientConfigBytes(dan)));
    const QString zooFile = QStringLiteral("Dan/image_align/2020-01-01/image_zoo/image.zoo");
    // Kept so that the imported file can be compared byte for byte. The relative path in zooFile
    // serves for both the staged folder and the patients folder.
    const QByteArray cipher = readBytes(joinPath(stage, zooFile));
    const QString package = m_root->filePath(QStringLiteral("old.vxpk"));
    QProcess zip;
    // zip records names relative to its working folder, so the entries begin with "Dan/", the
    // layout the importer expects.
    zip.setWorkingDirectory(stage);
    zip.start(QStringLiteral("zip"), {QStringLiteral("-qr"), package, QStringLiteral("Dan")});
    QVERIFY(zip.waitForFinished(60000));
    QCOMPARE(zip.exitCode(), 0);

    usePatientsDir(m_root->filePath(QStringLiteral("patients2")));
    QCOMPARE(import(package).succeeded, 1);
    const QString danDir = getPatientDir(QStringLiteral("Dan"));
    QCOMPARE(readBytes(joinPath(g_app->patientsDir(), zooFile)), cipher);
    const PhotoState state = photoStateOf(danDir);
    QCOMPARE(int(state.zooState), int(ZooIndexState::Ok));
    QCOMPARE(state.photos.size(), size_t(1));
    QVERIFY(state.alignRead);
    QCOMPARE(state.slides, std::vector<QString>({QStringLiteral("b_head.jpg"), QStringLiteral("a_head.jpg")}));
}

// The name of a folder in the package and the patient name in its record need not agree. Refusing
// the folder "carl" must therefore not block the patient carl whom "dave" describes, nor may
// anything from the refused folder slip in under that name.
void tst_PatientPackage::taintedFolderNamedByAnother()
{
    // "carl" is refused for its unsafe entry; "dave" describes a patient named carl.
    const QString package = m_root->filePath(QStringLiteral("tainted.vxpk"));
    QVERIFY(writeZip(package, {{QStringLiteral("carl/config.conf"), patientConfigBytes(makePatient(QStringLiteral("carl")))},
                               {QStringLiteral("carl/../../escape.txt"), "escaped"},
                               {QStringLiteral("carl/image_align/2020-01-01/image_zoo/1.jpg"), "tainted photo"},
                               {QStringLiteral("dave/config.conf"), patientConfigBytes(makePatient(QStringLiteral("carl")))},
                               {QStringLiteral("dave/image_align/2020-02-02/image_zoo/1.jpg"), "dave photo"}}));
    const PackageImportResult result = import(package);
    QCOMPARE(result.rejectedEntries, QStringList({QStringLiteral("carl/../../escape.txt")}));
    QCOMPARE(result.failedPatients, QStringList({QStringLiteral("carl")}));

    // Nothing of the refused folder reached the patients folder; dave's patient came from dave's folder.
    const QStringList tree = treeOf(patientsDir());
    // The date 2020-01-01 occurs only in the refused folder and 2020-02-02 only in the other, so
    // one search through the joined tree is enough to tell where files came from.
    QVERIFY2(!tree.join(QLatin1Char(' ')).contains(QStringLiteral("2020-01-01")), qPrintable(tree.join(QLatin1Char(' '))));
    QCOMPARE(result.created.size(), size_t(1));
    QCOMPARE(result.created[0].PatientName, QStringLiteral("carl"));
    QCOMPARE(readBytes(joinPath(getPatientDir(QStringLiteral("carl")), QStringLiteral("image_align/2020-02-02/image_zoo/1.jpg"))),
             QByteArray("dave photo"));
    // Unpacked below the staging folder, "carl/../../escape.txt" would go up from "stage/carl" by
    // two levels and land here, directly in the temporary root.
    QVERIFY(!pathExists(m_root->filePath(QStringLiteral("escape.txt"))));
}

// "bytes" is the padding added to a valid record, 0 for none. The first row is the ordinary case
// that the others are measured against; 17 * 1024 * 1024 adds 17 MiB.
void tst_PatientPackage::recordEntryIsAFileOfRecordSize_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("imported");

    QTest::newRow("record") << "erin/config.conf" << 0 << true;
    QTest::newRow("folder of that name") << "erin/config.conf/" << 0 << false;
    QTest::newRow("file inside a folder of that name") << "erin/config.conf/x.jpg" << 0 << false;
    QTest::newRow("far larger than a record") << "erin/config.conf" << 17 * 1024 * 1024 << false;
}

void tst_PatientPackage::recordEntryIsAFileOfRecordSize()
{
    // The record is read from the package itself: a "config.conf" that is a folder, or far larger than any
    // record, is refused as an unsafe entry and the patient is not imported; the others are.
    QFETCH(QString, entry);
    QFETCH(int, bytes);
    QFETCH(bool, imported);
    QByteArray record = patientConfigBytes(makePatient(QStringLiteral("erin")));
    // Trailing spaces are allowed in JSON, so the padded record would still parse. Its size alone
    // is the reason for refusing it.
    if (bytes > 0)
        record.append(QByteArray(bytes, ' '));
    std::vector<std::pair<QString, QByteArray>> entries;
    // For the rows with an odd entry the proper record goes in as well. Without it the patient
    // would fail for lack of a record, and the test would not show that the odd entry was refused.
    if (entry != QLatin1String("erin/config.conf"))
        entries.push_back({QStringLiteral("erin/config.conf"), patientConfigBytes(makePatient(QStringLiteral("erin")))});
    entries.push_back({entry, entry.endsWith(QLatin1Char('/')) ? QByteArray() : record});
    entries.push_back({QStringLiteral("erin/image_align/2020-01-01/image_zoo/1.jpg"), "erin photo"});
    // A second patient after erin, to show that refusing one record does not end the import.
    entries.push_back({QStringLiteral("fay/config.conf"), patientConfigBytes(makePatient(QStringLiteral("fay")))});
    const QString package = m_root->filePath(QStringLiteral("records.vxpk"));
    QVERIFY(writeZip(package, entries));
    const PackageImportResult result = import(package);

    // The entry is reported by its full name in the package, a trailing '/' included, whereas the
    // failed patient is given by folder name.
    QCOMPARE(result.rejectedEntries, imported ? QStringList() : QStringList({entry}));
    QCOMPARE(result.failedPatients, imported ? QStringList() : QStringList({QStringLiteral("erin")}));
    QStringList created;
    for (const CPatientRecord &r : result.created)
        created << r.PatientName;
    QCOMPARE(created, imported ? QStringList({QStringLiteral("erin"), QStringLiteral("fay")})
                               : QStringList({QStringLiteral("fay")}));
    if (imported) {
        const QString erin = getPatientDir(QStringLiteral("erin"));
        QCOMPARE(readBytes(joinPath(erin, QStringLiteral("image_align/2020-01-01/image_zoo/1.jpg"))),
                 QByteArray("erin photo"));
        QVERIFY(!pathExists(joinPath(erin, QStringLiteral("config.conf"))));
    }
    QVERIFY(!pathExists(stagingDir()));
}

// The groups in these rows have no photos of their own. Going by photos alone the merge would take
// them for empty and copy the package's version over them, so the rows cover a changed group, an
// unchanged one and a time point whose index lists nothing.
void tst_PatientPackage::reimportKeepsLocalGroups_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("withZoo");
    QTest::addColumn<bool>("changeLocally");

    QTest::newRow("custom group sorted again") << "2020-01-01-00" << false << true;
    QTest::newRow("custom group as packed") << "2020-01-01-00" << false << false;
    QTest::newRow("time point without photos as packed") << "2020-03-03" << true << false;
}

// The package goes back into the folder it was exported from, with Eve's row in place, so the
// import merges. Since nothing is missing, the folder must be exactly as it was, including sorting
// done after the export.
void tst_PatientPackage::reimportKeepsLocalGroups()
{
    QFETCH(QString, group);
    QFETCH(bool, withZoo);
    QFETCH(bool, changeLocally);
    CPatientRecord eve = makePatient(QStringLiteral("Eve"));
    QVERIFY(insert(eve) >= 0);
    addPatientOnDisk(eve, false);
    addPhotoState(eve);
    const QString groupDir = joinPath(getPatientDir(eve), QStringLiteral("image_align/") + group);
    // The merge makes "align_result" when it is missing; here it is there already.
    QVERIFY(makePath(joinPath(getPatientDir(eve), QStringLiteral("image_align/align_result"))));
    if (withZoo) {
        QVERIFY(makePath(zooDirOf(groupDir)));
        QVERIFY(writeZooIndex(zooDirOf(groupDir), QJsonObject{{QStringLiteral("img_list"), QJsonArray()}}));
        // Makes sure that the setup is what the row says: the index file just written is not
        // itself counted as a picture.
        QVERIFY(listImageFileNames(zooDirOf(groupDir)).isEmpty());
    }
    const QJsonObject packed {{QStringLiteral("mould_type"), 4},
                              {QStringLiteral("file_list"), QJsonArray{QStringLiteral("1.jpg")}},
                              {QStringLiteral("flip_v"), false}};
    QVERIFY(writeAlignJson(groupDir, packed));
    const QString package = m_root->filePath(QStringLiteral("eve.vxpk"));
    QCOMPARE(int(PatientPackageExporter(package, {eve}, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));

    // After the export the group is sorted again here (a vertical flip); the older package comes back.
    QJsonObject local = packed;
    if (changeLocally) {
        local.insert(QStringLiteral("flip_v"), true);
        QVERIFY(writeAlignJson(groupDir, local));
    }
    // Tree and bytes are recorded after the local change and before the import, so they describe
    // the state that has to survive.
    const QStringList treeBefore = treeOf(getPatientDir(eve));
    const QByteArray alignBefore = readBytes(alignFilePath(groupDir));
    const PackageImportResult result = import(package);
    QCOMPARE(result.total, 1);
    QCOMPARE(result.succeeded, 1);
    // An untouched group must not be counted as overwritten either, or the summary would report a
    // change that did not take place.
    QCOMPARE(result.overwritten, 0);
    QVERIFY(result.mergeFailures.isEmpty());
    QJsonObject read;
    QVERIFY(readAlignJson(alignFilePath(groupDir), read));
    QCOMPARE(read, local);
    QCOMPARE(readBytes(alignFilePath(groupDir)), alignBefore);
    QCOMPARE(treeOf(getPatientDir(eve)), treeBefore);
    PatientPackageImporter::report(result);
    QCOMPARE(m_prompter->texts().last(), QStringLiteral("导入 1 个患者， 成功 1个, 重命名 0个, 覆盖 0个."));
}

// "failures" lists paths relative to the patient folder. "changed" is separate from success: with
// a damaged slide list the picture is copied before the listing fails, so the folder has changed
// in spite of the failure, while a slide or record file that breaks off alone leaves it unchanged.
void tst_PatientPackage::mergeFailuresListed_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<bool>("changed");

    QTest::newRow("damaged slide list") << "ppt.align" << QStringList({"image_align/ppt_align/ppt.align"}) << true;
    QTest::newRow("slide cut") << "slide" << QStringList({"image_align/ppt_align/new_head.jpg"}) << false;
    QTest::newRow("record file cut") << "record" << QStringList({"P.vxpf"}) << false;
    QTest::newRow("time point cut") << "time point" << QStringList({"image_align/2020-02-02/image_zoo/1.jpg"})
                                    << true;
}

// Each row sets up one fault in an otherwise good pair of folders and merges them under a limit on
// file size, which makes a copy break off half-way. The merge must name the file that failed,
// remove the partial copy and leave the rest alone.
void tst_PatientPackage::mergeFailuresListed()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, failures);
    QFETCH(bool, changed);
    const QString src = m_root->filePath(QStringLiteral("src"));
    const QString dst = m_root->filePath(QStringLiteral("dst"));
    // Four times the limit of 1000 bytes set for the merge, whereas the other files here hold a
    // few bytes. So only the copy of this one breaks off.
    const QByteArray big(4000, 'x');
    // Both sides share a photographed time point; the destination has its record file and slides.
    QVERIFY(writeBytes(src + QStringLiteral("/image_align/2020-01-01/image_zoo/1.jpg"), "one"));
    QVERIFY(writeBytes(dst + QStringLiteral("/image_align/2020-01-01/image_zoo/1.jpg"), "one"));
    QVERIFY(writeBytes(dst + QStringLiteral("/P.vxpf"), "record"));
    QVERIFY(writeBytes(dst + QStringLiteral("/image_align/ppt_align/old_head.jpg"), "old"));
    std::vector<QString> slides {dst + QStringLiteral("/image_align/ppt_align/old_head.jpg")};
    QVERIFY(::mergePptAlignFile(dst + QStringLiteral("/image_align/ppt_align"), slides));
    const QByteArray slideList = readBytes(dst + QStringLiteral("/image_align/ppt_align/ppt.align"));
    if (fault == QLatin1String("ppt.align")) {
        QVERIFY(writeBytes(src + QStringLiteral("/image_align/ppt_align/new_head.jpg"), "new"));
        QVERIFY(writeBytes(dst + QStringLiteral("/image_align/ppt_align/ppt.align"), "not a slide list"));
    } else if (fault == QLatin1String("slide")) {
        QVERIFY(writeBytes(src + QStringLiteral("/image_align/ppt_align/new_head.jpg"), big));
    } else if (fault == QLatin1String("record")) {
        QVERIFY(writeBytes(src + QStringLiteral("/P.vxpf"), big));
        // Taken away so that the merge has a record file to copy; with one in place there would be
        // no write that could fail.
        QVERIFY(QFile::remove(dst + QStringLiteral("/P.vxpf")));
    } else {
        QVERIFY(writeBytes(src + QStringLiteral("/image_align/2020-02-02/image_zoo/1.jpg"), big));
    }

    PatientMergeResult result;
    {
        // The block holds the limit to the merge alone, so the reads and checks after it, and
        // later tests, run without it.
        FileSizeLimit limit(1000);
        QVERIFY(limit.ok());
        result = mergePatientFolderFiles(dst, QStringLiteral("P.vxpf"), src);
    }
    QCOMPARE(result.failures, failures);
    QCOMPARE(result.changed, changed);
    // Nothing half written stays behind; what was there before is as it was.
    QCOMPARE(readBytes(dst + QStringLiteral("/image_align/2020-01-01/image_zoo/1.jpg")), QByteArray("one"));
    // Only with the damaged list may the new slide be there: the picture was copied whole and just
    // the entry in the list failed. In the other rows its presence would mean a leftover.
    QVERIFY(!pathExists(dst + QStringLiteral("/image_align/ppt_align/new_head.jpg")) || fault == QLatin1String("ppt.align"));
    QVERIFY(!pathExists(dst + QStringLiteral("/image_align/2020-02-02/image_zoo/1.jpg")));
    QCOMPARE(pathExists(dst + QStringLiteral("/P.vxpf")), fault != QLatin1String("record"));
    // slideList was read before the faults were set up, so it does not apply to the row that
    // damages the list itself.
    if (fault != QLatin1String("ppt.align"))
        QCOMPARE(readBytes(dst + QStringLiteral("/image_align/ppt_align/ppt.align")), slideList);
}

void tst_PatientPackage::mergeFailureInSummary()
{
    // The existing Bob's slide list is damaged: the package's new slide is copied but cannot be listed.
    const QString package = bobPackage(true);
    QVERIFY(!package.isEmpty());
    CPatientRecord bob = makePatient(QStringLiteral("Bob"));
    QVERIFY(insert(bob) >= 0);
    const QString ppt = joinPath(getPatientDir(bob), QStringLiteral("image_align/ppt_align"));
    // With its slide removed, Bob lacks a picture that the package has. Otherwise there would be
    // nothing to copy or list and the damaged file would go unnoticed.
    QVERIFY(QFile::remove(joinPath(ppt, QStringLiteral("2020-01-01_head.jpg"))));
    QVERIFY(writeBytes(joinPath(ppt, QStringLiteral("mine.jpg")), "mine"));
    QVERIFY(writeBytes(joinPath(ppt, QStringLiteral("ppt.align")), "not a slide list"));
    const PackageImportResult result = import(package);
    QCOMPARE(result.total, 1);
    // The merge changed the folder, so it counts as overwritten, but it is not a success because
    // one part of it failed. The two numbers are independent of each other.
    QCOMPARE(result.succeeded, 0);
    QCOMPARE(result.overwritten, 1);
    // The patient's folder name is put in front of the path here; the merge of a single folder
    // lists it without.
    QCOMPARE(result.mergeFailures, QStringList({QStringLiteral("Bob/image_align/ppt_align/ppt.align")}));
    PatientPackageImporter::report(result);
    QCOMPARE(m_prompter->texts(),
             QStringList({QStringLiteral("导入 1 个患者， 成功 0个, 重命名 0个, 覆盖 1个.\n"
                                         "未能合并: Bob/image_align/ppt_align/ppt.align")}));
}

void tst_PatientPackage::exportUnderSizeLimit_data()
{
    QTest::addColumn<int>("cut");   // bytes short of the whole package, or -1 for half of it
    QTest::newRow("last byte") << 1;
    // A zip without a comment ends in a 22-byte record, and the directory entry before that takes
    // 46 bytes plus the name. Cutting 60 bytes therefore falls inside the last directory entry,
    // after the file data has been written in full.
    QTest::newRow("central directory") << 60;
    QTest::newRow("half") << -1;
}

// A package that cannot be written to the end must not replace the old one, however late the
// failure comes. The test first writes it unhindered to learn its size and then repeats the same
// export with too little room.
void tst_PatientPackage::exportUnderSizeLimit()
{
    QFETCH(int, cut);
    CPatientRecord bob = makePatient(QStringLiteral("Bob"));
    addPatientOnDisk(bob, true);
    const QString whole = m_root->filePath(QStringLiteral("whole.vxpk"));
    QCOMPARE(int(PatientPackageExporter(whole, {bob}, patientsDir(), stagingDir()).run(laneContext()).outcome),
             int(PackageExportResult::Outcome::Written));
    const qint64 size = QFileInfo(whole).size();
    // Guards the setup: the size has to be large enough for the cut of half to fall among the file
    // data and not at the very start.
    QVERIFY(size > 4000);

    const QString outDir = m_root->filePath(QStringLiteral("out"));
    const QString package = joinPath(outDir, QStringLiteral("bob.vxpk"));
    QVERIFY(writeBytes(package, "the old package"));
    PackageExportResult result;
    {
        // If the whole package had 7000 bytes, the rows would allow 6999, 6940 and 3500. A cut of
        // one byte is enough only because the second export has the same input and so needs the
        // same room.
        FileSizeLimit limit(rlim_t(cut < 0 ? size / 2 : size - cut));
        QVERIFY(limit.ok());
        result = PatientPackageExporter(package, {bob}, patientsDir(), stagingDir()).run(laneContext());
    }
    QCOMPARE(int(result.outcome), int(PackageExportResult::Outcome::CompressFailed));
    QCOMPARE(readBytes(package), QByteArray("the old package"));
    // Hidden files are listed too, so an unfinished file cannot stay behind unnoticed beside the
    // old package.
    QCOMPARE(QDir(outDir).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("bob.vxpk")}));
    PatientPackageExporter::report(result);
    QCOMPARE(m_prompter->texts(), QStringList({QStringLiteral("导出患者失败!")}));
}


// The tests use g_app without checking it, so they are started through the fixture and not through
// a plain Qt Test main.
int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_PatientPackage>(argc, argv);
}

#include "tst_patientpackage.moc"
