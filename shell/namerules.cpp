/*
 * Decides whether a text may serve as a user name, a bare file name, a phone number or a patient
 * name. The checks are independent of each other, change nothing and give no reason for a refusal.
 * The patient name also becomes a folder and a file name, so its check adds a length limit and the
 * device names Windows reserves.
 */
#include "shell/namerules.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Longest name whose folder and record file (name + ".vxpf") fit the 255-unit limit of a file name.
const int kMaxNameUnits = 250;

bool isReservedDeviceName(const QString &name)
{
    // Windows reserves these with any extension ("nul.txt") and with trailing blanks before it.
    QString base = name.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    // By now "nul .txt" has become "NUL" and is refused, while "null" passes.
    base = base.toUpper();
    static const QStringList fixed = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(base))
        return true;
    if (base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        // The superscript digits 1, 2 and 3 count like the plain ones; "COM0" and the longer
        // "COM10" pass.
        const QChar digit = base.at(3);
        return (digit >= QLatin1Char('1') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9)
               || digit == QChar(0x00B2) || digit == QChar(0x00B3);
    }
    return false;
}

} // namespace

bool isSafeUserName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Two dots in a row are refused anywhere, so "a..b" fails here, though isValidPatientName
    // accepts it.
    if (name.contains(QLatin1String("..")))
        return false;
    for (const QChar ch : name) {
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7f)
            return false;
        if (QStringLiteral("/\\<>:\"|?*").contains(ch))
            return false;
    }
    return !name.endsWith(QLatin1Char('.')) && !name.endsWith(QLatin1Char(' '));
}

bool isBareFileName(const QString &name)
{
    // Refuses only what would make the name a path or a drive reference, or end it early at a NUL;
    // "*" or a trailing dot passes.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'))
        && !name.contains(QChar(0));
}

bool isPhoneNumber(const std::string &text)
{
    // The whole text must match: a listed three-digit prefix and eight more digits, eleven in all.
    // 15[0-35-9] leaves out 154.
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        "(13[0-9]|145|147|15[0-35-9]|17[035-8]|18[0-9]|166|198|199)[0-9]{8}")));
    return re.match(QString::fromUtf8(text.data(), int(text.size()))).hasMatch();
}

bool isValidPatientName(const QString &name)
{
    // Measured in UTF-16 units and in UTF-8 bytes, as file systems differ: 100 Chinese characters
    // are 100 units but 300 bytes, and are refused.
    if (name.isEmpty() || name.size() > kMaxNameUnits || name.toUtf8().size() > kMaxNameUnits)
        return false;
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return false;
    static const QString forbidden = QStringLiteral("\\/<>:\"|?*");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c))
            return false;
    }
    if (isReservedDeviceName(name))
        return false;
    // Only the entire name counts, in any case: "Temp" is refused, "temp1" passes.
    if (name.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("vexilo.db"), Qt::CaseInsensitive) == 0)
        return false;
    return true;
}
