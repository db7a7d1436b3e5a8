/*
 * Keeps one character format over the whole text: the setter stores the values and restyles the
 * document, and a text change that leaves the box empty sets the stored format again for whatever
 * is typed next.
 */
#include "photos/sorting/widgets/basetextedit.h"

#include <QFont>
#include <QTextCharFormat>
#include <QTextCursor>

#include <algorithm>

baseTextEdit::baseTextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    connect(this, &QTextEdit::textChanged, this, &baseTextEdit::ontextchanged);
}

QTextCharFormat baseTextEdit::storedFormat() const
{
    QTextCharFormat format;
    QFont font(m_family);
    font.setPixelSize(std::max(1, m_pixelSize));
    format.setFont(font);
    QColor color = m_color;
    // The percentage is held within 0 to 100, then scaled to 0 to 255 in whole numbers: 60 gives
    // 60 * 255 / 100 = 153.
    color.setAlpha(std::min(std::max(m_alpha, 0), 100) * 255 / 100);
    format.setForeground(QBrush(color, Qt::SolidPattern));
    return format;
}

void baseTextEdit::setTextFormat(const QString &family, int pixelSize, int alphaPercent, const QColor &color)
{
    m_family = family;
    m_pixelSize = pixelSize;
    m_alpha = alphaPercent;
    m_color = color;
    // A separate cursor, so restyling the whole document leaves the user's caret and selection
    // alone.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.mergeCharFormat(storedFormat());
    cursor.clearSelection();
    if (toPlainText().isEmpty())
        setCurrentCharFormat(storedFormat());
}

void baseTextEdit::ontextchanged()
{
    if (toPlainText().isEmpty())
        setCurrentCharFormat(storedFormat());
}
