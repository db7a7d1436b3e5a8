/*
 * Fills the about dialog's form with the logo and the version text, which versionLine() builds
 * from the class constants and offers without a dialog too.
 */
#include "shell/widgets/aboutsysdlg.h"

#include "ui_aboutsysdlg.h"

#include <QPixmap>

AboutSysDlg::AboutSysDlg(QWidget *parent)
    : QDialog(parent), m_ui(new Ui::AboutSysDlg)
{
    m_ui->setupUi(this);
    // Clears one bit only, so the other flags QDialog has set remain.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_ui->label_logo->setFixedSize(64, 64);
    m_ui->label_logo->setPixmap(
        QPixmap(QStringLiteral(":/image/main/Vexilo128.png")).scaledToWidth(64, Qt::SmoothTransformation));
    m_ui->label_version->setText(versionLine());
}

AboutSysDlg::~AboutSysDlg()
{
    delete m_ui;
}

QString AboutSysDlg::versionLine()
{
    return QStringLiteral("Vexilo, Version %1.%2.%3 Build %4")
        .arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch).arg(kBuildNumber);
}

void AboutSysDlg::on_pushButton_ok_clicked()
{
    reject();
}

void AboutSysDlg::on_pushButton_update_time_clicked()
{
}
