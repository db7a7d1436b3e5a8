/*
 * Joins the six fields into one text and splits it back by position; the order in fields() and the
 * indexes in parse must change together.
 */
#include "qrcode/patientqrtext.h"

namespace {

const QChar kSeparator = QLatin1Char(',');

} // namespace

QStringList PatientQRText::fields() const
{
    return {name, recordNumber, birthday, gender, doctor, time};
}

QString PatientQRText::text() const
{
    return fields().join(kSeparator);
}

bool PatientQRText::isAcceptableField(const QString &value)
{
    return !value.contains(kSeparator);
}

bool PatientQRText::fieldsAcceptable() const
{
    const QStringList all = fields();
    for (const QString &value : all) {
        if (!isAcceptableField(value))
            return false;
    }
    return true;
}

bool PatientQRText::parse(const QString &text, PatientQRText &out)
{
    out = PatientQRText();
    const QStringList parts = text.split(kSeparator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    // The count is tested first because at(5) needs six parts. "a,b,c,d,e," has six, but the empty
    // last one makes it fail.
    if (parts.size() != FieldCount || parts.at(5).isEmpty())
        return false;
    out.name = parts.at(0);
    out.recordNumber = parts.at(1);
    out.birthday = parts.at(2);
    out.gender = parts.at(3);
    out.doctor = parts.at(4);
    out.time = parts.at(5);
    return true;
}
