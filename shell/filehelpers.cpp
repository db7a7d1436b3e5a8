#include "shell/filehelpers.h"

#include "platform/platform.h"

#include "shell/stagedfile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTime>

#include <algorithm>
#include <limits>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QDir::separator();
}

int lastSeparatorIndex(const QString &path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QDir::separator()));
}

// A link counts as present even when its target is gone.
bool entryExists(const QFileInfo &info)
{
    return info.exists() || info.isSymLink();
}

// Removes the contents of dir and then dir itself; links are removed as entries, never entered.
void removeTree(const QString &dir)
{
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isDir())
            QFile::remove(entry.absoluteFilePath());
        else
            removeTree(entry.absoluteFilePath());
    }
    QDir().rmdir(dir);
}

// Copies the file from over the regular file to through the whole-file writer: a failed copy leaves to as it was.
// idle (when set) runs after each block.
// error, when given, receives the cause of a failure without the path.
bool copyOver(const QString &from, const QString &to, const std::function<void()> *idle = nullptr,
              QString *error = nullptr)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = in.errorString();
        return false;
    }
    QString cause;
    QString blockCause;   // what the read or write of a block said: the writer knows only that filling failed
    const bool written = writeFileWith(to, [&in, idle, &blockCause](QFileDevice &out) {
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(block.data(), block.size());
            if (n == 0)
                return true;
            if (n < 0) {
                blockCause = in.errorString();
                return false;
            }
            // A short write is tried again: only a write that takes nothing carries the system's cause.
            for (qint64 done = 0; done < n;) {
                const qint64 w = out.write(block.constData() + done, n - done);
                if (w <= 0) {
                    blockCause = out.errorString();
                    return false;
                }
                done += w;
            }
            if (idle)
                (*idle)();
        }
    }, &cause);
    if (!written) {
        if (error)
            *error = !blockCause.isEmpty() ? blockCause : stagedFile::causeOf(cause, to);
        return false;
    }
    // As QFile::copy does: the copy takes the source's permissions. The data is in place either way.
    QFile::setPermissions(to, in.permissions());
    return true;
}

// Strict "yyyy-MM-dd hh:mm:ss" reading, kept in date and time parts so no time-zone rule can void a text.
bool parseDateTime(const QString &text, QDate &date, QTime &time)
{
    if (text.size() != 19 || text.at(10) != QLatin1Char(' '))
        return false;
    date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    time = QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss"));
    return date.isValid() && time.isValid();
}

// Orders an unreadable text before every valid one; two unreadable texts are equal. Returns <0, 0, >0.
template <typename T>
int compareValid(bool aValid, const T &a, bool bValid, const T &b)
{
    if (!aValid || !bValid)
        return int(aValid) - int(bValid);
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

QString joinPath(const QString &dir, const QString &name)
{
    QString result = dir;
    if (result.isEmpty() || !isSeparator(result.at(result.size() - 1)))
        result += QDir::separator();
    result += name;
    return toNativePath(result);
}

QString joinPath3(const QString &dir, const QString &sub, const QString &name)
{
    return joinPath(joinPath(dir, sub), name);
}

QString toNativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString fileNameOf(const QString &path)
{
    return path.mid(lastSeparatorIndex(path) + 1);
}

QString dirPathOf(const QString &path)
{
    return toNativePath(QFileInfo(QDir::fromNativeSeparators(path)).path());
}

QString baseNameOf(const QString &path)
{
    return fileNameOf(path).section(QLatin1Char('.'), 0, 0);
}

QString movedPath(const QString &path, const QString &oldDir, const QString &newDir)
{
    if (path.isEmpty() || oldDir.isEmpty() || newDir.isEmpty())
        return path;
    const QString from = QDir::fromNativeSeparators(path);
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(oldDir));
    if (from == root)
        return newDir;
    if (!from.startsWith(root + QLatin1Char('/')))
        return path;
    return joinPath(newDir, from.mid(root.size() + 1));
}

bool isAllDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

std::wstring toWideOem(const char *text)
{
    if (!text)
        return std::wstring();
    return QString::fromLocal8Bit(text).toStdWString();
}

bool pathExists(const QString &path)
{
    return QFileInfo::exists(path);
}

