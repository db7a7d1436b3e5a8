// A small Office Open XML workbook writer: sheets of text cells with fonts and solid fills, column widths,
// saved as one ".xlsx" (a zip of XML parts).
#pragma once

#include "qrcode/xlsxformat.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

class XlsxDocument
{
public:
    // Makes name the current sheet; false when there is no sheet of that name.
    bool selectSheet(const QString &name);
    // Adds a sheet and makes it current; false for a name a workbook cannot hold (empty, over 31 characters,
    // one of []:*?/\ or already taken).
    bool addSheet(const QString &name);
    QStringList sheetNames() const;
    // Column 1 is A. Width in the workbook's character units. False without a current sheet (a sheet "Sheet1"
    // is added first when there is none) or for a column or width out of range.
    bool setColumnWidth(int column, double width);
    // Row and column from 1. Writes text as a string cell of the given look.
    bool write(int row, int column, const QString &text, const XlsxFormat &format = XlsxFormat());

    // The whole file's bytes; empty when the zip cannot be made.
    QByteArray toBytes() const;
    // Writes the file as a whole (temporary file, then rename); false when it cannot be written.
    bool saveAs(const QString &fileName) const;

    // "A1"-style reference; empty for an out-of-range cell.
    static QString cellReference(int row, int column);

private:
    struct Cell
    {
        QString text;
        int style = 0;
    };
    struct Sheet
    {
        QString name;
        QMap<int, double> widths;
        QMap<int, QMap<int, Cell>> rows;
    };

    Sheet *current();
    int styleIndex(const XlsxFormat &format);
    QByteArray sheetXml(const Sheet &sheet, QStringList &strings, QMap<QString, int> &stringIndex) const;
    QByteArray stylesXml() const;
    QByteArray workbookXml() const;
    QByteArray workbookRelsXml() const;
    QByteArray contentTypesXml() const;
    static QByteArray rootRelsXml();
    static QByteArray sharedStringsXml(const QStringList &strings);

    std::vector<Sheet> m_sheets;
    int m_current = -1;
    std::vector<XlsxFormat> m_formats;   // style index i + 1; index 0 is the default look
};
