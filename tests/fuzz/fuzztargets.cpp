/*
 * Feeds arbitrary bytes to the program's readers of files, replies and pictures, and aborts
 * through FUZZ_CHECK when a result breaks a rule. A target puts its input into a file under the
 * sandbox, or hands it over in memory, runs the readers on it and checks what they return. Targets
 * that read enciphered files try the input twice, through fileForms(). They share one process-wide
 * Sandbox, which init() must fill before a target uses a path in it; targetNamed() finds a target
 * by name. Results that nobody checks come from calls made only to see that they return.
 */
#include "fuzztargets.h"

#include "common/coretestapp.h"
#include "patients/cpatientdb.h"
#include "patients/patientpackage.h"
#include "photos/library/imagelibindex.h"
#include "photos/sorting/alignfile.h"
#include "photos/sorting/incrementalpicturedecoder.h"
#include "photos/sorting/predictreply.h"
#include "qrcode/patientqrtext.h"
#include "qrcode/qrphotoreader.h"
#include "shell/jobcontext.h"
#include "shell/coremessages.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/picturebounds.h"
#include "shell/picturefault.h"
#include "slideshow/pptalignfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace fuzz {

namespace {

// A broken contract: the reader's fault, reported like a crash so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);              \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

// Messages go nowhere; questions are answered yes, so that overwriting branches are reached too.
class SilentMessages : public CoreMessages
{
public:
    // Registers itself on construction, so making the object is all that init() has to do to
    // silence the boxes.
    SilentMessages() { setCoreMessages(this); }
    int messageBox(int, const QString &) override { return Yes; }
};

// Pointers and an optional, so that the static object can exist empty before there is an
// application, and so that init() and shutdown() set the order of building and taking down rather
// than the order of the members.
struct Sandbox
{
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<CoreTestApp> services;
    std::unique_ptr<SilentMessages> messages;
    std::unique_ptr<QTemporaryDir> root;
    std::optional<CPatientDB> db;
    std::unique_ptr<QRPhotoReader> qrReader;
    QString base;        // root/a/b: entries climbing out of staging land in root, where the check sees them
    QString patients;
    QString staging;
    QString databaseFile;
};

// Built empty on the first call. init() registers shutdown() after that, and exit handlers run in
// reverse order, so shutdown() still finds the members alive.
Sandbox &sandbox()
{
    static Sandbox s;
    return s;
}

// Takes the sandbox down before Qt's own globals go (registered with atexit once they exist): the database
// connection first, the application last.
void shutdown()
{
    Sandbox &s = sandbox();
    s.qrReader.reset();
    s.db.reset();
    // Same name as init() gives the database. It must follow the reset above, because Qt warns
    // about removing a connection that is still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("fuzz"));
    // Deletes the folder on disk, so it waits until the database has let go of its file there.
    s.root.reset();
    s.messages.reset();
    s.services.reset();
    s.app.reset();
}

// Needs init() first: with base still empty, "zoo" would become "/zoo", and freshDir() would
// delete and create at the root of the file system.
QString path(const QString &relative)
{
    return sandbox().base + QLatin1Char('/') + relative;
}

// Truncate keeps the tail of a longer earlier input out of a shorter one. The file is closed on
// return, so a reader called next sees all the bytes.
bool writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// An empty folder at relative below the sandbox base.
QString freshDir(const QString &relative)
{
    const QString dir = path(relative);
    // mkpath() accepts a folder that already exists and leaves its files, so what the previous
    // input left has to be removed first.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

// Compares cleaned paths as text, so "zoo/../x.jpg" counts as outside "zoo". The added slash keeps
// "zoo2/x.jpg" from passing as inside "zoo"; the folder itself does not count as inside.
bool isInside(const QString &dir, const QString &file)
{
    const QString a = QDir::cleanPath(QDir::fromNativeSeparators(dir));
    const QString b = QDir::cleanPath(QDir::fromNativeSeparators(file));
    return b.startsWith(a + QLatin1Char('/'));
}

// Copies the bytes, so the result may outlive data. The size has to fit an int, which is how Qt 5
// counts.
QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// The input as the whole file, then as the deciphered text in key pair 1's frame.
QList<QByteArray> fileForms(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    // With the second form the reader's deciphering gives the input back, zero-padded, so changed
    // bytes reach the JSON parsing directly instead of being scrambled by the cipher.
    return {bytes, encipher(bytes)};
}

} // namespace

QByteArray encipher(const QByteArray &plain)
{
    QByteArray padded = zeroPad16(plain);
    // Writes over its own padded copy. If that still shares its bytes with plain, data() detaches
    // it first, so the caller's bytes stay unchanged.
    encryptFileData(reinterpret_cast<const unsigned char *>(padded.constData()),
                    reinterpret_cast<unsigned char *>(padded.data()), size_t(padded.size()));
    return padded;
}

QString init()
{
    Sandbox &s = sandbox();
    // The application doubles as the mark that setup has run, which makes repeated calls cheap;
    // qrPhoto() makes one for every input.
    if (s.app)
        return s.root->path();
    // Static because QCoreApplication keeps referring to argc and argv for as long as it lives,
    // which is beyond this call.
    static int argc = 1;
    static char name[] = "vexilo-fuzz";
    static char *argv[] = {name, nullptr};
    s.app = std::make_unique<QCoreApplication>(argc, argv);
    s.services = std::make_unique<CoreTestApp>();
    // Fixed keys make an enciphered input decipher the same way in every process, which replaying
    // kept inputs relies on. The four runs of 16 bytes do not overlap: the first ends at 0x11 + 15
    // = 0x20, the next starts at 0x21.
    for (int i = 0; i < 16; ++i) {
        s.services->m_fileKey[i] = static_cast<unsigned char>(0x11 + i);
        s.services->m_fileIv[i] = static_cast<unsigned char>(0x21 + i);
        s.services->m_fileKey2[i] = static_cast<unsigned char>(0x31 + i);
        s.services->m_fileIv2[i] = static_cast<unsigned char>(0x41 + i);
    }
    s.messages = std::make_unique<SilentMessages>();
    s.root = std::make_unique<QTemporaryDir>();
    s.base = s.root->filePath(QStringLiteral("a/b"));
    // path() reads s.base, so base has to be set before this line.
    s.patients = path(QStringLiteral("patients"));
    // Only the name is set and no folder is made, which is why package() accepts the staging
    // folder itself as a new entry.
    s.staging = path(QStringLiteral("staging"));
    QDir().mkpath(s.patients);
    QDir().mkpath(path(QStringLiteral("db")));
    s.services->m_settings.PatientsDir = s.patients;
    s.services->m_userDir = path(QStringLiteral("user"));
    s.databaseFile = path(QStringLiteral("db/vexilo.db"));
    s.db.emplace(QStringLiteral("fuzz"));
    // Zero means opened. Going on without a database would make later failures look like faults of
    // a reader, so setup stops here.
    if (s.db->openDataBase(s.databaseFile) != 0) {
        std::fprintf(stderr, "fuzz: the patient database does not open\n");
        std::abort();
    }
    s.qrReader = std::make_unique<QRPhotoReader>();
    std::atexit(shutdown);
    return s.root->path();
}

int imageZoo(const uint8_t *data, size_t size)
{
    const QString timePoint = freshDir(QStringLiteral("zoo/2020-01-01"));
    const QString zooDir = zooDirOf(timePoint);
    QDir().mkpath(zooDir);
    // The two names exist on disk so that index entries can refer to real files; the content is
    // one byte, not a picture.
    writeFile(joinPath(zooDir, QStringLiteral("1.jpg")), "1");
    writeFile(joinPath(zooDir, QStringLiteral("2.jpg")), "2");
    for (const QByteArray &form : fileForms(data, size)) {
        writeFile(zooIndexPath(zooDir), form);
        QJsonObject index;
        if (readZooIndex(zooDir, index) == ZooIndexState::Ok) {
            QJsonArray list = index.value(QStringLiteral("img_list")).toArray();
            for (const QJsonValue &entry : list)
                zooEntryHasFile(zooDir, entry);
            // Changes only the local list. The index on disk stays as written, so
            // readImageLibConfig() below still reads the input itself.
            removeZooEntries(list, QStringLiteral("1.jpg"));
        }
        std::vector<image_file_info> photos;
        readImageLibConfig(timePoint, photos);
        // Runs even when readZooIndex() refused the file: whatever the full reader lists must lie
        // below the zoo folder, so an entry resolving to "../x.jpg" aborts.
        for (const image_file_info &photo : photos)
            FUZZ_CHECK(isInside(zooDir, photo.file_name));
    }
    return 0;
}

int imageAlign(const uint8_t *data, size_t size)
{
    const QString imageAlignDir = freshDir(QStringLiteral("align/p/image_align"));
    const QString timePoint = joinPath(imageAlignDir, QStringLiteral("2020-01-01"));
    QDir().mkpath(zooDirOf(timePoint));
    for (const QByteArray &form : fileForms(data, size)) {
        writeFile(alignFilePath(timePoint), form);
        QJsonObject object;
        if (!readAlignJson(alignFilePath(timePoint), object))
            continue;
        align_group_info group;
        group.time_name = QStringLiteral("2020-01-01");
        align_text_values label;
        bool hasLabel = false;
        // The return value is ignored on purpose of the check below: the paths in group have to
        // hold whether or not the object was accepted.
        readAlignFileObject(object, imageAlignDir, group, label, hasLabel);
        canUseAlignDir(timePoint, group.mould_type);
        // An entry may have no file. The limit is the whole image_align folder, so a path into
        // another time point beside 2020-01-01 passes, while one into the folder above aborts.
        for (const align_file_info &entry : group.file_list)
            FUZZ_CHECK(entry.file_path.isEmpty() || isInside(imageAlignDir, entry.file_path));
    }
    return 0;
}

int pptAlign(const uint8_t *data, size_t size)
{
    const QString pptDir = freshDir(QStringLiteral("ppt/ppt_align"));
    const QString a = joinPath(pptDir, QStringLiteral("a.jpg"));
    const QString b = joinPath(pptDir, QStringLiteral("b.jpg"));
    writeFile(a, "a");
    writeFile(b, "b");
    for (const QByteArray &form : fileForms(data, size)) {
        writeFile(pptAlignFilePath(pptDir), form);
        QJsonObject root;
        if (decodePptAlignFile(pptDir, root)) {
            for (const QString &slide : pptAlignEntries(pptDir, root))
                FUZZ_CHECK(isSlideOfFolder(pptDir, slide));
        }
        // Reads the same file in one call, also when the two-step reading above refused it; both
        // ways must give only slides of this folder.
        for (const QString &slide : readPptAlignList(pptDir))
            FUZZ_CHECK(isSlideOfFolder(pptDir, slide));
        // The merge starts from a list that already holds b.jpg, so entries of the input meet a
        // slide that is known. The list is checked only when the merge reports success.
        std::vector<QString> files {b};
        if (mergePptAlignFile(pptDir, files)) {
            for (const QString &slide : files)
                FUZZ_CHECK(isSlideOfFolder(pptDir, slide));
        }
    }
    return 0;
}

int predictReply(const uint8_t *data, size_t size)
{
    // Evaluated once, on the first call, so init() must have run by then.
    static const QString timePoint = path(QStringLiteral("predict/2020-01-01"));
    std::vector<align_file_info> requests(3);
    for (size_t i = 0; i < requests.size(); ++i) {
        requests[i].time_dir = timePoint;
        // Three requests, 1.jpg to 3.jpg. They are only names, with no files written, so the reply
        // is matched against paths alone.
        requests[i].file_path = joinPath3(timePoint, QStringLiteral("image_zoo"), QStringLiteral("%1.jpg").arg(i + 1));
    }
    const QByteArray bytes = bytesOf(data, size);
    QByteArray text;
    QList<QByteArray> replies {bytes};
    // The raw bytes are parsed in any case; the text is added when the bytes pass as a reply, so
    // the parser sees one or two forms.
    if (acceptPredictReply(bytes, text))
        replies << text;
    for (const QByteArray &reply : replies) {
        align_group_info group;
        if (!parsePredictReply(reply, requests, timePoint, &group))
            continue;
        for (const align_file_info &entry : group.file_list) {
            FUZZ_CHECK(isInside(joinPath(timePoint, QStringLiteral("image_zoo")), entry.file_path));
            // An entry without a class may have any number of points; one with a class needs at
            // least the count for that class, and extra points pass.
            FUZZ_CHECK(entry.class_name.isEmpty()
                       || entry.predict_pts.size() >= size_t(requiredPointCount(entry.class_name)));
        }
    }
    return 0;
}

int qrText(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(bytesOf(data, size));
    PatientQRText code;
    if (PatientQRText::parse(text, code)) {
        // An accepted text must be reproduced exactly. The comparison is with the decoded string,
        // in which fromUtf8() has already replaced invalid bytes, not with the raw input.
        FUZZ_CHECK(code.text() == text);
        FUZZ_CHECK(code.fieldsAcceptable());
        FUZZ_CHECK(!code.time.isEmpty());
    } else {
        // A refused text must leave no half-read fields: code has to give the same text as a newly
        // made one.
        FUZZ_CHECK(code.text() == PatientQRText().text());
    }
    return 0;
}

namespace {

// Pictures inside the bound may still take seconds under the sanitizers; the decoding targets look at
// pictures up to this many pixels (the bound itself is checked on every input).
const qint64 kFuzzPixels = 1024 * 1024;

bool withinFuzzSize(const QSize &size)
{
    // An unreadable size passes, so that the decoder itself has to cope with it. The product is
    // taken in 64 bits because two int sides can overflow: 65500 x 65500 is over 4 billion. 1024 x
    // 1024 still passes, 1024 x 1025 does not.
    return !size.isValid() || qint64(size.width()) * size.height() <= kFuzzPixels;
}

} // namespace

int qrPhoto(const uint8_t *data, size_t size)
{
    init();
    QByteArray bytes = bytesOf(data, size);
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Skips only pictures that the program would accept but that are slow here. One beyond the
        // program's own bound goes on to decodeBytes(), so that its refusal is tried too.
        if (pictureWithinBounds(reader) && !withinFuzzSize(reader.size()))
            return 0;
    }
    const QString text = sandbox().qrReader->decodeBytes(bytes);
    PatientQRText code;
    PatientQRText::parse(text, code);
    return 0;
}

