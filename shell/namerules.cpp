#include "shell/namerules.h"

#include <QRegularExpression>

bool isSafeUserName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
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
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1Char(':'))
        && !name.contains(QChar(0));
}

bool isPhoneNumber(const std::string &text)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        "(13[0-9]|145|147|15[0-35-9]|17[035-8]|18[0-9]|166|198|199)[0-9]{8}")));
    return re.match(QString::fromUtf8(text.data(), int(text.size()))).hasMatch();
}
