/*
 * Builds a fixed-height row of an icon followed by one input widget, chosen once by kind in the
 * constructor. Only the chosen widget is created; the accessor for the other returns null, so
 * callers must know which kind they made.
 */
#include "account/widgets/userlogininputline.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

UserLoginInputLine::UserLoginInputLine(const QString &iconPath, int kind, QWidget *parent)
    : baseWidget(parent)
{
    setObjectName(QStringLiteral("UserLoginInputLine"));
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Expanding);

    m_labelIcon = new QLabel(this);
    m_labelIcon->setFixedSize(32, 32);
    // iconPath is a resource path without the leading ":/": "img/a.png" becomes url(:/img/a.png).
    // A border image is stretched to the label's 32 x 32 pixels.
    m_labelIcon->setStyleSheet(QStringLiteral("QLabel{border-image:url(:/") + iconPath + QStringLiteral(");}"));

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_labelIcon);
    // Any value other than 0 gives the line edit.
    if (kind == 0) {
        m_comboBox = new QComboBox(this);
        m_comboBox->setObjectName(QStringLiteral("m_comboBox"));
        // Has to come before lineEdit(), which returns null while the combo box is not editable.
        m_comboBox->setEditable(true);
        QLineEdit *edit = m_comboBox->lineEdit();
        QMargins margins = edit->textMargins();
        // Adds to the existing margin, which leaves a 10 pixel gap between icon and text.
        margins.setLeft(margins.left() + 10);
        edit->setTextMargins(margins);
        layout->addWidget(m_comboBox);
    } else {
        m_lineEdit = new QLineEdit(this);
        m_lineEdit->setObjectName(QStringLiteral("m_lineEdit"));
        QMargins margins = m_lineEdit->textMargins();
        margins.setLeft(margins.left() + 10);
        m_lineEdit->setTextMargins(margins);
        layout->addWidget(m_lineEdit);
    }
}
