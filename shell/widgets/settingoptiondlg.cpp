#include "shell/widgets/settingoptiondlg.h"

#include "patients/cpatientdb.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/pages.h"
#include "shell/widgets/uiprompter.h"

#include "ui_settingoptiondlg.h"

#include <QFileInfo>

namespace {

const char *const kBlack = "color:black";
const char *const kRed = "color:red";

} // namespace

SettingOptionDlg::SettingOptionDlg(QWidget *parent)
    : QDialog(parent), m_ui(new Ui::SettingOptionDlg)
{
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("Vexis设置"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    m_editDir = m_ui->m_editVexisDirPath;
    m_editDb = m_ui->m_editVexisDBPathName;
    m_editDb->setEnabled(false);
    const QString dir = g_app ? g_app->patientsDir() : QString();
    m_editDir->setText(dir);
    showDatabaseOf(dir, m_editDir);
}

SettingOptionDlg::~SettingOptionDlg()
{
    delete m_ui;
}

QString SettingOptionDlg::folderText() const { return m_editDir->text(); }
void SettingOptionDlg::setFolderText(const QString &dir) { m_editDir->setText(dir); }
QString SettingOptionDlg::databaseText() const { return m_editDb->text(); }
bool SettingOptionDlg::folderMarkedInvalid() const { return m_editDir->styleSheet() == QLatin1String(kRed); }
bool SettingOptionDlg::databaseMarkedInvalid() const { return m_editDb->styleSheet() == QLatin1String(kRed); }

void SettingOptionDlg::showDatabaseOf(const QString &dir, QLineEdit *colored)
{
    const QString db = joinPath(dir, QStringLiteral("vexilo.db"));
    if (pathExists(db)) {
        colored->setStyleSheet(QLatin1String(kBlack));
        m_editDb->setText(db);
    } else {
        colored->setStyleSheet(QLatin1String(kRed));
        m_editDb->setText(g_app->langTextFmtStr("无效文件: %s", "Invalid file: %s", g_app->toStdString(db)));
    }
}

void SettingOptionDlg::on_m_btnSetVexis_clicked()
{
    const QString dir = UiPrompter::instance()->existingDirectory(
        this, g_app->langText("选择患者信息路径", "Select patient information path"), g_app->patientsDir());
    if (dir.isEmpty())
        return;
    m_editDir->setText(toNativePath(dir));
    showDatabaseOf(m_editDir->text(), m_editDb);
}

// Opens and upgrades the database of dir, when there is one, and stores the configuration row; the
// folder in force does not change here.
bool SettingOptionDlg::checkFolderDatabase(const QString &dir)
{
    const QString dbFile = joinPath(dir, QStringLiteral("vexilo.db"));
    if (!pathExists(dbFile))
        return true;
    CPatientDB db;
    if (db.openDataBase(dbFile) != 0) {
        db.closeDataBase();
        return false;
    }
    if (db.upgradeDataBase() < 0) {
        db.closeDataBase();
        return false;
    }
    // A database made by a plain open has no configuration row yet: the row is added instead.
    app_settings stored;
    const int rows = db.readConfigure(&stored);
    const int rc = rows == 0 ? db.insertConfigure(&g_app->m_settings) : db.updateConfigure(&g_app->m_settings);
    db.closeDataBase();
    return rc >= 0;
}

bool SettingOptionDlg::writeBothSettingsFiles()
{
    // Without a signed-in user there is no user file; the last sign-in file still carries the folder.
    const QString userFile = g_app->userConfigFile(g_app->m_userInfo.user_name);
    const bool user = userFile.isEmpty() || g_app->writeSettingsFile(userFile, false);
    const bool last = g_app->writeSettingsFile(g_app->lastLoginIniFile(), true);
    return user && last;
}

void SettingOptionDlg::on_m_pushButtonOK_clicked()
{
    const QString dir = toNativePath(m_editDir->text().trimmed());
    if (dir.isEmpty()) {
        g_app->showLangMessageStd("Vexis路径不能为空!", "Vexis path can't be null!");
        return;
    }
    // Nothing is stored before the folder and its database have passed.
    if (!QFileInfo(dir).isDir()) {
        g_app->showLangMessageArg(QStringLiteral("Vexilo工作路径 '%1' 无效! 请重新配置."),
                                  QStringLiteral("Vexilo work path '%1' is invalid! Please configure it again."),
                                  dir);
        return;
    }
    if (!checkFolderDatabase(dir)) {
        g_app->showLangMessageStd("更新Vexis配置失败!", "Failed to update Vexis setting!");
        return;
    }

    // The loaded patient's edits belong to the folder in force: a store that failed has said so, and the
    // folder stays until they are stored.
    middleWidgetPatientList *list = patientList();
    if (list && !list->savePatientChanges())
        return;
    const QString oldDir = g_app->patientsDir();
    if (!g_app->setPatientsDir(dir))
        return;
    if (!writeBothSettingsFiles()) {
        g_app->setPatientsDir(oldDir);
        writeBothSettingsFiles();
        g_app->showLangMessageStd("更新Vexis配置失败!", "Failed to update Vexis setting!");
        return;
    }
    if (list)
        list->showAllPatients();
    accept();
}

void SettingOptionDlg::on_m_pushButtonExit_clicked()
{
    reject();
}
