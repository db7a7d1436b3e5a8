// The whole-file write in two steps: nothing shows before the commit, a file dropped leaves the target as it
// was, files synced together (their writeback started first or not) come into place in the order committed, and
// failures read as writeFileWith's; a sync that fails leaves the target as it was, once, with its cause.
#include "shell/stagedfile.h"

#include "common/failingsync.h"
#include "common/filesizelimit.h"
#include "common/teststartup.h"
#include "shell/filehelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class tst_stagedFile : public QObject
{
    Q_OBJECT
private slots:
    void nothingShowsBeforeTheCommit_data();
    void nothingShowsBeforeTheCommit();
    void droppedFileLeavesTheTarget_data();
    void droppedFileLeavesTheTarget();
    void filesSyncedTogetherComeInTheOrderCommitted_data();
    void filesSyncedTogetherComeInTheOrderCommitted();
    void failuresReadAsWriteFileWith_data();
    void failuresReadAsWriteFileWith();
    void failedSyncLeavesTheTarget_data();
    void failedSyncLeavesTheTarget();
};

void tst_stagedFile::nothingShowsBeforeTheCommit_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::newRow("a new file") << QByteArray();
    QTest::newRow("over an old file") << QByteArray("old bytes");
}

void tst_stagedFile::nothingShowsBeforeTheCommit()
{
    QFETCH(QByteArray, old);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("正面.jpg"));
    if (!old.isEmpty())
        QVERIFY(writeFileBytes(path, old));
    const QByteArray bytes(300000, 'v');
    stagedFile file;
    QString error;
    QVERIFY(file.stage(path, bytes, &error));
    QVERIFY(file.isStaged());
    QCOMPARE(QFile::exists(path), !old.isEmpty());
    QCOMPARE(contents(path), old);
    QVERIFY(file.commit(&error));
    QVERIFY(error.isEmpty());
    QVERIFY(!file.isStaged());
    QCOMPARE(contents(path), bytes);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("正面.jpg")});
    // Committed once: a second commit has nothing to put in place and leaves the file.
    QVERIFY(!file.commit(&error));
    QVERIFY2(error.startsWith(toNativePath(path) + QStringLiteral(": ")), qPrintable(error));
    QCOMPARE(contents(path), bytes);
}

void tst_stagedFile::droppedFileLeavesTheTarget_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("destroyed") << "destroyed";
    QTest::newRow("cancelled") << "cancelled";
    QTest::newRow("staged again") << "staged again";
}

void tst_stagedFile::droppedFileLeavesTheTarget()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.bin"));
    const QString second = dir.filePath(QStringLiteral("b.bin"));
    QVERIFY(writeFileBytes(path, "old"));
    {
        stagedFile file;
        QVERIFY(file.stage(path, QByteArray(5000, 'n')));
        if (how == QLatin1String("cancelled")) {
            file.cancel();
            QVERIFY(!file.isStaged());
            QVERIFY(!file.commit());
        } else if (how == QLatin1String("staged again")) {
            QVERIFY(file.stage(second, QByteArray("second")));
            QVERIFY(file.commit());
        }
    }
    QCOMPARE(contents(path), QByteArray("old"));
    const QStringList expected = how == QLatin1String("staged again")
        ? QStringList{QStringLiteral("a.bin"), QStringLiteral("b.bin")}
        : QStringList{QStringLiteral("a.bin")};
    QCOMPARE(entries(dir.path()), expected);
}

void tst_stagedFile::filesSyncedTogetherComeInTheOrderCommitted_data()
{
    QTest::addColumn<bool>("writebackStarted");   // each file's writes started as it was staged
    QTest::newRow("synced at once") << false;
    QTest::newRow("writeback started first") << true;
}

void tst_stagedFile::filesSyncedTogetherComeInTheOrderCommitted()
{
    QFETCH(bool, writebackStarted);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const int count = 5;
    std::vector<std::unique_ptr<stagedFile>> files;
    std::vector<stagedFile *> staged;
    for (int i = 0; i < count; ++i) {
        files.push_back(std::make_unique<stagedFile>());
        QVERIFY(files.back()->stage(dir.filePath(QStringLiteral("%1.bin").arg(i)),
                                    QByteArray(100000 * (i + 1), char('a' + i))));
        if (writebackStarted)
            QVERIFY(files.back()->startWriteback());
        staged.push_back(files.back().get());
    }
    // One not staged is passed over.
    stagedFile empty;
    QVERIFY(!empty.startWriteback());
    staged.push_back(&empty);
    stagedFile::syncTogether(staged);
    for (int i = 0; i < count; ++i) {
        // Exactly the files committed so far stand in place.
        for (int j = 0; j < count; ++j)
            QCOMPARE(QFile::exists(dir.filePath(QStringLiteral("%1.bin").arg(j))), j < i);
        QVERIFY(files[size_t(i)]->commit());
    }
    for (int i = 0; i < count; ++i)
        QCOMPARE(contents(dir.filePath(QStringLiteral("%1.bin").arg(i))), QByteArray(100000 * (i + 1), char('a' + i)));
    QCOMPARE(entries(dir.path()).size(), count);
}

