// A photo shoot folder for the QR intake tests: code photos and photos with set capture times (exiftool),
// hostile file names and hostile names inside codes, and an export folder with a link that leads outside.
#pragma once

#include "common/exiftool.h"
#include "qrphotofixture.h"
#include "shell/filehelpers.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QtTest>

namespace IntakeFixture {

inline QString codeText(const QString &name, const QString &id, const QString &birthday, const QString &gender,
                        const QString &doctor)
{
    return QStringList{name, id, birthday, gender, doctor, QStringLiteral("2024-05-01 08:00:00")}.join(QLatin1Char(','));
}

struct Shot
{
    QString fileName;
    QString time;   // "hh:mm:ss" on 2024-05-01
    QString code;   // the text of the code photographed; empty for a plain photo
};

// In capture order. The plain photos before the first code, and after the refused codes, go nowhere.
inline QList<Shot> shots()
{
    return {
        {QStringLiteral("before-1.jpg"), QStringLiteral("09:00:00"), QString()},
        {QStringLiteral("IMG_0001.jpg"), QStringLiteral("09:01:00"),
         codeText(QStringLiteral("张晓燕"), QString(), QStringLiteral("1999-03-07"), QStringLiteral("1"),
                  QStringLiteral("欧阳医生"))},
        {QStringLiteral("a 1.jpg"), QStringLiteral("09:02:00"), QString()},
        {QStringLiteral("$(touch pwned).jpg"), QStringLiteral("09:03:00"), QString()},
        {QStringLiteral("IMG_0004.jpg"), QStringLiteral("09:10:00"),
         codeText(QStringLiteral("李雷"), QStringLiteral("H2"), QString(), QStringLiteral("0"), QString())},
        {QStringLiteral("-rf.jpg"), QStringLiteral("09:11:00"), QString()},
        {QStringLiteral("b;rm 'x'.JPG"), QStringLiteral("09:12:00"), QString()},
        {QStringLiteral("IMG_0007.jpg"), QStringLiteral("09:20:00"),
         codeText(QStringLiteral("../evil"), QString(), QString(), QStringLiteral("0"), QStringLiteral(".."))},
        {QStringLiteral("evil-1.jpg"), QStringLiteral("09:21:00"), QString()},
        {QStringLiteral("IMG_0009.jpg"), QStringLiteral("09:22:00"),
         codeText(QStringLiteral("王五"), QString(), QString(), QStringLiteral("0"), QStringLiteral("a/../../b"))},
        {QStringLiteral("evil-2.jpg"), QStringLiteral("09:23:00"), QString()},
        {QStringLiteral("IMG_0011.jpg"), QStringLiteral("09:24:00"),
         codeText(QStringLiteral("赵六"), QString(), QString(), QStringLiteral("0"), QStringLiteral("linkdoc"))},
        {QStringLiteral("link-1.jpg"), QStringLiteral("09:25:00"), QString()},
        {QStringLiteral("IMG_0013.jpg"), QStringLiteral("09:30:00"),
         codeText(QStringLiteral("王五"), QString(), QString(), QStringLiteral("0"), QStringLiteral("欧阳医生"))},
        // A code with a comma inside a field has seven parts: an ordinary photo of the open group.
        {QStringLiteral("IMG_0014.jpg"), QStringLiteral("09:31:00"),
         QStringLiteral("张,三,,,0,欧阳医生,2024-05-01 08:00:00")},
        {QStringLiteral("c-1.jpg"), QStringLiteral("09:32:00"), QString()},
    };
}

// What the sort into exportDir must leave: group folder (relative, '/') -> its file names, sorted.
inline QMap<QString, QStringList> expectedGroups(bool allDoctors)
{
    QMap<QString, QStringList> groups;
    groups.insert(QStringLiteral("欧阳医生/张晓燕"), {QStringLiteral("$(touch pwned).jpg"), QStringLiteral("a 1.jpg")});
    if (allDoctors)
        groups.insert(QStringLiteral("common/李雷"), {QStringLiteral("-rf.jpg"), QStringLiteral("b;rm 'x'.JPG")});
    groups.insert(QStringLiteral("欧阳医生/王五"),
                  {QStringLiteral("IMG_0014.jpg"), QStringLiteral("c-1.jpg"), QStringLiteral("notes.txt")});
    return groups;
}

// Writes the shots (1200 x 900 JPEGs) and "notes.txt" (no picture, modified at 09:33) into importDir, sets
// each photo's DateTimeOriginal with one exiftool run, and gives the files modification times in the
// opposite order so that only the capture times can order them. exportDir gets the link "linkdoc" to
// outsideDir.
inline bool make(const QString &importDir, const QString &exportDir, const QString &outsideDir)
{
    if (!makePath(importDir) || !makePath(exportDir) || !makePath(outsideDir))
        return false;
    const QList<Shot> all = shots();
    quint32 seed = 1;
    for (const Shot &shot : all) {
        const QString path = joinPath(importDir, shot.fileName);
        const QImage image = shot.code.isEmpty()
                                 ? QRPhotoFixture::plainPhoto(1200, 900, seed)
                                 : QRPhotoFixture::photographedCode(shot.code, 1200, 900, 4.0 + seed % 5, 0.55, seed);
        ++seed;
        if (!image.save(path, "JPG", 90))
            return false;
        QByteArray errors;
        if (!ExifTool::run({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                            QStringLiteral("-DateTimeOriginal=2024:05:01 ") + shot.time, path},
                           nullptr, &errors)) {
            qWarning() << errors;
            return false;
        }
    }
    const QString notes = joinPath(importDir, QStringLiteral("notes.txt"));
    if (!writeFileBytes(notes, "shoot notes"))
        return false;
    const QDateTime day(QDate(2024, 5, 1), QTime(0, 0));
    QFile notesFile(notes);
    if (!notesFile.open(QIODevice::ReadWrite)
        || !notesFile.setFileTime(day.addSecs(9 * 3600 + 33 * 60), QFileDevice::FileModificationTime))
        return false;
    notesFile.close();
    for (int i = 0; i < all.size(); ++i) {
        QFile file(joinPath(importDir, all.at(i).fileName));
        if (!file.open(QIODevice::ReadWrite)
            || !file.setFileTime(day.addDays(10).addSecs(-60 * i), QFileDevice::FileModificationTime))
            return false;
    }
    return QFile::link(outsideDir, joinPath(exportDir, QStringLiteral("linkdoc")));
}

// A shoot of two patients of one doctor, each code photo followed by a good photo and photos that cannot be read
// whole: for the first a JPEG cut short and an empty file, for the second a JPEG cut short and notes named as a
// photo. No EXIF: modification times, a minute apart, give the capture order. What the sort files for each
// patient, by group folder (relative, '/').
inline QMap<QString, QStringList> damagedGroups()
{
    return {{QStringLiteral("欧阳医生/钱一"),
             {QStringLiteral("q-cut.jpg"), QStringLiteral("q-empty.jpg"), QStringLiteral("q-good.jpg")}},
            {QStringLiteral("欧阳医生/孙二"),
             {QStringLiteral("s-cut.jpg"), QStringLiteral("s-good.jpg"), QStringLiteral("s-notes.jpg")}}};
}

inline bool makeDamaged(const QString &importDir)
{
    if (!makePath(importDir))
        return false;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!QRPhotoFixture::plainPhoto(1200, 900, 7).save(&buffer, "JPG", 90))
        return false;
    const QByteArray jpeg = buffer.data();
    auto code = [&importDir](const QString &file, const QString &name, quint32 seed) {
        return QRPhotoFixture::photographedCode(codeText(name, QString(), QString(), QStringLiteral("0"),
                                                         QStringLiteral("欧阳医生")),
                                                1200, 900, 3.0, 0.55, seed)
            .save(joinPath(importDir, file), "JPG", 90);
    };
    const QList<QPair<QString, QByteArray>> plain = {
        {QStringLiteral("q-good.jpg"), jpeg},      {QStringLiteral("q-cut.jpg"), jpeg.left(jpeg.size() / 2)},
        {QStringLiteral("q-empty.jpg"), QByteArray()}, {QStringLiteral("s-good.jpg"), jpeg},
        {QStringLiteral("s-cut.jpg"), jpeg.left(jpeg.size() / 3)}, {QStringLiteral("s-notes.jpg"), "shoot notes\n"}};
    if (!code(QStringLiteral("code-1.jpg"), QStringLiteral("钱一"), 3)
        || !code(QStringLiteral("code-2.jpg"), QStringLiteral("孙二"), 4))
        return false;
    for (const auto &file : plain) {
        QFile out(joinPath(importDir, file.first));
        if (!out.open(QIODevice::WriteOnly) || out.write(file.second) != file.second.size())
            return false;
    }
    const QStringList order = {QStringLiteral("code-1.jpg"), QStringLiteral("q-good.jpg"), QStringLiteral("q-cut.jpg"),
                               QStringLiteral("q-empty.jpg"), QStringLiteral("code-2.jpg"), QStringLiteral("s-good.jpg"),
                               QStringLiteral("s-cut.jpg"), QStringLiteral("s-notes.jpg")};
    const QDateTime start(QDate(2024, 5, 2), QTime(9, 0));
    for (int i = 0; i < order.size(); ++i) {
        QFile file(joinPath(importDir, order.at(i)));
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(start.addSecs(60 * i), QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

// Every file under dir (relative paths with '/'), links not followed.
inline QStringList filesUnder(const QString &dir)
{
    QStringList out;
    const QDir root(dir);
    const QFileInfoList entries =
        root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            out << entry.fileName() + QStringLiteral("@");
        else if (entry.isDir()) {
            for (const QString &inner : filesUnder(entry.filePath()))
                out << entry.fileName() + QLatin1Char('/') + inner;
            if (QDir(entry.filePath()).isEmpty())
                out << entry.fileName() + QLatin1Char('/');
        } else {
            out << entry.fileName();
        }
    }
    return out;
}

// filesUnder of an export folder that holds exactly the expected groups (and the link).
inline QStringList expectedExportFiles(bool allDoctors)
{
    QStringList out{QStringLiteral("linkdoc@")};
    const QMap<QString, QStringList> groups = expectedGroups(allDoctors);
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        for (const QString &name : it.value())
            out << it.key() + QLatin1Char('/') + name;
    }
    out.sort();
    return out;
}

} // namespace IntakeFixture
