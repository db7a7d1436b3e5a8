/*
 * Shows the controller's slide model as a grid of icons and holds no list or current index of its
 * own. Clicks write the row into the controller's m_currentIndex, and syncCurrentSlide brings that
 * index back into the selection. A double-click also raises the normal-mode button's signal.
 */
#include "slideshow/widgets/imagepptgrid.h"

#include "shell/widgets/mypushbutton.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/pptgridwidget.h"

#include <QVBoxLayout>

imagePPTGrid::imagePPTGrid(imagePPTCtrl *ctrl, QWidget *parent)
    : slidePanel(parent), m_ctrl(ctrl)
{
    setObjectName(QStringLiteral("imagePPTGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    initForm();
}

imagePPTGrid::~imagePPTGrid()
{
    delete m_listWidget;
}

void imagePPTGrid::initForm()
{
    m_iconSize = imagePPTCtrl::slideIconSize();
    // With m_cellWidth 300 an item is 270 wide and 0.6 * 270 + 50 = 212 high, which leaves 50
    // pixels beyond the 162-pixel icon height.
    m_itemSize = QSize(m_cellWidth - 30, int(0.6 * (m_cellWidth - 30) + 50));

    m_listWidget = new pptGridWidget(this);
    m_listWidget->setUp(m_ctrl->slideModel(), QListView::IconMode, 20, m_iconSize, m_itemSize, true);
    connect(m_listWidget, &QAbstractItemView::clicked, this, &imagePPTGrid::clickedImageItem);
    connect(m_listWidget, &QAbstractItemView::doubleClicked, this, &imagePPTGrid::DBclickedImageItem);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_listWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

void imagePPTGrid::syncCurrentSlide()
{
    const int current = m_ctrl->m_currentIndex;
    // An index outside the rows, such as -1, leaves the selection as it is.
    if (m_listWidget->count() > 0 && current >= 0 && current < m_listWidget->count())
        m_listWidget->setCurrentRow(current);
}

std::vector<QString> imagePPTGrid::slidePaths() const
{
    return m_listWidget->rowPaths();
}

void imagePPTGrid::clickedImageItem(const QModelIndex &)
{
    m_ctrl->m_currentIndex = m_listWidget->currentRow();
}

void imagePPTGrid::DBclickedImageItem(const QModelIndex &)
{
    m_ctrl->m_currentIndex = m_listWidget->currentRow();
    // setChecked alone does not emit clicked, so the signal is raised by hand. The index is set
    // first, so that whatever answers the signal finds the double-clicked slide.
    m_ctrl->m_btnNormal->setChecked(true);
    emit m_ctrl->m_btnNormal->clicked(true);
}
