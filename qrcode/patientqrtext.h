// The text of a patient QR code: six fields joined by ",", and the reading of such a text back into fields.
#pragma once

#include <QString>
#include <QStringList>

class PatientQRText
{
public:
    enum { FieldCount = 6 };

    QString name;
    QString recordNumber;
    QString birthday;   // "yyyy-MM-dd" or empty
    QString gender;     // "0" male, "1" female
    QString doctor;
    QString time;       // "yyyy-MM-dd hh:mm:ss"

    // The fields in code order.
    QStringList fields() const;
    // The fields joined by "," without escaping; callers make sure no field holds a comma (fieldsAcceptable).
    QString text() const;
    // False when a field holds the separator: its text would split into more than six fields.
    bool fieldsAcceptable() const;
    static bool isAcceptableField(const QString &value);

    // Reads a decoded text: true only when it splits at "," into exactly six parts (empty parts kept) and
    // the time part is not empty. Otherwise out is left empty.
    static bool parse(const QString &text, PatientQRText &out);
};
