/*
 * Shows one patient's data in a form and, on OK, saves it as a new or an updated patient. The form
 * works on the caller's record: loading fills the widgets from it, name edits and radio clicks
 * write to it at once, and the other fields reach it only on OK. Saving has a fixed order: check
 * the input, move the patient's folder if its path changed, write the form to the record, then
 * create or update the patient. If that last step fails, the record is set back, a moved folder is
 * moved back and the dialog stays open for another try.
 */
#include "patients/widgets/cpatientinfodlg.h"

#include "patients/widgets/patientchoices.h"

#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "patients/newpatient.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mydateedit.h"
#include "shell/widgets/mypushbutton.h"
#include "ui_cpatientinfodlg.h"
#include "shell/patientlayout.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>

#include <vector>

namespace {

using PatientChoices::Choice;
using PatientChoices::ChoiceList;

// Serves both as the hint in an empty doctor box and in the OK check, which takes this very text
// for no doctor, so both must use the same constant.
const char *const kDoctorPlaceholder = "请输入治疗医生";

// An empty edit is stored as "0-00-00", not as an empty text. Month and day are padded to two
// digits, so month 3 is written as 03.
QString dateText(const myDateEdit *edit)
{
    const QDate d = edit->date();
    if (!d.isValid())
        return QStringLiteral("0-00-00");
    return QString::asprintf("%d-%02d-%02d", d.year(), d.month(), d.day());
}

void setDateFromText(myDateEdit *edit, const QString &text)
{
    // The numbers start at zero and QDate(0, 0, 0) is invalid, so a stored "0-00-00" comes back as
    // an empty edit.
    int year = 0, month = 0, day = 0;
    g_app->splitDate(text.toStdString(), year, month, day);
    edit->setDate(QDate(year, month, day));  // an invalid date leaves a nullable edit empty
}

} // namespace

// The record is borrowed and used without a null test, so it must exist and outlive the dialog.
// Any mode other than EditPatient is handled as a new patient.
CPatientInfoDlg::CPatientInfoDlg(QWidget *parent, CPatientRecord *record, int mode)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_record(record)
    , m_mode(mode)
    , m_ui(new Ui::CPatientInfoDlg)
{
    m_ui->setupUi(this);
    buildLook();

    // Radio buttons under one parent exclude each other by default; a group each keeps gender and
    // state independent. The ids match the stored texts "0" and "1".
    m_genderGroup = new QButtonGroup(this);
    m_genderGroup->setExclusive(true);
    m_genderGroup->addButton(m_ui->m_radioPatientMale, 0);
    m_genderGroup->addButton(m_ui->m_radioPatientFemale, 1);
    m_stateGroup = new QButtonGroup(this);
    m_stateGroup->setExclusive(true);
    m_stateGroup->addButton(m_ui->m_radioPatientProcessing, 0);
    m_stateGroup->addButton(m_ui->m_radioPatientProcessOK, 1);
    for (myDateEdit *edit : {m_ui->m_datePatientBirthday, m_ui->m_datePatientDate, m_ui->m_datePatientDateEnd}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // A plain QDateEdit cannot show "no date", so the edit is made nullable before the invalid
        // date empties it.
        edit->setNullable(true);
        edit->setDate(QDate());
    }
    // Needed before loadRecord() and the connections below, because lineEdit() is null on a box
    // that is not editable. It also makes the loops over the choice boxes pass these two by.
    m_ui->m_comboPatientDoctor->setEditable(true);
    m_ui->m_comboPatientClinic->setEditable(true);
    // Shown through the translation; the item data is the stored text, whatever translation is loaded.
    PatientChoices::fillChoiceBoxes(this, "CPatientInfoDlg");
    // After the choice boxes are filled, since it searches their items, and before the
    // connections, so that filling the form does not call the handlers.
    loadRecord();

    connect(m_ui->m_editPatientName, &QLineEdit::textChanged, this, &CPatientInfoDlg::OnEnChangeEditPatientName);
    // clicked() reports the user's clicks only, not setChecked(), so selecting a button from code
    // does not write to the record.
    connect(m_ui->m_radioPatientMale, &QRadioButton::clicked, this, &CPatientInfoDlg::OnBnClickedRadioPatientMale);
    connect(m_ui->m_radioPatientFemale, &QRadioButton::clicked, this,
            &CPatientInfoDlg::OnBnClickedRadioPatientFemale);
    connect(m_ui->m_radioPatientProcessing, &QRadioButton::clicked, this,
            &CPatientInfoDlg::OnBnClickedRadioPatientProcessing);
    connect(m_ui->m_radioPatientProcessOK, &QRadioButton::clicked, this,
            &CPatientInfoDlg::OnBnClickedRadioPatientProcessOK);
    connect(m_ui->m_datePatientBirthday, &QDateEdit::dateChanged, this, &CPatientInfoDlg::OnChangerPatientBirthday);
    connect(m_ui->m_btnOk, &QPushButton::clicked, this, &CPatientInfoDlg::OnBnClickedPatientOk);
    connect(m_ui->m_btnCancel, &QPushButton::clicked, this, &CPatientInfoDlg::OnBnClickedPatientCancel);

    // The combo box takes the focus for its line edit; the clicks land on the line edit.
    QComboBox *doctor = m_ui->m_comboPatientDoctor;
    doctor->installEventFilter(this);
    doctor->lineEdit()->installEventFilter(this);
    // textEdited() fires for typing but not for setEditText(), so a name set by code still counts
    // as prefilled. Once the user types, focus no longer selects the whole name, until an entry is
    // picked from the list.
    connect(doctor->lineEdit(), &QLineEdit::textEdited, this, [this] { m_doctorPrefilled = false; });
    connect(doctor, QOverload<int>::of(&QComboBox::activated), this, [this] { m_doctorPrefilled = true; });
}

