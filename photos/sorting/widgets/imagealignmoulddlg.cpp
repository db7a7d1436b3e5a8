/*
 * Shows a dialog in which the user picks one of eight templates, and turns the choice into a mould
 * type. The constructor fixes the size first, then initForm builds the rows, and each preview
 * joins m_mouldGroup and m_moulds in the order it is made. That order decides the result, since
 * the OK handler adds 4 to the index of the checked preview. Adding, removing or reordering
 * previews therefore changes the types the dialog gives.
 */
#include "photos/sorting/widgets/imagealignmoulddlg.h"

#include "photos/sorting/widgets/imagealignmould.h"
#include "shell/widgets/basewidget.h"
#include "shell/widgets/mypushbutton.h"

#include <QGuiApplication>
#include <QScreen>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Height over width of a preview box, used by buildPreview.
const double kFaceRatio = 1.1470588235294117;
const double kOcclusionRatio = 0.5588235294117647;
const double kArchRatio = 0.7058823529411765;

double ratioOf(const QString &category)
{
    if (category == QStringLiteral("面相"))
        return kFaceRatio;
    if (category == QStringLiteral("咬合"))
        return kOcclusionRatio;
    // Any other name, such as 上下颌, gets the arch ratio.
    return kArchRatio;
}

} // namespace

ImageALignMouldDlg::ImageALignMouldDlg(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("ImageALignMouldDlg"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const QScreen *primary = QGuiApplication::primaryScreen();
    // The fixed rectangle stands in when Qt reports no primary screen.
    const QRect screen = primary ? primary->availableGeometry() : QRect(0, 0, 1000, 800);
    // Must come before initForm, since buildPreview derives its box size from width(). A screen
    // 1920 wide gives 1920 * 8 / 10 = 1536.
    setFixedSize(screen.width() * 8 / 10, screen.height());
    setMinimumWidth(1000);
    initForm();
    connectButtons();
}

void ImageALignMouldDlg::initForm()
{
    auto *content = new baseWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);

    auto *titleRow = new QHBoxLayout;
    m_labelTitle = new QLabel(QStringLiteral("图片整理模板"), content);
    m_labelTitle->setObjectName(QStringLiteral("m_labelTitle"));
    titleRow->addStretch();
    titleRow->addWidget(m_labelTitle);
    titleRow->addStretch();
    layout->addLayout(titleRow);

    layout->addWidget(buildTemplateList(content), 1);

    auto *bar = new baseWidget(content);
    bar->setObjectName(QStringLiteral("CPatientInfoDlgm_btnCancel"));
    auto *barLayout = new QHBoxLayout(bar);
    m_btnOk = new myPushButton(QStringLiteral("确定"), bar);
    m_btnOk->setObjectName(QStringLiteral("m_btnOk"));
    m_btnCancel = new myPushButton(QStringLiteral("取消"), bar);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    for (myPushButton *button : {m_btnOk, m_btnCancel})
        button->setFixedWidth(160);
    barLayout->addStretch();
    barLayout->addWidget(m_btnOk);
    barLayout->addWidget(m_btnCancel);
    barLayout->addStretch();
    layout->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // content was made without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(2);
    outer->setContentsMargins(5, 5, 5, 5);
    outer->addWidget(scroll);
}

void ImageALignMouldDlg::connectButtons()
{
    connect(m_btnOk, &QAbstractButton::clicked, this, &ImageALignMouldDlg::OnBnClickedPatientOk);
    connect(m_btnCancel, &QAbstractButton::clicked, this, &ImageALignMouldDlg::OnBnClickedPatientCancel);
}

QWidget *ImageALignMouldDlg::buildTemplateList(QWidget *parent)
{
    auto *box = new QGroupBox(tr("模板列表"), parent);
    box->setObjectName(QStringLiteral("m_groupMoulds"));
    auto *layout = new QVBoxLayout(box);
    layout->setSpacing(10);
    layout->setContentsMargins(5, 5, 5, 5);
    // The order of the categories fixes the preview indexes: 0 to 2, then 3 to 5, then 6 and 7.
    for (const QString &category : {QStringLiteral("面相"), QStringLiteral("咬合"), QStringLiteral("上下颌")})
        layout->addWidget(buildTemplateRow(box, category));
    layout->addStretch();
    return box;
}

QWidget *ImageALignMouldDlg::buildTemplateRow(QWidget *parent, const QString &category)
{
    auto *row = new baseWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setSpacing(10);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(category, row);
    label->setFixedWidth(80);
    label->setObjectName(QStringLiteral("m_labelCategory"));
    layout->addWidget(label);
    const int counts = category == QStringLiteral("上下颌") ? 2 : 3;
    for (int n = 1; n <= counts; ++n)
        layout->addWidget(buildPreview(row, category, n));
    layout->addStretch();
    return row;
}

ImageAlignMould *ImageALignMouldDlg::buildPreview(QWidget *parent, const QString &category, int count)
{
    const QString name = category + QStringLiteral(" x ") + QString::number(count);
    auto *mould = new ImageAlignMould(parent, name);
    // A full row has 1 + 2 + 3 = 6 boxes, so a seventh of the width leaves about one box width for
    // the label, gaps and margins. With width() at 1536, u is 219 and a face box is int(1.147 *
    // 219) = 251 high.
    const int u = width() / 7;
    const int h = int(ratioOf(category) * u);
    auto *boxes = new QHBoxLayout;
    boxes->setSpacing(2);
    boxes->setContentsMargins(2, 2, 2, 2);
    for (int i = 0; i < count; ++i) {
        auto *box = new QLabel(mould);
        box->setFixedSize(u, h);
        boxes->addWidget(box);
    }
    // Tested before addButton, which makes the group non-empty; the very first preview is checked
    // so that a choice exists from the start.
    const bool first = m_mouldGroup.buttons().isEmpty();
    // The radio buttons have different parents, so Qt would not make them exclusive by itself; the
    // button group ties them together.
    m_mouldGroup.addButton(mould->m_radio);
    if (first)
        mould->m_radio->setChecked(true);
    auto *layout = new QVBoxLayout(mould);
    layout->setSpacing(2);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(boxes);
    layout->addWidget(mould->m_radio);
    m_moulds.append(mould);
    return mould;
}

void ImageALignMouldDlg::OnBnClickedPatientOk()
{
    for (int i = 0; i < m_moulds.size(); ++i) {
        if (m_moulds.at(i)->m_radio->isChecked()) {
            // Index 0, one face picture, gives 4; index 3, one occlusion picture, gives 7; the
            // last, index 7, gives 11.
            m_mouldType = i + 4;
            break;
        }
    }
    accept();
}

// m_mouldType is not touched here, so cancelling leaves it at its earlier value.
void ImageALignMouldDlg::OnBnClickedPatientCancel()
{
    reject();
}
