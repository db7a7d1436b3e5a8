// Settings: where the patients folder lives. The new folder and its database are checked before anything
// is stored; on success the old folder's pending edits are saved and the patient list shows the new folder.
#pragma once

#include <QDialog>

class QLineEdit;

namespace Ui {
class SettingOptionDlg;
}

class SettingOptionDlg : public QDialog
{
    Q_OBJECT
public:
    explicit SettingOptionDlg(QWidget *parent = nullptr);
    ~SettingOptionDlg() override;

    QString folderText() const;
    void setFolderText(const QString &dir);
    QString databaseText() const;
    // True when the folder field / the data field is shown in red.
    bool folderMarkedInvalid() const;
    bool databaseMarkedInvalid() const;

private slots:
    void on_m_btnSetVexis_clicked();
    void on_m_pushButtonOK_clicked();
    void on_m_pushButtonExit_clicked();

private:
    void showDatabaseOf(const QString &dir, QLineEdit *colored);
    bool checkFolderDatabase(const QString &dir);
    bool writeBothSettingsFiles();

    Ui::SettingOptionDlg *m_ui = nullptr;
    QLineEdit *m_editDir = nullptr;
    QLineEdit *m_editDb = nullptr;
};
