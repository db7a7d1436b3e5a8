// The guide page: the operating guide picture, as wide as the visible area, scrolling vertically.
#pragma once

#include "shell/widgets/basewidget.h"

#include <QPixmap>

class QLabel;
class QScrollArea;

class middleWidgetAlignHelp : public baseWidget
{
    Q_OBJECT
public:
    explicit middleWidgetAlignHelp(QWidget *parent = nullptr);
    ~middleWidgetAlignHelp() override;

    QPixmap *m_helpPixmap = nullptr;
    QLabel *m_labelView = nullptr;
    QScrollArea *m_scrollArea = nullptr;

public slots:
    void initForm();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPixmap m_originalPixmap;   // the guide as loaded; every resize scales from it
};
