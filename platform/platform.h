// The operating-system interfaces the program uses (drive folders, drive type, registry, window activation, file
// identity, shared memory, bringing written data to the disk, the heap's policy): Win32 in platform_win.cpp,
// POSIX and Linux calls or stand-ins in platform_posix.cpp.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class QSettings;
class QWindow;

namespace Platform {

// Root folder under which the drive letters live ("X:/a" -> <root>/X/a). VEXILO_DRIVES, else ~/.vexilo/drives.
// Empty on Windows, where the drive letters are real.
QString drivesRoot();

// Maps a drive-letter path ("C:/ProgramData/Vexilo", "D:", "C:\\x") to a local path; other paths are returned
// unchanged (in '/' form). On Windows every path stays as it stands ('/' form; a bare "X:" becomes "X:/").
QString drivePath(const QString &path);

// True when the drive of a drive-letter path ("D:") is a fixed disk (GetDriveTypeW == DRIVE_FIXED).
bool isFixedDisk(const QString &drive);

// The platform's path separator ('/' here, '\\' on Windows).
QChar nativeSeparator();

// Settings object standing for the per-user registry key "HKEY_CURRENT_USER\\Software\\Classes\\".
// The caller owns the result.
QSettings *openClassesRegistry();

// Brings a top-level window of this process to the front (a widget's windowHandle()).
void activateWindow(QWindow *window);

// What the file system says of the file at path: which file object it is (device and file number), its size
// and its last write time, as opaque bytes. Two equal answers mean the same file, unwritten in between; empty
// when nothing is there.
QByteArray fileIdentity(const QString &path);

// A System V shared memory segment created under a Qt key outlives a crashed owner. When the segment of the
// key exists but no live process is attached to it (or its creator is gone), it is removed. Returns true when
// a stale segment was cleared. Waits while another process creates the segment (QSharedMemory's own lock), so
// a segment just being created is never taken for a stale one.
bool clearStaleSharedMemory(const QString &qtKey);

// Waits until the data written through the open file descriptor handle (QFileDevice::handle()) is on the disk
// (fdatasync; FlushFileBuffers on Windows). False when it cannot be done or handle is not one; cause (when
// given) then receives the system's text of why.
bool syncFileData(int handle, QString *cause = nullptr);

// Brings the data written through each open file descriptor of handles to the disk as syncFileData does, all
// in one wait: Linux runs the syncs side by side (io_uring), so that they share the journal's commits and the
// disk's cache flushes, where one sync after the other waits for one of each per file. Elsewhere, or where the
// system refuses the ring, each file is synced in turn. False when one of them could not be synced; causes
// (when given) receives one text per handle, empty for each file synced and the system's text for the others.
bool syncFilesData(const std::vector<int> &handles, std::vector<QString> *causes = nullptr);

// Starts the disk writes of the bytes [offset, offset + length) written through the open file descriptor handle,
// without waiting for them (sync_file_range on Linux). Where the system has no such call nothing is started and
// the data waits for waitForFileWrites or syncFileData. False when it cannot be done or handle is not one.
bool startFileWrites(int handle, qint64 offset, qint64 length);

// Waits until the bytes [offset, offset + length) written through handle are on the disk (sync_file_range on
// Linux). Where the system has no call for a part of a file, the whole file's data is brought to the disk
// (syncFileData), which covers the part. False when it cannot be done or handle is not one.
bool waitForFileWrites(int handle, qint64 offset, qint64 length);

// Waits until everything written to the file system that holds path (a file or folder) is on the disk (syncfs).
// Windows flushes a volume only for administrators: there it does nothing and returns true, and each file's
// own flush still brings it to the disk. False when it cannot be done.
bool syncFileSystemOf(const QString &path);

// A process-wide policy of the heap: every thread allocates from the one heap (glibc: a single malloc arena), so
// that what one pool thread frees serves the next; glibc otherwise gives them heaps of their own that keep freed
// pages. Blocks of 16 MB and more (a photo's pixels, a view's cut) are mapped on their own and go back to the
// system when freed (glibc would otherwise raise that bound to the largest block freed, and the pictures of a
// long job would fragment the heap and grow its peak with the job). Up to 128 MB freed at the top of the heap
// stays for the next allocations instead of going back at every free. Call once at start, before other threads
// allocate. Nothing where the allocator has no such setting.
void shareOneHeap();

} // namespace Platform