bool isDirEmpty(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (!info.isDir())
        return false;
    return QDir(path).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

bool makePath(const QString &path)
{
    const QFileInfo info(path);
    if (entryExists(info))
        return info.isDir();
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

bool touchFile(const QString &path)
{
    if (!entryExists(QFileInfo(path))) {
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.close();
    }
    return QFileInfo::exists(path);
}

void deleteFile(const QString &path)
{
    if (entryExists(QFileInfo(path)))
        QFile::remove(path);
}

bool renameFile(const QString &from, const QString &to)
{
    if (entryExists(QFileInfo(to)))
        return false;
    return QDir().rename(from, to);
}

namespace {

bool copyFileImpl(const QString &src, const QString &dst, bool overwrite, const std::function<void()> *idle,
                  QString *error)
{
    const auto failed = [error](const QString &cause) {
        if (error)
            *error = cause;
        return false;
    };
    const QString from = toNativePath(src);
    const QString to = toNativePath(dst);
    if (from == to)
        return true;
    const QFileInfo fromInfo(from);
    if (!fromInfo.exists())
        return failed(QStringLiteral("the file is missing"));
    if (!fromInfo.isFile())
        return failed(QStringLiteral("not a file"));
    const QFileInfo toInfo(to);
    if (overwrite && entryExists(toInfo)) {
        // Another spelling of the same file, or a link to it: removing the target would remove the source.
        if (toInfo.exists() && toInfo.canonicalFilePath() == fromInfo.canonicalFilePath())
            return true;
        // A link is replaced itself, never written through; it holds no data of its own.
        if (toInfo.isSymLink()) {
            if (!QFile::remove(to))
                return failed(QStringLiteral("the link at the target cannot be removed"));
        } else if (!toInfo.isFile()) {
            return failed(QStringLiteral("a folder stands at the target"));
        } else {
            return copyOver(from, to, idle, error);
        }
    }
    if (!idle && !error)
        return QFile::copy(from, to);
    // As QFile::copy: never over an existing entry, and the file appears only once it is whole.
    if (entryExists(QFileInfo(to)))
        return failed(QStringLiteral("the target exists"));
    return copyOver(from, to, idle, error);
}

} // namespace

bool copyFile(const QString &src, const QString &dst, bool overwrite)
{
    return copyFileImpl(src, dst, overwrite, nullptr, nullptr);
}

bool copyFile(const QString &src, const QString &dst, bool overwrite, const std::function<void()> &idle,
              QString *error)
{
    return copyFileImpl(src, dst, overwrite, idle ? &idle : nullptr, error);
}

bool copyDir(const QString &src, const QString &dst, bool overwrite)
{
    const QFileInfo dstInfo(dst);
    if (!entryExists(dstInfo)) {
        if (!QDir().mkdir(dst))
            return false;
    } else if (!dstInfo.isDir()) {
        return false;
    }

    const QFileInfoList entries = QDir(src).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString from = joinPath(src, entry.fileName());
        const QString to = joinPath(dst, entry.fileName());
        if (entry.isSymLink() && entry.isDir()) {
            // A link to a folder is copied as a link to the same folder, never entered.
            const QFileInfo toInfo(to);
            if (entryExists(toInfo)) {
                if (!overwrite || (toInfo.isDir() && !toInfo.isSymLink()))
                    return false;
                QFile::remove(to);
            }
            if (!QFile::link(entry.symLinkTarget(), to))
                return false;
        } else if (entry.isDir()) {
            if (!copyDir(from, to, overwrite))
                return false;
        } else if (!copyFile(from, to, overwrite)) {
            return false;
        }
    }
    return true;
}

bool removeDir(const QString &dir)
{
    if (dir.isEmpty())
        return false;
    const QFileInfo info(dir);
    if (info.isSymLink()) {
        QFile::remove(dir);
    } else if (info.isDir()) {
        removeTree(info.absoluteFilePath());
    } else {
        return true;
    }
    if (entryExists(QFileInfo(dir)))
        return true;

    // Empty parents go as well, up to but never including the root.
    QDir parent(info.absolutePath());
    while (!parent.isRoot()) {
        const QString path = parent.absolutePath();
        if (!parent.cdUp() || !parent.rmdir(path))
            break;
    }
    return true;
}

QStringList listSubDirNames(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        return QStringList();
    return QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                               QDir::Name | QDir::IgnoreCase);
}

