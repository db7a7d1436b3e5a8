// The function area: five exclusive page buttons and the QR code button above the page stack.
#pragma once

#include "shell/widgets/basewidget.h"

#include <QButtonGroup>

#include <functional>

class QStackedWidget;
class loadedPatient;
class sortingSession;
class middleWidget;
class middleWidgetAlignHelp;
class middleWidgetImageAlign;
class middleWidgetImagePPT;
class middleWidgetImageTime;
class middleWidgetPatientInfo;
class myPushButton;

class middleWidgetFunctions : public baseWidget
{
    Q_OBJECT
public:
    // The pages are handed patient and sorting, which must outlive them.
    middleWidgetFunctions(loadedPatient &patient, sortingSession &sorting, QWidget *parent = nullptr);

    QButtonGroup m_buttonGroup;
    myPushButton *m_btnFunction[5] = {};
    myPushButton *m_btnQRCode = nullptr;
    middleWidgetPatientInfo *m_pagePatientInfo = nullptr;
    middleWidgetImageTime *m_pageImageLib = nullptr;
    middleWidgetImageAlign *m_pageImageAlign = nullptr;
    middleWidgetImagePPT *m_pageImagePPT = nullptr;
    middleWidgetAlignHelp *m_pageAlignHelp = nullptr;
    middleWidget *m_middleWidget = nullptr;
    QStackedWidget *m_stackedWidget = nullptr;

public slots:
    void slot_btnClick_basic_info();
    void slot_btnClick_image_lib();
    void slot_btnClick_image_align();
    void slot_btnClick_image_align_PPT();
    void slot_btnClick_image_align_help();
    void slot_btn_qrcode_clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows the stack page named by the sending button's object name; returns the index.
    int switchToSenderPage();
    // Runs load for the page at index now, or, while a job holds the window's busy guard, once it is over and
    // only when that page is still shown.
    void loadShownPage(int index, const std::function<void()> &load);
};
