// What the calling thread reads from files, counted by the kernel, and large sparse files to
// read: a file of a gigabyte that takes no room on the disk.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace bytesRead {

// Bytes the calling thread has read through read calls so far ("rchar" of /proc/thread-self/io); -1 where the
// kernel does not say.
inline qint64 byThisThread()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = io.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// Writes head at the start and tail at the end of a file of size bytes at path; the bytes between are a hole.
inline bool writeSparseFile(const QString &path, const QByteArray &head, qint64 size, const QByteArray &tail = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(head) != head.size())
        return false;
    if (!file.resize(size - tail.size()) || !file.seek(size - tail.size()) || file.write(tail) != tail.size())
        return false;
    return file.flush() && file.size() == size;
}

} // namespace bytesRead
