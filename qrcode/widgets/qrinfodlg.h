// The QR code window: the patient QR code with its record table and workbook export, and the sorting of a
// folder of photographs into patients by the QR code photos among them.
#pragma once

#include "patients/qrcoderecord.h"
#include "qrcode/qrcodefile.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class CPatientRecord;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QTableWidgetItem;
class myDateEdit;
class myPushButton;
class PatientQRText;

class QRInfoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit QRInfoDlg(QWidget *parent = nullptr);
    ~QRInfoDlg() override;

    // Builds the code text, picture and caption from the form and shows them in the QR label; fields gets the
    // text's fields. False, with an empty label, when the name or the doctor is missing, a field holds a
    // comma, no symbol holds the text, or the name or the doctor fails isValidPatientName (the sort could not
    // file the photographs); with showMessages the reason is shown.
    bool buildPatientQRCode(QStringList &fields, bool showMessages);
    // Refills the record table with the stored rows that match the form, newest first.
    void refreshRecordTable();
    void insertRecordRow(QTableWidget *table, const qrcode_record &row);
    void scanImportFolder();
    void sortPhotosIntoGroups();
    void insertResultRow(QTableWidget *table, const qrcode_file &group);
    // The patient "导入患者库" makes of a group: the name, birthday, gender and doctor of its code, in
    // treatment, the record number in the notes.
    static CPatientRecord patientOfGroup(const qrcode_file &group);

    // The photographs of the last scan, in capture order.
    const std::vector<qrcode_file> &scannedFiles() const { return m_qrFiles; }
    // The export folder of the last sort; only folders inside it are opened from the result table.
    QString sortedExportDir() const { return m_sortedExportDir; }

    QGroupBox *m_groupCode = nullptr;
    QGroupBox *m_groupSort = nullptr;
    QLabel *m_labelPatientName = nullptr;
    QLineEdit *m_editPatientName = nullptr;
    QLineEdit *m_editPatientID = nullptr;
    myDateEdit *m_dateEditPatientBirth = nullptr;
    QLabel *m_labelDoctor = nullptr;
    QComboBox *m_comboDoctor = nullptr;
    QComboBox *m_comboPhotographer = nullptr;
    QLineEdit *m_lineEditComments = nullptr;
    QRadioButton *m_radioMale = nullptr;
    QRadioButton *m_radioFemale = nullptr;
    myPushButton *m_pushButtonRecord = nullptr;
    myPushButton *m_pushButtonExcel = nullptr;
    QTableWidget *m_tableRecords = nullptr;
    QLabel *m_labelQRCode = nullptr;
    QLineEdit *m_editImportDir = nullptr;
    myPushButton *m_pushButtonImport = nullptr;
    QLineEdit *m_editExportDir = nullptr;
    myPushButton *m_pushButtonExport = nullptr;
    QComboBox *m_comboDoctorList = nullptr;
    myPushButton *m_pushButtonStart = nullptr;
    QTableWidget *m_tableResult = nullptr;
    myPushButton *m_pushButtonImportPatients = nullptr;

signals:
    // The import created record's patient (folder, record file and database row); firstOfImport: the first
    // patient this press of "导入患者库" created, so the list from now on shows only the imported patients.
    void patientCreated(const CPatientRecord &record, bool firstOfImport);

public slots:
    void slot_patient_name_text_changed(QString text);
    void slot_doctor_name_text_changed(QString text);
    void slot_patient_gender_clicked();
    void slot_patient_birthday_changed();
    void slot_import_patients();
    void on_pushButtonRecord_clicked();
    void on_pushButtonExcel_clicked();
    void on_pushButtonImport_clicked();
    void on_pushButtonExport_clicked();
    void on_pushButtonStart_clicked();
    void slot_openDstDir(QString link);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void initLayout();
    QGroupBox *createCodePanel();
    // The birth date and gender row of the code panel; width is the date box's.
    QWidget *createBirthRow(int width);
    // Offers the doctors and photographers of the stored QR records in their boxes.
    void fillStaffCombos();
    void connectCodePanel();
    QGroupBox *createSortPanel();
    void setupRecordTable(QTableWidget *table);
    void setupResultTable(QTableWidget *table);
    void setupTable(QTableWidget *table, const QStringList &headers, const std::vector<int> &fitColumns);
    // The form as code fields; the time is now.
    PatientQRText formCode() const;
    // The QR picture of code with its six caption lines, drawn to the QR label's size.
    QPixmap codeCanvas(const QImage &picture, const QStringList &fields) const;
    QString genderOfForm() const;
    // The style sheet both panels start from.
    static QString panelStyleSheet();
    // A plain text item centred both ways.
    static QTableWidgetItem *centredItem(const QString &text);

    std::vector<qrcode_file> m_qrFiles;
    QString m_sortedExportDir;
};
