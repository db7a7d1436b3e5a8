#include "patients/widgets/patientlistbuddy.h"

#include "patients/cpatientrecord.h"
#include "shell/widgets/mypushbutton.h"

#include <QCheckBox>
#include <QLabel>
#include <QResizeEvent>

namespace {

const QString kListImages = QStringLiteral(":/image/middlewidget/patient_list/");

myPushButton *makeMark(QWidget *parent, const QString &picture, const QString &tip)
{
    auto *button = new myPushButton(parent);
    button->setFixedSize(18, 18);
    button->setStyleSheet(QStringLiteral("QAbstractButton{border-image:url(%1%2);background-color:rgba(200,200,200,0);}")
                              .arg(kListImages, picture));
    button->setToolTip(tip);
    button->setCursor(Qt::ArrowCursor);
    button->blockSignals(true);
    button->hide();
    return button;
}

myPushButton *makeRowButton(QWidget *parent, const QString &normal, const QString &hover, const QString &tip)
{
    auto *button = new myPushButton(parent);
    button->setFixedSize(16, 16);
    button->setStyleSheet(QStringLiteral("QPushButton{border-image:url(%1);}QPushButton:hover{border-image:url(%2);}"
                                         "QPushButton:pressed{border-image:url(%2);}")
                              .arg(normal, hover));
    button->setToolTip(tip);
    button->hide();
    return button;
}

} // namespace

PatientListBuddy::PatientListBuddy(QListWidgetItem *item, QListWidget *listWidget, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_listWidget(listWidget)
{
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
    m_btnXRay = makeMark(this, QStringLiteral("patient_item_xray.png"), QStringLiteral("影像"));
    m_btnPhoto = makeMark(this, QStringLiteral("patient_item_photo.png"), QStringLiteral("相片"));
    m_btnEdit = makeRowButton(this, kListImages + QStringLiteral("patient_item_edit1.png"),
                              kListImages + QStringLiteral("patient_item_edit2.png"), QStringLiteral("编辑"));
    m_btnDir = makeRowButton(this, QStringLiteral(":/image/middlewidget/imge_lib/image_lib_dir1.png"),
                             QStringLiteral(":/image/middlewidget/imge_lib/image_lib_dir2.png"), QStringLiteral("目录"));
    m_btnDelete = makeRowButton(this, kListImages + QStringLiteral("patient_item_delete1.png"),
                                kListImages + QStringLiteral("patient_item_delete2.png"), QStringLiteral("删除"));
}

void PatientListBuddy::setRecord(const CPatientRecord &rec)
{
    m_labelName->setText(rec.PatientName);
    m_labelDate->setText(rec.PatientDate == QLatin1String("0-00-00") ? QString() : rec.PatientDate);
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

void PatientListBuddy::resizeEvent(QResizeEvent *event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    m_labelName->setGeometry(5, 6, w / 2, m_labelName->sizeHint().height());
    const int dateWidth = qMax(0, w / 2 - 25);
    m_labelDate->setGeometry(w - 18 - dateWidth, 6, dateWidth, m_labelDate->sizeHint().height());
    m_checkSelect->move(w - 18, 6);
    const int markY = h - 1 - 18;
    m_labelState->move(5, markY);
    m_btnXRay->move(59, markY);
    m_btnPhoto->move(77, markY);
    const int buttonY = h - 1 - 16;
    m_btnEdit->move(w - 54, buttonY);
    m_btnDir->move(w - 36, buttonY);
    m_btnDelete->move(w - 18, buttonY);
    QWidget::resizeEvent(event);
}
