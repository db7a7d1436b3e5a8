/*
 * Builds a row of font controls and keeps their values in plain fields beside them. The static
 * helpers turn numbers into item texts and back; the constructor fills the boxes through them and
 * reads its starting values from the selected items. Later values go the other way: they are put
 * in the fields, and updateControls() looks up their texts in the boxes. Item text is thus the
 * link between field and control, so a change to a text format must be made in both directions.
 */
#include "photos/sorting/widgets/fonttools.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

namespace {

// Selects text, or fallbackIndex when no item has it; returns whether text was found.
bool selectText(QComboBox *box, const QString &text, int fallbackIndex)
{
    // The match is exact, padding included, so the text has to come from the helper that filled
    // the box.
    const int index = box->findText(text, Qt::MatchExactly);
    box->setCurrentIndex(index >= 0 ? index : fallbackIndex);
    return index >= 0;
}

} // namespace

QString fontTools::sizeText(int size)
{
    return QString::number(size);
}

QString fontTools::alphaText(int percent)
{
    // Padded to three characters, as in "  0%", " 40%" and "100%", so that for 0 to 100 the number
    // fills exactly the part alphaValue() cuts out.
    return QStringLiteral("%1%").arg(percent, 3);
}

QString fontTools::degreeText(int degrees)
{
    // Padded to two characters, as in " 5°" and "30°", to match the cut in degreeValue().
    return QStringLiteral("%1°").arg(degrees, 2);
}

int fontTools::sizeValue(const QString &text)
{
    return text.toInt();
}

int fontTools::alphaValue(const QString &text)
{
    // The sign has to go because toInt() gives 0 for a text with other characters in it: " 40%"
    // becomes " 40", then 40.
    return text.left(3).trimmed().toInt();
}

int fontTools::degreeValue(const QString &text)
{
    return text.left(2).trimmed().toInt();
}

fontTools::fontTools(bool withText, QWidget *parent)
    : QWidget(parent), m_withText(withText), m_fontFamily(QStringLiteral("黑体")), m_fontSize(24), m_textAlpha(60),
      m_fontDegree(0), m_textColor(255, 0, 0, 100)
{
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("fontTools"));
    auto *layout = new QHBoxLayout(this);

    m_comboFont = new QFontComboBox(this);
    if (withText)
        m_comboFont->setFixedSize(100, 32);
    else
        m_comboFont->setFixedHeight(32);
    m_comboFont->setToolTip(QStringLiteral("字体"));
    // Its own sheet: the box is editable, and its line edit takes the look of the box only from the box's own sheet.
    m_comboFont->setStyleSheet(QStringLiteral(
        "QComboBox {font-family: \"黑体\"; font-size: 15px; padding: 3px 0x 3px 5px;border:0px solid #AAAAAA;"
        "background-color:rgba(234,238,248,180);}"
        "QComboBox::drop-down {subcontrol-origin: padding; subcontrol-position: top right; width: 30 px; border: 0px;}"
        "QComboBox::down-arrow {image: url(:/image/middlewidget/indicator_down (1).png);}"));

    m_comboSize = new QComboBox(this);
    m_comboSize->setFixedSize(56, 32);
    m_comboSize->setToolTip(QStringLiteral("字体大小"));
    for (int size = 10; size <= 48; size += 2)
        m_comboSize->addItem(sizeText(size));
    // Item 8 is 10 + 8 * 2 = 26; reading it back replaces the 24 set in the initialiser list.
    m_comboSize->setCurrentIndex(8);
    m_fontSize = sizeValue(m_comboSize->currentText());
    m_comboSize->setObjectName(QStringLiteral("m_comboSize"));

    m_comboAlpha = new QComboBox(this);
    m_comboAlpha->setFixedSize(80, 32);
    m_comboAlpha->setToolTip(QStringLiteral("字体透明度"));
    for (int percent = 0; percent <= 100; percent += 20)
        m_comboAlpha->addItem(alphaText(percent));
    // Item 2 is 2 * 20 = 40, which replaces the initial 60.
    m_comboAlpha->setCurrentIndex(2);
    m_textAlpha = alphaValue(m_comboAlpha->currentText());
    m_comboAlpha->setObjectName(QStringLiteral("m_comboAlpha"));

    m_btnColor = new QPushButton(this);
    m_btnColor->setFixedSize(32, 32);
    m_btnColor->setCursor(Qt::PointingHandCursor);
    m_btnColor->setToolTip(QStringLiteral("字体颜色"));
    m_btnColor->setObjectName(QStringLiteral("m_btnColor"));
    m_textColor = QColor(255, 0, 0, 255);
    showColor();

    layout->addWidget(m_comboFont);
    layout->addWidget(m_comboSize);
    layout->addWidget(m_comboAlpha);
    layout->addWidget(m_btnColor);
    // Without text these two controls are not made and their pointers stay null, which
    // updateControls() checks for.
    if (withText) {
        m_comboDegree = new QComboBox(this);
        m_comboDegree->setFixedSize(80, 32);
        m_comboDegree->setToolTip(QStringLiteral("字体旋转角度"));
        for (int degrees = 0; degrees <= 45; degrees += 5)
            m_comboDegree->addItem(degreeText(degrees));
        // Item 6 is 6 * 5 = 30 degrees.
        m_comboDegree->setCurrentIndex(6);
        m_fontDegree = degreeValue(m_comboDegree->currentText());
        m_comboDegree->setObjectName(QStringLiteral("m_comboDegree"));

        m_editText = new QLineEdit(this);
        m_editText->setFixedSize(300, 32);
        m_editText->setPlaceholderText(QStringLiteral("输入水印文字"));
        m_editText->setObjectName(QStringLiteral("m_editText"));
        layout->addWidget(m_comboDegree);
        layout->addWidget(m_editText);
        layout->addStretch();
    }
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

void fontTools::showColor()
{
    // The icon holds the colour as it is now, so this has to run again after m_textColor changes.
    QPixmap swatch(32, 32);
    swatch.fill(m_textColor);
    m_btnColor->setIcon(QIcon(swatch));
}

void fontTools::updateControls()
{
    m_comboFont->setCurrentFont(QFont(m_fontFamily));
    // Index 5 is 10 + 5 * 2 = 20, the value stored below; index and value must change together if
    // the list's start or step does. A size of 25 has no item and ends as 20. Slots on the box run
    // during the selection, before the field takes the fallback.
    if (!selectText(m_comboSize, sizeText(m_fontSize), 5))
        m_fontSize = 20;
    // Index 2 is 40 %, so 50 becomes 40.
    if (!selectText(m_comboAlpha, alphaText(m_textAlpha), 2))
        m_textAlpha = 40;
    // Index 2 is 10 degrees, so 12 becomes 10.
    if (m_comboDegree && !selectText(m_comboDegree, degreeText(m_fontDegree), 2))
        m_fontDegree = 10;
    showColor();
    if (m_editText)
        m_editText->setText(m_text);
}

void fontTools::setFontValues(QString &family, int &size, int &alphaPercent, const QColor &color)
{
    m_fontFamily = family;
    m_fontSize = size;
    m_textAlpha = alphaPercent;
    m_textColor = color;
    updateControls();
    // Read only after updateControls(), which may have put fallbacks in the fields: size 25 and
    // opacity 50 go back to the caller as 20 and 40.
    size = m_fontSize;
    alphaPercent = m_textAlpha;
}
