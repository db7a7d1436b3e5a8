/*
 * Collects text cells, column widths and cell formats for one or more sheets in memory, then turns
 * them into the XML parts of an .xlsx workbook and zips those into a byte array or a file. Writes
 * and widths go to the current sheet, which addSheet and selectSheet set and which is made as
 * "Sheet1" when there is none. Cells keep their text and a style number, and the formats behind
 * the numbers are shared by the whole document. On output the sheets are rendered first, because
 * that pass fills the shared string table the cells point into. The parts refer to one another by
 * position and by relationship id, so their numbering has to change together.
 */
#include "qrcode/xlsxdocument.h"

#include "shell/filehelpers.h"

#include <QBuffer>
#include <QDateTime>
#include <QXmlStreamWriter>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace {

// The largest grid a worksheet may have; the last column, 16384, is "XFD".
const int kMaxRows = 1048576;
const int kMaxColumns = 16384;
const QString kMainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
// The relationship parts themselves use this namespace, while the r:id attributes inside the
// workbook part use kRelNs. The two are not interchangeable.
const QString kPackageRelNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

// The alpha byte is fixed at FF, so a colour's own transparency is dropped. Red 255, green 128,
// blue 0 gives "FFFF8000". Callers test isValid() first and leave the colour element out for an
// unset colour.
QString argbOf(const QColor &color)
{
    return QStringLiteral("FF%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// XML 1.0 cannot carry most control characters; the workbook format escapes them as "_xHHHH_" (and a literal
// "_x" that would read as such an escape as "_x005F_x").
QString escapedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        // Tab, line feed and carriage return are legal in XML 1.0 and pass unchanged. A vertical
        // tab (0x0B) becomes "_x000B_"; toUpper() covers only the digits, so the "x" stays lower
        // case.
        if ((u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) || u == 0xFFFE || u == 0xFFFF) {
            out += QStringLiteral("_x") + QStringLiteral("%1").arg(u, 4, 16, QLatin1Char('0')).toUpper()
                   + QLatin1Char('_');
        } else if (c == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x')
                   && text.at(i + 6) == QLatin1Char('_')) {
            // Only the underscore is replaced; the following characters are copied by the next
            // turns, so a literal "_x0041_" goes out as "_x005F_x0041_" and reads back as typed.
            // The four characters between are not tested for being hex digits: escaping one
            // underscore too many still decodes to the same text.
            out += QStringLiteral("_x005F_");
        } else {
            out += c;
        }
    }
    return out;
}

// bytes must be the array xml was built on. writeEndDocument() also closes elements that are still
// open, so the array is complete only after this call.
QByteArray finish(QXmlStreamWriter &xml, QByteArray &bytes)
{
    xml.writeEndDocument();
    return bytes;
}

// Adds one file to the open archive, stamped with the current time. A short write counts as a
// failure just like a zip error.
bool addEntry(QuaZip &zip, const QString &name, const QByteArray &data)
{
    QuaZipFile file(&zip);
    QuaZipNewInfo info(name);
    info.dateTime = QDateTime::currentDateTime();
    if (!file.open(QIODevice::WriteOnly, info))
        return false;
    const bool written = file.write(data) == data.size();
    file.close();
    // The error is read after close(), since closing finishes the entry and can itself fail.
    return written && file.getZipError() == 0;
}

} // namespace

// Rows and columns count from 1. Outside the grid the result is empty, which write() uses as its
// range check.
QString XlsxDocument::cellReference(int row, int column)
{
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        return QString();
    QString letters;
    // Column letters are a base 26 without a zero digit, hence the c - 1 in both places. Column 28
    // gives 27 % 26 = 1, "B", then 27 / 26 = 1, "A", so "AB"; column 26 ends after one turn as
    // "Z".
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar('A' + (c - 1) % 26));
    return letters + QString::number(row);
}

// The comparison is case-sensitive, unlike the duplicate test in addSheet: with a sheet "Data",
// asking for "data" returns false. The current sheet then stays as it was.
bool XlsxDocument::selectSheet(const QString &name)
{
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        if (m_sheets[i].name == name) {
            m_current = int(i);
            return true;
        }
    }
    return false;
}

