// The normal slide view: a column of slide icons on the left and the current slide large on the right.
#pragma once

#include "slideshow/widgets/slidepanel.h"

#include <QSize>
#include <QString>

#include <vector>

class QModelIndex;
class imagePPTCtrl;
class pptListWidget;
class pptNormalLabel;

class imagePPTNormal : public slidePanel
{
    Q_OBJECT
public:
    // The column shows the controller's slide list (its one model); ctrl is not owned.
    imagePPTNormal(imagePPTCtrl *ctrl, QWidget *parent = nullptr);
    ~imagePPTNormal() override;

    // Empties the large picture (the rows are the controller's list).
    void clearSlides();
    int slideCount() const;
    // Selects the controller's current index and shows that slide large (an empty list: an empty picture).
    void syncCurrentSlide();
    std::vector<QString> slidePaths() const;

    imagePPTCtrl *m_ctrl = nullptr;
    pptListWidget *m_listWidget = nullptr;
    pptNormalLabel *m_bigLabel = nullptr;
    int m_panelWidth = 300;
    QSize m_iconSize {-1, -1};
    QSize m_itemSize {-1, -1};

public slots:
    // A row clicked: it becomes the current slide and shows large.
    void clickedImageItem(const QModelIndex &index);

private:
    void initForm();
    void showLarge(const QString &path);
};