void tst_stagedFile::failuresReadAsWriteFileWith_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing folder") << "missing folder";
    QTest::newRow("over the file-size limit") << "over the file-size limit";
    QTest::newRow("content not made") << "content not made";
}

void tst_stagedFile::failuresReadAsWriteFileWith()
{
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = cause == QLatin1String("missing folder")
        ? QDir(dir.path()).filePath(QStringLiteral("missing/a.bin"))
        : dir.filePath(QStringLiteral("a.bin"));
    if (cause != QLatin1String("missing folder"))
        QVERIFY(writeFileBytes(path, "old"));
    const QByteArray big(64 * 1024, 'z');
    const auto fill = [&](QFileDevice &file) {
        return cause != QLatin1String("content not made") && file.write(big) == big.size();
    };
    QString stagedError;
    QString writerError;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (cause == QLatin1String("over the file-size limit")) {
            limit = std::make_unique<FileSizeLimit>(4096);
            QVERIFY(limit->ok());
        }
        stagedFile file;
        QVERIFY(!file.stage(path, fill, &stagedError));
        QVERIFY(!file.isStaged());
        QVERIFY(!writeFileWith(path, fill, &writerError));
    }
    QCOMPARE(stagedError, writerError);
    QVERIFY2(stagedError.startsWith(toNativePath(path) + QStringLiteral(": ")), qPrintable(stagedError));
    if (cause == QLatin1String("missing folder")) {
        QVERIFY(entries(dir.path()).isEmpty());
    } else {
        QCOMPARE(contents(path), QByteArray("old"));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("a.bin")});
    }
}

void tst_stagedFile::failedSyncLeavesTheTarget_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("files");
    QTest::newRow("whole-file write") << "write" << 1;
    // One file: syncTogether syncs it as the system's call does (several go to the kernel's ring, which no test
    // here can make fail).
    QTest::newRow("synced together") << "together" << 1;
    QTest::newRow("three files, each synced at its commit") << "alone" << 3;
}

// The system could not bring the data to the disk (a failing disk, a network share gone): the file is not put
// in place of its target, the commit says so with the system's cause, and the sync is not tried again (a second
// sync may succeed on data the system dropped).
void tst_stagedFile::failedSyncLeavesTheTarget()
{
    QFETCH(QString, how);
    QFETCH(int, files);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList names;
    for (int i = 0; i < files; ++i) {
        names << QStringLiteral("%1.bin").arg(i);
        QVERIFY(writeFileBytes(dir.filePath(names.back()), "old"));
    }
    std::vector<QString> errors(static_cast<size_t>(files));
    std::vector<bool> committed(static_cast<size_t>(files), true);
    int failedSyncs = 0;
    {
        const failingSync::scope failing(EIO);
        if (how == QLatin1String("write")) {
            committed[0] = writeFileBytes(dir.filePath(names[0]), QByteArray(200000, 'n'), &errors[0]);
        } else {
            std::vector<std::unique_ptr<stagedFile>> staged;
            std::vector<stagedFile *> together;
            for (int i = 0; i < files; ++i) {
                staged.push_back(std::make_unique<stagedFile>());
                QVERIFY(staged.back()->stage(dir.filePath(names[i]), QByteArray(200000, char('n' + i))));
                together.push_back(staged.back().get());
            }
            if (how == QLatin1String("together"))
                stagedFile::syncTogether(together);
            for (int i = 0; i < files; ++i) {
                committed[size_t(i)] = staged[size_t(i)]->commit(&errors[size_t(i)]);
                QVERIFY(!staged[size_t(i)]->isStaged());
            }
        }
        failedSyncs = failingSync::failedCount();
    }
    const QString cause = qt_error_string(EIO);
    for (int i = 0; i < files; ++i) {
        QVERIFY(!committed[size_t(i)]);
        QCOMPARE(errors[size_t(i)], toNativePath(dir.filePath(names[i])) + QStringLiteral(": ") + cause);
        QCOMPARE(contents(dir.filePath(names[i])), QByteArray("old"));
    }
    QCOMPARE(failedSyncs, files);
    QCOMPARE(entries(dir.path()), names);
    // The disk back, the same write goes through.
    QVERIFY(writeFileBytes(dir.filePath(names[0]), "new"));
    QCOMPARE(contents(dir.filePath(names[0])), QByteArray("new"));
}

VEXILO_TEST_MAIN(tst_stagedFile)

#include "tst_stagedfile.moc"
