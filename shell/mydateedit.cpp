/*
 * A date edit that can be empty. While it is nullable, setting an invalid value raises the empty
 * flag and blanks the text, and the getters return invalid values although the base class still
 * holds its last one; setting a valid value lowers the flag. A digit key or the opened calendar
 * starts an empty field at the current date. Painting and showing blank the text again in case the
 * base class has written it back.
 */
#include "shell/mydateedit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>

struct myDateEdit::Private
{
    explicit Private(myDateEdit *owner)
        : q(owner)
    {
    }

    // The line edit that QAbstractSpinBox creates inside itself.
    QLineEdit *innerLineEdit() const
    {
        // Found by the object name Qt gives it; the result is null when no child has that name,
        // which the callers check.
        return q->findChild<QLineEdit *>(QStringLiteral("qt_spinbox_lineedit"));
    }

    // Blanks the shown text; the value held by QDateTimeEdit is left as it was. Without the blocker the
    // spin box would interpret the blank text as a date of its own and emit dateChanged for it.
    void clearText() const
    {
        QLineEdit *edit = innerLineEdit();
        // paintEvent calls this on each paint of an empty field, so a text already blank is left
        // alone rather than cleared again, which could ask for another repaint.
        if (edit && !edit->text().isEmpty()) {
            const QSignalBlocker blocker(edit);
            edit->clear();
        }
    }

    void becomeEmpty()
    {
        empty = true;
        clearText();
    }

    myDateEdit *q;
    bool empty = false;
    bool nullable = false;
};

myDateEdit::myDateEdit(QWidget *parent)
    : QDateEdit(parent)
    , d(std::make_unique<Private>(this))
{
}

myDateEdit::~myDateEdit() = default;

void myDateEdit::setNullable(bool enable)
{
    d->nullable = enable;
    update();
}

bool myDateEdit::isNullable() const
{
    return d->nullable;
}

QDate myDateEdit::date() const
{
    if (d->nullable && d->empty)
        return QDate();
    return QDateTimeEdit::date();
}

QDateTime myDateEdit::dateTime() const
{
    if (d->nullable && d->empty)
        return QDateTime();
    return QDateTimeEdit::dateTime();
}

QTime myDateEdit::time() const
{
    if (d->nullable && d->empty)
        return QTime();
    return QDateTimeEdit::time();
}

void myDateEdit::setDateTime(const QDateTime &dateTime)
{
    if (d->nullable && !dateTime.isValid()) {
        d->becomeEmpty();
        return;
    }
    // Lowered before the base call, which emits the change signals: a slot that calls date() must
    // already get the new value, not an invalid one.
    d->empty = false;
    QDateTimeEdit::setDateTime(dateTime);
}

void myDateEdit::setDate(const QDate &date)
{
    if (d->nullable && !date.isValid()) {
        d->becomeEmpty();
        return;
    }
    d->empty = false;
    QDateTimeEdit::setDate(date);
}

void myDateEdit::setTime(const QTime &time)
{
    if (d->nullable && !time.isValid()) {
        d->becomeEmpty();
        return;
    }
    d->empty = false;
    QDateTimeEdit::setTime(time);
}

QSize myDateEdit::sizeHint() const
{
    const QSize size = QDateTimeEdit::sizeHint();
    return QSize(size.width() + 3, size.height());
}

QSize myDateEdit::minimumSizeHint() const
{
    const QSize size = QAbstractSpinBox::minimumSizeHint();
    return QSize(size.width() + 3, size.height());
}

void myDateEdit::mousePressEvent(QMouseEvent *event)
{
    const bool wasEmpty = d->empty;
    QDateTimeEdit::mousePressEvent(event);
    // The flag from before the press counts, and the popup must be showing: a click into the text
    // leaves an empty field empty, while opening the calendar fills in the current date and time.
    if (d->nullable && wasEmpty && calendarPopup()) {
        const QCalendarWidget *calendar = calendarWidget();
        if (calendar && calendar->isVisible())
            setDateTime(QDateTime::currentDateTime());
    }
}

void myDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (d->nullable) {
        const int key = event->key();
        if (key >= Qt::Key_0 && key <= Qt::Key_9 && d->empty) {
            // The digit then edits today's date.
            setDateTime(QDateTime::currentDateTime());
        } else if (key == Qt::Key_Tab && d->empty) {
            QAbstractSpinBox::keyPressEvent(event);
            return;
        } else if (key == Qt::Key_Backspace) {
            const QLineEdit *edit = d->innerLineEdit();
            // Only with the whole text selected does Backspace empty the field; otherwise the base
            // class edits as usual. In an empty field both texts are blank and compare equal, so
            // it stays empty.
            if (edit && edit->selectedText() == edit->text()) {
                setDateTime(QDateTime());
                event->accept();
                return;
            }
        }
    }
    QDateTimeEdit::keyPressEvent(event);
}

void myDateEdit::paintEvent(QPaintEvent *event)
{
    if (d->empty)
        d->clearText();
    QDateTimeEdit::paintEvent(event);
}

void myDateEdit::showEvent(QShowEvent *event)
{
    QAbstractSpinBox::showEvent(event);
    if (d->empty)
        d->clearText();
}

bool myDateEdit::focusNextPrevChild(bool next)
{
    // QDateTimeEdit would first move through the sections of the date. An empty field shows none,
    // so the focus leaves it at once.
    if (d->nullable && d->empty)
        return QWidget::focusNextPrevChild(next);
    return QDateTimeEdit::focusNextPrevChild(next);
}

QValidator::State myDateEdit::validate(QString &input, int &pos) const
{
    // A blank text is no date to the base class; accepting it here keeps it from being judged or
    // corrected as one.
    if (d->nullable && d->empty)
        return QValidator::Acceptable;
    return QDateTimeEdit::validate(input, pos);
}