void collectSubDirNames(const QString &dir, std::vector<QString> &names)
{
    if (!QFileInfo(dir).isDir())
        return;
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Dirs, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        const QString stem = entry.completeBaseName();
        if (stem.isEmpty() || stem == QLatin1String(".") || stem == QLatin1String(".."))
            continue;
        names.push_back(entry.fileName());
    }
}

QStringList listImageFileNames(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        return QStringList();
    const QStringList filters { QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                QStringLiteral("*.bmp") };
    return QDir(dir).entryList(filters, QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
}

std::vector<QString> listFilePaths(const QString &dir)
{
    std::vector<QString> paths;
    if (!QFileInfo(dir).isDir())
        return paths;
    QString prefix = QDir::fromNativeSeparators(dir);
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    // Sorted here, each file's time read once: QDir's sort by time converts both times of every comparison to
    // local time, which held the window for most of a second for a folder of 2000 photos.
    struct item
    {
        qint64 time;
        QString name;
    };
    std::vector<item> items;
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile())
            items.push_back({entry.lastModified().toMSecsSinceEpoch(), entry.fileName()});
    }
    // Newest first, then by name, as QDir::Time orders them.
    std::sort(items.begin(), items.end(), [](const item &a, const item &b) {
        return a.time != b.time ? a.time > b.time : a.name < b.name;
    });
    paths.reserve(items.size());
    for (const item &i : items)
        paths.push_back(prefix + i.name);
    return paths;
}

bool readFileBytes(const QString &path, QByteArray &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    out = file.readAll();
    return !out.isEmpty();
}

namespace {

// The steps of commitSaveFile; dataSynced: a checked sync of the data came before, none is needed.
bool commitSaveFileWith(QSaveFile &file, bool dataSynced, QString *error)
{
    // A short write of the buffered tail (a full disk) shows only in flush(): commit() does not report it. Written
    // in part, it says no cause: the flush of the rest, which takes nothing, does.
    if (!file.flush() && !file.flush()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // QSaveFile::commit syncs too, but renames over the target whatever its sync gave: a file whose data did not
    // reach the disk would stand in for the good one.
    QString cause;
    if (!dataSynced && !Platform::syncFileData(file.handle(), &cause)) {
        if (error)
            *error = cause;
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

bool commitSaveFile(QSaveFile &file, QString *error)
{
    return commitSaveFileWith(file, false, error);
}

bool commitSyncedSaveFile(QSaveFile &file, QString *error)
{
    return commitSaveFileWith(file, true, error);
}

bool writeFileWith(const QString &path, const std::function<bool(QFileDevice &)> &fill, QString *error)
{
    stagedFile file;
    return file.stage(path, fill, error) && file.commit(error);
}

bool writeFileBytes(const QString &path, const QByteArray &bytes, QString *error)
{
    stagedFile file;
    return file.stage(path, bytes, error) && file.commit(error);
}

bool writeTextLines(const QString &path, const std::vector<std::string> &lines, QString *error)
{
    QByteArray bytes;
    for (const std::string &line : lines) {
        bytes.append(line.data(), int(line.size()));
        bytes.append('\n');
    }
    return writeFileBytes(path, bytes, error);
}

bool readTextLines(const std::string &path, std::vector<std::string> &lines)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    lines.clear();
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        lines.emplace_back(bytes.constData() + start, size_t(end - start));
        start = end + 1;
    }
    return true;
}

bool compareDate(const QString &a, const QString &b, bool later)
{
    const QString format = QStringLiteral("yyyy-MM-dd");
    const QDate da = QDate::fromString(a, format);
    const QDate db = QDate::fromString(b, format);
    const int order = compareValid(da.isValid(), da, db.isValid(), db);
    return later ? order > 0 : order <= 0;
}

bool compareDateTime(const QString &a, const QString &b, bool later)
{
    const qint64 ka = dateTimeOrderKey(a);
    const qint64 kb = dateTimeOrderKey(b);
    return later ? ka > kb : ka <= kb;
}

qint64 dateTimeOrderKey(const QString &text)
{
    QDate date;
    QTime time;
    if (!parseDateTime(text, date, time))
        return std::numeric_limits<qint64>::min();
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}
