/*
 * Checks that a format set on the edit reaches text already there and text typed after everything
 * was deleted. Each test sets the text first and the format second, then reads the character
 * format back through its own cursor on the document.
 */
#include "photos/sorting/widgets/basetextedit.h"

#include "common/teststartup.h"

#include <QtTest>

class tst_baseTextEdit : public QObject
{
    Q_OBJECT
private slots:
    void formatAppliesToTheWholeText();
    void formatSurvivesDeletingAllText();
    void pixelSizeAtLeastOne();
};

void tst_baseTextEdit::formatAppliesToTheWholeText()
{
    baseTextEdit edit;
    edit.setPlainText(QStringLiteral("2019-01-22"));
    edit.setTextFormat(QStringLiteral("DejaVu Serif"), 30, 60, QColor(0, 128, 0, 10));
    QTextCursor cursor(edit.document());
    cursor.setPosition(5);
    QCOMPARE(cursor.charFormat().font().pixelSize(), 30);
    QCOMPARE(cursor.charFormat().font().family(), QStringLiteral("DejaVu Serif"));
    // The opacity argument replaces the colour's own alpha: 60 percent of 255 is 153, and the 10
    // given in the colour is gone.
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(0, 128, 0, 153));
}

void tst_baseTextEdit::formatSurvivesDeletingAllText()
{
    baseTextEdit edit;
    edit.setPlainText(QStringLiteral("abc"));
    edit.setTextFormat(QStringLiteral("DejaVu Serif"), 22, 40, QColor(0, 0, 255));
    edit.selectAll();
    edit.textCursor().removeSelectedText();
    QVERIFY(edit.toPlainText().isEmpty());
    QTest::keyClicks(&edit, QStringLiteral("xy"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("xy"));
    QTextCursor cursor(edit.document());
    cursor.setPosition(1);
    QCOMPARE(cursor.charFormat().font().pixelSize(), 22);
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(0, 0, 255, 102));
}

void tst_baseTextEdit::pixelSizeAtLeastOne()
{
    baseTextEdit edit;
    edit.setPlainText(QStringLiteral("a"));
    edit.setTextFormat(QStringLiteral("DejaVu Sans"), 0, 100, Qt::red);
    QTextCursor cursor(edit.document());
    // charFormat() describes the character before the cursor, so position 1 and not 0 reads the
    // format of the a.
    cursor.setPosition(1);
    QCOMPARE(cursor.charFormat().font().pixelSize(), 1);
}

VEXILO_TEST_MAIN(tst_baseTextEdit)
#include "tst_basetextedit.moc"
