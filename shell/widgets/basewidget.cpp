/*
 * Passes a panel's mouse moves on to the main window and lets the style sheet paint the panel. The
 * constructor turns tracking on, so moves arrive without a pressed button as well.
 */
#include "shell/widgets/basewidget.h"

#include "shell/widgets/mainwindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

namespace {

// Reaches QWidget's protected mouseMoveEvent on another widget; the call dispatches to that widget's override.
struct MouseMoveForwarder : QWidget
{
    static void forward(QWidget *target, QMouseEvent *event)
    {
        (target->*(&MouseMoveForwarder::mouseMoveEvent))(event);
    }
};

} // namespace

baseWidget::baseWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_MouseTracking, true);
}

void baseWidget::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
}

void baseWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
}

void baseWidget::mouseMoveEvent(QMouseEvent *event)
{
    // The same event object is handed over, so its local position is relative to this panel, not
    // to the main window.
    if (g_mainWindow)
        MouseMoveForwarder::forward(g_mainWindow, event);
    QWidget::mouseMoveEvent(event);
}

void baseWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
