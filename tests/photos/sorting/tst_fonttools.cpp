// The watermark font panel: its items, the values after construction, updateControls and setFontValues.
#include "photos/sorting/widgets/fonttools.h"

#include "common/patientfixture.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Builds a fresh font panel for each check and compares its combo boxes, fields and colour button
// with expected values, so no state passes from one test or row to the next. Values reach the
// panel in two ways: through setFontValues, or by writing the fields and then calling
// updateControls, which brings the controls into line. In both, a number missing from a combo's
// list is replaced by a fixed fallback. The constructor's first argument decides whether the angle
// box and text field exist; tests that touch either pass true.
class tst_FontTools : public QObject
{
    Q_OBJECT

private slots:
    void items_data();
    void items();
    void valuesAfterConstruction();
    void withoutTextHasNoAngleOrText();
    void setFontValues_data();
    void setFontValues();
    void angleFallback_data();
    void angleFallback();
    void updateControlsShowsTextAndColour();
};

void tst_FontTools::items_data()
{
    QTest::addColumn<int>("box");    // 0 size, 1 opacity, 2 angle
    QTest::addColumn<QStringList>("texts");
    QStringList sizes;
    // Both ends are included, giving 20 entries; index i holds 10 + 2 * i, so index 8 is 26.
    for (int s = 10; s <= 48; s += 2)
        sizes << QString::number(s);
    QTest::newRow("size") << 0 << sizes;
    // Padded on the left to four characters; the comparison is exact, so the spaces count.
    QTest::newRow("opacity") << 1
                             << QStringList{"  0%", " 20%", " 40%", " 60%", " 80%", "100%"};
    QTest::newRow("angle") << 2
                           << QStringList{QStringLiteral(" 0°"), QStringLiteral(" 5°"), QStringLiteral("10°"),
                                          QStringLiteral("15°"), QStringLiteral("20°"), QStringLiteral("25°"),
                                          QStringLiteral("30°"), QStringLiteral("35°"), QStringLiteral("40°"),
                                          QStringLiteral("45°")};
}

void tst_FontTools::items()
{
    QFETCH(int, box);
    QFETCH(QStringList, texts);
    fontTools panel(true, nullptr);
    // The angle box is null in a panel built with false, so this needs the one built with true.
    QComboBox *combo = box == 0 ? panel.m_comboSize : box == 1 ? panel.m_comboAlpha : panel.m_comboDegree;
    QStringList got;
    for (int i = 0; i < combo->count(); ++i)
        got << combo->itemText(i);
    QCOMPARE(got, texts);
}

void tst_FontTools::valuesAfterConstruction()
{
    fontTools panel(true, nullptr);
    QCOMPARE(panel.m_fontSize, 26);
    QCOMPARE(panel.m_comboSize->currentIndex(), 8);
    QCOMPARE(panel.m_textAlpha, 40);
    QCOMPARE(panel.m_comboAlpha->currentIndex(), 2);
    QCOMPARE(panel.m_fontDegree, 30);
    QCOMPARE(panel.m_comboDegree->currentIndex(), 6);
    QCOMPARE(panel.m_fontFamily, QStringLiteral("黑体"));
    QCOMPARE(panel.m_textColor, QColor(255, 0, 0, 255));
    QCOMPARE(panel.m_text, QString());
    QCOMPARE(panel.height(), 32);
    QCOMPARE(panel.m_editText->placeholderText(), QStringLiteral("输入水印文字"));
    QCOMPARE(panel.m_comboSize->toolTip(), QStringLiteral("字体大小"));
    // Samples the middle of the icon, so a border would not affect the result.
    QCOMPARE(panel.m_btnColor->icon().pixmap(32, 32).toImage().pixelColor(16, 16), QColor(255, 0, 0));
}

void tst_FontTools::withoutTextHasNoAngleOrText()
{
    fontTools panel(false, nullptr);
    QVERIFY(!panel.m_comboDegree);
    QVERIFY(!panel.m_editText);
    QCOMPARE(panel.m_fontDegree, 0);
    // 7 is not a listed angle and would become 10 if there were an angle box; without one,
    // updateControls must leave the field alone.
    panel.m_fontDegree = 7;
    panel.updateControls();
    QCOMPARE(panel.m_fontDegree, 7);
}

