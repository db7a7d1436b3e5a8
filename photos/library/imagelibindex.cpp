/*
 * Keeps the enciphered JSON index that pairs each stored photo of a time point with its original
 * name and capture time. Reading goes from the file's bytes through deciphering to JSON and ends
 * in a ZooIndexState, which decides what callers may do next. Listing falls back to the picture
 * files when the index gives nothing, while copying and deleting stop at an index that is damaged.
 * Both of these change the index and the picture as a pair and undo the first step if the second
 * fails.
 */
#include "photos/library/imagelibindex.h"

#include "shell/coremessages.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/namerules.h"
#include "shell/patientlayout.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaType>

#include <algorithm>

namespace {

const char kImageList[] = "img_list";

// A value that is not an object, or has no "file_name", compares as an empty name.
bool sameEntryName(const QJsonValue &entry, const QString &bareName)
{
    return entry.toObject().value(QStringLiteral("file_name")).toString() == bareName;
}

// Entries for the pictures of a folder whose index is gone: each photo under its own name, dated by its
// file's modification time (the stored copies carry no EXIF).
QJsonArray entriesFromFiles(const QString &zooDir, const QStringList &names)
{
    QJsonArray list;
    for (const QString &name : names) {
        const QDateTime modified = QFileInfo(joinPath(zooDir, name)).lastModified();
        list.append(zooEntry(name, name, modified.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    }
    return list;
}

} // namespace

// The pointer is widened to 64 bits so the stream form is the same on 32-bit and 64-bit builds. It
// means something only inside the same process and while the list item exists.
QDataStream &operator<<(QDataStream &out, const image_file_info &info)
{
    return out << info.src_file_name << info.src_file_datetime << info.file_name
               << quint64(reinterpret_cast<quintptr>(info.item));
}

// The fields must be read in exactly the order operator<< writes them.
QDataStream &operator>>(QDataStream &in, image_file_info &info)
{
    quint64 item = 0;
    in >> info.src_file_name >> info.src_file_datetime >> info.file_name >> item;
    info.item = reinterpret_cast<QListWidgetItem *>(quintptr(item));
    return in;
}

QString zooDirOf(const QString &timePointDir)
{
    return patientLayout::zooDir(timePointDir);
}

QString zooIndexPath(const QString &zooDir)
{
    return joinPath(zooDir, patientLayout::imageZooFileName());
}

// "2024-01-05" becomes "20240105" and passes, as does "2024-01-05-2"; a suffix with letters makes
// the name fail.
bool isTimePointName(const QString &name)
{
    QString digits = name;
    digits.remove(QLatin1Char('-'));
    return isAllDigits(digits);
}

void registerImageFileInfoType()
{
    // The static's initialiser runs once, however often the function is called. The stream
    // operators let a QVariant holding the record be written to and read from a stream.
    static const bool registered = [] {
        qRegisterMetaType<image_file_info>("struct image_file_info");
        qRegisterMetaTypeStreamOperators<image_file_info>("image_file_info");
        return true;
    }();
    Q_UNUSED(registered);
}

ZooIndexState readZooIndex(const QString &zooDir, QJsonObject &index)
{
    // Cleared first, so every result but Ok leaves the caller with an empty index and no data from
    // an earlier read.
    index = QJsonObject();
    const QString path = zooIndexPath(zooDir);
    if (!QFileInfo::exists(path))
        return ZooIndexState::Missing;
    QByteArray bytes;
    // The cipher works in blocks of 16 bytes: a file of 32 bytes goes on, one of 40 is refused
    // before deciphering.
    if (!readFileBytes(path, bytes) || bytes.isEmpty() || bytes.size() % 16 != 0)
        return ZooIndexState::Unreadable;
    const CipherKeyPair pair = fileKeyPair(1);
    // The writer pads with zero bytes, which the JSON parser would reject as trailing garbage, so
    // the text is cut at the first one.
    const QByteArray text = cutAtFirstZero(aesCbcDecrypt128(bytes, pair.key, pair.iv));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || doc.isNull() || doc.isEmpty())
        return ZooIndexState::Unparsable;
    if (doc.isObject())
        index = doc.object();
    return ZooIndexState::Ok;
}

QByteArray zooIndexBytes(const QJsonObject &index)
{
    // Padding comes before enciphering because CBC takes whole blocks: 100 bytes of JSON become
    // 112. The key pair must be the one readZooIndex() uses.
    const QByteArray text = zeroPad16(QJsonDocument(index).toJson(QJsonDocument::Compact));
    const CipherKeyPair pair = fileKeyPair(1);
    return aesCbcEncrypt128(text, pair.key, pair.iv);
}

// A failure is only logged here; the caller has to act on the false result.
bool writeZooIndex(const QString &zooDir, const QJsonObject &index)
{
    if (writeFileBytes(zooIndexPath(zooDir), zooIndexBytes(index)))
        return true;
    qWarning("image.zoo could not be written in %s", qPrintable(zooDir));
    return false;
}

void showZooIndexFailure(ZooIndexState state)
{
    if (state == ZooIndexState::Unreadable)
        coreMessages()->showLangMessage(QStringLiteral("读取图片库配置文件失败!"),
                                        QStringLiteral("Read image lib configure failed!"));
    else if (state == ZooIndexState::Unparsable)
        coreMessages()->showLangMessage(QStringLiteral("解析图片库配置文件失败!"),
                                        QStringLiteral("Parser image lib configure failed!"));
}

QJsonObject zooEntry(const QString &bareName, const QString &srcFileName, const QString &srcFileDateTime)
{
    QJsonObject entry;
    entry.insert(QStringLiteral("file_name"), bareName);
    entry.insert(QStringLiteral("src_file_datetime"), srcFileDateTime);
    entry.insert(QStringLiteral("src_file_name"), srcFileName);
    return entry;
}

void removeZooEntries(QJsonArray &list, const QString &bareName)
{
    // Going backwards keeps the positions still to be visited valid when an entry is removed.
    for (int i = list.size() - 1; i >= 0; --i) {
        if (sameEntryName(list.at(i), bareName))
            list.removeAt(i);
    }
}

bool zooEntryHasFile(const QString &zooDir, const QJsonValue &entry)
{
    const QString name = entry.toObject().value(QStringLiteral("file_name")).toString();
    // The name is checked before it is joined, so an entry cannot point outside zooDir.
    return isBareFileName(name) && QFileInfo(joinPath(zooDir, name)).isFile();
}

ZooIndexState readZooIndexOrFiles(const QString &zooDir, QJsonObject &index)
{
    const ZooIndexState state = readZooIndex(zooDir, index);
    // The state stays Missing even when the list was rebuilt, so callers can tell a rebuilt index
    // from a stored one. Without pictures the index stays empty.
    if (state == ZooIndexState::Missing) {
        const QStringList names = listImageFileNames(zooDir);
        if (!names.isEmpty())
            index.insert(QLatin1String(kImageList), entriesFromFiles(zooDir, names));
    }
    return state;
}

void showZooIndexMissing(const QString &timePointDir)
{
    coreMessages()->showLangMessageArg(QStringLiteral("图片库配置文件丢失, 已按图片文件列出: %1"),
                                       QStringLiteral("Image lib configure missing, listed from its files: %1"),
                                       toNativePath(timePointDir));
}

// With 0.jpg, 1.jpg and 3.jpg present the result is 2.jpg. Only the .jpg name is tested, and
// nothing is reserved: the file must be created before the next call, or the same path comes back.
// A negative first counts as 0.
QString nextFreePicturePath(const QString &zooDir, int first, int *number)
{
    for (int n = std::max(first, 0);; ++n) {
        const QString path = joinPath(zooDir, QString::number(n) + QStringLiteral(".jpg"));
        if (!pathExists(path)) {
            if (number)
                *number = n;
            return path;
        }
    }
}

// All folders are joined into one message, so several damaged indexes do not each raise their own.
void showZooIndexDamaged(const QStringList &timePointDirs)
{
    if (timePointDirs.isEmpty())
        return;
    QStringList folders;
    for (const QString &dir : timePointDirs)
        folders << toNativePath(dir);
    coreMessages()->showLangMessageArg(QStringLiteral("读取图片库配置文件失败, 已按图片文件列出: %1"),
                                       QStringLiteral("Read image lib configure failed, listed from its files: %1"),
                                       folders.join(QStringLiteral(", ")));
}

// The picture files lead and the index only adds to them: with files 0.jpg and 1.jpg and entries
// for 0.jpg and 7.jpg, just 0.jpg is listed. out is appended to, not cleared, so calls for several
// time points can share one vector.
ZooIndexState listTimePointPhotos(const QString &timePointDir, std::vector<image_file_info> &out)
{
    const QString zooDir = zooDirOf(timePointDir);
    const QStringList names = listImageFileNames(zooDir);
    if (names.isEmpty())
        return ZooIndexState::Ok;
    QJsonObject index;
    const ZooIndexState state = readZooIndexOrFiles(zooDir, index);
    // A damaged index is left as it is; its photos are still on disk and are listed from their files, as those of
    // a missing one are.
    if (state == ZooIndexState::Unreadable || state == ZooIndexState::Unparsable)
        index.insert(QLatin1String(kImageList), entriesFromFiles(zooDir, names));
    // Each name's first entry, found in one pass: a scan of the list for every file made a page of
    // hundreds of photos quadratic.
    const QJsonArray list = index.value(QLatin1String(kImageList)).toArray();
    QHash<QString, QJsonObject> firstEntries;
    firstEntries.reserve(list.size());
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        const QString name = entry.value(QStringLiteral("file_name")).toString();
        // insert() would replace an earlier value, so this test is what lets the first entry win.
        if (!firstEntries.contains(name))
            firstEntries.insert(name, entry);
    }
    for (const QString &name : names) {
        const auto found = firstEntries.constFind(name);
        if (found == firstEntries.constEnd())
            continue;
        image_file_info photo;
        photo.src_file_name = found->value(QStringLiteral("src_file_name")).toString();
        photo.src_file_datetime = found->value(QStringLiteral("src_file_datetime")).toString();
        photo.file_name = joinPath(zooDir, name);
        out.push_back(photo);
    }
    return state;
}