// Refuses the names a spreadsheet program would not accept: empty, longer than 31 characters, an
// apostrophe at either end, a forbidden or control character. A refusal changes nothing; on
// success the new sheet becomes the current one.
bool XlsxDocument::addSheet(const QString &name)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    if (name.isEmpty() || name.size() > 31 || name.startsWith(QLatin1Char('\''))
        || name.endsWith(QLatin1Char('\'')))
        return false;
    for (const QChar c : name) {
        if (forbidden.contains(c) || c.unicode() < 0x20)
            return false;
    }
    for (const Sheet &sheet : m_sheets) {
        // Spreadsheet programs treat "Data" and "data" as the same sheet name, so case must not
        // tell two sheets apart.
        if (sheet.name.compare(name, Qt::CaseInsensitive) == 0)
            return false;
    }
    Sheet sheet;
    sheet.name = name;
    m_sheets.push_back(sheet);
    m_current = int(m_sheets.size()) - 1;
    return true;
}

// The order is that of adding, which also decides the sheet ids and the sheetN.xml part numbers.
QStringList XlsxDocument::sheetNames() const
{
    QStringList names;
    for (const Sheet &sheet : m_sheets)
        names << sheet.name;
    return names;
}

// The pointer leads into m_sheets, so use it before another sheet is added: growing the container
// can move its elements.
XlsxDocument::Sheet *XlsxDocument::current()
{
    if (m_sheets.empty())
        addSheet(QStringLiteral("Sheet1"));
    if (m_current < 0 || m_current >= int(m_sheets.size()))
        return nullptr;
    return &m_sheets[size_t(m_current)];
}

bool XlsxDocument::setColumnWidth(int column, double width)
{
    Sheet *sheet = current();
    // The width test is written as a negated range so that NaN, for which both comparisons are
    // false, is refused too.
    if (!sheet || column < 1 || column > kMaxColumns || !(width >= 0.0 && width <= 255.0))
        return false;
    sheet->widths[column] = width;
    return true;
}

// Returns the cell's index into the cellXfs list of stylesXml(): 0 for the default format,
// otherwise the position in m_formats plus 1. Equal formats share one entry. Cells store only this
// number, so m_formats must not be reordered or shortened while cells exist.
int XlsxDocument::styleIndex(const XlsxFormat &format)
{
    if (format == XlsxFormat())
        return 0;
    for (size_t i = 0; i < m_formats.size(); ++i) {
        if (m_formats[i] == format)
            return int(i) + 1;
    }
    m_formats.push_back(format);
    // After the push the size is already the new position plus 1: the first stored format gets 1.
    return int(m_formats.size());
}

bool XlsxDocument::write(int row, int column, const QString &text, const XlsxFormat &format)
{
    Sheet *sheet = current();
    // The format allows 32767 characters in a cell; the text is counted here before any escaping.
    // All checks come before the lookup below, because operator[] creates a missing row or cell
    // and a refused write would leave an empty one behind.
    if (!sheet || cellReference(row, column).isEmpty() || text.size() > 32767)
        return false;
    // Writing to the same cell again replaces both its text and its style.
    Cell &cell = sheet->rows[row][column];
    cell.text = text;
    cell.style = styleIndex(format);
    return true;
}

