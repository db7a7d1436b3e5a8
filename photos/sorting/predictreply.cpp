/*
 * Turns the classification server's reply into a sorting group in three steps that build on each
 * other: the enciphered bytes are deciphered and checked, the text is read into entries for
 * photographs that were sent, and the files reported as turned are rewritten. The steps share no
 * state beyond the text and the group handed from one to the next.
 */
#include "photos/sorting/predictreply.h"

#include "photos/library/pictureimportjob.h"
#include "shell/filecipher.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/namerules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

bool acceptPredictReply(const QByteArray &cipher, QByteArray &text)
{
    text.clear();
    if (cipher.isEmpty() || cipher.size() % 16 != 0)
        return false;
    const CipherKeyPair pair = fileKeyPair(2);
    // Bytes after the end of the JSON text make the parser report an error, so the text is cut at
    // its first zero byte before parsing.
    const QByteArray plain = cutAtFirstZero(aesCbcDecrypt128(cipher, pair.key, pair.iv));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(plain, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()
        || !doc.object().value(QStringLiteral("res_list")).isArray())
        return false;
    text = plain;
    return true;
}

int requiredPointCount(const QString &className)
{
    // The highest coordinate index the straightening of the class reads, plus one.
    static const QHash<QString, int> counts = {
        {QStringLiteral("正面"), 16},      {QStringLiteral("正面微笑"), 16}, {QStringLiteral("侧面"), 46},
        {QStringLiteral("上颌牙列"), 46},  {QStringLiteral("下颌牙列"), 40}, {QStringLiteral("右侧咬合"), 26},
        {QStringLiteral("左侧咬合"), 26},  {QStringLiteral("正面咬合"), 42},
    };
    return counts.value(className, 0);
}

bool parsePredictReply(const QByteArray &replyJson, const std::vector<align_file_info> &requests,
                       const QString &timePointDir, align_group_info *group)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(replyJson, &error);
    // An empty object or array counts as a failure here too, while a non-empty array passes and
    // adds nothing to the group.
    if (error.error != QJsonParseError::NoError || doc.isNull() || doc.isEmpty())
        return false;
    if (!doc.isObject() || !group)
        return true;
    const QJsonObject reply = doc.object();
    for (const QJsonValue &value : reply.value(QStringLiteral("res_list")).toArray()) {
        const QJsonObject o = value.toObject();
        const QString name = o.value(QStringLiteral("image_name")).toVariant().toString();
        // Only a photograph sent in this run: the reply decides which file is rotated and stored.
        const auto request = std::find_if(requests.begin(), requests.end(), [&name](const align_file_info &r) {
            return fileNameOf(r.file_path) == name;
        });
        // The name is tested before it becomes part of a path, and request is dereferenced further
        // down once it is known to be found.
        if (!isBareFileName(name) || request == requests.end()) {
            qWarning("classification reply names a photo that was not sent: %s", qPrintable(name));
            continue;
        }
        const QString path = joinPath(patientLayout::zooDir(timePointDir), name);
        // A photograph named twice would be classified, and rotated on disk, twice: the first answer holds.
        if (std::any_of(group->file_list.begin(), group->file_list.end(),
                        [&path](const align_file_info &f) { return f.file_path == path; })) {
            qWarning("classification reply names a photo twice: %s", qPrintable(name));
            continue;
        }
        align_file_info entry;
        entry.time_dir = timePointDir;
        entry.file_path = path;
        entry.class_name = o.value(QStringLiteral("class")).toVariant().toString();
        // A missing or non-numeric value reads as 0, which leaves the file unturned.
        entry.rotate = o.value(QStringLiteral("rotate")).toVariant().toInt();
        entry.src_file_name = request->src_file_name;
        entry.src_file_datetime = request->src_file_datetime;
        const QJsonArray points = o.value(QStringLiteral("pt")).toArray();
        const bool numbers = std::all_of(points.begin(), points.end(), [](const QJsonValue &v) { return v.isDouble(); });
        // A class outside the table needs 0 numbers, so an empty list passes for it. For "正面" 15
        // numbers fail and 16 pass.
        if (numbers && points.size() >= requiredPointCount(entry.class_name)) {
            for (const QJsonValue &v : points)
                entry.predict_pts.push_back(v.toDouble());
        } else {
            qWarning("classification reply: unusable points for %s", qPrintable(name));
            // The entry stays in the list with its rotate value, so its photograph is still turned
            // although it has no class.
            entry.class_name.clear();
        }
        group->file_list.push_back(entry);
    }
    return true;
}

void rotatePredictedPhotos(align_group_info *group, std::vector<QString> &changed)
{
    if (!group)
        return;
    for (const align_file_info &entry : group->file_list) {
        // Whole turns drop out: 360 gives 0 and leaves the file alone, 450 gives 90 and turns it
        // by 270. entry.rotate is not reset, so a second call on the same group would turn the
        // files again.
        const int rotate = entry.rotate % 360;
        if (rotate == 0)
            continue;
        if (!rotatePictureFile(entry.file_path, 360 - rotate))
            continue;
        changed.push_back(entry.file_path);
    }
}
