/*
 * Builds and lays out the widget for one patient row. The constructor creates the child widgets,
 * setRecord() and setMarks() fill them, and the mouse entering or leaving switches the row buttons
 * through showRowButtons(). There is no layout object: resizeEvent() places each child by hand
 * from the row's size. The children have the row as parent and are destroyed with it.
 */
#include "patients/widgets/patientlistbuddy.h"

#include "patients/cpatientrecord.h"
#include "shell/widgets/mypushbutton.h"

#include <QCheckBox>
#include <QLabel>
#include <QResizeEvent>

namespace {

const QString kListImages = QStringLiteral(":/image/middlewidget/patient_list/");

// A mark only informs: with its signals blocked a click on it reaches no slot, and the plain arrow
// cursor fits that. It stays hidden until setMarks() shows it.
myPushButton *makeMark(QWidget *parent, const char *objectName, const QString &tip)
{
    auto *button = new myPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(18, 18);
    button->setToolTip(tip);
    button->setCursor(Qt::ArrowCursor);
    button->blockSignals(true);
    button->hide();
    return button;
}

// Unlike a mark, a row button keeps its signals, so its clicks can be connected. It starts hidden
// and appears while the mouse is over the row.
myPushButton *makeRowButton(QWidget *parent, const char *objectName, const QString &tip)
{
    auto *button = new myPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(16, 16);
    button->setToolTip(tip);
    button->hide();
    return button;
}

} // namespace

// item and listWidget are only stored, not owned. A null listWidget turns off the hover behaviour.
PatientListBuddy::PatientListBuddy(QListWidgetItem *item, QListWidget *listWidget, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_listWidget(listWidget)
{
    // The same 54 pixels are used for the size hint of new list items, so the two must change
    // together.
    setFixedHeight(54);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_labelName = new QLabel(this);
    m_labelName->setObjectName(QStringLiteral("m_labelName"));
    m_labelDate = new QLabel(this);
    m_labelDate->setObjectName(QStringLiteral("m_labelDate"));
    m_checkSelect = new QCheckBox(this);
    m_checkSelect->setObjectName(QStringLiteral("m_checkSelect"));
    m_labelState = new QLabel(this);
    m_labelState->setFixedSize(53, 18);
    // The marks' and buttons' pictures come from the application style sheet by object name.
    m_btnXRay = makeMark(this, "m_btnXRay", QStringLiteral("影像"));
    m_btnPhoto = makeMark(this, "m_btnPhoto", QStringLiteral("相片"));
    m_btnEdit = makeRowButton(this, "m_btnEdit", QStringLiteral("编辑"));
    m_btnDir = makeRowButton(this, "m_btnDir", QStringLiteral("目录"));
    m_btnDelete = makeRowButton(this, "m_btnDelete", QStringLiteral("删除"));
}

void PatientListBuddy::setRecord(const CPatientRecord &rec)
{
    m_labelName->setText(rec.PatientName);
    // "0-00-00" stands for no date and is shown as blank.
    m_labelDate->setText(rec.PatientDate == QLatin1String("0-00-00") ? QString() : rec.PatientDate);
    // Only the state "1" gets the finished picture; any other text, an empty one included, gets
    // the in-process picture.
    const QString picture = rec.PatientProcState == QLatin1String("1") ? QStringLiteral("patient_item_ok.png")
                                                                        : QStringLiteral("patient_item_process.png");
    m_labelState->setStyleSheet(
        QStringLiteral("QLabel{border-image:url(%1%2);background:transparent;}").arg(kListImages, picture));
}

void PatientListBuddy::setMarks(bool xray, bool photo)
{
    m_btnXRay->setVisible(xray);
    m_btnPhoto->setVisible(photo);
}

void PatientListBuddy::showRowButtons(bool show)
{
    m_btnEdit->setVisible(show);
    m_btnDelete->setVisible(show);
    m_btnDir->setVisible(show);
    // A ticked box stays visible after the mouse has left, so the user can still see which rows
    // are selected.
    m_checkSelect->setVisible(show || m_checkSelect->isChecked());
}

void PatientListBuddy::enterEvent(QEvent *event)
{
    if (m_listWidget)
        showRowButtons(true);
    QWidget::enterEvent(event);
}

void PatientListBuddy::leaveEvent(QEvent *event)
{
    if (m_listWidget)
        showRowButtons(false);
    QWidget::leaveEvent(event);
}

// At a width of 300 the name spans 5 to 155 and the date 157 to 282, where the check box starts.
void PatientListBuddy::resizeEvent(QResizeEvent *event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    m_labelName->setGeometry(5, 6, w / 2, m_labelName->sizeHint().height());
    // Below a width of 50 the difference is negative, so it is held at 0.
    const int dateWidth = qMax(0, w / 2 - 25);
    m_labelDate->setGeometry(w - 18 - dateWidth, 6, dateWidth, m_labelDate->sizeHint().height());
    m_checkSelect->move(w - 18, 6);
    // The marks are 18 high and the buttons 16. In a row of 54 they start at 35 and 37, so both
    // end at 53, one pixel above the bottom edge.
    const int markY = h - 1 - 18;
    m_labelState->move(5, markY);
    m_btnXRay->move(59, markY);
    m_btnPhoto->move(77, markY);
    const int buttonY = h - 1 - 16;
    // Steps of 18 leave a gap of 2 pixels between buttons 16 wide.
    m_btnEdit->move(w - 54, buttonY);
    m_btnDir->move(w - 36, buttonY);
    m_btnDelete->move(w - 18, buttonY);
    QWidget::resizeEvent(event);
}