int jpegDecoder(const uint8_t *data, size_t size)
{
    const QString file = path(QStringLiteral("decoder/picture.jpg"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    writeFile(file, bytesOf(data, size));

    incrementalPictureDecoder decoder(file);
    const QSize header = decoder.size();
    // Stands before the size cut below, so the memory limit is checked for large headers as well.
    FUZZ_CHECK(!header.isValid() || decoder.expectedBytes() <= 4 * kMaxPicturePixels);
    if (!withinFuzzSize(header))
        return 0;
    // The import's check of a whole picture ends on any bytes, with one of its answers.
    const pictureFault fault = pictureDataFault(bytesOf(data, size));
    FUZZ_CHECK(fault == pictureFault::None || fault == pictureFault::Cut || fault == pictureFault::Damaged);
    // One band per step: the row-by-row path, whose steps end.
    int steps = 0;
    // Keeps a decoder that never finishes from hanging the run. For a height of 100 the limit is
    // 100 / 16 + 4 = 10 unfinished steps, and the eleventh aborts. A default QSize has height -1,
    // which leaves 4.
    while (!decoder.step(0)) {
        FUZZ_CHECK(++steps <= header.height() / 16 + 4);
    }
    const QImage image = decoder.image();

    QImageReader reader(file);
    // The file is named .jpg whatever the input holds, so the format has to come from the content.
    reader.setDecideFormatFromContent(true);
    // A picture beyond the bound gives a null reference, so the check below then demands that the
    // decoder gave no image either.
    const QImage reference = pictureWithinBounds(reader) ? reader.read() : QImage();
    // What Qt's reader refuses is refused here too, and what comes out is Qt's picture.
    FUZZ_CHECK(image.isNull() || !reference.isNull());
    // A null image passes these checks, so the decoder may refuse more than Qt does, but not less.
    // Sizes are compared, not pixels.
    FUZZ_CHECK(image.isNull() || image.size() == reference.size());
    FUZZ_CHECK(image.isNull() || pictureSizeAllowed(image.size()));
    return 0;
}

int recordFile(const uint8_t *data, size_t size)
{
    for (const QByteArray &form : fileForms(data, size)) {
        QJsonDocument doc;
        // Key pair 1 is the one encipher() uses, so the second form deciphers to the input.
        // Success with an empty document would abort.
        if (decryptJsonDocument(form, fileKeyPair(1), doc))
            FUZZ_CHECK(doc.isObject() || doc.isArray());
    }
    return 0;
}

int patientConfig(const uint8_t *data, size_t size)
{
    CPatientRecord record;
    if (!readPatientConfig(bytesOf(data, size), record))
        return 0;
    // The writer's text of what was read reads back to the same text.
    const QByteArray written = patientConfigBytes(record);
    CPatientRecord again;
    // This check also fills again, so it has to stay ahead of the next one. The comparison is
    // between two written texts, not with the input, whose layout may differ from the writer's.
    FUZZ_CHECK(readPatientConfig(written, again));
    FUZZ_CHECK(patientConfigBytes(again) == written);
    return 0;
}

int package(const uint8_t *data, size_t size)
{
    Sandbox &s = sandbox();
    const QString packageFile = path(QStringLiteral("in/package.vxpk"));
    QDir().mkpath(QFileInfo(packageFile).absolutePath());
    writeFile(packageFile, bytesOf(data, size));

    // Everything written must stay in staging, the patients folder or the database's folder.
    const auto treeOf = [&s] {
        // Lists folders and hidden entries too, so a stray empty folder or dot file is noticed as
        // well.
        QStringList files;
        QDirIterator it(s.root->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    };
    // Taken after the package file is written, so that the file and its folder count as already
    // there.
    const QStringList before = treeOf();
    // Looks at paths that are new since before, not at changed contents. It runs once after the
    // bare extraction and again after the import, which tells the two apart when it fails.
    const auto checkTree = [&] {
        for (const QString &file : treeOf()) {
            if (before.contains(file) || isInside(s.staging, file) || isInside(s.patients, file)
                || file == s.staging || isInside(path(QStringLiteral("db")), file))
                continue;
            // Names the path first, because the check that follows can print only its own
            // condition.
            std::fprintf(stderr, "written outside: %s\n", qPrintable(file));
            FUZZ_CHECK(false);
        }
    };

    QStringList extracted;
    QStringList rejected;
    PatientPackageImporter::extractPackage(packageFile, s.staging, extracted, rejected);
    checkTree();
    for (const QString &entry : extracted)
        FUZZ_CHECK(PatientPackageImporter::isSafeEntryName(entry));

    PatientPackageImporter importer(packageFile, s.patients, s.staging);
    jobContext quiet;
    // The database stays open across inputs and is not emptied below, so what an import stores
    // there is still present for the next input.
    const PackageImportResult result = importer.run(*s.db, quiet);
    checkTree();
    FUZZ_CHECK(result.succeeded <= result.total);
    PatientPackageImporter::summaryText(result);

    // The next input starts with no staging folder and an empty patients folder, which has to be
    // made again here because init() makes it only once.
    QDir(s.staging).removeRecursively();
    QDir(s.patients).removeRecursively();
    QDir().mkpath(s.patients);
    return 0;
}

// Matches the whole name, including case. The names are also the corpus folder names, and the
// replay test passes over a folder with no match, so renaming one here means renaming its folder
// too.
Target targetNamed(const QString &name)
{
    static const struct
    {
        const char *name;
        Target target;
    } targets[] = {
        {"imagezoo", imageZoo},       {"imagealign", imageAlign},   {"pptalign", pptAlign},
        {"predictreply", predictReply}, {"qrtext", qrText},         {"qrphoto", qrPhoto},
        {"jpegdecoder", jpegDecoder}, {"recordfile", recordFile},   {"config", patientConfig},
        {"package", package},
    };
    for (const auto &t : targets) {
        if (name == QLatin1String(t.name))
            return t.target;
    }
    return nullptr;
}

} // namespace fuzz
