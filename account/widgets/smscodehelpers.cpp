/*
 * Checks phone numbers and new passwords and runs the countdown on the SMS button. The checks show
 * their own message and return false, so a caller just returns. The countdown keeps no state here:
 * the caller owns the timer and the step counter and calls stepSmsCountdown() on each timeout.
 */
#include "account/widgets/smscodehelpers.h"

#include "shell/widgets/calyraapplication.h"

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>

namespace {

const char *const kPhonePlaceholder = "手机号码";

} // namespace

bool isMissingPhoneNumber(const QString &number)
{
    // The placeholder can arrive as real field text, so it counts as no number at all.
    return number.isEmpty() || number == QString::fromUtf8(kPhonePlaceholder);
}

bool checkSmsPhoneNumber(const QString &number, const char *invalidZh)
{
    // Tested first, so that an empty field is reported as empty and not as an invalid number.
    if (isMissingPhoneNumber(number)) {
        g_app->showLangMessageStd("用户名不能为空!", "User name can't be NULL!");
        return false;
    }
    if (!isPhoneNumber(number.toStdString())) {
        g_app->showLangMessageStd(invalidZh, "Invalid mobile phone number!");
        return false;
    }
    return true;
}

bool checkNewPassword(QLineEdit *password, QLineEdit *confirmation)
{
    // Two empty fields are equal, but the digest of "" would make an account nobody can sign in to.
    if (password->text().isEmpty()) {
        g_app->showLangMessageStd("请输入密码", "Please input password");
        return false;
    }
    if (password->text() != confirmation->text()) {
        g_app->showLangMessageStd("两次输入密码不一致，请重新输入!",
                                  "Two input passwords were not same, please input again!");
        password->clear();
        confirmation->clear();
        return false;
    }
    return true;
}

void startSmsCountdown(QTimer *timer)
{
    // start() on a running timer would begin its interval anew and delay the next step.
    if (!timer->isActive())
        timer->start(kSmsCountdownIntervalMs);
}

void stepSmsCountdown(QPushButton *button, int &stepsLeft, QTimer *timer)
{
    if (stepsLeft != 0) {
        // Shown before it is decremented: from 2 the timeouts give "2 s", "1 s" and then the
        // enabled button.
        button->setText(QString::number(stepsLeft) + QStringLiteral(" s"));
        --stepsLeft;
        button->setEnabled(false);
        return;
    }
    button->setText(g_app->langText("重新获取", "Send again"));
    timer->stop();
    button->setEnabled(true);
}

void deleteSmsCountdown(QTimer *timer)
{
    if (timer->isActive())
        timer->stop();
    delete timer;
}
