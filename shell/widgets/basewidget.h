// Base of the program's panels: mouse tracking on, background and border image painted from the style sheet.
#pragma once

#include <QWidget>

class baseWidget : public QWidget
{
    Q_OBJECT
public:
    explicit baseWidget(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Hands the move to the main window first (when it exists), then to QWidget; neither acts on it.
    void mouseMoveEvent(QMouseEvent *event) override;
    // Draws PE_Widget so that style-sheet rules selecting this panel paint its background; subclasses that
    // override paintEvent call this one.
    void paintEvent(QPaintEvent *event) override;
};
