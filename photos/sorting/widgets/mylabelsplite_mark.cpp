// A text cell: the group's mark text in its text box and font panel, shown from the sorting session and edited
// through it.
#include "photos/sorting/widgets/mylabelsplite.h"

#include "photos/sorting/cellpicturecache.h"
#include "photos/sorting/widgets/basetextedit.h"
#include "photos/sorting/widgets/cellpicturesahead.h"
#include "photos/sorting/widgets/fonttools.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>

// Brings a text cell's box, font panel and text format in line with the session's mark, in that
// order; a photo cell returns at once.
void myLabelSplite::showMarkText()
{
    if (m_cellType != TextCell)
        return;
    const align_text_values mark = markText();
    {
        const QScopedValueRollback<bool> showing(m_showingValues, true);
        // The text is set only when it differs, because setPlainText resets the cursor and the
        // undo history, which would disturb a user who is typing.
        if (m_textEdit && m_textEdit->toPlainText() != mark.textIn) {
            const QSignalBlocker block(m_textEdit);
            m_textEdit->setPlainText(mark.textIn);
        }
    }
    // During an edit from this cell the panel already shows the user's choice, so it is not filled
    // again.
    if (!m_editingMark)
        showFontValues();
    applyTextFormat();
}

void myLabelSplite::drawMarkText(QPainter *painter, const QRect &rect, double scale) const
{
    if (!painter)
        return;
    const align_text_values mark = markText();
    // The save and restore pair keeps the mark's font and colour from leaking into whatever the
    // caller paints next.
    painter->save();
    setCellTextStyle(painter, mark.fontFamily, mark.fontSize, mark.textColor, scale);
    painter->drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::AlignVCenter, mark.textIn);
    painter->restore();
}

void myLabelSplite::applyTextFormat()
{
    if (!m_textEdit)
        return;
    const align_text_values mark = markText();
    m_textEdit->setTextFormat(mark.fontFamily, mark.fontSize, mark.alphaPercent, mark.textColor);
}

void myLabelSplite::slot_import_mark_picture() {}

void myLabelSplite::slot_delete_mark_picture() {}

void myLabelSplite::showFontValues()
{
    if (!m_fontTools)
        return;
    align_text_values mark = markText();
    // Kept for comparison, since setFontValues may change the size and opacity in mark to the ones
    // it falls back to.
    const align_text_values shown = mark;
    {
        const QScopedValueRollback<bool> showing(m_showingValues, true);
        m_fontTools->setFontValues(mark.fontFamily, mark.fontSize, mark.alphaPercent, mark.textColor);
    }
    // A size or opacity the panel does not offer is held as the one it falls back to, as the panel shows it.
    if ((mark.fontSize != shown.fontSize || mark.alphaPercent != shown.alphaPercent) && m_session
        && m_session->heldPage(group()))
        m_session->placeMarkText(group(), mark);
}

// Applies change to a copy of the mark and hands it to the session only if a field really differs.
// Calls made while values are being shown, or from within another edit, are dropped, so showing a
// value cannot come back as an edit.
void myLabelSplite::editMark(const std::function<void(align_text_values &)> &change)
{
    if (m_showingValues || m_editingMark || m_cellType != TextCell)
        return;
    // The font panel and text box show the edit already; what the session says back is not shown again.
    const QScopedValueRollback<bool> editing(m_editingMark, true);
    align_text_values mark = markText();
    const align_text_values before = mark;
    change(mark);
    if (mark.textIn == before.textIn && mark.fontFamily == before.fontFamily && mark.fontSize == before.fontSize
        && mark.alphaPercent == before.alphaPercent && mark.textColor == before.textColor)
        return;
    if (m_session && group())
        m_session->editMarkText(group(), mark);
    applyTextFormat();
}

void myLabelSplite::slot_text_font_type(const QString &family)
{
    editMark([&family](align_text_values &m) { m.fontFamily = family; });
}

// Text that is not a whole number is stored as size 0: "12" gives 12, "abc" gives 0.
void myLabelSplite::slot_text_font_size(const QString &size)
{
    bool ok = false;
    const int value = size.toInt(&ok, 10);
    editMark([ok, value](align_text_values &m) { m.fontSize = ok ? value : 0; });
}

void myLabelSplite::slot_text_font_alpha(const QString &alpha)
{
    bool ok = false;
    // Only the first three characters count: "100%" gives 100, and "80 %" gives 80 after trimming.
    // Text that does not parse gives 0.
    const int value = alpha.left(3).trimmed().toInt(&ok, 10);
    editMark([ok, value](align_text_values &m) { m.alphaPercent = ok ? value : 0; });
}

void myLabelSplite::slot_text_font_color()
{
    const QColor color = QColorDialog::getColor(markText().textColor, nullptr, QString());
    // A cancelled dialog returns an invalid colour, and the mark stays as it was.
    if (!color.isValid())
        return;
    // The button's swatch is painted here because showMarkText leaves the font panel alone while
    // editMark runs.
    if (m_fontTools) {
        QPixmap swatch(32, 32);
        swatch.fill(color);
        m_fontTools->m_btnColor->setIcon(QIcon(swatch));
    }
    editMark([&color](align_text_values &m) { m.textColor = color; });
}

void myLabelSplite::slot_mark_text_changed()
{
    if (!m_textEdit)
        return;
    const QString text = m_textEdit->toPlainText();
    // Text that showMarkText put in the box is ignored by editMark through m_showingValues.
    editMark([&text](align_text_values &m) { m.textIn = text; });
}
