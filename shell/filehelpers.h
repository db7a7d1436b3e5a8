// Path, file, folder and date-text helpers used by every subsystem. None shows a message; results report.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFileDevice;
class QSaveFile;

#include <functional>
#include <string>
#include <vector>

// Joins with the native separator unless dir already ends in '/' or the native separator; the result is in
// native separators. Splitting functions split on '/' and on the native separator.
QString joinPath(const QString &dir, const QString &name);
QString joinPath3(const QString &dir, const QString &sub, const QString &name);
QString toNativePath(const QString &path);
QString fileNameOf(const QString &path);   // empty when the path ends in a separator
QString dirPathOf(const QString &path);    // native separators; "." for a bare name
QString baseNameOf(const QString &path);   // last element up to its first '.'
// path with its leading folder oldDir replaced by newDir (a renamed folder); path itself when it is not inside
// oldDir or either is empty.
QString movedPath(const QString &path, const QString &oldDir, const QString &newDir);
bool isAllDigits(const QString &text);     // true for an empty text
// A NUL-terminated text in the local 8-bit encoding (QString::fromLocal8Bit) as wide text; empty for null.
std::wstring toWideOem(const char *text);

bool pathExists(const QString &path);
bool isDirEmpty(const QString &path);
bool makePath(const QString &path);        // true only when a folder stands at path afterwards
bool touchFile(const QString &path);       // true when something stands at path afterwards
void deleteFile(const QString &path);
bool renameFile(const QString &from, const QString &to);

// overwrite replaces an existing file at dst only once the whole copy is written (temporary file beside it,
// then rename): a failed copy leaves it as it was. A link at dst is replaced, not followed.
bool copyFile(const QString &src, const QString &dst, bool overwrite);
// The same, calling idle (when set) after each megabyte: for a job that keeps the event loop turning. error, when
// given, receives the cause of a failure without the path.
bool copyFile(const QString &src, const QString &dst, bool overwrite, const std::function<void()> &idle,
              QString *error = nullptr);
bool copyDir(const QString &src, const QString &dst, bool overwrite);
bool removeDir(const QString &dir);        // never follows a link to a folder

QStringList listSubDirNames(const QString &dir);
void collectSubDirNames(const QString &dir, std::vector<QString> &names);
QStringList listImageFileNames(const QString &dir);
std::vector<QString> listFilePaths(const QString &dir);   // newest first

bool readFileBytes(const QString &path, QByteArray &out);
// The one writer of whole files: fill writes the content into a temporary file beside path (and is false on
// its own failure); only once every byte is flushed is that file renamed over path. On any failure the old
// file stays as it was, no temporary file is left, the result is false and error (when given) receives the
// file's native path and the cause ("<path>: <cause>").
bool writeFileWith(const QString &path, const std::function<bool(QFileDevice &)> &fill, QString *error = nullptr);
// The last step of every whole-file write, open file filled: flushes it (a short write of the buffered tail shows
// only there), brings its data to the disk and renames it over its target. On failure the temporary file goes,
// the target stays as it was and error (when given) receives the cause. Like every helper here it runs to its
// end on the calling thread: a long job calls it on its context's disk lane (shell/jobcontext.h).
bool commitSaveFile(QSaveFile &file, QString *error = nullptr);
// commitSaveFile of a file whose data a checked sync has brought to the disk already: it is not synced again.
bool commitSyncedSaveFile(QSaveFile &file, QString *error = nullptr);

// writeFileWith of these bytes, and of each line followed by one line feed.
bool writeFileBytes(const QString &path, const QByteArray &bytes, QString *error = nullptr);
bool writeTextLines(const QString &path, const std::vector<std::string> &lines, QString *error = nullptr);
// Line reader of the settings files: every line feed ends a line; a last line without one is kept.
bool readTextLines(const std::string &path, std::vector<std::string> &lines);

bool compareDate(const QString &a, const QString &b, bool later);
bool compareDateTime(const QString &a, const QString &b, bool later);
// A "yyyy-MM-dd hh:mm:ss" text as a number that orders as compareDateTime orders the texts: an unreadable text
// below every readable one, two unreadable ones equal. For sorting many texts, each parsed once.
qint64 dateTimeOrderKey(const QString &text);
