// The style sheet of the advanced search dialog's choice boxes.
#pragma once

#include <QString>

namespace PatientFormStyle {

// A field of widget type (e.g. "QLineEdit") on the edit image, the hover image under the mouse, then extra
// (rules of its sub-controls).
QString field(const QString &type, const QString &extra = QString());
QString comboBox();     // field() of QComboBox with its drop-down arrow

} // namespace PatientFormStyle
