// The soft check macro: a false condition logs one line naming it, its file and line, then runs the action;
// a true one does neither and evaluates the condition once.
#include "shell/softcheck.h"

#include "common/teststartup.h"

#include <QRegularExpression>
#include <QtTest>

class tst_SoftCheck : public QObject
{
    Q_OBJECT

private slots:
    void failedCheckLogsAndActs();
    void passedCheckIsSilent();
    void returnsFromTheCaller();
};

namespace {

int *g_nothing = nullptr;
int g_messages = 0;

void countMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++g_messages;
}

// Returns -1 through the check when pointer is null, otherwise its value.
int valueOr(const int *pointer)
{
    VEXILO_CHECK_OR(pointer, return -1);
    return *pointer;
}

} // namespace

void tst_SoftCheck::failedCheckLogsAndActs()
{
    int acted = 0;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^.*tst_softcheck\\.cpp:\\d+: check failed: g_nothing$")));
    VEXILO_CHECK_OR(g_nothing, ++acted);
    QCOMPARE(acted, 1);
}

void tst_SoftCheck::passedCheckIsSilent()
{
    int value = 7;
    int evaluated = 0;
    int acted = 0;
    g_messages = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countMessage);
    VEXILO_CHECK_OR((++evaluated, &value), ++acted);
    qInstallMessageHandler(previous);
    QCOMPARE(g_messages, 0);
    QCOMPARE(evaluated, 1);
    QCOMPARE(acted, 0);
}

void tst_SoftCheck::returnsFromTheCaller()
{
    int value = 5;
    QCOMPARE(valueOr(&value), 5);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("check failed: pointer$")));
    QCOMPARE(valueOr(nullptr), -1);
}

VEXILO_TEST_APPLESS_MAIN(tst_SoftCheck)
#include "tst_softcheck.moc"
