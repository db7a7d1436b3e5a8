// The QR photo sorting job on a real folder: capture times from EXIF, codes read from photographed codes,
// hostile names kept inside the export folder, and a second run that adds nothing.
#include "qrcode/qrphotosorter.h"

#include "common/bytesread.h"
#include "common/corefixture.h"
#include "common/exiftool.h"
#include "intakefixture.h"
#include "qrcode/patientqrtext.h"
#include "shell/picturebounds.h"
#include "shell/jobcontext.h"
#include "shell/pixelpool.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QDirIterator>
#include <QThread>
#include <QtTest>

namespace {

// 1 to n: one progress step each.
std::vector<int> steps(int n)
{
    // Holds 1 up to and including n, so steps(3) is {1, 2, 3} and steps(0) is empty.
    std::vector<int> values;
    for (int i = 1; i <= n; ++i)
        values.push_back(i);
    return values;
}

// The scan's steps for photos files: 1 and 2, one per photo dated, 3, one per photo decoded, 4 and 5.
std::vector<int> scanSteps(int photos)
{
    // For 3 photos this is 1 to 11: 1 and 2, then 3 to 5 for the dates, 6, then 7 to 9 for the
    // codes, 10 and 11.
    return steps(5 + 2 * photos);
}

using Progress = std::function<void(int value, int maximum)>;

// The jobs as the QR window runs them: in a context whose turns let the events through.
jobContext::Progress stepsTo(const Progress &progress)
{
    // The callback is copied into the lambda, so the result may outlive the argument. An empty one
    // is skipped, as calling an empty std::function throws. The text of a step is dropped, since
    // these tests compare numbers only.
    return [progress](int value, int maximum, const QString &) {
        if (progress)
            progress(value, maximum);
    };
}

// Makes a context of its own for each scan, so that no step count or stop carries over from one
// job to the next.
std::vector<qrcode_file> scanTurning(const QString &dir, const Progress &progress = {})
{
    jobContext context([]() { QCoreApplication::processEvents(); }, stepsTo(progress));
    return QRPhotoSorter::scanFolder(dir, context);
}

// The sort changes the entries of files in place, for instance an empty doctor becomes "common".
// Tests that start from the shared scan therefore pass a copy of it. A null report is passed on
// for those that look only at the groups or the files on disk.
std::vector<qrcode_file> sortTurning(std::vector<qrcode_file> &files, const QString &exportDir, const QString &doctor,
                                     const Progress &progress = {}, QRSortReport *report = nullptr)
{
    jobContext context([]() { QCoreApplication::processEvents(); }, stepsTo(progress));
    return QRPhotoSorter::sortIntoGroups(files, exportDir, doctor, context, report);
}

} // namespace

// The shoot folder is made and scanned once, and the tests work on copies of that result or scan a
// folder again. They share one temporary root, so each takes folder names of its own in it. One
// test also checks which names appear in that root, so a new test must choose its folder names
// with that in mind.
class tst_QRPhotoSorter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanOrdersByCaptureTimeAndReadsCodes();
    void sortsAllDoctors();
    void sortsOneDoctor();
    void failedCopiesAreReported();
    void secondRunAddsNothing();
    void isFolderInside();
    void emptyAndMissingFolders();
    // Qt Test calls a slot ending in _data before the test of the same name, then runs that test
    // once for each row.
    void poolScanEqualsOneThread_data();
    void poolScanEqualsOneThread();
    void scanReadsIntoKeptBuffers_data();
    void scanReadsIntoKeptBuffers();
    void largeVideoIsNotReadWhole();
    void largePictureIsDatedFromItsHeadAndTail();
    void largePhotoIsReadWhole_data();
    void largePhotoIsReadWhole();
    void sameSecondOrder_data();
    void sameSecondOrder();
    void jobsTurnAtEveryStepAndWriteOnTheLane();
    void stopEndsTheSortBeforeItsNextPhoto();

private:
    // The folder of photos to sort, inside m_root.
    QString m_import;
    // A folder beside the export folders that links point to. It must stay empty, as any file in
    // it went through a link.
    QString m_outside;
    // Removes itself and all test folders when the test object is destroyed.
    QTemporaryDir m_root;
    // The scan made in initTestCase, before any sort. Tests compare against it and must not change
    // it.
    std::vector<qrcode_file> m_scanned;
};

// Qt Test runs this before the other slots and skips them all if it fails, so they can rely on
// m_scanned being filled.
void tst_QRPhotoSorter::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_import = m_root.filePath(QStringLiteral("shoot"));
    m_outside = m_root.filePath(QStringLiteral("outside"));
    QVERIFY(IntakeFixture::make(m_import, m_root.filePath(QStringLiteral("export-template")), m_outside));
    std::vector<int> values;
    std::vector<int> maxima;
    // Both numbers of each step are kept, as the maximum changes during the scan while the values
    // simply count up.
    m_scanned = scanTurning(m_import, [&values, &maxima](int value, int maximum) {
        values.push_back(value);
        maxima.push_back(maximum);
    });
    // The exact list is compared: a step left out, repeated or out of order fails.
    QCOMPARE(values, scanSteps(int(m_scanned.size())));
    // The number of photos is known once the folder is listed.
    QCOMPARE(maxima.front(), 5);
    // With 10 photos the first step gives 5 as the maximum and the other 24 give 25.
    QCOMPARE(std::vector<int>(maxima.begin() + 1, maxima.end()),
             std::vector<int>(values.size() - 1, 5 + 2 * int(m_scanned.size())));
}

