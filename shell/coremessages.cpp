/*
 * Turns message texts into notices, questions and strings, filling in an argument first where one
 * is given. Notices and questions all end in the virtual messageBox, so overriding that one
 * function redirects them all. These base versions use only the first text of each language pair.
 * coreMessages hands out the installed object, or the fallback until one is set.
 */
#include "shell/coremessages.h"

#include <QDebug>

#include <cstdarg>
#include <cstdio>

namespace {

// printf into a text of whatever length the result needs.
std::string formatText(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures, and it uses up its va_list; running it on a copy leaves args fresh
    // for the writing pass.
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // vsnprintf also writes a terminating zero: for "%d" with 42, n is 2, three bytes are
        // reserved and the text is then cut back to 2.
        out.resize(size_t(n) + 1);
        std::vsnprintf(&out[0], out.size(), fmt, args);
        out.resize(size_t(n));
    }
    va_end(args);
    return out;
}

// The Fmt functions take one %s: format it safely even when the format holds no placeholder.
std::string formatStr(const std::string &fmt, const std::string &arg)
{
    return formatText(fmt.c_str(), arg.c_str());
}

std::string formatInt(const std::string &fmt, int n)
{
    return formatText(fmt.c_str(), n);
}

} // namespace

namespace {
CoreMessages *s_messages = nullptr;
} // namespace

CoreMessages *coreMessages()
{
    // Built on the first call, so it is ready even during static initialisation.
    static CoreMessages fallback;
    return s_messages ? s_messages : &fallback;
}

void setCoreMessages(CoreMessages *messages)
{
    // Keeps only the pointer: the object must stay alive until it is replaced or nullptr is set.
    s_messages = messages;
}

int CoreMessages::messageBox(int kind, const QString &text)
{
    qWarning().noquote() << "message:" << text;
    return kind == 2 ? No : Yes;
}

void CoreMessages::showMessage(const QString &text)
{
    messageBox(1, text);
}

void CoreMessages::showMessageStd(const std::string &text)
{
    messageBox(1, toQString(text));
}

void CoreMessages::showLangMessage(const QString &zh, const QString &)
{
    messageBox(1, zh);
}

void CoreMessages::showLangMessageStd(const std::string &zh, const std::string &)
{
    messageBox(1, toQString(zh));
}

void CoreMessages::showLangMessageArg(const QString &zhFmt, const QString &, const QString &arg)
{
    // QString::arg logs a warning when there is no place marker, so such a text is shown
    // unchanged.
    messageBox(1, zhFmt.contains(QLatin1String("%1")) ? zhFmt.arg(arg) : zhFmt);
}

void CoreMessages::showLangMessageFmtStr(const std::string &zhFmt, const std::string &enFmt,
                                              const std::string &arg)
{
    messageBox(1, langTextFmtStr(zhFmt, enFmt, arg));
}

bool CoreMessages::askLangQuestionStd(const std::string &zh, const std::string &)
{
    // Any answer other than Yes counts as a refusal.
    return messageBox(2, toQString(zh)) == Yes;
}

bool CoreMessages::askLangQuestionFmtStr(const std::string &zhFmt, const std::string &enFmt,
                                              const std::string &arg)
{
    return messageBox(2, langTextFmtStr(zhFmt, enFmt, arg)) == Yes;
}

bool CoreMessages::askLangQuestionArg(const QString &zhFmt, const QString &, const QString &arg)
{
    return messageBox(2, zhFmt.contains(QLatin1String("%1")) ? zhFmt.arg(arg) : zhFmt) == Yes;
}

QString CoreMessages::toQString(const std::string &text) const
{
    // Passing the length keeps text after an embedded zero byte.
    return QString::fromUtf8(text.data(), int(text.size()));
}

std::string CoreMessages::toStdString(const QString &text) const
{
    return text.toUtf8().toStdString();
}

QString CoreMessages::langText(const std::string &zh, const std::string &) const
{
    return toQString(zh);
}

QString CoreMessages::langTextFmtStr(const std::string &zhFmt, const std::string &, const std::string &arg) const
{
    return toQString(formatStr(zhFmt, arg));
}

QString CoreMessages::langTextFmtInt(const std::string &zhFmt, const std::string &, int n) const
{
    return toQString(formatInt(zhFmt, n));
}

std::string CoreMessages::langStdText(const std::string &zh, const std::string &) const
{
    return zh;
}

std::string CoreMessages::langStdTextFmtInt(const std::string &zhFmt, const std::string &, int n) const
{
    return formatInt(zhFmt, n);
}

std::string CoreMessages::stdTextFmt3Int(const char *fmt, int a, int b, int c) const
{
    return formatText(fmt, a, b, c);
}
