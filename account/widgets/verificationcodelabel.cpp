/*
 * Draws a random four-character code with noise dots and compares typed text with it. makeCode()
 * fills the characters and the dot colours together; painting only reads them, so a repaint keeps
 * the same code until regenerate() is called.
 */
#include "account/widgets/verificationcodelabel.h"

#include <QFont>
#include <QPainter>
#include <QTime>

#include <cstdlib>

// The vectors are sized from m_codeLength, which works because that member is declared before them
// and so already holds its 4.
VerificationCodeLabel::VerificationCodeLabel(QWidget *parent)
    : QLabel(parent)
    , m_code(size_t(m_codeLength + 1), QChar(0))
    , m_colors(size_t(m_codeLength), QColor())
{
    // Taken from the width at construction and not updated on a resize: a width of 100 gives 400
    // dots.
    m_noiseCount = 4 * width();
    // An unpainted label must not accept an empty code: the code exists from here on.
    makeCode();
}

void VerificationCodeLabel::makeCode()
{
    const QTime now = QTime::currentTime();
    // The seed is the time within the current minute in milliseconds, so 12 s and 345 ms give
    // 12345.
    std::srand(unsigned(now.second() * 1000 + now.msec()));
    for (int j = 0; j < m_codeLength; ++j)
        m_code[size_t(j)] = randomCodeChar();
    m_code[size_t(m_codeLength)] = QChar(0);
    randomColors();
}

void VerificationCodeLabel::regenerate()
{
    makeCode();
    update();
}

bool VerificationCodeLabel::matches(const QString &text) const
{
    // The code holds only digits and capital letters, so upper-casing the input makes the
    // comparison ignore case.
    return text.toUpper() == code();
}

QString VerificationCodeLabel::code() const
{
    return QString(m_code.data(), m_codeLength);
}

QChar VerificationCodeLabel::randomCodeChar() const
{
    const int r = std::rand();
    // For a length of 4 this means an odd r gives a letter and an even one a digit: 7 % 4 is 3,
    // which is odd, so a letter.
    if ((r % m_codeLength) % 2 == 1)
        return QChar(ushort('A' + std::rand() % 26));
    return QChar(ushort('0' + std::rand() % 10));
}

void VerificationCodeLabel::randomColors()
{
    for (QColor &color : m_colors) {
        const int blue = std::rand() % 255;
        const int green = std::rand() % 255;
        const int red = std::rand() % 255;
        color = QColor(red, green, blue, 255);
    }
}

// The empty handler leaves the event accepted, so a press on the code does not travel on to the
// parent widget.
void VerificationCodeLabel::mousePressEvent(QMouseEvent *)
{
}

void VerificationCodeLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFont remembered = painter.font();
    QFont codeFont(QStringLiteral("Courier New"));
    codeFont.setBold(true);
    codeFont.setWeight(75);
    codeFont.setPointSize(remembered.pointSize() + 5);
    painter.setFont(codeFont);

    const int w = width();
    const int h = height();
    painter.setPen(QColor(0, 0, 255, 255));
    // Each character gets a quarter of the width: at 100 x 30 they start at x = 6, 31, 56 and 81
    // on baseline 20.
    for (int j = 0; j < m_codeLength; ++j)
        painter.drawText(j * (w / 4) + w / 16, int(h / 1.5), QString(m_code[size_t(j)]));
    // A remainder by zero is undefined, so an empty label draws no dots.
    if (w > 0 && h > 0) {
        for (int i = 0; i < m_noiseCount; ++i) {
            painter.setPen(m_colors[size_t(i % m_codeLength)]);
            // Positions are drawn afresh at each repaint, while the colours stay those of the
            // current code.
            painter.drawPoint(std::rand() % w, std::rand() % h);
        }
    }
    painter.setFont(remembered);
}