// The fixture lists its shots in the order they were taken, so comparing entry by entry checks the
// order as well as the contents.
void tst_QRPhotoSorter::scanOrdersByCaptureTimeAndReadsCodes()
{
    const QList<IntakeFixture::Shot> shots = IntakeFixture::shots();
    // One more than the shots, for notes.txt, which the fixture's list does not hold.
    QCOMPARE(int(m_scanned.size()), shots.size() + 1);
    for (int i = 0; i < shots.size(); ++i) {
        const qrcode_file &file = m_scanned[size_t(i)];
        QCOMPARE(fileNameOf(file.FilePath), shots.at(i).fileName);
        QCOMPARE(file.FileDateTime, QStringLiteral("2024-05-01 ") + shots.at(i).time);
        // The expected fields come from the text the fixture put into the picture. A new object
        // for each shot keeps one patient's fields from reaching the next comparison.
        PatientQRText code;
        const bool isCode = PatientQRText::parse(shots.at(i).code, code);
        QCOMPARE(file.isCodePhoto(), isCode);
        QCOMPARE(file.PatientName, code.name);
        QCOMPARE(file.PatientTrueID, code.recordNumber);
        QCOMPARE(file.PatientBirthday, code.birthday);
        QCOMPARE(file.PatientGender, code.gender);
        QCOMPARE(file.PatientDoctor, code.doctor);
        // A scan only describes the photos; the folder of a group is known once it has been
        // sorted.
        QVERIFY(file.ExportDir.isEmpty());
    }
    // The file without a picture is last by its modification time and is no code.
    QCOMPARE(fileNameOf(m_scanned.back().FilePath), QStringLiteral("notes.txt"));
    QVERIFY(!m_scanned.back().isCodePhoto());
    // Each doctor is listed once, in the order of the first code, although the first has two
    // patients. The names are as the codes give them, even those that cannot become a folder, and
    // the code with an empty doctor adds no entry.
    QCOMPARE(QRPhotoSorter::doctorsOf(m_scanned),
             (QStringList{QStringLiteral("欧阳医生"), QStringLiteral(".."), QStringLiteral("a/../../b"),
                          QStringLiteral("linkdoc")}));
}

void tst_QRPhotoSorter::sortsAllDoctors()
{
    const QString exportDir = m_root.filePath(QStringLiteral("export-all"));
    QVERIFY(makePath(exportDir));
    // The link stands where the folder of doctor "linkdoc" would go, and leads out of the export
    // folder. It must exist before the sort, which then has to refuse that code.
    QVERIFY(QFile::link(m_outside, joinPath(exportDir, QStringLiteral("linkdoc"))));
    std::vector<qrcode_file> files = m_scanned;
    std::vector<int> values;
    QRSortReport report;
    // The common doctor as the choice means all doctors, not only the codes without one.
    const std::vector<qrcode_file> groups =
        sortTurning(files, exportDir, QRPhotoSorter::commonDoctor(),
                                      [&values, &files](int value, int maximum) {
                                          // The list is complete before the sort starts, so unlike
                                          // the scan the maximum is right from the first step: 13
                                          // for 10 photos.
                                          QCOMPARE(maximum, 3 + int(files.size()));
                                          values.push_back(value);
                                      }, &report);
    // One step for each photo between 2 and the last.
    QCOMPARE(values, steps(3 + int(m_scanned.size())));

    // The three codes that could not be filed, each with the photographs that stayed behind.
    QCOMPARE(int(report.refused.size()), 3);
    // The expected refusals, in the order of their codes. The first two have names that cannot be
    // used as folders; the third has a usable name whose folder would lie behind the link.
    const struct
    {
        const char *doctor;
        const char *name;
        QRSortReport::Reason reason;
        const char *photo;
    } refused[] = {{"..", "../evil", QRSortReport::UnusableName, "evil-1.jpg"},
                   {"a/../../b", "王五", QRSortReport::UnusableName, "evil-2.jpg"},
                   {"linkdoc", "赵六", QRSortReport::FolderNotMade, "link-1.jpg"}};
    for (size_t i = 0; i < 3; ++i) {
        const QRSortReport::RefusedCode &entry = report.refused[i];
        // The table holds the names as UTF-8 bytes, so they are converted explicitly before the
        // comparison.
        QCOMPARE(entry.code.PatientDoctor, QString::fromUtf8(refused[i].doctor));
        QCOMPARE(entry.code.PatientName, QString::fromUtf8(refused[i].name));
        QCOMPARE(entry.reason, refused[i].reason);
        // The whole list is compared: the one photo by its full source path, and nothing else.
        QCOMPARE(entry.photos, QStringList{joinPath(m_import, QString::fromUtf8(refused[i].photo))});
        QVERIFY(report.text().contains(QString::fromUtf8(refused[i].photo)));
    }
    // Photos of a refused code are listed with that code and do not count as failed copies. The
    // refusals alone are enough to make the report incomplete.
    QVERIFY(report.failedCopies.empty());
    QCOMPARE(report.copied, 7);
    QVERIFY(!report.complete());

    // Groups keep the order of their codes, and a refused code makes none. The third patient
    // shares his name with a refused one, whose code named another doctor.
    QCOMPARE(int(groups.size()), 3);
    QCOMPARE(groups[0].PatientName, QStringLiteral("张晓燕"));
    QCOMPARE(groups[1].PatientName, QStringLiteral("李雷"));
    QCOMPARE(groups[1].PatientDoctor, QStringLiteral("common"));
    QCOMPARE(groups[2].PatientName, QStringLiteral("王五"));
    // A group's folder is the export folder, then the doctor, then the patient. The code without a
    // doctor goes below "common".
    QCOMPARE(groups[0].ExportDir, joinPath3(exportDir, QStringLiteral("欧阳医生"), QStringLiteral("张晓燕")));
    QCOMPARE(groups[1].ExportDir, joinPath3(exportDir, QStringLiteral("common"), QStringLiteral("李雷")));

    QStringList found = IntakeFixture::filesUnder(exportDir);
    // Sorted so that the comparison does not depend on the order in which the folders are walked.
    found.sort();
    QCOMPARE(found, IntakeFixture::expectedExportFiles(true));
    // Nothing went through the link, nothing was made beside the export folder.
    QVERIFY(QDir(m_outside).isEmpty());
    // Folders that other tests make in the shared root are allowed, and so is any name starting
    // with "export". A group that left its export folder would show here: export-all/a/../../b,
    // for one, is b in this root.
    const QStringList known = {QStringLiteral("outside"), QStringLiteral("shoot"), QStringLiteral("empty"),
                               QStringLiteral("inside-check"), QStringLiteral("inside-check-2"), QStringLiteral("shoot-video")};
    const QStringList besides = QDir(m_root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : besides)
        QVERIFY2(name.startsWith(QLatin1String("export")) || known.contains(name), qPrintable(name));
    // The path is relative to the working folder. One photo is named "$(touch pwned).jpg", and a
    // shell given that name unquoted would make this file there.
    QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));
    // The copies are the photos themselves.
    QFile a(joinPath(m_import, QStringLiteral("a 1.jpg")));
    QFile b(joinPath(groups[0].ExportDir, QStringLiteral("a 1.jpg")));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    // The bytes are compared, so a copy that was cut short or encoded again fails.
    QCOMPARE(a.readAll(), b.readAll());
    // The code of the empty doctor now says "common" in the list too.
    QCOMPARE(files[4].PatientDoctor, QStringLiteral("common"));
    QVERIFY(files[7].ExportDir.isEmpty());
}

