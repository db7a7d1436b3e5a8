// Steps shared by the dialogs that ask the server for an SMS code: number and password checks, the SMS countdown.
#pragma once

class QLineEdit;
class QPushButton;
class QString;
class QTimer;

// Milliseconds between two steps of the SMS button's countdown.
constexpr int kSmsCountdownIntervalMs = 3600;

// True for an empty number or the form's placeholder text "手机号码".
bool isMissingPhoneNumber(const QString &number);

// Checks a number before it goes to the server: missing ("用户名不能为空!"), then not a mobile number, whose notice
// has the Chinese text invalidZh. Shows the first failure's notice and returns false.
bool checkSmsPhoneNumber(const QString &number, const char *invalidZh);

// Checks a new password and its confirmation exactly as typed: empty, then different, which also empties both
// line edits. Shows the first failure's notice and returns false.
bool checkNewPassword(QLineEdit *password, QLineEdit *confirmation);

// Starts the countdown after an accepted SMS request, unless it already runs.
void startSmsCountdown(QTimer *timer);
// One timeout: with steps left, the button shows them followed by " s", one is counted down and the button is
// disabled; with none left, the button shows "重新获取" and is enabled, and the timer stops.
void stepSmsCountdown(QPushButton *button, int &stepsLeft, QTimer *timer);
// Stops the countdown when it runs and deletes its timer.
void deleteSmsCountdown(QTimer *timer);
