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

stagedFile::stagedFile() = default;

stagedFile::~stagedFile()
{
    cancel();
}

bool stagedFile::stage(const QString &path, const std::function<bool(QFileDevice &)> &fill, QString *error)
{
    cancel();
    auto file = std::make_unique<QSaveFile>(path);
    if (!file->open(QIODevice::WriteOnly)) {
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
    // A short write of the buffered tail (a full disk) shows only here.
    if (!file->flush()) {
        if (error)
            *error = writeFailure(path, file->errorString());
        file->cancelWriting();
        return false;
    }
    m_file = std::move(file);
    m_path = path;
    return true;
}

bool stagedFile::stage(const QString &path, const QByteArray &bytes, QString *error)
{
    return stage(path, [&bytes](QFileDevice &file) { return file.write(bytes) == bytes.size(); }, error);
}

bool stagedFile::commit(QString *error)
{
    if (!m_file) {
        if (error)
            *error = writeFailure(m_path, QStringLiteral("nothing was written"));
        return false;
    }
    const std::unique_ptr<QSaveFile> file = std::move(m_file);
    QString cause;
    if (!commitSaveFile(*file, &cause)) {
        if (error)
            *error = writeFailure(m_path, cause);
        return false;
    }
    return true;
}

void stagedFile::cancel()
{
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
    std::vector<int> handles;
    for (const stagedFile *file : files)
        if (file && file->m_file)
            handles.push_back(file->m_file->handle());
    if (!handles.empty())
        Platform::syncFilesData(handles);
}