// The same photos and the same link as for all doctors, but only the codes of one doctor are to be
// filed.
void tst_QRPhotoSorter::sortsOneDoctor()
{
    const QString exportDir = m_root.filePath(QStringLiteral("export-one"));
    QVERIFY(makePath(exportDir));
    QVERIFY(QFile::link(m_outside, joinPath(exportDir, QStringLiteral("linkdoc"))));
    std::vector<qrcode_file> files = m_scanned;
    QRSortReport report;
    const std::vector<qrcode_file> groups =
        sortTurning(files, exportDir, QStringLiteral("欧阳医生"), {}, &report);
    QCOMPARE(int(groups.size()), 2);
    // Codes of other doctors are not for this sort: nothing to report.
    QVERIFY(report.complete());
    // The doctor is chosen before a code is judged: the unusable names and the link belong to
    // other doctors, so they are not reported as refused.
    QVERIFY(report.text().isEmpty());
    QCOMPARE(report.copied, 5);
    QStringList found = IntakeFixture::filesUnder(exportDir);
    found.sort();
    QCOMPARE(found, IntakeFixture::expectedExportFiles(false));
    QVERIFY(QDir(m_outside).isEmpty());
}

void tst_QRPhotoSorter::failedCopiesAreReported()
{
    const QString exportDir = m_root.filePath(QStringLiteral("export-blocked"));
    // A folder where a copy should go: that copy fails, the others are made.
    const QString group = joinPath3(exportDir, QStringLiteral("欧阳医生"), QStringLiteral("张晓燕"));
    const QString blocked = joinPath(group, QStringLiteral("a 1.jpg"));
    // Makes the group's folder too, as the parent of the blocked name. A group folder that already
    // exists is used and is no reason to refuse the code.
    QVERIFY(makePath(blocked));
    std::vector<qrcode_file> files = m_scanned;
    QRSortReport report;
    // Both groups are returned although one copy fails, as a failed copy does not undo its group.
    QCOMPARE(int(sortTurning(files, exportDir, QStringLiteral("欧阳医生"), {}, &report).size()), 2);
    QCOMPARE(int(report.failedCopies.size()), 1);
    QCOMPARE(report.failedCopies[0].source, joinPath(m_import, QStringLiteral("a 1.jpg")));
    QCOMPARE(report.failedCopies[0].target, blocked);
    // One less than the 5 copies this doctor gets when nothing is in the way.
    QCOMPARE(report.copied, 4);
    QVERIFY(report.refused.empty());
    QVERIFY(!report.complete());
    QVERIFY(report.text().contains(blocked));
    // What stood at the target is left as it was, neither removed nor replaced by the photo.
    QVERIFY(QFileInfo(blocked).isDir());
    // Another photo of the same group, so the sort went on after the failure.
    QVERIFY(QFileInfo::exists(joinPath(group, QStringLiteral("$(touch pwned).jpg"))));
}

