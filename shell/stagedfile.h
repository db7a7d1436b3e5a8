// A whole-file write in two steps, for a job that writes several files and brings them to the disk together.
#pragma once

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QByteArray;
class QFileDevice;
class QSaveFile;

// stage() fills a temporary file beside the target and flushes it; syncTogether() brings the data of several
// staged files to the disk in one wait; commit() is the last step of writeFileWith (the file's data synced, then
// renamed over its target), taken in the caller's order. Failures and their texts are writeFileWith's. Like every
// file helper it runs on the calling thread: a long job calls it on its context's disk lane.
class stagedFile
{
public:
    stagedFile();
    // A file staged and not committed is cancelled: its temporary file goes, the target stays as it was.
    ~stagedFile();
    stagedFile(const stagedFile &) = delete;
    stagedFile &operator=(const stagedFile &) = delete;

    // Opens the temporary file beside path, fill writes into it (false on its own failure) and every byte is
    // flushed to the system. On failure nothing is left, the result is false and error (when given) receives
    // "<native path>: <cause>". A file staged before is cancelled first.
    bool stage(const QString &path, const std::function<bool(QFileDevice &)> &fill, QString *error = nullptr);
    // stage of these bytes, written unbuffered: a failure gives the system's cause.
    bool stage(const QString &path, const QByteArray &bytes, QString *error = nullptr);
    bool isStaged() const { return bool(m_file); }

    // Syncs the staged file's data, unless syncTogether did, and renames it over its target (commitSaveFile).
    // False, with error as stage, when that fails or nothing is staged; the file is no longer staged either way.
    bool commit(QString *error = nullptr);
    void cancel();

    // Starts the staged data on its way to the disk without waiting for it (Platform::startFileWrites), so that
    // a later sync of it, while other work went on meanwhile, finds little left to wait for. False when nothing
    // is staged or the system refuses; a failure of the writes shows in the commit's sync.
    bool startWriteback();

    // Brings the data of the staged files among files to the disk in one wait (Platform::syncFilesData), so that
    // each commit's own sync finds it there. A file whose sync failed fails its commit with that cause: its target
    // stays as it was.
    static void syncTogether(const std::vector<stagedFile *> &files);

    // The bare cause of an error text of path's write ("<native path>: <cause>"); other texts as they are.
    static QString causeOf(const QString &error, const QString &path);

private:
    bool stageWith(const QString &path, QIODevice::OpenMode mode, const std::function<bool(QFileDevice &)> &fill,
                   QString *error);

    std::unique_ptr<QSaveFile> m_file;
    QString m_path;
    // What syncTogether's sync of the staged data gave: on the disk, or the cause it failed with.
    bool m_synced = false;
    QString m_syncFailure;
};
