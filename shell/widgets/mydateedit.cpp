#include "shell/widgets/mydateedit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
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
        return q->findChild<QLineEdit *>(QStringLiteral("qt_spinbox_lineedit"));
    }

    // Blanks the shown text; the value held by QDateTimeEdit is left as it was. Without the blocker the
    // spin box would interpret the blank text as a date of its own and emit dateChanged for it.
    void clearText() const
    {
        QLineEdit *edit = innerLineEdit();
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

    // A separator key: one printable character that is neither letter nor digit.
    static bool isSeparatorKey(const QKeyEvent *event)
    {
        const QString text = event->text();
        return text.size() == 1 && text.at(0).isPrint() && !text.at(0).isLetterOrNumber()
               && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
    }

    myDateEdit *q;
    bool empty = false;
    bool nullable = false;
    // The last digit completed its section and QDateTimeEdit moved on to the next one.
    bool movedOn = false;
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
    d->empty = false;
    QDateTimeEdit::setDateTime(dateTime);
}

void myDateEdit::setDate(const QDate &date)
{
    if (d->nullable && !date.isValid()) {
        d->becomeEmpty();
        return;
    }
    // The calendar pop-up hands back the date it opened on when it closes without a pick; QDateTimeEdit
    // connects that to this slot by name, and no other hook tells the two apart. An empty field stays empty.
    if (d->nullable && d->empty && sender() && senderSignalIndex() >= 0
        && sender()->metaObject()->method(senderSignalIndex()).name() == "hidingCalendar")
        return;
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
    if (d->nullable && wasEmpty && calendarPopup()) {
        // The calendar opens on today; the field stays empty until a day is picked.
        QCalendarWidget *calendar = calendarWidget();
        if (calendar && calendar->isVisible()) {
            const QSignalBlocker blocker(calendar);
            calendar->setSelectedDate(QDate::currentDate());
        }
    }
}

void myDateEdit::keyPressEvent(QKeyEvent *event)
{
    if (d->nullable) {
        const int key = event->key();
        const bool digit = key >= Qt::Key_0 && key <= Qt::Key_9;
        if (digit && d->empty) {
            // Typing starts from today's date with the first section selected, so the digits fill the
            // sections in the order they are shown.
            setDateTime(QDateTime::currentDateTime());
            setSelectedSection(sectionAt(0));
        } else if (d->movedOn && Private::isSeparatorKey(event)) {
            // The separator typed after a completed section: QDateTimeEdit has moved on already and would
            // skip the next section.
            d->movedOn = false;
            event->accept();
            return;
        }
        if (digit) {
            const Section before = currentSection();
            QDateTimeEdit::keyPressEvent(event);
            d->movedOn = currentSection() != before;
            return;
        }
        d->movedOn = false;
        if (key == Qt::Key_Tab && d->empty) {
            QAbstractSpinBox::keyPressEvent(event);
            return;
        } else if (key == Qt::Key_Backspace) {
            const QLineEdit *edit = d->innerLineEdit();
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
    if (d->nullable && d->empty)
        return QWidget::focusNextPrevChild(next);
    return QDateTimeEdit::focusNextPrevChild(next);
}

QValidator::State myDateEdit::validate(QString &input, int &pos) const
{
    if (d->nullable && d->empty)
        return QValidator::Acceptable;
    return QDateTimeEdit::validate(input, pos);
}
