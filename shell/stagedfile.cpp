#include "shell/stagedfile.h"

#include "platform/platform.h"
#include "shell/filehelpers.h"

#include <QByteArray>
#include <QSaveFile>

namespace {

QString writeFailure(const QString &path, const QString &cause)
{
    return toNativePath(path) + QStringLiteral(": ") + cause;
}

} // namespace

QString stagedFile::causeOf(const QString &error, const QString &path)
{
    const QString prefix = writeFailure(path, QString());
    return error.startsWith(prefix) ? error.mid(prefix.size()) : error;
}

stagedFile::stagedFile() = default;

stagedFile::~stagedFile()
{
    cancel();
}

bool stagedFile::stage(const QString &path, const std::function<bool(QFileDevice &)> &fill, QString *error)
{
    return stageWith(path, QIODevice::WriteOnly, fill, error);
}

bool stagedFile::stage(const QString &path, const QByteArray &bytes, QString *error)
{
    // Unbuffered, and a short write tried again: only the write that fails says why (a full disk, a size
    // limit); a short write alone, or a buffered tail flushed later, gives no cause.
    const auto whole = [&bytes](QFileDevice &file) {
        for (qint64 done = 0; done < bytes.size();) {
            const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    };
    return stageWith(path, QIODevice::WriteOnly | QIODevice::Unbuffered, whole, error);
}

bool stagedFile::stageWith(const QString &path, QIODevice::OpenMode mode,
                           const std::function<bool(QFileDevice &)> &fill, QString *error)
{
    cancel();
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(mode)) {
        if (error)
            *error = writeFailure(path, file->errorString());
        return false;
    }
    if (!fill(*file)) {
        if (error)
            *error = writeFailure(path, file->error() != QFileDevice::NoError
                                            ? file->errorString()
                                            : QStringLiteral("the content could not be made"));
        file->cancelWriting();
        return false;
    }
    // A short write of the buffered tail (a full disk) shows only here. Written in part, it says no cause: the
    // flush of the rest, which takes nothing, does.
    if (!file->flush() && !file->flush()) {
        if (error)
            *error = writeFailure(path, file->errorString());
        file->cancelWriting();
        return false;
    }
    m_file = std::move(file);
    m_path = path;
    return true;
}

bool stagedFile::commit(QString *error)
{
    if (!m_file) {
        if (error)
            *error = writeFailure(m_path, QStringLiteral("nothing was written"));
        return false;
    }
    const std::unique_ptr<QSaveFile> file = std::move(m_file);
    QString cause = std::move(m_syncFailure);
    m_syncFailure.clear();
    // A sync that failed is not tried again: the system may have dropped the data it could not write and say
    // nothing the second time.
    if (!cause.isEmpty()) {
        file->cancelWriting();
        if (error)
            *error = writeFailure(m_path, cause);
        return false;
    }
    const bool synced = m_synced;
    m_synced = false;
    if (!(synced ? commitSyncedSaveFile(*file, &cause) : commitSaveFile(*file, &cause))) {
        if (error)
            *error = writeFailure(m_path, cause);
        return false;
    }
    return true;
}

void stagedFile::cancel()
{
    m_synced = false;
    m_syncFailure.clear();
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
}

bool stagedFile::startWriteback()
{
    return m_file && Platform::startFileWrites(m_file->handle(), 0, m_file->size());
}

void stagedFile::syncTogether(const std::vector<stagedFile *> &files)
{
    std::vector<stagedFile *> staged;
    std::vector<int> handles;
    for (stagedFile *file : files)
        if (file && file->m_file) {
            staged.push_back(file);
            handles.push_back(file->m_file->handle());
        }
    if (handles.empty())
        return;
    std::vector<QString> causes;
    Platform::syncFilesData(handles, &causes);
    for (size_t i = 0; i < staged.size(); ++i) {
        staged[i]->m_synced = causes[i].isEmpty();
        staged[i]->m_syncFailure = causes[i];
    }
}