void tst_FontTools::setFontValues_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("keptSize");
    QTest::addColumn<int>("keptAlpha");
    QTest::newRow("both listed") << 24 << 60 << 24 << 60;
    QTest::newRow("size 25 falls back") << 25 << 60 << 20 << 60;
    QTest::newRow("opacity 50 falls back") << 24 << 50 << 24 << 40;
    // Out-of-range values are not clamped to the nearest end: 100 gives 20 rather than 48, and -5
    // gives 40 rather than 0.
    QTest::newRow("both fall back") << 100 << -5 << 20 << 40;
    QTest::newRow("ends of the lists") << 48 << 0 << 48 << 0;
}

void tst_FontTools::setFontValues()
{
    QFETCH(int, size);
    QFETCH(int, alpha);
    QFETCH(int, keptSize);
    QFETCH(int, keptAlpha);
    fontTools panel(false, nullptr);
    // Attached after construction, so that selecting the initial 26 is not counted.
    QSignalSpy sizeChanged(panel.m_comboSize, &QComboBox::currentTextChanged);
    QString family = QStringLiteral("宋体");
    panel.setFontValues(family, size, alpha, QColor(0, 0, 255));
    // The caller's own variables are corrected too: in the second row size goes in as 25 and comes
    // back as 20.
    QCOMPARE(size, keptSize);
    QCOMPARE(alpha, keptAlpha);
    QCOMPARE(panel.m_fontSize, keptSize);
    QCOMPARE(panel.m_textAlpha, keptAlpha);
    QCOMPARE(panel.m_comboSize->currentText(), fontTools::sizeText(keptSize));
    QCOMPARE(panel.m_comboAlpha->currentText(), fontTools::alphaText(keptAlpha));
    QCOMPARE(panel.m_textColor, QColor(0, 0, 255));
    // The box starts at 26, so a move to another size must signal exactly once, with no
    // intermediate selection on the way to a fallback.
    QCOMPARE(sizeChanged.count(), keptSize == 26 ? 0 : 1);
}

void tst_FontTools::angleFallback_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("kept");
    // The fallback is fixed, not the nearest entry: 7 is closer to 5, and 50 to 45, yet both give
    // 10.
    QTest::newRow("7 falls back to 10") << 7 << 10;
    QTest::newRow("45 is listed") << 45 << 45;
    QTest::newRow("0 is listed") << 0 << 0;
    QTest::newRow("50 falls back") << 50 << 10;
}

void tst_FontTools::angleFallback()
{
    QFETCH(int, degrees);
    QFETCH(int, kept);
    fontTools panel(true, nullptr);
    panel.m_fontDegree = degrees;
    panel.updateControls();
    QCOMPARE(panel.m_fontDegree, kept);
    // Parses the shown text back to a number, proving that the box moved along with the field.
    QCOMPARE(fontTools::degreeValue(panel.m_comboDegree->currentText()), kept);
}

void tst_FontTools::updateControlsShowsTextAndColour()
{
    fontTools panel(true, nullptr);
    QSignalSpy textChanged(panel.m_editText, &QLineEdit::textChanged);
    panel.m_text = QStringLiteral("水印");
    panel.m_textColor = QColor(0, 128, 0);
    panel.updateControls();
    QCOMPARE(panel.m_editText->text(), QStringLiteral("水印"));
    QCOMPARE(textChanged.count(), 1);
    QCOMPARE(panel.m_btnColor->icon().pixmap(32, 32).toImage().pixelColor(16, 16), QColor(0, 128, 0));
    // Parsing must cope with the padding and the percent sign, since it is given the items' text
    // as listed.
    QCOMPARE(fontTools::alphaValue(QStringLiteral("100%")), 100);
    QCOMPARE(fontTools::alphaValue(QStringLiteral("  0%")), 0);
}

int main(int argc, char **argv)
{
    return PatientFixture::runTest<tst_FontTools>(argc, argv);
}

#include "tst_fonttools.moc"
