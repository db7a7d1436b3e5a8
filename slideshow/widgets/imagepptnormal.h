// The normal slide view: a column of slide icons on the left and the current slide large on the right.
#pragma once

#include "shell/widgets/basewidget.h"

#include <QSize>
#include <QString>

#include <vector>

class QListWidgetItem;
class imagePPTCtrl;
class pptListWidget;
class pptNormalLabel;

class imagePPTNormal : public baseWidget
{
    Q_OBJECT
public:
    imagePPTNormal(imagePPTCtrl *ctrl, QWidget *parent = nullptr);
    ~imagePPTNormal() override;

    // paths empty: clearSlides, else loadSlides.
    void showSlides(const QString &folder, const std::vector<QString> &paths);
    // Refills the list, advancing the controller's progress; stops when the controller stops the load.
    void loadSlides(const std::vector<QString> &paths);
    void insertSlide(const QString &path, int row);
    void clearSlides();
    void removeSlideRow(int row);
    int slideCount() const;
    // Selects the controller's current index and shows that slide large.
    void syncCurrentSlide();
    std::vector<QString> slidePaths() const;

    imagePPTCtrl *m_ctrl = nullptr;
    pptListWidget *m_listWidget = nullptr;
    pptNormalLabel *m_bigLabel = nullptr;
    int m_panelWidth = 300;
    QSize m_iconSize {-1, -1};
    QSize m_itemSize {-1, -1};

public slots:
    void clickedImageItem(QListWidgetItem *item);

private:
    void initForm();
    void showLarge(const QString &path);
};