// strings and stringIndex are carried from sheet to sheet and only added to: the list gives the
// order of the shared string table, the map finds a text's index in it. Cells "A", "B", "A" in a
// fresh table get 0, 1, 0, and a later sheet holding "B" reuses 1.
QByteArray XlsxDocument::sheetXml(const Sheet &sheet, QStringList &strings, QMap<QString, int> &stringIndex) const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("worksheet"));
    xml.writeDefaultNamespace(kMainNs);
    xml.writeNamespace(kRelNs, QStringLiteral("r"));
    // The schema wants cols before sheetData and allows no empty cols element, so it is skipped
    // when no width was set.
    if (!sheet.widths.isEmpty()) {
        xml.writeStartElement(QStringLiteral("cols"));
        for (auto it = sheet.widths.constBegin(); it != sheet.widths.constEnd(); ++it) {
            xml.writeStartElement(QStringLiteral("col"));
            // min and max are the same because each entry covers a single column.
            xml.writeAttribute(QStringLiteral("min"), QString::number(it.key()));
            xml.writeAttribute(QStringLiteral("max"), QString::number(it.key()));
            // Fifteen digits instead of the default six keep a width such as 12.3456789 from being
            // rounded to 12.3457.
            xml.writeAttribute(QStringLiteral("width"), QString::number(it.value(), 'g', 15));
            xml.writeAttribute(QStringLiteral("customWidth"), QStringLiteral("1"));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeStartElement(QStringLiteral("sheetData"));
    // Rows and cells go out in the container's iteration order. The format expects both ascending,
    // so the container has to keep its keys sorted.
    for (auto row = sheet.rows.constBegin(); row != sheet.rows.constEnd(); ++row) {
        xml.writeStartElement(QStringLiteral("row"));
        xml.writeAttribute(QStringLiteral("r"), QString::number(row.key()));
        for (auto cell = row->constBegin(); cell != row->constEnd(); ++cell) {
            // -1 marks an unknown text, since 0 is the valid index of the first string.
            int index = stringIndex.value(cell->text, -1);
            if (index < 0) {
                index = strings.size();
                strings << cell->text;
                stringIndex.insert(cell->text, index);
            }
            xml.writeStartElement(QStringLiteral("c"));
            xml.writeAttribute(QStringLiteral("r"), cellReference(row.key(), cell.key()));
            if (cell->style != 0)
                xml.writeAttribute(QStringLiteral("s"), QString::number(cell->style));
            // Type "s" makes the value below an index into the shared strings, so a text like
            // "007" stays text and keeps its zeros.
            xml.writeAttribute(QStringLiteral("t"), QStringLiteral("s"));
            xml.writeTextElement(QStringLiteral("v"), QString::number(index));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    return finish(xml, bytes);
}

// Each stored format i gets font i + 1, fill i + 2 and cell format i + 1, after the fixed entries
// at the front of each list. The counts written and the numbers from styleIndex() rest on these
// offsets.
QByteArray XlsxDocument::stylesXml() const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("styleSheet"));
    xml.writeDefaultNamespace(kMainNs);

    // Font 0 and fills 0 and 1 (none, gray125) are the ones every workbook starts with.
    xml.writeStartElement(QStringLiteral("fonts"));
    xml.writeAttribute(QStringLiteral("count"), QString::number(m_formats.size() + 1));
    auto writeFont = [&xml](const QColor &color) {
        xml.writeStartElement(QStringLiteral("font"));
        // writeEmptyElement() leaves its tag open until the next element is written, so the
        // attributes that follow belong to it and it needs no writeEndElement().
        xml.writeEmptyElement(QStringLiteral("sz"));
        xml.writeAttribute(QStringLiteral("val"), QStringLiteral("11"));
        if (color.isValid()) {
            xml.writeEmptyElement(QStringLiteral("color"));
            xml.writeAttribute(QStringLiteral("rgb"), argbOf(color));
        }
        xml.writeEmptyElement(QStringLiteral("name"));
        xml.writeAttribute(QStringLiteral("val"), QStringLiteral("Calibri"));
        xml.writeEmptyElement(QStringLiteral("family"));
        xml.writeAttribute(QStringLiteral("val"), QStringLiteral("2"));
        xml.writeEndElement();
    };
    writeFont(QColor());
    for (const XlsxFormat &format : m_formats)
        writeFont(format.fontColor());
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("fills"));
    xml.writeAttribute(QStringLiteral("count"), QString::number(m_formats.size() + 2));
    auto writePattern = [&xml](const QString &pattern, const QColor &color) {
        xml.writeStartElement(QStringLiteral("fill"));
        xml.writeStartElement(QStringLiteral("patternFill"));
        xml.writeAttribute(QStringLiteral("patternType"), pattern);
        if (color.isValid()) {
            // In a solid pattern the foreground colour is what fills the cell, so the format's
            // background colour goes into fgColor.
            xml.writeEmptyElement(QStringLiteral("fgColor"));
            xml.writeAttribute(QStringLiteral("rgb"), argbOf(color));
            xml.writeEmptyElement(QStringLiteral("bgColor"));
            xml.writeAttribute(QStringLiteral("indexed"), QStringLiteral("64"));
        }
        xml.writeEndElement();
        xml.writeEndElement();
    };
    writePattern(QStringLiteral("none"), QColor());
    writePattern(QStringLiteral("gray125"), QColor());
    for (const XlsxFormat &format : m_formats) {
        const QColor fill = format.patternBackgroundColor();
        // A format without a background still writes a "none" fill, to keep the fills after it at
        // i + 2.
        writePattern(fill.isValid() ? QStringLiteral("solid") : QStringLiteral("none"), fill);
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("borders"));
    xml.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    xml.writeStartElement(QStringLiteral("border"));
    for (const char *side : {"left", "right", "top", "bottom", "diagonal"})
        xml.writeEmptyElement(QString::fromLatin1(side));
    xml.writeEndElement();
    xml.writeEndElement();

    // The single base format that the xfId 0 of every cell format and of the "Normal" style refers
    // to.
    xml.writeStartElement(QStringLiteral("cellStyleXfs"));
    xml.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    xml.writeEmptyElement(QStringLiteral("xf"));
    for (const char *a : {"numFmtId", "fontId", "fillId", "borderId"})
        xml.writeAttribute(QString::fromLatin1(a), QStringLiteral("0"));
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("cellXfs"));
    xml.writeAttribute(QStringLiteral("count"), QString::number(m_formats.size() + 1));
    auto writeXf = [&xml](int font, int fill) {
        xml.writeEmptyElement(QStringLiteral("xf"));
        xml.writeAttribute(QStringLiteral("numFmtId"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("fontId"), QString::number(font));
        xml.writeAttribute(QStringLiteral("fillId"), QString::number(fill));
        xml.writeAttribute(QStringLiteral("borderId"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
        if (font != 0)
            xml.writeAttribute(QStringLiteral("applyFont"), QStringLiteral("1"));
        if (fill != 0)
            xml.writeAttribute(QStringLiteral("applyFill"), QStringLiteral("1"));
    };
    writeXf(0, 0);
    // A format without a background points to fill 0 rather than to its own placeholder. With two
    // formats of which only the second has a background, the entries are font 1 with fill 0, and
    // font 2 with fill 3.
    for (size_t i = 0; i < m_formats.size(); ++i)
        writeXf(int(i) + 1, m_formats[i].patternBackgroundColor().isValid() ? int(i) + 2 : 0);
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("cellStyles"));
    xml.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    xml.writeEmptyElement(QStringLiteral("cellStyle"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Normal"));
    xml.writeAttribute(QStringLiteral("xfId"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("builtinId"), QStringLiteral("0"));
    xml.writeEndElement();

    xml.writeEndElement();
    return finish(xml, bytes);
}

// Lists the sheets in their stored order. Sheet i carries the id "rId" plus i + 1, which must
// match what workbookRelsXml() gives to the same sheet's part.
QByteArray XlsxDocument::workbookXml() const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("workbook"));
    xml.writeDefaultNamespace(kMainNs);
    xml.writeNamespace(kRelNs, QStringLiteral("r"));
    xml.writeStartElement(QStringLiteral("sheets"));
    for (size_t i = 0; i < m_sheets.size(); ++i) {
        xml.writeEmptyElement(QStringLiteral("sheet"));
        xml.writeAttribute(QStringLiteral("name"), m_sheets[i].name);
        xml.writeAttribute(QStringLiteral("sheetId"), QString::number(i + 1));
        // The overload taking a namespace writes this as r:id, using the prefix declared on the
        // root element.
        xml.writeAttribute(kRelNs, QStringLiteral("id"), QStringLiteral("rId%1").arg(i + 1));
    }
    xml.writeEndElement();
    xml.writeEndElement();
    return finish(xml, bytes);
}

// Ties the relationship ids to the parts: the sheets take 1 to n, the styles n + 1 and the shared
// strings n + 2. With three sheets the styles are rId4 and the strings rId5. Targets are relative
// to the xl folder, where the workbook part lies.
QByteArray XlsxDocument::workbookRelsXml() const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("Relationships"));
    xml.writeDefaultNamespace(kPackageRelNs);
    const QString base = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");
    auto rel = [&xml](const QString &id, const QString &type, const QString &target) {
        xml.writeEmptyElement(QStringLiteral("Relationship"));
        xml.writeAttribute(QStringLiteral("Id"), id);
        xml.writeAttribute(QStringLiteral("Type"), type);
        xml.writeAttribute(QStringLiteral("Target"), target);
    };
    const int n = int(m_sheets.size());
    for (int i = 0; i < n; ++i)
        rel(QStringLiteral("rId%1").arg(i + 1), base + QStringLiteral("worksheet"),
            QStringLiteral("worksheets/sheet%1.xml").arg(i + 1));
    rel(QStringLiteral("rId%1").arg(n + 1), base + QStringLiteral("styles"), QStringLiteral("styles.xml"));
    rel(QStringLiteral("rId%1").arg(n + 2), base + QStringLiteral("sharedStrings"),
        QStringLiteral("sharedStrings.xml"));
    xml.writeEndElement();
    return finish(xml, bytes);
}

