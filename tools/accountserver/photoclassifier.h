// Deterministic stand-in for the view classifier: a class, a rotation and 23 landmark points per photograph.
//
// Rule: a photograph named in the mapping file gets the class (and rotation, points, reported name) given there;
// any other photograph
// gets the class at its position in the request, cycling through viewClasses() (first photograph "正面",
// second "正面微笑", ... ninth "正面" again), rotation 0. The points are laid out from the picture's size
// (1000 x 1000 when it cannot be decoded) so that the levelling line of every view is horizontal.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

class PhotoClassifier
{
public:
    // "正面", "正面微笑", "侧面", "正面咬合", "右侧咬合", "左侧咬合", "上颌牙列", "下颌牙列".
    static QStringList viewClasses();

    // How a classification request that holds a mapped photograph is answered as a whole.
    enum class ReplyFault { None, Fail, Undecipherable, NotObject, Empty };

    // What the mapping says of one photograph; a default-constructed answer when it is not mapped.
    struct Answer
    {
        QString className;        // empty: the photograph is not mapped
        int rotate = 0;
        QJsonValue points = QJsonValue(QJsonValue::Undefined);   // "pt" as given; undefined: computed
        QString imageName;        // reported "image_name" instead of the file name; empty: the file name
        ReplyFault fault = ReplyFault::None;
        int delayMs = 0;          // the reply is sent this much later
    };

    // Mapping file: a JSON object from file name to a class text or to an object with "class" (required),
    // "rotate" (degrees), "pt" (sent as given), "image_name" (sent instead of the file name), "reply" ("fail":
    // HTTP 500, "undecipherable": bytes that are no cipher text, "not_object": an enciphered JSON array,
    // "empty": 200 without a body) and "delay_ms". False (with error) for a file that cannot be read, is no
    // such object, names an unknown class or has a member of the wrong type.
    bool loadMapping(const QString &path, QString &error);

    // Class and rotation of the photograph fileName at position index of its request.
    void classify(const QString &fileName, int index, QString &className, int &rotate) const;
    Answer answer(const QString &fileName) const;

    // The flat point list x0, y0, ... x22, y22 for a class and the photograph's bytes.
    static QJsonArray landmarks(const QString &className, const QByteArray &imageBytes);

private:
    QMap<QString, Answer> m_mapping;
};
