/*
 * Puts the patient list and the function area side by side and hands both the same patient and
 * sorting session. Clicks on the area itself take the keyboard focus.
 */
#include "shell/widgets/middlewidget.h"

#include "patients/widgets/middlewidgetpatientlist.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace {

// arg() replaces all three %1 at once: "btn_listhide" gives "btn_listhide (1).png" for the normal
// state, (2) for hover and (3) for pressed.
QString toggleStyle(const char *name)
{
    return QStringLiteral("QPushButton{border-image:url(:/image/middlewidget/%1 (1).png)}"
                          "QPushButton:hover{border-image:url(:/image/middlewidget/%1 (2).png)}"
                          "QPushButton:pressed{border-image:url(:/image/middlewidget/%1 (3).png)}")
        .arg(QLatin1String(name));
}

} // namespace

middleWidget::middleWidget(loadedPatient &patient, sortingSession &sorting, QWidget *parent)
    : baseWidget(parent)
{
    m_patientList = new middleWidgetPatientList(patient, sorting, this);
    m_functions = new middleWidgetFunctions(patient, sorting, this);
    // Set only after the constructor has returned. That constructor already clicks the first page
    // button, so code run by it still finds m_middleWidget null.
    m_functions->m_middleWidget = this;

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_patientList);
    layout->addWidget(m_functions);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    // Kept outside the layout and never shown; its slot would fold the patient list away.
    m_btnListToggle = new myPushButton(this);
    m_btnListToggle->setFixedSize(13, 55);
    m_btnListToggle->setStyleSheet(toggleStyle("btn_listhide"));
    m_btnListToggle->hide();
    connect(m_btnListToggle, &QPushButton::clicked, this, &middleWidget::slot_btnclicked);
}

void middleWidget::slot_btnclicked()
{
    // Goes by the list's actual visibility instead of a stored flag; the button then gets the
    // picture for the opposite action.
    if (m_patientList->isVisible()) {
        m_patientList->hide();
        m_btnListToggle->setStyleSheet(toggleStyle("btn_listshow"));
    } else {
        m_patientList->show();
        m_btnListToggle->setStyleSheet(toggleStyle("btn_listhide"));
    }
}

void middleWidget::mousePressEvent(QMouseEvent *event)
{
    // Takes the focus away from whatever field had it, so a click beside an input field ends
    // typing there.
    setFocus(Qt::OtherFocusReason);
    baseWidget::mousePressEvent(event);
}

void middleWidget::mouseReleaseEvent(QMouseEvent *)
{
}
