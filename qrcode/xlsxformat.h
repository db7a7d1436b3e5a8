// The look of a workbook cell: font colour and solid fill colour (an invalid colour means the default).
#pragma once

#include <QColor>

class XlsxFormat
{
public:
    void setFontColor(const QColor &color) { m_fontColor = color; }
    QColor fontColor() const { return m_fontColor; }
    // Also makes the fill solid.
    void setPatternBackgroundColor(const QColor &color) { m_fillColor = color; }
    QColor patternBackgroundColor() const { return m_fillColor; }

    bool operator==(const XlsxFormat &other) const
    {
        return m_fontColor == other.m_fontColor && m_fillColor == other.m_fillColor;
    }
    bool operator!=(const XlsxFormat &other) const { return !(*this == other); }

private:
    QColor m_fontColor;
    QColor m_fillColor;
};