void tst_QRPhotoSorter::secondRunAddsNothing()
{
    const QString exportDir = m_root.filePath(QStringLiteral("export-twice"));
    QVERIFY(makePath(exportDir));
    QVERIFY(QFile::link(m_outside, joinPath(exportDir, QStringLiteral("linkdoc"))));
    for (int run = 0; run < 2; ++run) {
        // Scanned anew in each run, since sorting changes the list and a real second run starts
        // from the folder.
        std::vector<qrcode_file> files = scanTurning(m_import);
        QCOMPARE(int(sortTurning(files, exportDir, QRPhotoSorter::commonDoctor()).size()), 3);
        QStringList found = IntakeFixture::filesUnder(exportDir);
        found.sort();
        // The full list of files is compared, so a copy added under another name in the second run
        // would fail here.
        QCOMPARE(found, IntakeFixture::expectedExportFiles(true));
    }
}

// Inside means an existing folder strictly below the other one, judged by where the path really
// leads and not by its text.
void tst_QRPhotoSorter::isFolderInside()
{
    const QString root = m_root.filePath(QStringLiteral("inside-check"));
    QVERIFY(makePath(joinPath3(root, QStringLiteral("d"), QStringLiteral("p"))));
    // The link lies in the root but its target does not, so the check must follow it.
    QVERIFY(QFile::link(m_outside, joinPath(root, QStringLiteral("away"))));
    QVERIFY(QRPhotoSorter::isFolderInside(joinPath3(root, QStringLiteral("d"), QStringLiteral("p")), root));
    QVERIFY(QRPhotoSorter::isFolderInside(joinPath(root, QStringLiteral("d")), root));
    // The root itself does not count, so a group whose names lead back to the export folder is not
    // accepted as one of its folders.
    QVERIFY(!QRPhotoSorter::isFolderInside(root, root));
    QVERIFY(!QRPhotoSorter::isFolderInside(joinPath(root, QStringLiteral("missing")), root));
    // d/p/../../.. goes from p to d, from d to the root and from there to its parent, although the
    // text begins with the root's path.
    QVERIFY(!QRPhotoSorter::isFolderInside(joinPath(root, QStringLiteral("d/p/../../..")), root));
    QVERIFY(!QRPhotoSorter::isFolderInside(joinPath(root, QStringLiteral("away")), root));
    QVERIFY(!QRPhotoSorter::isFolderInside(m_outside, root));
    // A sibling whose name starts like the export folder is not inside it.
    QVERIFY(makePath(root + QStringLiteral("-2/x")));
    // inside-check-2/x begins with the text "inside-check", so comparing the beginnings of the
    // paths without a separator would accept it.
    QVERIFY(!QRPhotoSorter::isFolderInside(root + QStringLiteral("-2/x"), root));
    // An empty path for the export folder contains nothing, not even an existing folder.
    QVERIFY(!QRPhotoSorter::isFolderInside(joinPath(root, QStringLiteral("d")), QString()));
}

void tst_QRPhotoSorter::emptyAndMissingFolders()
{
    const QString empty = m_root.filePath(QStringLiteral("empty"));
    QVERIFY(makePath(empty));
    QVERIFY(scanTurning(empty).empty());
    // A missing folder gives an empty list, just as an empty one does.
    QVERIFY(scanTurning(m_root.filePath(QStringLiteral("none"))).empty());
    std::vector<qrcode_file> files = m_scanned;
    // A file where the export folder should be: no group can be made, nothing is copied.
    const QString notDir = m_root.filePath(QStringLiteral("export-file"));
    QVERIFY(writeFileBytes(notDir, "x"));
    QVERIFY(sortTurning(files, notDir, QRPhotoSorter::commonDoctor()).empty());
    // The file in the way is still a file, so the sort did not put a folder in its place.
    QVERIFY(QFileInfo(notDir).isFile());
}

void tst_QRPhotoSorter::poolScanEqualsOneThread_data()
{
    // Each row is compared with a scan on one thread made in the same test.
    QTest::addColumn<int>("threads");
    QTest::newRow("2 threads") << 2;
    QTest::newRow("6 threads") << 6;
}

void tst_QRPhotoSorter::poolScanEqualsOneThread()
{
    QFETCH(int, threads);
    auto scan = [this](int count, std::vector<int> &values) {
        PixelPool::setThreadCount(count);
        std::vector<qrcode_file> files =
            scanTurning(m_import, [&values](int value, int) { values.push_back(value); });
        // Put back before the files are returned, since a failing check leaves the test at once
        // and the count would otherwise stay for the tests after it.
        PixelPool::setThreadCount(0);
        return files;
    };
    std::vector<int> oneSteps, poolSteps;
    const std::vector<qrcode_file> one = scan(1, oneSteps);
    const std::vector<qrcode_file> pool = scan(threads, poolSteps);
    QCOMPARE(oneSteps, scanSteps(int(one.size())));
    // Threads may finish photos in any order, yet the steps must still arrive as 1, 2, 3 and so
    // on.
    QCOMPARE(poolSteps, oneSteps);
    QCOMPARE(pool.size(), one.size());
    int codes = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        QCOMPARE(pool[i].FilePath, one[i].FilePath);
        QCOMPARE(pool[i].FileDateTime, one[i].FileDateTime);
        QCOMPARE(pool[i].PatientName, one[i].PatientName);
        QCOMPARE(pool[i].PatientTrueID, one[i].PatientTrueID);
        QCOMPARE(pool[i].PatientBirthday, one[i].PatientBirthday);
        QCOMPARE(pool[i].PatientGender, one[i].PatientGender);
        QCOMPARE(pool[i].PatientDoctor, one[i].PatientDoctor);
        QCOMPARE(pool[i].QRCodeDateTime, one[i].QRCodeDateTime);
        // Counted so that two scans that read no code at all do not pass as equal.
        codes += one[i].isCodePhoto() ? 1 : 0;
    }
    QVERIFY(codes > 0);
}