// The entry point of the package: a reader follows this relationship to find the workbook part.
// Its target is relative to the archive's root.
QByteArray XlsxDocument::rootRelsXml()
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("Relationships"));
    xml.writeDefaultNamespace(kPackageRelNs);
    xml.writeEmptyElement(QStringLiteral("Relationship"));
    xml.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId1"));
    xml.writeAttribute(QStringLiteral("Type"),
                       QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                      "officeDocument"));
    xml.writeAttribute(QStringLiteral("Target"), QStringLiteral("xl/workbook.xml"));
    xml.writeEndElement();
    return finish(xml, bytes);
}

// Declares the type of every part. The default for "xml" is only the generic type, so each
// workbook part needs an override; a new part must be added here as well as in toBytes(). Part
// names start with a slash, the archive's entry names do not.
QByteArray XlsxDocument::contentTypesXml() const
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("Types"));
    xml.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
    xml.writeEmptyElement(QStringLiteral("Default"));
    xml.writeAttribute(QStringLiteral("Extension"), QStringLiteral("rels"));
    xml.writeAttribute(QStringLiteral("ContentType"),
                       QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
    xml.writeEmptyElement(QStringLiteral("Default"));
    xml.writeAttribute(QStringLiteral("Extension"), QStringLiteral("xml"));
    xml.writeAttribute(QStringLiteral("ContentType"), QStringLiteral("application/xml"));
    const QString ml = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.");
    auto part = [&xml](const QString &name, const QString &type) {
        xml.writeEmptyElement(QStringLiteral("Override"));
        xml.writeAttribute(QStringLiteral("PartName"), name);
        xml.writeAttribute(QStringLiteral("ContentType"), type);
    };
    part(QStringLiteral("/xl/workbook.xml"), ml + QStringLiteral("sheet.main+xml"));
    for (size_t i = 0; i < m_sheets.size(); ++i)
        part(QStringLiteral("/xl/worksheets/sheet%1.xml").arg(i + 1), ml + QStringLiteral("worksheet+xml"));
    part(QStringLiteral("/xl/styles.xml"), ml + QStringLiteral("styles+xml"));
    part(QStringLiteral("/xl/sharedStrings.xml"), ml + QStringLiteral("sharedStrings+xml"));
    xml.writeEndElement();
    return finish(xml, bytes);
}

