// Deterministic stand-in for the view classifier: a class, a rotation and 23 landmark points per photograph.
//
// Rule: a photograph named in the mapping file gets the class (and rotation) given there; any other photograph
// gets the class at its position in the request, cycling through viewClasses() (first photograph "正面",
// second "正面微笑", ... ninth "正面" again), rotation 0. The points are laid out from the picture's size
// (1000 x 1000 when it cannot be decoded) so that the levelling line of every view is horizontal.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QStringList>

class PhotoClassifier
{
public:
    // "正面", "正面微笑", "侧面", "正面咬合", "右侧咬合", "左侧咬合", "上颌牙列", "下颌牙列".
    static QStringList viewClasses();

    // Mapping file: a JSON object from file name to a class text or to {"class": text, "rotate": degrees}.
    // False (with error) for a file that cannot be read, is no such object or names an unknown class.
    bool loadMapping(const QString &path, QString &error);

    // Class and rotation of the photograph fileName at position index of its request.
    void classify(const QString &fileName, int index, QString &className, int &rotate) const;

    // The flat point list x0, y0, ... x22, y22 for a class and the photograph's bytes.
    static QJsonArray landmarks(const QString &className, const QByteArray &imageBytes);

private:
    struct Entry
    {
        QString className;
        int rotate = 0;
    };
    QMap<QString, Entry> m_mapping;
};