void tst_QRPhotoSorter::scanReadsIntoKeptBuffers_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("4 threads") << 4;
}

void tst_QRPhotoSorter::scanReadsIntoKeptBuffers()
{
    // The photos' bytes are read into buffers kept for the next reads, the next scan's too.
    QFETCH(int, threads);
    // Drops the buffers left by earlier scans, so that the bytes kept below come from this scan
    // alone.
    pictureReadShelf::forget();
    qint64 largest = 0;
    // A buffer kept after the scan must be able to hold the largest file, so that size is the
    // least to expect.
    for (const qrcode_file &file : m_scanned)
        largest = std::max(largest, QFileInfo(file.FilePath).size());
    PixelPool::setThreadCount(threads);
    const std::vector<qrcode_file> files = scanTurning(m_import);
    PixelPool::setThreadCount(0);
    // Asked after the scan has ended, as the point is that the buffers outlive it.
    const qint64 kept = pictureReadShelf::keptBytes();
    QVERIFY2(kept >= largest, qPrintable(QStringLiteral("%1 bytes kept").arg(kept)));
    // Keeping buffers has a limit: more threads or larger photos may not raise the total beyond
    // it.
    QVERIFY(kept <= pictureReadShelf::kBytes);
    QCOMPARE(files.size(), m_scanned.size());
    // Compared with the first scan, because a used buffer still holds another photo's bytes, and
    // none of them may show in the result.
    for (size_t i = 0; i < files.size(); ++i) {
        QCOMPARE(files[i].FilePath, m_scanned[i].FilePath);
        QCOMPARE(files[i].PatientName, m_scanned[i].PatientName);
        QCOMPARE(files[i].QRCodeDateTime, m_scanned[i].QRCodeDateTime);
    }
    // Leaves no buffers behind that would count in the memory measured by later tests.
    pictureReadShelf::forget();
}

