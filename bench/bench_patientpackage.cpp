// Benchmark of patient packages: PatientPackageExporter and PatientPackageImporter on patient folders full of
// real JPEG photographs and a real SQLCipher database, beside Debian's zip and unzip on the same folders in the
// same run. Not a test: it prints figures. The data set lives in a temporary folder under /tmp and is removed.
//   bench_patientpackage [patients] [photos per patient] [photo MB] [rounds]
#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "patients/patientpackage.h"
#include "shell/jobcontext.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Photos are picked from these few pictures by (patient + photo) % 4, which saves encoding a new
// JPEG for each file.
const int kDistinctPhotos = 4;
const int kTimePoints = 2;

// A JPEG of colour noise close to bytes long (within a few percent): quality is searched, size grows if needed.
QByteArray noiseJpeg(quint32 seed, qint64 bytes)
{
    // The fixed seed makes the picture repeatable from run to run, and noise leaves the encoder
    // little to save, so a large file needs no huge image.
    QRandomGenerator random(seed);
    int width = 1600;
    int height = 1200;
    QByteArray best;
    for (int attempt = 0; attempt < 4; ++attempt) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = 0xff000000u | (random.generate() & 0xffffffu);
        }
        // Binary search over the quality, at most seven encodings per image size. The first try is
        // 65; if that file is too small, the next is (66 + 100) / 2 = 83.
        int lo = 30;
        int hi = 100;
        while (lo <= hi) {
            const int quality = (lo + hi) / 2;
            QByteArray data;
            {
                QBuffer buffer(&data);
                buffer.open(QIODevice::WriteOnly);
                image.save(&buffer, "JPG", quality);
            }
            // Keeps the closest file of all tries, across image sizes too, so there is a result
            // even when no try comes within the tolerance.
            if (best.isEmpty() || std::abs(data.size() - bytes) < std::abs(best.size() - bytes))
                best = data;
            if (data.size() < bytes)
                lo = quality + 1;
            else
                hi = quality - 1;
        }
        // Within 5 percent is good enough: for 3 MB that is about 157,000 bytes either way.
        // Otherwise both sides grow by a quarter, 1600 x 1200 to 2000 x 1500, for at most four
        // sizes.
        if (std::abs(best.size() - bytes) < bytes / 20)
            break;
        width = width * 5 / 4;
        height = height * 5 / 4;
    }
    return best;
}

// Creates the parent folders first. True means that the file opened and took every byte.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Dirty pages of one step are written out before the next one is timed.
void syncDisks()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

// The flush comes before the clock starts, so a step does not pay for the writes of the one
// before. The step runs even if *ok is already false, and its success cannot turn *ok back to
// true.
double timed(const std::function<bool()> &run, bool *ok)
{
    syncDisks();
    QElapsedTimer t;
    t.start();
    *ok = run() && *ok;
    return t.nsecsElapsed() / 1e6;
}

// Waits without a time limit. A tool that cannot start, crashes or returns a code other than 0
// counts as failed, and its error text goes to stderr. Relative names in args are resolved against
// cwd.
bool runTool(const QString &program, const QStringList &args, const QString &cwd)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Adds up file sizes, not disk blocks, through all subfolders and with hidden files. Folders
// themselves are not counted.
qint64 treeBytes(const QString &dir, int *files)
{
    qint64 total = 0;
    *files = 0;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
        ++*files;
    }
    return total;
}

// One line of the result table. A size of -1 marks a step without an output file of its own, for
// which the table prints the size of the source data instead.
struct Row
{
    const char *label;
    double best = 1e300;
    qint64 size = -1;
    std::vector<double> all {};
    void add(double ms)
    {
        best = std::min(best, ms);
        all.push_back(ms);
    }
    double median() const
    {
        // Sorts a copy, so the rounds stay in the order they ran. With an even count the upper of
        // the two middle values is taken: 10, 20, 30, 40 gives 30.
        std::vector<double> v = all;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("vexilo.db.debug=false"));
    const int patients = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const int photos = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50;
    const double photoMb = argc > 3 ? QString::fromLocal8Bit(argv[3]).toDouble() : 3.0;
    // At least one round, because the ratios at the end need a measured time in each row.
    const int rounds = argc > 4 ? std::max(1, QString::fromLocal8Bit(argv[4]).toInt()) : 3;

