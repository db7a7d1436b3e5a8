// The watermark font panel: font family, size, opacity and colour, and with text also the angle and the text.
// It only builds the controls and keeps their values; its owner connects the controls to its own slots.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;

class fontTools : public QWidget
{
    Q_OBJECT
public:
    fontTools(bool withText, QWidget *parent);

    // Shows the value fields in the controls; a value without an item falls back (size 20, opacity 40 %,
    // angle 10 degrees) and the fallback replaces the field. The boxes emit currentTextChanged.
    void updateControls();
    // Stores the values, shows them and hands back the size and opacity the panel keeps.
    void setFontValues(QString &family, int &size, int &alphaPercent, const QColor &color);

    // Item texts of the boxes: "26", " 40%", "30°".
    static QString sizeText(int size);
    static QString alphaText(int percent);
    static QString degreeText(int degrees);
    // Values read back from a box's text (0 for a text that holds no number).
    static int sizeValue(const QString &text);
    static int alphaValue(const QString &text);
    static int degreeValue(const QString &text);

    bool m_withText = false;
    QFontComboBox *m_comboFont = nullptr;
    QComboBox *m_comboSize = nullptr;
    QComboBox *m_comboAlpha = nullptr;
    QComboBox *m_comboDegree = nullptr;
    QPushButton *m_btnColor = nullptr;
    QLineEdit *m_editText = nullptr;
    QString m_text;
    QString m_fontFamily;
    int m_fontSize = 0;
    int m_textAlpha = 0;
    int m_fontDegree = 0;
    QColor m_textColor;

private:
    void showColor();
};
