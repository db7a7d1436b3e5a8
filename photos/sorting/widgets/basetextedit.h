// The text box of a text cell: one character format (family, pixel size, colour, opacity) for the whole text,
// kept when the text is deleted and typed again.
#pragma once

#include <QColor>
#include <QString>
#include <QTextEdit>

class baseTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit baseTextEdit(QWidget *parent = nullptr);

    // Stores the format and applies it to the whole text; alphaPercent is the opacity in percent (the colour's
    // own alpha is replaced). A pixel size below 1 is used as 1.
    void setTextFormat(const QString &family, int pixelSize, int alphaPercent, const QColor &color);

    QString m_family;
    int m_pixelSize = 0;
    int m_alpha = 0;
    QColor m_color;

public slots:
    void ontextchanged();

private:
    QTextCharFormat storedFormat() const;
};
