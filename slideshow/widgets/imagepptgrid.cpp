#include "slideshow/widgets/imagepptgrid.h"

#include "shell/filehelpers.h"
#include "shell/widgets/mypushbutton.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/pptgridwidget.h"

#include <QVBoxLayout>

imagePPTGrid::imagePPTGrid(imagePPTCtrl *ctrl, QWidget *parent)
    : baseWidget(parent), m_ctrl(ctrl)
{
    setObjectName(QStringLiteral("imagePPTGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    initForm();
}

imagePPTGrid::~imagePPTGrid()
{
    m_listWidget->clear();
    delete m_listWidget;
}

void imagePPTGrid::initForm()
{
    m_iconSize = QSize(m_cellWidth - 30, int(0.6 * (m_cellWidth - 30)));
    m_itemSize = QSize(m_cellWidth - 30, int(0.6 * (m_cellWidth - 30) + 50));

    m_listWidget = new pptGridWidget(this);
    imagePPTCtrl::setUpSlideList(m_listWidget, QListView::IconMode, 20, m_iconSize);
    connect(m_listWidget, &QListWidget::itemClicked, this, &imagePPTGrid::clickedImageItem);
    connect(m_listWidget, &QListWidget::itemDoubleClicked, this, &imagePPTGrid::DBclickedImageItem);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_listWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

void imagePPTGrid::showSlides(const QString &, const std::vector<QString> &paths)
{
    if (paths.empty())
        clearSlides();
    else
        loadSlides(paths);
}

void imagePPTGrid::loadSlides(const std::vector<QString> &paths)
{
    clearSlides();
    if (!m_ctrl->fillSlideRows(paths, [this](const QString &path, int row) { insertSlide(path, row); }))
        return;
    const int current = m_ctrl->m_currentIndex;
    if (current >= 0 && current < m_listWidget->count())
        m_listWidget->setCurrentRow(current);
}

void imagePPTGrid::insertSlide(const QString &path, int row)
{
    m_listWidget->insertItem(row, m_ctrl->makeSlideItem(path, baseNameOf(path), m_iconSize, m_itemSize));
}

void imagePPTGrid::clearSlides()
{
    if (m_listWidget->count() > 0)
        m_listWidget->clear();
}

void imagePPTGrid::removeSlideRow(int row)
{
    delete m_listWidget->takeItem(row);
}

void imagePPTGrid::syncCurrentSlide()
{
    const int current = m_ctrl->m_currentIndex;
    if (m_listWidget->count() > 0 && current >= 0 && current < m_listWidget->count())
        m_listWidget->setCurrentRow(current);
}

std::vector<QString> imagePPTGrid::slidePaths() const
{
    return imagePPTCtrl::listPaths(m_listWidget);
}

void imagePPTGrid::clickedImageItem(QListWidgetItem *)
{
    m_ctrl->m_currentIndex = m_listWidget->currentRow();
}

void imagePPTGrid::DBclickedImageItem(QListWidgetItem *)
{
    m_ctrl->m_currentIndex = m_listWidget->currentRow();
    m_ctrl->m_btnNormal->setChecked(true);
    emit m_ctrl->m_btnNormal->clicked(true);
}
