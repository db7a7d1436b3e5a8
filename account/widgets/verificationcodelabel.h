// The drawn picture code: four random letters or digits in blue over coloured noise dots.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include <vector>

class VerificationCodeLabel : public QLabel
{
public:
    explicit VerificationCodeLabel(QWidget *parent = nullptr);

    // Makes a new code at once (so no check ever sees an old or empty one) and schedules a repaint.
    void regenerate();
    // True when text, in upper case, equals the code. Callers trim the text first.
    bool matches(const QString &text) const;
    QString code() const;

    QChar randomCodeChar() const;
    void randomColors();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void makeCode();

    int m_codeLength = 4;
    int m_noiseCount = 0;
    std::vector<QChar> m_code;      // m_codeLength characters and a terminating zero
    std::vector<QColor> m_colors;   // colours of the noise dots
};