void readImageLibConfig(const QString &timePointDir, std::vector<image_file_info> &out)
{
    const ZooIndexState state = listTimePointPhotos(timePointDir, out);
    // An import cut short by a crash of an older version leaves its photos without an index: they are
    // listed from their files, and the next write of the index records them.
    if (state == ZooIndexState::Missing)
        showZooIndexMissing(timePointDir);
    else if (state != ZooIndexState::Ok)
        showZooIndexDamaged({timePointDir});
}

// An empty file_name in the result means failure; it is set only once both the copy and its index
// entry are in place.
image_file_info copyPictureToZoo(const QString &zooDir, const image_file_info &photo)
{
    image_file_info result;
    result.src_file_name = photo.src_file_name;
    result.src_file_datetime = photo.src_file_datetime;
    if (!makePath(zooDir))
        return result;
    const QString target = nextFreePicturePath(zooDir);
    if (!copyFile(photo.file_name, target, false))
        return result;

    QJsonObject index;
    // The copy already stands in zooDir here, so a list rebuilt for a missing index includes it,
    // under its stored name and file time.
    const ZooIndexState state = readZooIndexOrFiles(zooDir, index);
    if (state == ZooIndexState::Unreadable || state == ZooIndexState::Unparsable) {
        // Left unlisted, the copy would be lost once the caller removes the source.
        deleteFile(target);
        showZooIndexFailure(state);
        return result;
    }
    QJsonArray list = index.value(QLatin1String(kImageList)).toArray();
    // This drops such a rebuilt entry as well as a stale one. The entry appended next then carries
    // the source name and capture time and is the only one for this file.
    removeZooEntries(list, fileNameOf(target));
    list.append(zooEntry(fileNameOf(target), photo.src_file_name, photo.src_file_datetime));
    index.insert(QLatin1String(kImageList), list);
    // Without its entry the copy would be skipped in later listings, so it is removed again.
    if (!writeZooIndex(zooDir, index)) {
        deleteFile(target);
        return result;
    }
    result.file_name = target;
    return result;
}

