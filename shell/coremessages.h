// Messages to the user and the texts of the program's Chinese/English pairs, for code without widgets. The
// application object implements messageBox with real message boxes; without it, messages go to the log.
#pragma once

#include <QString>

#include <string>

class CoreMessages
{
public:
    // Button codes, the values of QMessageBox::Yes and QMessageBox::No.
    enum Button { Yes = 0x00004000, No = 0x00010000 };

    virtual ~CoreMessages() = default;

    // Kind 1: a notice with a Yes button; kind 2: a question with Yes and No. Returns the button pressed.
    // Without a user (no application object) a notice is logged and a question answered No.
    virtual int messageBox(int kind, const QString &text);

    void showMessage(const QString &text);
    void showMessageStd(const std::string &text);
    void showLangMessage(const QString &zh, const QString &en);
    void showLangMessageStd(const std::string &zh, const std::string &en);
    void showLangMessageArg(const QString &zhFmt, const QString &enFmt, const QString &arg);
    void showLangMessageFmtStr(const std::string &zhFmt, const std::string &enFmt, const std::string &arg);
    bool askLangQuestionStd(const std::string &zh, const std::string &en);
    bool askLangQuestionFmtStr(const std::string &zhFmt, const std::string &enFmt, const std::string &arg);
    bool askLangQuestionArg(const QString &zhFmt, const QString &enFmt, const QString &arg);
    QString toQString(const std::string &text) const;
    std::string toStdString(const QString &text) const;
    QString langText(const std::string &zh, const std::string &en) const;
    QString langTextFmtStr(const std::string &zhFmt, const std::string &enFmt, const std::string &arg) const;
    QString langTextFmtInt(const std::string &zhFmt, const std::string &enFmt, int n) const;
    std::string langStdText(const std::string &zh, const std::string &en) const;
    std::string langStdTextFmtInt(const std::string &zhFmt, const std::string &enFmt, int n) const;
    std::string stdTextFmt3Int(const char *fmt, int a, int b, int c) const;
};

// The program's messages: the application object while it lives, else a fallback that logs. Never null.
CoreMessages *coreMessages();
// Called by the application object on construction (itself) and destruction (nullptr).
void setCoreMessages(CoreMessages *messages);
