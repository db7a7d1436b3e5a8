/*
 * Filters Escape out before QDialog can turn it into a reject(), passes other keys on, and has the
 * current style draw the dialog's background as a PE_Widget primitive.
 */
#include "account/widgets/cmyqdialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>

CMyQDialog::CMyQDialog(QWidget *parent)
    : QDialog(parent)
{
}

CMyQDialog::~CMyQDialog() = default;

void CMyQDialog::changeAlwaysOnTop(bool)
{
}

void CMyQDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void CMyQDialog::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