// The index is looked up in the folder of photo.file_name, so that must be the full path of the
// stored copy.
bool deleteStoredPicture(const image_file_info &photo)
{
    const QString zooDir = dirPathOf(photo.file_name);
    QJsonObject index;
    const ZooIndexState state = readZooIndex(zooDir, index);
    if (state == ZooIndexState::Unreadable || state == ZooIndexState::Unparsable)
        return false;
    if (state == ZooIndexState::Ok) {
        // Kept so the entries can be put back if the file turns out not to be removable.
        const QJsonObject before = index;
        QJsonArray list = index.value(QLatin1String(kImageList)).toArray();
        removeZooEntries(list, fileNameOf(photo.file_name));
        index.insert(QLatin1String(kImageList), list);
        // The entry goes first: a file outliving its entry is ignored, an entry outliving its file is not.
        if (!writeZooIndex(zooDir, index))
            return false;
        deleteFile(photo.file_name);
        // Success is judged by whether the file is gone, so one that was already absent counts as
        // deleted.
        if (pathExists(photo.file_name)) {
            writeZooIndex(zooDir, before);
            return false;
        }
        return true;
    }
    // Reached only when the index is missing: there is no entry to remove, and no index is
    // created.
    deleteFile(photo.file_name);
    return !pathExists(photo.file_name);
}
