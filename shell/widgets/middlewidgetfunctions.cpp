/*
 * Builds the page buttons and the page stack and switches between the pages. One index ties them
 * together: a button's place in the row, its object name and its page's place in the stack must
 * agree. A click shows the page first and then lets it read its patient; the sorting and slide
 * pages put that reading off while a job holds the busy guard. The QR code button opens a modal
 * dialog instead of a page.
 */
#include "shell/widgets/middlewidgetfunctions.h"

#include "patients/widgets/middlewidgetpatientinfo.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "qrcode/widgets/qrinfodlg.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/middlewidgetalignhelp.h"
#include "shell/widgets/mypushbutton.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/middlewidgetimageppt.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

middleWidgetFunctions::middleWidgetFunctions(loadedPatient &patient, sortingSession &sorting, QWidget *parent)
    : baseWidget(parent)
{
    setObjectName(QStringLiteral("middleWidgetFunctions"));
    setMinimumWidth(690);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    const QString texts[5] = {QStringLiteral("基本信息"), QStringLiteral("图片库"), QStringLiteral("图片整理"),
                              QStringLiteral("幻灯演示"), QStringLiteral("操作指南")};
    // In the same order as texts: entry i handles button i, so a new page needs its entry at the
    // same place in both arrays and in the stack.
    void (middleWidgetFunctions::*handlers[5])() = {
        &middleWidgetFunctions::slot_btnClick_basic_info, &middleWidgetFunctions::slot_btnClick_image_lib,
        &middleWidgetFunctions::slot_btnClick_image_align, &middleWidgetFunctions::slot_btnClick_image_align_PPT,
        &middleWidgetFunctions::slot_btnClick_image_align_help};
    m_buttonGroup.setExclusive(true);
    auto *row = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        auto *button = new myPushButton(this);
        button->setText(texts[i]);
        connect(button, &QPushButton::clicked, this, handlers[i]);
        button->setCheckable(true);
        button->setFixedSize(150, 50);
        // switchToSenderPage() turns this name back into the page index; a different name would
        // break the switching.
        button->setObjectName(QString::number(i));
        m_buttonGroup.addButton(button, i);
        m_btnFunction[i] = button;
        row->addWidget(button, 0, Qt::AlignCenter);
    }
    m_btnQRCode = new myPushButton(this);
    m_btnQRCode->setText(QStringLiteral("Vexilo图分选"));
    m_btnQRCode->setToolTip(QStringLiteral("患者图片拍摄 & 分选"));
    m_btnQRCode->setFixedSize(150, 50);
    connect(m_btnQRCode, &QPushButton::clicked, this, &middleWidgetFunctions::slot_btn_qrcode_clicked);
    row->addStretch();
    row->addWidget(m_btnQRCode, 0, Qt::AlignCenter);
    row->setSpacing(10);
    row->setContentsMargins(0, 0, 5, 0);

    m_stackedWidget = new QStackedWidget(this);
    m_pagePatientInfo = new middleWidgetPatientInfo(patient, this);
    m_pageImageLib = new middleWidgetImageTime(patient, this);
    m_pageImageAlign = new middleWidgetImageAlign(patient, sorting, this);
    m_pageImagePPT = new middleWidgetImagePPT(patient, this);
    m_pageAlignHelp = new middleWidgetAlignHelp(this);
    // The order of these calls gives the pages their indexes 0 to 4, matching the buttons.
    m_stackedWidget->addWidget(m_pagePatientInfo);
    m_stackedWidget->addWidget(m_pageImageLib);
    m_stackedWidget->addWidget(m_pageImageAlign);
    m_stackedWidget->addWidget(m_pageImagePPT);
    m_stackedWidget->addWidget(m_pageAlignHelp);

    auto *outer = new QVBoxLayout(this);
    outer->addLayout(row);
    outer->addWidget(m_stackedWidget);
    outer->setSpacing(0);
    outer->setContentsMargins(9, 6, 0, 0);

    // Comes last, because the click runs its slot at once and that slot needs the filled stack. It
    // also checks the button, so the group starts with one selected.
    m_btnFunction[0]->click();
}

int middleWidgetFunctions::switchToSenderPage()
{
    bool ok = false;
    // sender() is set only while a slot runs through a signal. A slot called directly gets -1 and
    // the shown page stays; a click on the button named "3" shows page 3.
    const int index = sender() ? sender()->objectName().toInt(&ok) : -1;
    if (ok && index >= 0 && index < m_stackedWidget->count())
        m_stackedWidget->setCurrentIndex(index);
    return ok ? index : -1;
}

void middleWidgetFunctions::slot_btnClick_basic_info()
{
    switchToSenderPage();
}

void middleWidgetFunctions::loadShownPage(int index, const std::function<void()> &load)
{
    if (!busyGuard::isHeld()) {
        load();
        return;
    }
    // A job turning the event loop holds the window: the page reads its patient once the job is over, when it
    // is still the page shown then.
    busyGuard::whenFree(this, [this, index, load] {
        // If the user has moved to another page, the load is dropped; clicking the button again
        // asks for a new one. Going through loadShownPage() again checks the guard anew, in case
        // another job has taken it meanwhile.
        if (m_stackedWidget->currentIndex() == index)
            loadShownPage(index, load);
    });
}

void middleWidgetFunctions::slot_btnClick_image_lib()
{
    switchToSenderPage();
    // The library page waits for a job by itself.
    if (m_pageImageLib && m_pageImageLib->m_timeLineCtrl)
        m_pageImageLib->m_timeLineCtrl->loadImageLib();
}

void middleWidgetFunctions::slot_btnClick_image_align()
{
    switchToSenderPage();
    if (m_pageImageAlign && m_pageImageAlign->m_alignCtrl)
        loadShownPage(m_stackedWidget->currentIndex(), [this] {
            m_pageImageAlign->m_alignCtrl->loadAlign();
            m_pageImageAlign->m_alignCtrl->setFocus(Qt::MouseFocusReason);
        });
}

void middleWidgetFunctions::slot_btnClick_image_align_PPT()
{
    switchToSenderPage();
    // Loads by way of the page's own mode button, so its click handling runs too; click() does
    // nothing on a disabled button.
    if (m_pageImagePPT && m_pageImagePPT->m_pptCtrl)
        loadShownPage(m_stackedWidget->currentIndex(), [this] { m_pageImagePPT->m_pptCtrl->normalModeButton()->click(); });
}

void middleWidgetFunctions::slot_btnClick_image_align_help()
{
    switchToSenderPage();
}

void middleWidgetFunctions::slot_btn_qrcode_clicked()
{
    // The window runs one job at a time.
    if (busyGuard::isHeld())
        return;
    // exec() returns only when the dialog closes, so the dialog can live on the stack.
    QRInfoDlg dlg(this);
    dlg.exec();
}

void middleWidgetFunctions::resizeEvent(QResizeEvent *)
{
}