CPatientInfoDlg::~CPatientInfoDlg() = default;

void CPatientInfoDlg::buildLook()
{
    setObjectName(QStringLiteral("CPatientInfoDlg"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Integer arithmetic, so the multiplication comes first: a screen of 1920 x 1080 gives a
    // dialog of 1152 x 972, while 6 / 10 by itself would be 0.
    const int dlgWidth = screen.width() * 6 / 10;
    setFixedSize(dlgWidth, screen.height() * 9 / 10);

    // Measured on one sample caption and then used for every label in the panel but the title, so
    // the labels line up whatever their text.
    const int labelWidth =
        QFontMetrics(QFont(QStringLiteral("微软雅黑"), 16)).boundingRect(QStringLiteral("*患者名字(必填): ")).width();
    // Half the dialog minus the label and 40 pixels: with a dialog of 1152 and a label of 200, 576
    // - 200 - 40 = 336.
    const int fieldWidth = dlgWidth / 2 - labelWidth - 40;
    // The fields' look comes from the style sheet, by the form's object names.
    for (QLabel *label : m_ui->m_panel->findChildren<QLabel *>()) {
        if (label != m_ui->m_labelTitle)
            label->setFixedSize(labelWidth, 30);
    }
    // Listed by name because findChildren() would also reach the line edits inside the date edits
    // and resize those.
    for (QLineEdit *edit : {m_ui->m_editPatientName, m_ui->m_editPatientAge, m_ui->m_editDiagnosisNotes})
        edit->setFixedSize(fieldWidth, 30);
    for (QComboBox *combo : m_ui->m_panel->findChildren<QComboBox *>())
        combo->setFixedSize(fieldWidth, 30);
    for (myDateEdit *edit : m_ui->m_panel->findChildren<myDateEdit *>())
        edit->setFixedSize(fieldWidth, 30);
    for (myPushButton *button : {m_ui->m_btnOk, m_ui->m_btnCancel})
        button->setFixedWidth(160);
}

// Gives the stored texts, not the translated ones, with an empty text in front for "nothing
// chosen". An unknown column gives an empty list, whereas a known one has at least that empty
// text.
QStringList CPatientInfoDlg::choiceValues(const QString &column)
{
    for (const ChoiceList &list : PatientChoices::lists()) {
        if (column != QLatin1String(list.column))
            continue;
        QStringList values{QString()};
        for (const Choice &c : list.entries)
            values << QString::fromUtf8(c.stored);
        return values;
    }
    return {};
}

void CPatientInfoDlg::loadRecord()
{
    CPatientRecord &rec = *m_record;
    m_ui->m_editPatientName->setText(rec.PatientName.trimmed());
    // Kept as loaded, untrimmed, because typing changes the record's name at once. OK needs the
    // old name and folder to see whether the folder moves and to move it back.
    m_oldName = rec.PatientName;
    m_oldDir = getPatientDir(rec);
    // Everything but "0" selects female, an empty text included.
    if (rec.PatientGender == QLatin1String("0"))
        m_ui->m_radioPatientMale->setChecked(true);
    else
        m_ui->m_radioPatientFemale->setChecked(true);
    // Here an empty text counts as "0", unlike for the gender above.
    if (rec.PatientProcState.isEmpty() || rec.PatientProcState == QLatin1String("0"))
        m_ui->m_radioPatientProcessing->setChecked(true);
    else
        m_ui->m_radioPatientProcessOK->setChecked(true);

    {
        std::vector<QString> doctors;
        std::vector<QString> clinics;
        CPatientDB db;
        // Zero means the database opened. If it did not, both lists stay empty and the form still
        // opens, with nothing to pick for doctor and clinic.
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            db.selectDoctors(&doctors);
            db.selectClinics(&clinics);
            db.closeDataBase();
        }
        for (const QString &d : doctors)
            m_ui->m_comboPatientDoctor->addItem(d);
        for (const QString &c : clinics)
            m_ui->m_comboPatientClinic->addItem(c);
        // Only a starting value: the record's doctor or the default doctor replaces it below.
        if (!doctors.empty())
            m_ui->m_comboPatientDoctor->setCurrentIndex(0);
        if (!clinics.empty())
            m_ui->m_comboPatientClinic->setCurrentIndex(0);
    }

    if (m_mode == EditPatient) {
        m_ui->m_labelTitle->setText(QStringLiteral("更新患者信息"));
        m_ui->m_btnOk->setText(QStringLiteral("更新"));
        setDateFromText(m_ui->m_datePatientBirthday, rec.PatientBirthday);
        setDateFromText(m_ui->m_datePatientDate, rec.PatientDate);
        setDateFromText(m_ui->m_datePatientDateEnd, rec.PatientDateEnd);
        m_ui->m_editPatientAge->setText(rec.PatientAge);
        // Set as text instead of looked up, so a doctor or clinic missing from the lists is still
        // shown.
        m_ui->m_comboPatientDoctor->setEditText(rec.PatientDoctor);
        m_ui->m_comboPatientClinic->setEditText(rec.PatientClinic);
        const std::array<CPatientRecord::TextField, CPatientRecord::kTextFieldCount> &fields =
            CPatientRecord::textFields();
        const QStringList &names = CPatientRecord::textFieldNames();
        // Both lists run in parallel: entry i of fields is the member for the column named by
        // entry i of names. Columns without a box are skipped, and so are editable boxes, whose
        // free text need not match an item.
        for (int i = 0; i < CPatientRecord::kTextFieldCount; ++i) {
            QComboBox *combo = PatientChoices::choiceBox(this, names.at(i));
            if (!combo || combo->isEditable())
                continue;
            // Searches the item data, so the loaded translation does not matter. A text that is
            // not among the items gives -1 and selects entry 0.
            const int index = combo->findData(rec.*fields[i], Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            combo->setCurrentIndex(index < 0 ? 0 : index);
        }
        m_ui->m_editDiagnosisNotes->setText(rec.DiagnosisNotes);
    } else {
        m_ui->m_labelTitle->setText(QStringLiteral("新建患者"));
        m_ui->m_btnOk->setText(QStringLiteral("确定"));
        // Without a default doctor the first one of the list stays in the box, so the placeholder
        // is visible only when that list is empty.
        if (!g_app->m_settings.strDefaultDoctor.isEmpty())
            m_ui->m_comboPatientDoctor->setEditText(g_app->m_settings.strDefaultDoctor);
        else
            m_ui->m_comboPatientDoctor->lineEdit()->setPlaceholderText(QString::fromUtf8(kDoctorPlaceholder));
        // The name in the box is only a proposal, so gaining focus selects it whole and typing
        // replaces it.
        m_doctorPrefilled = true;
    }
}

bool CPatientInfoDlg::eventFilter(QObject *watched, QEvent *event)
{
    QComboBox *doctor = m_ui->m_comboPatientDoctor;
    if (watched == doctor) {
        if (event->type() == QEvent::FocusIn && m_doctorPrefilled) {
            // Before the combo box hands the focus on: the line edit keeps this selection for every reason
            // but a click, whose press would place the cursor.
            doctor->lineEdit()->selectAll();
            // Remembers that the focus came from a click. The press that follows on the line edit
            // then selects the text once more; with Tab no press follows and the selection above
            // is enough.
            m_selectDoctorOnPress = static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
        } else if (event->type() == QEvent::FocusOut || event->type() == QEvent::MouseButtonPress) {
            // Losing the focus or pressing on the box itself drops the pending selection, so a
            // later click in the text places the cursor as usual.
            m_selectDoctorOnPress = false;
        }
    } else if (watched == doctor->lineEdit() && event->type() == QEvent::MouseButtonPress
               && m_selectDoctorOnPress) {
        // Cleared before the button is checked, so only the first press after gaining focus is
        // treated this way.
        m_selectDoctorOnPress = false;
        if (m_doctorPrefilled && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            doctor->lineEdit()->selectAll();
            // Swallows the press: the line edit would otherwise place the cursor and lose the
            // selection just made.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CPatientInfoDlg::OnEnChangeEditPatientName(const QString &text)
{
    // Keeps the record in step with typing, before any check; OK trims and checks the name again.
    m_record->PatientName = text.trimmed();
}

void CPatientInfoDlg::OnBnClickedRadioPatientMale()
{
    m_record->PatientGender = QStringLiteral("0");
}

void CPatientInfoDlg::OnBnClickedRadioPatientFemale()
{
    m_record->PatientGender = QStringLiteral("1");
}

void CPatientInfoDlg::OnBnClickedRadioPatientProcessing()
{
    m_record->PatientProcState = QStringLiteral("0");
}

void CPatientInfoDlg::OnBnClickedRadioPatientProcessOK()
{
    m_record->PatientProcState = QStringLiteral("1");
}

void CPatientInfoDlg::OnChangerPatientBirthday()
{
}

void CPatientInfoDlg::OnBnClickedButtonImportPatientPic()
{
}

// Name and doctor come in as arguments because the OK handler has already trimmed and checked
// them. Nothing is checked here, so it must run after those tests.
void CPatientInfoDlg::writeFormToRecord(const QString &name, const QString &doctor)
{
    CPatientRecord &rec = *m_record;
    rec.PatientName = name;
    // The reverse of loadRecord(): whichever button is set, the record ends up with "0" or "1",
    // also where it was empty before.
    rec.PatientGender = m_ui->m_radioPatientMale->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
    rec.PatientProcState = m_ui->m_radioPatientProcessing->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
    rec.PatientBirthday = dateText(m_ui->m_datePatientBirthday);
    rec.PatientDate = dateText(m_ui->m_datePatientDate);
    rec.PatientDateEnd = dateText(m_ui->m_datePatientDateEnd);
    rec.PatientAge = m_ui->m_editPatientAge->text();
    rec.PatientDoctor = doctor;
    rec.PatientClinic = m_ui->m_comboPatientClinic->currentText().trimmed();
    const std::array<CPatientRecord::TextField, CPatientRecord::kTextFieldCount> &fields = CPatientRecord::textFields();
    const QStringList &names = CPatientRecord::textFieldNames();
    for (int i = 0; i < CPatientRecord::kTextFieldCount; ++i) {
        QComboBox *combo = PatientChoices::choiceBox(this, names.at(i));
        // Doctor and clinic were set above from their visible text; taking item data from an
        // editable box could replace what the user typed.
        if (!combo || combo->isEditable())
            continue;
        // The item data is the stored text, not the shown translation. A box without a current
        // item yields an empty text.
        rec.*fields[i] = combo->currentData().toString();
    }
    rec.DiagnosisNotes = m_ui->m_editDiagnosisNotes->text();
}

// Moves the folder, then gives the record file inside it the new patient name. False means the
// folder itself could not be moved; a missing record file or a failed copy still returns true.
// Calling it with both pairs swapped undoes the move.
bool CPatientInfoDlg::renamePatientFolder(const QString &fromDir, const QString &fromName, const QString &toDir,
                                          const QString &toName)
{
    if (!renameFile(fromDir, toDir))
        return false;
    // Both paths lie in toDir, because the old file has already moved along with its folder.
    const QString oldFile = patientLayout::recordFile(toDir, fromName);
    const QString newFile = patientLayout::recordFile(toDir, toName);
    if (QFileInfo(oldFile).isFile()) {
        copyFile(oldFile, newFile, false);
        // A record file is kept unless one under the new name stands in its place.
        if (QFileInfo(newFile).isFile())
            deleteFile(oldFile);
    }
    return true;
}

void CPatientInfoDlg::OnBnClickedPatientOk()
{
    const QString name = m_ui->m_editPatientName->text().trimmed();
    if (name.isEmpty()) {
        g_app->showLangMessage(QStringLiteral("患者名字不能为空!"), QStringLiteral("Patient name can't be null!"));
        return;
    }
    // The name becomes a folder name, so it is checked before a path is built from it.
    if (!isValidPatientName(name)) {
        g_app->showLangMessageArg(QStringLiteral("患者名字 %1 不能用作目录名，请重新输入患者名字!"),
                                  QStringLiteral("Patient name %1 can't be used as a folder name, please input "
                                                 "another patient name!"),
                                  name);
        return;
    }
    const QString newDir = getPatientDir(name);
    // Compares folder paths, not names. An edit that keeps its folder is not a move and skips the
    // existence test below, which would find the patient's own folder and refuse to save.
    const bool moving = m_mode == EditPatient && newDir != m_oldDir;
    if ((m_mode != EditPatient || moving) && QFileInfo::exists(newDir)) {
        g_app->showLangMessageArg(QStringLiteral("患者 %1 已经存在，请重新输入患者名字!"),
                                  QStringLiteral("Patient %1 has already been existed, please input another "
                                                 "patient name!"),
                                  newDir);
        return;
    }
    // The last input check, placed before the folder is touched: a missing doctor leaves
    // everything on disk as it was.
    const QString doctor = m_ui->m_comboPatientDoctor->currentText().trimmed();
    if (doctor.isEmpty() || doctor == QString::fromUtf8(kDoctorPlaceholder)) {
        g_app->showLangMessage(QStringLiteral("治疗医生不能为空!"), QStringLiteral("Patient doctor name can't be null"));
        return;
    }
    // Moving the folder of a stored patient needs a valid old name: the old path must be its own folder.
    if (moving && !isValidPatientName(m_oldName)) {
        g_app->showLangMessageArg(QStringLiteral("重命名患者更新目录 %1 失败!"),
                                  QStringLiteral("Rename patient update path %1 failed!"), newDir);
        return;
    }
    // The move comes before the database update because it can be reversed further down; if it
    // fails, neither the record nor the database has been changed by this save.
    if (moving && !renamePatientFolder(m_oldDir, m_oldName, newDir, name)) {
        g_app->showLangMessageArg(QStringLiteral("重命名患者更新目录 %1 失败!"),
                                  QStringLiteral("Rename patient update path %1 failed!"), newDir);
        return;
    }

    // Taken before the form is written. It already holds the name and radio changes made while the
    // dialog was open, so a failed save returns to that state and not to the one first loaded.
    const CPatientRecord before = *m_record;
    writeFormToRecord(name, doctor);

    if (m_mode != EditPatient) {
        // Nothing stood at the folder path (step above): a failure takes away what was made and stays open.
        if (!createNewPatient(*m_record)) {
            *m_record = before;
            return;
        }
    } else {
        // Stays -1 when the update never ran, because PatientID is negative or the database did
        // not open. Only a result of exactly 1 counts as saved.
        int updated = -1;
        if (m_record->PatientID >= 0) {
            CPatientDB db;
            if (db.openDataBase(g_app->databaseFile()) == 0) {
                updated = db.updatePatient(m_record);
                db.closeDataBase();
            }
        }
        if (updated != 1) {
            // m_oldDir and m_oldName still describe the stored patient, so swapping the pairs
            // brings folder and record file back, and the next OK compares against the same old
            // folder.
            if (moving)
                renamePatientFolder(newDir, name, m_oldDir, m_oldName);
            *m_record = before;
            return;
        }
    }
    // Reached only after a successful create or update, so an accepted dialog tells the caller
    // that the patient was saved.
    accept();
}

void CPatientInfoDlg::OnBnClickedPatientCancel()
{
    // Saves nothing: folder and database are changed on the OK path alone.
    reject();
}
