#include "platform/platform.h"

#include <QDir>
#include <QSettings>
#include <QWindow>

#include <windows.h>
#include <io.h>

namespace Platform {

QString drivesRoot()
{
    // Drive letters are real here: there is no folder standing for them.
    return QString();
}

static bool isDriveLetterPath(const QString &path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter()
        && path.at(0).unicode() < 128 && (path.size() == 2 || path.at(2) == QLatin1Char('/')
                                          || path.at(2) == QLatin1Char('\\'));
}

QString drivePath(const QString &path)
{
    QString p = QDir::fromNativeSeparators(path);
    // "D:" alone is the drive's current folder to Windows; the program means its root.
    if (p.size() == 2 && isDriveLetterPath(p))
        p += QLatin1Char('/');
    return p;
}

bool isFixedDisk(const QString &drive)
{
    if (!isDriveLetterPath(drive))
        return false;
    const QString root = drive.left(2) + QLatin1Char('\\');
    return GetDriveTypeW(reinterpret_cast<const wchar_t *>(root.utf16())) == DRIVE_FIXED;
}

QChar nativeSeparator()
{
    return QLatin1Char('\\');
}

QSettings *openClassesRegistry()
{
    return new QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes"), QSettings::NativeFormat);
}

void activateWindow(QWindow *window)
{
    if (!window)
        return;
    HWND hwnd = reinterpret_cast<HWND>(window->winId());
    if (!hwnd)
        return;
    if (IsIconic(hwnd))
        ShowWindow(hwnd, SW_RESTORE);
    // Windows lets only the foreground thread hand the foreground on: join its input queue for the moment.
    const DWORD ours = GetCurrentThreadId();
    const HWND foreground = GetForegroundWindow();
    const DWORD theirs = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
    const bool attached = theirs != 0 && theirs != ours && AttachThreadInput(theirs, ours, TRUE);
    SetForegroundWindow(hwnd);
    BringWindowToTop(hwnd);
    SetActiveWindow(hwnd);
    if (attached)
        AttachThreadInput(theirs, ours, FALSE);
}

QByteArray fileIdentity(const QString &path)
{
    if (path.isEmpty())
        return QByteArray();
    const QString native = QDir::toNativeSeparators(path);
    // Opened for no access at all: only its attributes are read, and nobody else's use is disturbed.
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QByteArray();
    BY_HANDLE_FILE_INFORMATION info {};
    const BOOL ok = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!ok)
        return QByteArray();
    const qint64 fields[] = {qint64(info.dwVolumeSerialNumber),
                             (qint64(info.nFileIndexHigh) << 32) | qint64(info.nFileIndexLow),
                             (qint64(info.nFileSizeHigh) << 32) | qint64(info.nFileSizeLow),
                             (qint64(info.ftLastWriteTime.dwHighDateTime) << 32)
                                 | qint64(info.ftLastWriteTime.dwLowDateTime)};
    return QByteArray(reinterpret_cast<const char *>(fields), sizeof(fields));
}

bool clearStaleSharedMemory(const QString &)
{
    // QSharedMemory's named file mapping dies with the last handle to it, so nothing is ever left behind.
    return false;
}

bool syncFileData(int handle, QString *cause)
{
    const auto file = handle < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(handle));
    if (file != INVALID_HANDLE_VALUE && FlushFileBuffers(file) != 0)
        return true;
    if (cause)
        *cause = qt_error_string(file == INVALID_HANDLE_VALUE ? int(ERROR_INVALID_HANDLE) : int(GetLastError()));
    return false;
}

bool syncFilesData(const std::vector<int> &handles, std::vector<QString> *causes)
{
    // FlushFileBuffers has no form that waits for several files: they are flushed in turn.
    if (causes)
        causes->assign(handles.size(), QString());
    bool synced = true;
    for (size_t i = 0; i < handles.size(); ++i)
        synced = syncFileData(handles[i], causes ? &(*causes)[i] : nullptr) && synced;
    return synced;
}

bool startFileWrites(int handle, qint64 offset, qint64 length)
{
    // Windows has no call that starts the writes of a part of a file: they wait for waitForFileWrites.
    if (handle < 0 || offset < 0 || length < 0)
        return false;
    return reinterpret_cast<HANDLE>(_get_osfhandle(handle)) != INVALID_HANDLE_VALUE;
}

bool waitForFileWrites(int handle, qint64 offset, qint64 length)
{
    // Nor one that waits for a part: the whole file is flushed, the part with it.
    if (offset < 0 || length < 0)
        return false;
    return syncFileData(handle);
}

bool syncFileSystemOf(const QString &path)
{
    Q_UNUSED(path)
    return true;
}

void shareOneHeap()
{
    // The C runtime's heap is one for all threads already.
}

} // namespace Platform
