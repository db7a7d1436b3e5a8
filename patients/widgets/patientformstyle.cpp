/*
 * Builds style sheet text for form fields; comboBox() passes its arrow rules to field(), which
 * puts them after the common ones.
 */
#include "patients/widgets/patientformstyle.h"

namespace PatientFormStyle {

QString field(const QString &type, const QString &extra)
{
    const QString editImage = QStringLiteral("border-image:url(:/image/middlewidget/patient_list/patient_new_edit1.png);");
    const QString hoverImage = QStringLiteral("border-image:url(:/image/middlewidget/patient_list/patient_new_edit3.png);");
    const QString font = QStringLiteral("font-size:14px;font-family:微软雅黑;color:#707271;");
    // For "QComboBox" this gives "QComboBox{font, edit image}QComboBox:hover{hover image}". extra
    // is appended after arg(), so a percent sign in it is never taken for a placeholder.
    return QStringLiteral("%1{%2%3}%1:hover{%4}").arg(type, font, editImage, hoverImage) + extra;
}

QString comboBox()
{
    return field(QStringLiteral("QComboBox"),
                 QStringLiteral("QComboBox::drop-down{subcontrol-origin:padding;subcontrol-position:center right;"
                                "width:30px;border:0px;}QComboBox::down-arrow{"
                                "image:url(:/image/middlewidget/indicator_down (1).png);}"));
}

} // namespace PatientFormStyle
