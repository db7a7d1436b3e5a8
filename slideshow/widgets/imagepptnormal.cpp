#include "slideshow/widgets/imagepptnormal.h"

#include "shell/filehelpers.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/pptlistwidget.h"
#include "slideshow/widgets/pptnormallabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

imagePPTNormal::imagePPTNormal(imagePPTCtrl *ctrl, QWidget *parent)
    : baseWidget(parent), m_ctrl(ctrl)
{
    setObjectName(QStringLiteral("imagePPTNormal"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    initForm();
}

imagePPTNormal::~imagePPTNormal()
{
    m_listWidget->clear();
    delete m_listWidget;
}

void imagePPTNormal::initForm()
{
    m_iconSize = QSize(m_panelWidth - 30, int(0.6 * (m_panelWidth - 30)));
    m_itemSize = QSize(m_panelWidth - 30, int(0.6 * (m_panelWidth - 30) + 30));

    auto *panel = new baseWidget(this);
    panel->setFixedWidth(m_panelWidth);
    panel->setObjectName(QStringLiteral("pptWidget"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_listWidget = new pptListWidget(this);
    imagePPTCtrl::setUpSlideList(m_listWidget, QListView::ListMode, 5, m_iconSize);
    connect(m_listWidget, &QListWidget::itemClicked, this, &imagePPTNormal::clickedImageItem);

    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setSpacing(0);
    panelLayout->setContentsMargins(0, 5, 0, 0);
    panelLayout->addWidget(m_listWidget);

    m_bigLabel = new pptNormalLabel(this);
    auto *bigLayout = new QVBoxLayout;
    bigLayout->setSpacing(0);
    bigLayout->setContentsMargins(5, 5, 5, 5);
    bigLayout->addWidget(m_bigLabel);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(panel, 0);
    layout->addLayout(bigLayout, 1);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

void imagePPTNormal::showSlides(const QString &, const std::vector<QString> &paths)
{
    if (paths.empty())
        clearSlides();
    else
        loadSlides(paths);
}

void imagePPTNormal::loadSlides(const std::vector<QString> &paths)
{
    clearSlides();
    if (!m_ctrl->fillSlideRows(paths, [this](const QString &path, int row) { insertSlide(path, row); }))
        return;
    const int current = m_ctrl->m_currentIndex;
    if (current >= 0 && current < int(paths.size())) {
        m_listWidget->setCurrentRow(current);
        showLarge(paths[size_t(current)]);
    }
}

void imagePPTNormal::insertSlide(const QString &path, int row)
{
    m_listWidget->insertItem(row, m_ctrl->makeSlideItem(path, fileNameOf(path), m_iconSize, m_itemSize));
}

void imagePPTNormal::clearSlides()
{
    if (m_listWidget->count() > 0)
        m_listWidget->clear();
    showLarge(QString());
}

void imagePPTNormal::removeSlideRow(int row)
{
    delete m_listWidget->takeItem(row);
}

int imagePPTNormal::slideCount() const
{
    return m_listWidget->count();
}

void imagePPTNormal::syncCurrentSlide()
{
    if (m_listWidget->count() == 0) {
        showLarge(QString());
        return;
    }
    const int current = m_ctrl->m_currentIndex;
    if (current < 0 || current >= m_listWidget->count())
        return;
    m_listWidget->setCurrentRow(current);
    const QString path = m_listWidget->item(current)->data(Qt::UserRole).toString();
    if (path != m_bigLabel->m_imagePath)
        showLarge(path);
}

std::vector<QString> imagePPTNormal::slidePaths() const
{
    return imagePPTCtrl::listPaths(m_listWidget);
}

void imagePPTNormal::clickedImageItem(QListWidgetItem *item)
{
    if (!item)
        return;
    m_ctrl->m_currentIndex = m_listWidget->currentRow();
    showLarge(item->data(Qt::UserRole).toString());
}

void imagePPTNormal::showLarge(const QString &path)
{
    m_bigLabel->m_imagePath = path;
    m_bigLabel->refresh(true);
}
