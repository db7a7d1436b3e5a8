/*
 * Answers for photographs without looking at what they show: class and rotation come from a table
 * loaded from JSON or, for a name not in it, from the position in the request. classify() applies
 * that fallback, while answer() returns the bare table entry with its extra settings. landmarks()
 * uses only the picture's size and the class name. The class texts compared there have to match
 * viewClasses(), which is also what loadMapping() checks against.
 */
#include "photoclassifier.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSize>

#include <set>

// The order is part of the behaviour: classify() picks by index from this list, so moving an entry
// changes the class of unmapped photographs.
QStringList PhotoClassifier::viewClasses()
{
    return {QStringLiteral("正面"),     QStringLiteral("正面微笑"), QStringLiteral("侧面"),
            QStringLiteral("正面咬合"), QStringLiteral("右侧咬合"), QStringLiteral("左侧咬合"),
            QStringLiteral("上颌牙列"), QStringLiteral("下颌牙列")};
}

bool PhotoClassifier::loadMapping(const QString &path, QString &error)
{
    // Loading again replaces the table instead of adding to it. After an error the table holds the
    // entries accepted before the bad one.
    m_mapping.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read class mapping %1").arg(path);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        error = QStringLiteral("class mapping %1 is no JSON object").arg(path);
        return false;
    }
    const QStringList classes = viewClasses();
    const QJsonObject obj = doc.object();
    static const QMap<QString, ReplyFault> faults = {{QStringLiteral("fail"), ReplyFault::Fail},
                                                     {QStringLiteral("undecipherable"), ReplyFault::Undecipherable},
                                                     {QStringLiteral("not_object"), ReplyFault::NotObject},
                                                     {QStringLiteral("empty"), ReplyFault::Empty}};
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        Answer entry;
        if (it.value().isString()) {
            entry.className = it.value().toString();
        } else if (it.value().isObject()) {
            const QJsonObject item = it.value().toObject();
            entry.className = item.value(QStringLiteral("class")).toString();
            const QJsonValue rotate = item.value(QStringLiteral("rotate"));
            const QJsonValue name = item.value(QStringLiteral("image_name"));
            const QJsonValue reply = item.value(QStringLiteral("reply"));
            const QJsonValue delay = item.value(QStringLiteral("delay_ms"));
            // An absent member is undefined and allowed; one that is present must have the right
            // type, so "rotate": "90" is refused. For a "reply" that is no text, toString() gives
            // an empty string, which is not in faults and is refused as well.
            if ((!rotate.isUndefined() && !rotate.isDouble()) || (!name.isUndefined() && !name.isString())
                || (!reply.isUndefined() && !faults.contains(reply.toString()))
                || (!delay.isUndefined() && !delay.isDouble())) {
                error = QStringLiteral("class mapping %1: bad member for %2").arg(path, it.key());
                return false;
            }
            entry.rotate = rotate.toInt();
            entry.points = item.value(QStringLiteral("pt"));
            entry.imageName = name.toString();
            entry.fault = faults.value(reply.toString(), ReplyFault::None);
            // A negative delay counts as none.
            entry.delayMs = qMax(0, delay.toInt());
        }
        // Also catches an object without "class" and a value that is neither text nor object:
        // className is still empty then, and the empty text is no view class. An empty className
        // from answer() can therefore only mean that the name is not mapped.
        if (!classes.contains(entry.className)) {
            error = QStringLiteral("class mapping %1: unknown class for %2").arg(path, it.key());
            return false;
        }
        m_mapping.insert(it.key(), entry);
    }
    return true;
}

PhotoClassifier::Answer PhotoClassifier::answer(const QString &fileName) const
{
    return m_mapping.value(fileName);
}

void PhotoClassifier::classify(const QString &fileName, int index, QString &className, int &rotate) const
{
    const auto it = m_mapping.find(fileName);
    if (it != m_mapping.end()) {
        className = it->className;
        rotate = it->rotate;
        return;
    }
    const QStringList classes = viewClasses();
    // index must not be negative. With eight classes, index 9 gives 9 % 8 = 1, which is "正面微笑".
    className = classes.at(index % classes.size());
    rotate = 0;
}

QJsonArray PhotoClassifier::landmarks(const QString &className, const QByteArray &imageBytes)
{
    QByteArray bytes = imageBytes;
    // QBuffer wants a pointer to a non-const array, hence the copy above; it shares its data with
    // imageBytes, so it costs little.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        size = QSize(1000, 1000);
    const double w = size.width();
    const double h = size.height();

    // Points run left to right on one line; for the arches and the left occlusion right to left, so the
    // views' levelling points always come left before right. The points below mark the lower (or upper)
    // reference of each view.
    const bool reversed = className == QLatin1String("上颌牙列") || className == QLatin1String("下颌牙列")
                          || className == QLatin1String("左侧咬合");
    // Numbers of the points that leave the common height. Where a view has two of them, both get
    // the same y, which keeps the line through them level.
    std::set<int> lower;
    std::set<int> upper;
    if (className == QLatin1String("正面") || className == QLatin1String("正面微笑"))
        lower = {7};
    else if (className == QLatin1String("侧面"))
        lower = {17};
    else if (className == QLatin1String("右侧咬合") || className == QLatin1String("左侧咬合"))
        lower = {11, 12};
    else if (className == QLatin1String("正面咬合"))
        lower = {13, 14};
    else if (className == QLatin1String("上颌牙列"))
        upper = {7, 9};
    else if (className == QLatin1String("下颌牙列"))
        lower = {7, 9};

    QJsonArray points;
    for (int k = 0; k < 23; ++k) {
        // In a picture 1000 wide, point 0 lies at x = 150 and point 22 at x = 850, and the other
        // way round when reversed. With a height of 1000, y is 450 for ordinary points, 750 for
        // lower and 200 for upper ones.
        const double t = reversed ? (22 - k) / 22.0 : k / 22.0;
        double y = 0.45;
        if (lower.count(k))
            y = 0.75;
        else if (upper.count(k))
            y = 0.2;
        points.append(qRound(w * (0.15 + 0.7 * t)));
        points.append(qRound(h * y));
    }
    return points;
}
