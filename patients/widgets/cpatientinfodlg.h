// Modal dialog that creates a patient (folder, record file, database row) or edits a stored one.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

class CPatientRecord;
class QButtonGroup;
class QComboBox;
class QEvent;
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

protected:
    // Selects the doctor field's pre-filled text whenever the field gets the focus, so that typing replaces it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLook();
    void loadRecord();
    void writeFormToRecord(const QString &name, const QString &doctor);
    bool renamePatientFolder(const QString &fromDir, const QString &fromName, const QString &toDir,
                             const QString &toName);

    std::unique_ptr<Ui::CPatientInfoDlg> m_ui;
    QButtonGroup *m_genderGroup = nullptr;
    QButtonGroup *m_stateGroup = nullptr;
    // The doctor field holds a text the program put there (a new patient's default or first stored doctor,
    // or a doctor chosen from its list), not one typed.
    bool m_doctorPrefilled = false;
    // The doctor field got the focus from a click: the press that follows selects instead of placing the cursor.
    bool m_selectDoctorOnPress = false;
};
