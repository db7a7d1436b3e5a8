// File helpers shared by the package export, import and merge: the job flag, the staging folder, whole-file
// copies, the names of the enciphered state files and the writeback pacer. File work alone: a job runs it on
// its context's disk lane.
#pragma once

#include "platform/platform.h"
#include "shell/jobcontext.h"

#include <QFileDevice>
#include <QFileInfoList>
#include <QString>

#include <algorithm>

namespace packageFiles {

inline constexpr const char *kConfigName = "config.conf";

// Bytes of file work in one part: a read, a write, a wait for the disk's writeback.
inline constexpr qint64 kTurnBytes = 1 << 20;

// Buffer of the package copy loops: large reads and writes, few system calls.
inline constexpr qint64 kCopyBufferSize = 4 * 1024 * 1024;

// Copies src to dst through the whole-file writer (temporary file, flush, sync, rename), as every copy of a
// package job is made: on the disk lane, nothing to let through between its parts.
bool copyWhole(const QString &src, const QString &dst, bool overwrite);

// Marks a package job as running for its lifetime (packageJobRunning()).
class RunningJob
{
public:
    RunningJob();
    ~RunningJob();
    RunningJob(const RunningJob &) = delete;
    RunningJob &operator=(const RunningJob &) = delete;
};

// Everything in dir, hidden files and links included, by name ignoring case.
QFileInfoList folderEntries(const QString &dir);

// Removes a folder and what it holds, entry by entry; links inside are removed, never entered. Unlike
// removeDir, empty parents stay. Keeps going past an entry that cannot go; false when anything stayed.
bool removeTreeOnly(const QString &dir);

// Empties dir (removed, then made again); false for an empty path or a folder that cannot be made.
bool resetDir(const QString &dir);

// Staged photos and the plain "config.conf" texts do not outlive the job, whatever its outcome; they go on the
// job's disk lane.
class StagingCleanup
{
public:
    StagingCleanup(const QString &dir, jobContext &context) : m_dir(dir), m_context(context) {}
    ~StagingCleanup()
    {
        if (!m_dir.isEmpty()) {
            const QString dir = m_dir;
            m_context.onDisk<bool>([dir]() { return removeTreeOnly(dir); });
        }
    }
    StagingCleanup(const StagingCleanup &) = delete;
    StagingCleanup &operator=(const StagingCleanup &) = delete;

private:
    QString m_dir;
    jobContext &m_context;
};

// A time point folder's name: digits, with or without dashes.
bool isTimePointFolder(const QString &name);

// The enciphered JSON files of a patient folder, by their path below it ('/' form): a time point's photo
// index "image_zoo/image.zoo" and sorting state "image.align", and the slide list "ppt_align/ppt.align".
bool isCipheredStateFile(const QString &relPath);

// Keeps the unwritten part of a growing file small: every few megabytes the disk writes of the new part are
// started, and what lies more than two windows behind is waited for. Without it, gigabytes wait in the page cache
// for the flush to disk in QSaveFile::commit(), and the job's last step waits for all of them at once. File work
// of the disk lane. Where the system cannot start the writes of a part, each wait brings the whole file to the
// disk (Platform::waitForFileWrites).
class WritebackPacer
{
public:
    explicit WritebackPacer(QFileDevice &file) : m_file(file) {}
    // False once the file could not take its buffered bytes.
    bool step() { return pace(false); }
    // Before the commit: everything written is waited for.
    bool drain() { return pace(true); }

private:
    bool pace(bool all)
    {
        if (m_failed)
            return false;
        const qint64 pos = m_file.pos();
        if (!all && pos >= m_started && pos - m_started < kWindow)
            return true;
        if (!m_file.flush()) {
            m_failed = true;
            return false;
        }
        // The size on the disk's side, past a header the zip writer went back to.
        const int fd = m_file.handle();
        const qint64 size = m_file.size();
        if (fd < 0 || (!all && size - m_started < kWindow))
            return true;
        // Errors here only mean the data waits for commit(), which reports them.
        if (size > m_started)
            Platform::startFileWrites(fd, m_started, size - m_started);
        m_started = std::max<qint64>(m_started, size);
        const qint64 waitTo = all ? m_started : m_started - 2 * kWindow;
        if (m_waited < waitTo) {
            Platform::waitForFileWrites(fd, m_waited, waitTo - m_waited);
            m_waited = waitTo;
        }
        return true;
    }

    static constexpr qint64 kWindow = 4 * kTurnBytes;
    QFileDevice &m_file;
    qint64 m_started = 0;   // disk writes started below this offset
    qint64 m_waited = 0;    // and finished below this one
    bool m_failed = false;
};

} // namespace packageFiles