    // The folder is deleted when this object goes out of scope, on the early returns from main()
    // as well.
    QTemporaryDir scratch(QStringLiteral("/tmp/vexilo-pkgbench-XXXXXX"));
    if (!scratch.isValid())
        return 1;
    const QDir work(scratch.path());
    if (qEnvironmentVariableIsEmpty("VEXILO_DRIVES"))
        qputenv("VEXILO_DRIVES", work.filePath(QStringLiteral("drives")).toUtf8());
    const QString patientsDir = work.filePath(QStringLiteral("patients"));
    const QString stagingDir = work.filePath(QStringLiteral("stage"));

    // The data set: a few distinct real JPEGs, copied into every patient's time points.
    QElapsedTimer made;
    made.start();
    std::vector<QByteArray> jpegs;
    for (int i = 0; i < kDistinctPhotos; ++i)
        jpegs.push_back(noiseJpeg(1000 + i, static_cast<qint64>(photoMb * 1048576)));
    std::vector<CPatientRecord> records;
    {
        CPatientDB db;
        if (db.openDataBase(work.filePath(QStringLiteral("source.db"))) != 0)
            return 1;
        for (int p = 0; p < patients; ++p) {
            CPatientRecord r;
            r.PatientName = QStringLiteral("患者%1").arg(p + 1, 2, 10, QLatin1Char('0'));
            r.PatientBirthday = QStringLiteral("2008-03-%1").arg(1 + p % 28, 2, 10, QLatin1Char('0'));
            r.PatientGender = QString::number(p % 2);
            r.PatientDoctor = QStringLiteral("Dr%1").arg(p % 3);
            r.PatientClinic = QStringLiteral("诊所");
            r.PatientDate = QStringLiteral("2021-01-01");
            r.LastTime = QStringLiteral("2021-06-01 09:00:00");
            for (int k = 1; k <= kTimePoints; ++k) {
                CTreatmentRecord t;
                t.TreatmentIndex = k;
                t.TreatmentTime = QStringLiteral("2021-0%1-01").arg(k);
                t.TreatmentContent = QStringLiteral("复诊");
                t.PhotoRecord = 1;
                r.treatments.push_back(t);
            }
            // The exporter later gets the copy pushed into records below, which is made after this
            // call and so keeps anything the insert wrote into r through the pointer.
            if (db.insertPatient(&r) != 1)
                return 1;
            const QString dir = QDir(patientsDir).filePath(r.PatientName);
            writeBytes(dir + QLatin1Char('/') + r.PatientName + QStringLiteral(".vxpf"), QByteArray(2048, 'v'));
            for (int f = 0; f < photos; ++f) {
                // Photos alternate between the two time points and are numbered within each: f = 5
                // goes to 2021-02-01 as 3.jpg, since 5 % 2 = 1 and 5 / 2 + 1 = 3.
                const QString point = QStringLiteral("%1/image_align/2021-0%2-01").arg(dir).arg(1 + f % kTimePoints);
                if (!writeBytes(QStringLiteral("%1/image_zoo/%2.jpg").arg(point).arg(f / kTimePoints + 1),
                                jpegs[static_cast<size_t>((p + f) % kDistinctPhotos)]))
                    return 1;
                // True for the first photo of each time point, so each gets one image.zoo file.
                if (f < kTimePoints)
                    writeBytes(point + QStringLiteral("/image_zoo/image.zoo"), QByteArray(4096, 'z'));
            }
            records.push_back(r);
        }
        db.closeDataBase();
    }
    int sourceFiles = 0;
    // Counts the patient folders alone; the database lies beside them. This total is also the
    // basis of the MB/s column for all steps.
    const qint64 sourceBytes = treeBytes(patientsDir, &sourceFiles);
    std::printf("data set: %d patients x %d photos of %.2f MB (%d files, %.1f MB) made in %.1f s under %s\n",
                patients, photos, jpegs.front().size() / 1048576.0, sourceFiles, sourceBytes / 1048576.0,
                made.elapsed() / 1000.0, qPrintable(work.path()));

    // The folder names, given to zip relative to patientsDir, so that paths in the archive begin
    // with the patient's name.
    QStringList names;
    for (const CPatientRecord &r : records)
        names << r.PatientName;
    const QString package = work.filePath(QStringLiteral("out.vxpk"));
    const QString zipDeflate = work.filePath(QStringLiteral("zip-deflate.zip"));
    const QString zipStore = work.filePath(QStringLiteral("zip-store.zip"));
    const QString importedDir = work.filePath(QStringLiteral("imported"));
    const QString unzippedDir = work.filePath(QStringLiteral("unzipped"));

    Row exportRow {"export (PatientPackageExporter)"};
    Row zipRow {"zip -r (deflates the JPEGs too; information)"};
    Row zipStoreRow {"zip -r -n .jpg:.png (store pictures)"};
    Row importRow {"import (PatientPackageImporter)"};
    Row unzipRow {"unzip (same package)"};
    bool ok = true;
    int imported = 0;