// The position in strings is the index the cells hold, so the list is written in order and without
// dropping entries.
QByteArray XlsxDocument::sharedStringsXml(const QStringList &strings)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeStartElement(QStringLiteral("sst"));
    xml.writeDefaultNamespace(kMainNs);
    xml.writeAttribute(QStringLiteral("uniqueCount"), QString::number(strings.size()));
    for (const QString &text : strings) {
        xml.writeStartElement(QStringLiteral("si"));
        xml.writeStartElement(QStringLiteral("t"));
        const QString value = escapedText(text);
        // Without the preserve mark a reader may drop white space at the ends of the text.
        if (value != value.trimmed())
            xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
        xml.writeCharacters(value);
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
    return finish(xml, bytes);
}

// Returns the whole workbook, or an empty array when the archive could not be written.
QByteArray XlsxDocument::toBytes() const
{
    // A workbook needs at least one sheet.
    XlsxDocument copy;
    const XlsxDocument *doc = this;
    if (m_sheets.empty()) {
        // The added sheet goes into a copy, so saving an empty document does not change it.
        copy = *this;
        copy.addSheet(QStringLiteral("Sheet1"));
        doc = &copy;
    }
    QStringList strings;
    QMap<QString, int> stringIndex;
    std::vector<QByteArray> sheets;
    // This must run before sharedStringsXml() below: rendering the sheets is what fills strings.
    // The finished XML waits in memory until its turn in the archive.
    for (const Sheet &sheet : doc->m_sheets)
        sheets.push_back(doc->sheetXml(sheet, strings, stringIndex));

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        // The inner block ends the archive object's life before the buffer's bytes are taken.
        QuaZip zip(&buffer);
        if (!zip.open(QuaZip::mdCreate))
            return QByteArray();
        bool ok = addEntry(zip, QStringLiteral("[Content_Types].xml"), doc->contentTypesXml())
                  && addEntry(zip, QStringLiteral("_rels/.rels"), rootRelsXml())
                  && addEntry(zip, QStringLiteral("xl/workbook.xml"), doc->workbookXml())
                  && addEntry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), doc->workbookRelsXml())
                  && addEntry(zip, QStringLiteral("xl/styles.xml"), doc->stylesXml())
                  && addEntry(zip, QStringLiteral("xl/sharedStrings.xml"), sharedStringsXml(strings));
        // ok in the condition stops at the first entry that fails, as the && chain above does.
        for (size_t i = 0; ok && i < sheets.size(); ++i)
            ok = addEntry(zip, QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1), sheets[i]);
        zip.close();
        // close() writes the archive's central directory, without which the file cannot be read,
        // so the error is checked after it.
        if (!ok || zip.getZipError() != 0)
            return QByteArray();
    }
    return buffer.data();
}

// The workbook is built completely before the file is touched, so a failed build leaves an
// existing file as it was.
bool XlsxDocument::saveAs(const QString &fileName) const
{
    if (fileName.isEmpty())
        return false;
    const QByteArray bytes = toBytes();
    return !bytes.isEmpty() && writeFileBytes(fileName, bytes);
}
