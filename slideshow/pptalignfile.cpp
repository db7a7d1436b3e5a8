/*
 * Turns a slides folder's enciphered order file into full picture paths and back. Reading goes
 * through decodePptAlignFile and then pptAlignEntries, which drops the names that isSlideOfFolder
 * refuses; the checked read can also pick names out of text that no longer parses. Both
 * writePptAlignFile and mergePptAlignFile decode an existing file first, so that its other root
 * members survive, and end in encodePptAlignFile.
 */
#include "slideshow/pptalignfile.h"

#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString kImgList = QStringLiteral("img_list");
const QString kFileName = QStringLiteral("file_name");
const QString kVersion = QStringLiteral("version");

// Refuses what could lead out of the folder once joined to it, such as ".." or "a/b.jpg", a
// backslash on every platform, and a zero character, at which a system call would end the name.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && fileNameOf(name) == name
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

} // namespace

QString pptAlignFilePath(const QString &pptDir)
{
    return patientLayout::pptAlignFile(pptDir);
}

bool isSlideOfFolder(const QString &pptDir, const QString &path)
{
    const QString name = fileNameOf(path);
    // The paths are compared as text, so path must be spelled just as joinPath builds it from
    // pptDir.
    if (!isPlainName(name) || path != joinPath(pptDir, name))
        return false;
    const QFileInfo info(path);
    // isFile follows a link to its target, so links need their own test.
    return info.isFile() && !info.isSymLink();
}

bool decodePptAlignFile(const QString &pptDir, QJsonObject &root)
{
    QJsonDocument doc;
    if (!readEncryptedJson(pptAlignFilePath(pptDir), doc) || doc.isNull())
        return false;
    root = doc.isObject() ? doc.object() : QJsonObject();
    return true;
}

std::vector<QString> pptAlignEntries(const QString &pptDir, const QJsonObject &root)
{
    std::vector<QString> entries;
    // Odd content shortens the list instead of failing: a member that is no array gives an empty
    // one, and an element without a string name gives an empty name, which isPlainName refuses.
    const QJsonArray list = root.value(kImgList).toArray();
    for (const QJsonValue &value : list) {
        const QString name = value.toObject().value(kFileName).toString();
        if (!isPlainName(name))
            continue;
        const QString path = joinPath(pptDir, name);
        if (isSlideOfFolder(pptDir, path))
            entries.push_back(path);
    }
    return entries;
}

std::vector<QString> readPptAlignList(const QString &pptDir)
{
    QJsonObject root;
    if (pptDir.isEmpty() || !QFileInfo(pptDir).isDir() || !decodePptAlignFile(pptDir, root))
        return {};
    return pptAlignEntries(pptDir, root);
}

namespace {

// The file names a damaged list's text still spells out: each "file_name" member whose string is whole.
std::vector<QString> namesInText(const QByteArray &text)
{
    // The capture keeps the quotes and takes a backslash together with the character after it, so
    // an escaped quote does not end the name.
    static const QRegularExpression member(QStringLiteral("\"file_name\"\\s*:\\s*(\"(?:[^\"\\\\]|\\\\.)*\")"));
    std::vector<QString> names;
    QRegularExpressionMatchIterator it = member.globalMatch(QString::fromUtf8(text));
    while (it.hasNext()) {
        // The JSON reader unescapes the string, as it would have in a whole file.
        const QByteArray quoted = it.next().captured(1).toUtf8();
        // fromJson takes only an array or object as root, hence the brackets; a string it cannot
        // parse gives an empty name and is skipped.
        const QJsonDocument doc = QJsonDocument::fromJson("[" + quoted + "]");
        const QString name = doc.array().at(0).toString();
        if (!name.isEmpty())
            names.push_back(name);
    }
    return names;
}

} // namespace

pptAlignState readPptAlignListChecked(const QString &pptDir, std::vector<QString> &entries)
{
    entries.clear();
    const QString path = pptAlignFilePath(pptDir);
    if (pptDir.isEmpty() || !QFileInfo(pptDir).isDir() || !QFileInfo::exists(path))
        return pptAlignState::Missing;
    // The raw bytes are read first because decodePptAlignFile gives the same false for an
    // unreadable, an empty and a damaged file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return pptAlignState::Unreadable;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return pptAlignState::Unreadable;
    if (bytes.isEmpty())
        return pptAlignState::Empty;
    QJsonObject root;
    if (decodePptAlignFile(pptDir, root)) {
        entries = pptAlignEntries(pptDir, root);
        return pptAlignState::Ok;
    }
    const CipherKeyPair pair = fileKeyPair(1);
    const QByteArray text = cutAtFirstZero(aesCbcDecrypt128(bytes, pair.key, pair.iv));
    QJsonArray salvaged;
    for (const QString &name : namesInText(text))
        salvaged.append(QJsonObject {{kFileName, name}});
    // Salvaged names pass the same filter as stored ones, so a garbled name drops out unless it
    // matches a regular file in the folder.
    entries = pptAlignEntries(pptDir, QJsonObject {{kImgList, salvaged}});
    return pptAlignState::Damaged;
}

std::vector<QString> listSlidePictures(const QString &pptDir)
{
    std::vector<QString> paths;
    for (const QString &name : listImageFileNames(pptDir)) {
        const QString path = joinPath(pptDir, name);
        if (isSlideOfFolder(pptDir, path))
            paths.push_back(path);
    }
    return paths;
}

bool encodePptAlignFile(const QString &pptDir, QJsonObject root, const std::vector<QString> &files)
{
    QJsonArray list;
    for (const QString &path : files)
        list.append(QJsonObject {{kFileName, fileNameOf(path)}});
    root.insert(kVersion, 1);
    root.insert(kImgList, list);
    return writeEncryptedJson(pptAlignFilePath(pptDir), QJsonDocument(root), true);
}

bool writePptAlignFile(const QString &pptDir, const std::vector<QString> &files)
{
    if (pptDir.isEmpty() || !QFileInfo(pptDir).isDir())
        return false;
    QJsonObject root;
    if (pathExists(pptAlignFilePath(pptDir))) {
        // Giving up here keeps the undecodable file, whose names readPptAlignListChecked may still
        // salvage.
        if (!decodePptAlignFile(pptDir, root))
            return false;
        root.remove(kVersion);
        root.remove(kImgList);
    }
    return encodePptAlignFile(pptDir, root, files);
}

bool mergePptAlignFile(const QString &pptDir, std::vector<QString> &files)
{
    if (pptDir.isEmpty() || !makePath(pptDir))
        return false;
    if (!pathExists(pptAlignFilePath(pptDir)))
        return writePptAlignFile(pptDir, files);
    QJsonObject root;
    if (!decodePptAlignFile(pptDir, root))
        return false;

    // Slides in both lists keep the order of files. With files {a, c} and stored {a, b, c}, a is
    // found, b goes in at index 1 and c is found, giving {a, b, c}.
    std::vector<QString> merged = files;
    const std::vector<QString> saved = pptAlignEntries(pptDir, root);
    for (size_t i = 0; i < saved.size(); ++i) {
        if (std::find(merged.begin(), merged.end(), saved[i]) != merged.end())
            continue;
        // A name stored twice can point past the end: such an entry goes last.
        merged.insert(merged.begin() + std::min(i, merged.size()), saved[i]);
    }
    root.remove(kVersion);
    root.remove(kImgList);
    if (!encodePptAlignFile(pptDir, root, merged))
        return false;
    // Set only after the write succeeded, so a failure leaves the caller's list as it was.
    files = merged;
    return true;
}
