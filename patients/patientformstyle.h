// Style sheets of the advanced search dialog: title, groups, labels, fields and the large buttons.
#pragma once

#include <QString>

namespace PatientFormStyle {

QString title();
QString group();        // the diagnosis and treatment groups (20 px captions)
QString label();
// A field of widget type (e.g. "QLineEdit") on the edit image, the hover image under the mouse, then extra
// (rules of its sub-controls).
QString field(const QString &type, const QString &extra = QString());
QString comboBox();     // field() of QComboBox with its drop-down arrow
QString largeButton();  // 确定 / 取消 style buttons on the button image

} // namespace PatientFormStyle