namespace {

// A line of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when it cannot be read.
qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // The colon is part of the match, so a key does not match a longer one that begins alike.
        // A line such as "VmRSS:   5120 kB" loses its key, is trimmed to "5120 kB" and split at
        // the space, which gives 5120.
        if (line.startsWith(QByteArray(key) + ':'))
            return line.mid(int(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    // No line had this key. Callers check the first value they take, so that a failed reading does
    // not pass for a small one.
    return -1;
}

} // namespace

// Measures the peak memory of the process during the scan, since a file read whole would show
// there even if its buffer is freed afterwards.
void tst_QRPhotoSorter::largeVideoIsNotReadWhole()
{
    // A shoot folder with a code photo, a photo and a large video (sparse: no disk, but whole reads cost memory).
    const QString shoot = m_root.filePath(QStringLiteral("shoot-video"));
    QVERIFY(makePath(shoot));
    const QString code = IntakeFixture::codeText(QStringLiteral("韩梅梅"), QString(), QString(), QStringLiteral("1"),
                                                 QStringLiteral("欧阳医生"));
    QVERIFY(QRPhotoFixture::photographedCode(code, 1200, 900, 5.0, 0.55, 3).save(joinPath(shoot, QStringLiteral("a.jpg")), "JPG", 90));
    const QString video = joinPath(shoot, QStringLiteral("clip.mp4"));
    {
        // The block closes the file before the scan, so the head is written and the size is set by
        // then.
        QFile out(video);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The length is given because the bytes contain zeros, at which a plain string would end.
        out.write(QByteArray("\x00\x00\x00\x20" "ftypisom\x00\x00\x02\x00" "isomiso2avc1mp41", 32));
        // 768 MB in size. The part behind the head is a hole that takes no room on disk but reads
        // as zeros.
        QVERIFY(out.resize(qint64(768) << 20));
    }
    // Peak memory from here on: writing 5 to clear_refs resets the high-water mark to the current size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        QSKIP("the peak memory of this process cannot be reset here");
    // QFile buffers what is written, so closing it makes sure that the reset has reached the
    // kernel before memory is measured.
    clear.close();
    // Taken after the reset, so it is the level from which the peak rises.
    const qint64 before = statusKb("VmRSS");
    QVERIFY(before > 0);
    const std::vector<qrcode_file> files = scanTurning(shoot);
    // Read directly after the scan, before the checks use memory of their own.
    const qint64 peak = statusKb("VmHWM");
    QCOMPARE(int(files.size()), 2);
    int codes = 0;
    // The two files are told apart by their contents, so either order is accepted.
    for (const qrcode_file &file : files) {
        if (file.isCodePhoto()) {
            ++codes;
            QCOMPARE(file.PatientName, QStringLiteral("韩梅梅"));
        } else {
            QCOMPARE(file.FilePath, video);
            // A video gets no date from its contents here: its modification time is used, written
            // to the second.
            QCOMPARE(file.FileDateTime, QFileInfo(video).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        }
    }
    QCOMPARE(codes, 1);
    // Far less than the video: it was never read whole.
    QVERIFY2(peak - before < 256 * 1024, qPrintable(QStringLiteral("%1 kB more at the peak").arg(peak - before)));
    QFile::remove(video);
}

void tst_QRPhotoSorter::largePictureIsDatedFromItsHeadAndTail()
{
    // A code photo, then the same camera JPEG cut short behind a hole of 300 MB and of 1.5 GB (sparse files):
    // the first is dated from the EXIF block at its head, the second, larger than any picture file, by its file.
    if (bytesRead::byThisThread() < 0)
        QSKIP("the kernel does not count a thread's reads");
    const QString shoot = m_root.filePath(QStringLiteral("shoot-huge"));
    QVERIFY(makePath(shoot));
    const QString code = IntakeFixture::codeText(QStringLiteral("韩梅梅"), QString(), QString(), QStringLiteral("1"),
                                                 QStringLiteral("欧阳医生"));
    const QString codePhoto = joinPath(shoot, QStringLiteral("a.jpg"));
    QVERIFY(QRPhotoFixture::photographedCode(code, 1200, 900, 5.0, 0.55, 3).save(codePhoto, "JPG", 90));
    const QString camera = joinPath(shoot, QStringLiteral("camera.jpg"));
    QVERIFY(QRPhotoFixture::plainPhoto(1200, 900, 4).save(camera, "JPG", 90));
    QProcess exiftool;
    // One exiftool process does both files: -execute ends the first command and starts the next,
    // which needs its options again. The times are five minutes apart so that the order of the
    // scan is known.
    exiftool.start(QStringLiteral("exiftool"),
                   {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                    QStringLiteral("-DateTimeOriginal=2024:05:01 09:00:00"), codePhoto, QStringLiteral("-execute"),
                    QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                    QStringLiteral("-DateTimeOriginal=2024:05:01 09:05:00"), camera});
    QVERIFY(exiftool.waitForFinished(120000));
    QCOMPARE(exiftool.exitCode(), 0);
    QByteArray head;
    // The tagged picture is only the source of the head. It is removed, or the scan would find a
    // fourth file.
    QVERIFY(readFileBytes(camera, head));
    QVERIFY(QFile::remove(camera));
    // Half the picture still holds the EXIF block, which stands near the start of a JPEG, but not
    // the end of the image data.
    head.truncate(head.size() / 2);
    const QString cut = joinPath(shoot, QStringLiteral("cut.jpg"));
    const QString huge = joinPath(shoot, QStringLiteral("huge.jpg"));
    QVERIFY(bytesRead::writeSparseFile(cut, head, qint64(300) << 20));
    QVERIFY(bytesRead::writeSparseFile(huge, head, qint64(1536) << 20));
    // A day after the time in the EXIF block that this file carries too. So the date shows which
    // of the two was used, and the file sorts last.
    const QDateTime hugeTime(QDate(2024, 5, 2), QTime(10, 0));
    {
        QFile file(huge);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(hugeTime, QFileDevice::FileModificationTime));
    }
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        QSKIP("the peak memory of this process cannot be reset here");
    clear.close();
    const qint64 before = statusKb("VmRSS");
    // Taken as late as possible, so the difference covers the scan and not the writing of the
    // files.
    const qint64 readBefore = bytesRead::byThisThread();
    const std::vector<qrcode_file> files = scanTurning(shoot);
    const qint64 read = bytesRead::byThisThread() - readBefore;
    const qint64 peak = statusKb("VmHWM");
    QCOMPARE(int(files.size()), 3);
    QCOMPARE(files[0].FilePath, codePhoto);
    QCOMPARE(files[0].PatientName, QStringLiteral("韩梅梅"));
    QCOMPARE(files[1].FilePath, cut);
    // The time from the EXIF block, found although the picture breaks off and a hole of 300 MB
    // follows.
    QCOMPARE(files[1].FileDateTime, QStringLiteral("2024-05-01 09:05:00"));
    QVERIFY(!files[1].isCodePhoto());
    QCOMPARE(files[2].FilePath, huge);
    QCOMPARE(files[2].FileDateTime, hugeTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    // The code photo whole, of the others their heads and tails: a few megabytes at most.
    QVERIFY2(read < 4 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
    QVERIFY2(peak - before < 256 * 1024, qPrintable(QStringLiteral("%1 kB more at the peak").arg(peak - before)));
    QFile::remove(cut);
    QFile::remove(huge);
}

void tst_QRPhotoSorter::largePhotoIsReadWhole_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one thread") << 1;
    QTest::newRow("pool") << 4;
}

// If a part were missing or misplaced, the lower rows of the JPEG would not decode. The code is
// put there for that reason.
void tst_QRPhotoSorter::largePhotoIsReadWhole()
{
    // A camera-sized photo is read in several parts: its code, at the bottom of the picture, must still be read.
    QFETCH(int, threads);
    // A folder of its own, so the photo is the only file in the scan.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString code = IntakeFixture::codeText(QStringLiteral("韩梅梅"), QStringLiteral("HX-9"), QString(),
                                                 QStringLiteral("1"), QStringLiteral("欧阳医生"));
    QImage photo = QRPhotoFixture::plainPhoto(3000, 2250, 5);
    {
        // The picture with the code is 1200 by 900 and is drawn at (1800, 1350), the lower right
        // corner. The block ends the painter before the photo is saved.
        const QImage shot = QRPhotoFixture::photographedCode(code, 1200, 900, 4.0, 0.55, 5);
        QPainter painter(&photo);
        painter.drawImage(photo.width() - shot.width(), photo.height() - shot.height(), shot);
    }
    const QString path = dir.filePath(QStringLiteral("IMG_0001.jpg"));
    QVERIFY(photo.save(path, "JPG", 95));
    // More than 1 MB is needed for the photo to be read in several parts. The check fails if the
    // encoder ever makes the file too small to test that.
    QVERIFY2(QFileInfo(path).size() > 2 * 512 * 1024, qPrintable(QString::number(QFileInfo(path).size())));
    PixelPool::setThreadCount(threads);
    const std::vector<qrcode_file> files = scanTurning(dir.path());
    PixelPool::setThreadCount(0);
    QCOMPARE(int(files.size()), 1);
    QCOMPARE(files.front().PatientName, QStringLiteral("韩梅梅"));
    QCOMPARE(files.front().PatientTrueID, QStringLiteral("HX-9"));
}

void tst_QRPhotoSorter::sameSecondOrder_data()
{
    // Two patients' code photos and photos, the second patient's code and his first photo in the same second.
    // Each row: the EXIF tags of those two (exiftool names), their file names; the order must follow the
    // shots however the files were modified.
    QTest::addColumn<QStringList>("codeTags");
    QTest::addColumn<QStringList>("photoTags");
    QTest::addColumn<QString>("codeName");
    QTest::addColumn<QString>("photoName");
    // Between the times of the other shots, 09:01 and 09:06, so only the order of these two is in
    // question.
    const QString second = QStringLiteral("2024:05:01 09:05:00");
    // The digits are a fraction: .2 comes before .65. By file name the photo would come first, so
    // the names cannot give the right order by chance.
    QTest::newRow("sub-second of the capture time")
        << QStringList{QStringLiteral("-DateTimeOriginal=") + second, QStringLiteral("-SubSecTimeOriginal=2")}
        << QStringList{QStringLiteral("-DateTimeOriginal=") + second, QStringLiteral("-SubSecTimeOriginal=65")}
        << QStringLiteral("Z_code.jpg") << QStringLiteral("A_photo.jpg");
    // .095 comes before .1, although as whole numbers 95 is more than 1. The leading zero must
    // therefore count.
    QTest::newRow("sub-second of the modification time in EXIF")
        << QStringList{QStringLiteral("-ModifyDate=") + second, QStringLiteral("-SubSecTime=095")}
        << QStringList{QStringLiteral("-ModifyDate=") + second, QStringLiteral("-SubSecTime=1")}
        << QStringLiteral("Z_code.jpg") << QStringLiteral("A_photo.jpg");
    // Nothing in the times tells these two apart, so the names decide: IMG_0003 before IMG_0004.
    QTest::newRow("no sub-second: file name")
        << QStringList{QStringLiteral("-DateTimeOriginal=") + second}
        << QStringList{QStringLiteral("-DateTimeOriginal=") + second} << QStringLiteral("IMG_0003.jpg")
        << QStringLiteral("IMG_0004.jpg");
    // A time without a fraction counts as .000, just before .001. Treating it as unknown and going
    // by name would put the photo first.
    QTest::newRow("one without sub-second: the second's start")
        << QStringList{QStringLiteral("-DateTimeOriginal=") + second}
        << QStringList{QStringLiteral("-DateTimeOriginal=") + second, QStringLiteral("-SubSecTimeOriginal=001")}
        << QStringLiteral("Z_code.jpg") << QStringLiteral("A_photo.jpg");
}

void tst_QRPhotoSorter::sameSecondOrder()
{
    QFETCH(QStringList, codeTags);
    QFETCH(QStringList, photoTags);
    QFETCH(QString, codeName);
    QFETCH(QString, photoName);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString shoot = root.filePath(QStringLiteral("shoot"));
    const QString exportDir = root.filePath(QStringLiteral("export"));
    QVERIFY(makePath(shoot));
    QVERIFY(makePath(exportDir));
    const QString first = IntakeFixture::codeText(QStringLiteral("甲"), QString(), QString(), QStringLiteral("0"),
                                                  QStringLiteral("欧阳医生"));
    const QString next = IntakeFixture::codeText(QStringLiteral("乙"), QString(), QString(), QStringLiteral("1"),
                                                 QStringLiteral("欧阳医生"));
    // One photo to make: an empty code gives a plain picture, and the tags are exiftool arguments.
    struct Shot
    {
        QString name;
        QString code;
        QStringList tags;
    };
    // In shooting order.
    const std::vector<Shot> shots = {
        {QStringLiteral("IMG_0001.jpg"), first, {QStringLiteral("-DateTimeOriginal=2024:05:01 09:00:00")}},
        {QStringLiteral("IMG_0002.jpg"), QString(), {QStringLiteral("-DateTimeOriginal=2024:05:01 09:01:00")}},
        {codeName, next, codeTags},
        {photoName, QString(), photoTags},
        {QStringLiteral("IMG_0005.jpg"), QString(), {QStringLiteral("-DateTimeOriginal=2024:05:01 09:06:00")}},
    };
    // Later than every capture time, and one second more for each shot.
    const QDateTime modified(QDate(2024, 5, 1), QTime(12, 0));
    for (size_t i = 0; i < shots.size(); ++i) {
        const QString path = joinPath(shoot, shots[i].name);
        const QImage image = shots[i].code.isEmpty()
                                 ? QRPhotoFixture::plainPhoto(800, 600, quint32(i + 1))
                                 : QRPhotoFixture::photographedCode(shots[i].code, 800, 600, 3.0, 0.6, quint32(i + 1));
        QVERIFY(image.save(path, "JPG", 90));
        QVERIFY(ExifTool::run(QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + shots[i].tags
                              + QStringList{path}));
        // Later shots modified later, so the folder lists them newest first.
        QFile file(path);
        // Done after exiftool, which rewrites the file and so changes its modification time.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(modified.addSecs(qint64(i)), QFileDevice::FileModificationTime));
    }
    // The order must not depend on which thread finishes a photo first.
    for (const int threads : {1, 4}) {
        PixelPool::setThreadCount(threads);
        std::vector<qrcode_file> files = scanTurning(shoot);
        PixelPool::setThreadCount(0);
        QStringList order;
        for (const qrcode_file &file : files)
            order << fileNameOf(file.FilePath);
        QStringList expected;
        for (const Shot &shot : shots)
            expected << shot.name;
        QCOMPARE(order, expected);

        // One export folder for each thread count, so the second pass cannot pass on copies made
        // by the first.
        const QString out = joinPath(exportDir, QString::number(threads));
        QVERIFY(makePath(out));
        sortTurning(files, out, QRPhotoSorter::commonDoctor());
        // A photo goes to the patient of the last code before it, and the code photos are not
        // copied. If the photo of the shared second were sorted before its code, it would be filed
        // under the first patient instead.
        QCOMPARE(IntakeFixture::filesUnder(out),
                 (QStringList{QStringLiteral("欧阳医生/乙/") + photoName, QStringLiteral("欧阳医生/乙/IMG_0005.jpg"),
                              QStringLiteral("欧阳医生/甲/IMG_0002.jpg")}));
    }
}

// Both jobs turn at every step, on the calling thread and only there; the scan dates each photo and the sort makes
// each folder and copy on the disk lane.
void tst_QRPhotoSorter::jobsTurnAtEveryStepAndWriteOnTheLane()
{
    int turns = 0;
    int steps = 0;
    bool elsewhere = false;
    QThread *caller = QThread::currentThread();
    // Called at every turn of either job. It only notes a wrong thread, and the check follows once
    // both jobs have ended.
    const auto idle = [&]() {
        ++turns;
        elsewhere = elsewhere || QThread::currentThread() != caller || jobContext::onLane();
    };
    // Counts the steps without their values, which other tests compare.
    const auto counted = [&steps](int, int, const QString &) { ++steps; };
    jobContext scan(idle, counted);
    std::vector<qrcode_file> files = QRPhotoSorter::scanFolder(m_import, scan);
    QCOMPARE(int(files.size()), int(m_scanned.size()));
    QCOMPARE(steps, 5 + 2 * int(files.size()));
    // More turns than steps are allowed, as a job may also turn while it waits.
    QVERIFY2(turns >= steps, qPrintable(QString::number(turns)));
    // At least one step on the lane for each photo dated, and one more.
    QVERIFY2(scan.diskSteps() >= 1 + int(files.size()), qPrintable(QString::number(scan.diskSteps())));

    const QString exportDir = m_root.filePath(QStringLiteral("export-lane"));
    QVERIFY(makePath(exportDir));
    // Both counters are shared by the two contexts, so they start again from 0 for the sort.
    turns = 0;
    steps = 0;
    jobContext sort(idle, counted);
    QRSortReport report;
    const std::vector<qrcode_file> groups =
        QRPhotoSorter::sortIntoGroups(files, exportDir, QRPhotoSorter::commonDoctor(), sort, &report);
    QVERIFY(!groups.empty());
    QVERIFY(report.copied > 0);
    QCOMPARE(steps, 3 + int(files.size()));
    QVERIFY2(turns >= steps, qPrintable(QString::number(turns)));
    // Each group needs at least its folder and each copied photo its copy, so with 3 groups and 7
    // copies there are 10 steps or more.
    QVERIFY2(sort.diskSteps() >= int(groups.size()) + report.copied, qPrintable(QString::number(sort.diskSteps())));
    // Checked at the end, so it covers the turns of the scan and of the sort.
    QVERIFY(!elsewhere);
}

// A stop asked at a step: the photos after it are neither copied nor counted as failed.
void tst_QRPhotoSorter::stopEndsTheSortBeforeItsNextPhoto()
{
    const QString exportDir = m_root.filePath(QStringLiteral("export-stop"));
    QVERIFY(makePath(exportDir));
    std::vector<qrcode_file> files = m_scanned;
    jobContext context([]() {});
    int copiesBefore = -1;
    // Set after the context is made, because the callback asks that same context to stop.
    context.setProgress([&](int value, int, const QString &) {
        // Past the first code photo and the photo after it.
        if (value == 5)
            context.requestStop();
    });
    QRSortReport report;
    QRPhotoSorter::sortIntoGroups(files, exportDir, QRPhotoSorter::commonDoctor(), context, &report);
    QVERIFY(report.stopped);
    // A photo not reached because of the stop is no failure: the report tells the two apart by its
    // stopped flag.
    QVERIFY(report.failedCopies.empty());
    copiesBefore = report.copied;
    // The first photo has step 3, so step 5 belongs to the third, and no more than 3 photos can
    // have been copied.
    QVERIFY(copiesBefore <= 3);
    int filed = 0;
    // Counts the files at any depth, without the folders, which may already exist for a group that
    // got no photo.
    QDirIterator it(exportDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++filed;
    }
    // The report and the disk agree after a stop: no copy is left uncounted and no unfinished file
    // remains.
    QCOMPARE(filed, report.copied);
}

// The test class is defined in this source file, so its moc output is included below; without it
// the class's meta-object would be missing at link time.
int main(int argc, char **argv)
{
    return CoreFixture::runTest<tst_QRPhotoSorter, QGuiApplication>(argc, argv);
}

#include "tst_qrphotosorter.moc"