    for (int round = 0; round < rounds && ok; ++round) {
        // Export and the zip tool on the same patient folders, interleaved round by round.
        QFile::remove(package);
        exportRow.add(timed([&] {
            PatientPackageExporter exporter(package, records, patientsDir, stagingDir);
            // As the program runs it: the file steps on the disk lane, the caller turning.
            jobContext context([] { QCoreApplication::processEvents(); });
            const PackageExportResult r = exporter.run(context);
            // Writing the package is not enough: a patient left out would make the export look
            // faster, so all of them must have succeeded.
            return r.outcome == PackageExportResult::Outcome::Written && r.succeeded == patients;
        }, &ok));
        // zip updates an archive that already exists, which would be a different job from creating
        // one.
        QFile::remove(zipDeflate);
        zipRow.add(timed([&] {
            return runTool(QStringLiteral("zip"), QStringList {QStringLiteral("-r"), QStringLiteral("-q"), zipDeflate} + names,
                           patientsDir);
        }, &ok));
        QFile::remove(zipStore);
        zipStoreRow.add(timed([&] {
            return runTool(QStringLiteral("zip"),
                           QStringList {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-n"),
                                        QStringLiteral(".jpg:.jpeg:.png:.JPG:.JPEG:.PNG"), zipStore} + names,
                           patientsDir);
        }, &ok));

        // Import into an empty patients folder with its own new database; unzip of the same package.
        QDir(importedDir).removeRecursively();
        QDir().mkpath(importedDir);
        // A new database for each round, so that the importer never meets the patients of the
        // round before. It is opened before the clock starts, so creating it is not part of the
        // figure.
        const QString importDb = work.filePath(QStringLiteral("import-%1.db").arg(round));
        CPatientDB db;
        if (db.openDataBase(importDb) != 0)
            return 1;
        importRow.add(timed([&] {
            PatientPackageImporter importer(package, importedDir, stagingDir);
            jobContext context([] { QCoreApplication::processEvents(); });
            const PackageImportResult r = importer.run(db, context);
            imported = r.succeeded;
            // A refused entry fails the step even if all patients arrived, since less work would
            // have been measured.
            return r.succeeded == patients && r.rejectedEntries.isEmpty();
        }, &ok));
        db.closeDataBase();
        // unzip asks before it overwrites files, so the target of the previous round has to go
        // first.
        QDir(unzippedDir).removeRecursively();
        unzipRow.add(timed([&] {
            return runTool(QStringLiteral("unzip"), {QStringLiteral("-q"), package, QStringLiteral("-d"), unzippedDir},
                           work.path());
        }, &ok));
    }
    if (!ok) {
        std::fprintf(stderr, "a step failed; figures are not meaningful\n");
        return 1;
    }

    int importedFiles = 0;
    // Each round empties this folder before importing, so the count describes the last round.
    const qint64 importedBytes = treeBytes(importedDir, &importedFiles);
    exportRow.size = QFileInfo(package).size();
    zipRow.size = QFileInfo(zipDeflate).size();
    zipStoreRow.size = QFileInfo(zipStore).size();
    std::printf("imported %d patients, %d files, %.1f MB\n\n", imported, importedFiles, importedBytes / 1048576.0);

    std::printf("%-40s %10s %10s %10s %9s\n", "step", "min", "median", "output", "MB/s");
    for (const Row *row : {&exportRow, &zipStoreRow, &zipRow, &importRow, &unzipRow}) {
        // The speed is the source size over the best time for each step, whatever its output size,
        // so the rows compare directly: 3000 MB in 6000 ms gives 500 MB/s.
        std::printf("%-40s %8.0fms %8.0fms %8.1fMB %9.0f\n", row->label, row->best, row->median(),
                    row->size < 0 ? sourceBytes / 1048576.0 : row->size / 1048576.0,
                    sourceBytes / 1048576.0 / (row->best / 1000.0));
    }
    // The package stores its pictures as they are: the fair reference is zip storing them too (-n); zip
    // deflating every JPEG is slower for nothing and shown for information only.
    std::printf("\nexport / zip -r -n (store pictures)  min %.2f, median %.2f\n", exportRow.best / zipStoreRow.best,
                exportRow.median() / zipStoreRow.median());
    std::printf("import / unzip (same package)        min %.2f, median %.2f\n", importRow.best / unzipRow.best,
                importRow.median() / unzipRow.median());
    std::printf("%d interleaved round(s); each step starts after sync; the import includes its database rows.\n",
                rounds);
    return 0;
}
