// Modal dialog that creates a patient (folder, record file, database row) or edits a stored one.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class CPatientRecord;
class QButtonGroup;
class QComboBox;
class myDateEdit;

namespace Ui {
class CPatientInfoDlg;
}

class CPatientInfoDlg : public QDialog
{
    Q_OBJECT
public:
    enum Mode { NewPatient = 0, EditPatient = 2 };

    // record is the caller's, written in place, and must outlive the dialog. exec() is Accepted only after
    // the folder, record file and database row were written; on any failure the dialog stays open.
    CPatientInfoDlg(QWidget *parent, CPatientRecord *record, int mode);
    ~CPatientInfoDlg() override;

    // The choice texts shown and the texts stored (Chinese) of one of the fifteen fixed lists, by record
    // column name (e.g. "DiagnosisAngel"); empty for an unknown column. Each list starts with an empty entry.
    static QStringList choiceValues(const QString &column);

    CPatientRecord *m_record = nullptr;
    int m_mode = NewPatient;
    QString m_oldName;
    QString m_oldDir;

public slots:
    void OnEnChangeEditPatientName(const QString &text);
    void OnBnClickedRadioPatientMale();
    void OnBnClickedRadioPatientFemale();
    void OnBnClickedRadioPatientProcessing();
    void OnBnClickedRadioPatientProcessOK();
    void OnChangerPatientBirthday();
    void OnBnClickedButtonImportPatientPic();
    void OnBnClickedPatientOk();
    void OnBnClickedPatientCancel();

private:
    void buildLook();
    void loadRecord();
    void writeFormToRecord(const QString &name, const QString &doctor);
    bool renamePatientFolder(const QString &fromDir, const QString &fromName, const QString &toDir,
                             const QString &toName);

    std::unique_ptr<Ui::CPatientInfoDlg> m_ui;
    QButtonGroup *m_genderGroup = nullptr;
    QButtonGroup *m_stateGroup = nullptr;
};
