/*
 * Lays out a fixed-width column of slide icons beside a large picture, both driven by the
 * controller's slide model and current index. A click sets that index and shows the row's path
 * large; syncCurrentSlide goes the other way, from the index to the selection and the picture.
 * Both end in showLarge, where the path reaches the label.
 */
#include "slideshow/widgets/imagepptnormal.h"

#include "slideshow/slidelistmodel.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/pptlistwidget.h"
#include "slideshow/widgets/pptnormallabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

imagePPTNormal::imagePPTNormal(imagePPTCtrl *ctrl, QWidget *parent)
    : slidePanel(parent), m_ctrl(ctrl)
{
    setObjectName(QStringLiteral("imagePPTNormal"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    initForm();
}

imagePPTNormal::~imagePPTNormal()
{
    // The list is also a child widget. Deleting it here takes it out of its parent's children, so
    // Qt does not delete it a second time.
    delete m_listWidget;
}

void imagePPTNormal::initForm()
{
    m_iconSize = imagePPTCtrl::slideIconSize();
    // With m_panelWidth 300 this gives 270 x 192: the icon's 162 pixels of height plus 30.
    m_itemSize = QSize(m_panelWidth - 30, int(0.6 * (m_panelWidth - 30) + 30));

    auto *panel = new slidePanel(this);
    panel->setFixedWidth(m_panelWidth);
    panel->setObjectName(QStringLiteral("pptWidget"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_listWidget = new pptListWidget(this);
    m_listWidget->setUp(m_ctrl->slideModel(), QListView::ListMode, 5, m_iconSize, m_itemSize, false);
    connect(m_listWidget, &QAbstractItemView::clicked, this, &imagePPTNormal::clickedImageItem);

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

void imagePPTNormal::clearSlides()
{
    showLarge(QString());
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
    // With rows present but an index outside them, both the selection and the large picture stay
    // as they were.
    if (current < 0 || current >= m_listWidget->count())
        return;
    m_listWidget->setCurrentRow(current);
    const QString path = m_ctrl->slideModel()->pathAt(current);
    // A path already shown is not refreshed again, so a repeated sync costs no second load of the
    // same slide; a click refreshes regardless.
    if (path != m_bigLabel->m_imagePath)
        showLarge(path);
}

std::vector<QString> imagePPTNormal::slidePaths() const
{
    return m_listWidget->rowPaths();
}

void imagePPTNormal::clickedImageItem(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    m_ctrl->m_currentIndex = index.row();
    showLarge(index.data(slideListModel::PathRole).toString());
}

void imagePPTNormal::showLarge(const QString &path)
{
    // The label's path is also the record that syncCurrentSlide compares against, so it must
    // change together with the picture. An empty path stands for no slide.
    m_bigLabel->m_imagePath = path;
    m_bigLabel->refresh(true);
}
