/*
 * Shows one patient as read-only labels in three groups and the patient's visits as a table of
 * editable widgets. The table returned by fields() drives the labels: the same entries create
 * them, place them in the form, fill them from a record and clear them. Signals from loadedPatient
 * lead to setPatientInfo, which rebuilds the visit rows, while edits in a row only emit signals
 * and stay in the widgets until getPatientInfo reads them back. A visit's stored index travels
 * with its row as a property, -1 for a new one, and setTreatmentIndexes writes given indexes back
 * to the rows.
 */
#include "patients/widgets/middlewidgetpatientinfo.h"

#include "patients/cpatientrecord.h"
#include "patients/loadedpatient.h"
#include "patients/widgets/infolabelleft.h"
#include "patients/widgets/infolabelright.h"
#include "patients/widgets/listwidgetitemcheck.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/namerules.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/pages.h"
#include "shell/softcheck.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Stored text that stands for a date not given; shownDate turns exactly this text into an empty
// label and passes others through unchanged.
const char *const kNoDate = "0-00-00";
const char *const kDateFormat = "yyyy-MM-dd";

// The header labels in initForm follow this order, and the row functions find their cell widgets
// by these numbers.
enum VisitColumn { ColumnTime = 0, ColumnContent = 1, ColumnMarks = 2, ColumnComments = 3 };

QString shownDate(const QString &stored)
{
    return stored == QLatin1String(kNoDate) ? QString() : stored;
}

} // namespace

// Ties one label of the page to one member of CPatientRecord and to its place in the form. The
// caption is kept untranslated and goes through tr() in initForm. The group picks one of three
// boxes, so it must be 0 to 2, and the columns run from 0 to 3.
struct middleWidgetPatientInfo::Field
{
    enum Kind { Text, Date, Gender };
    const char *caption;
    infoLabelLeft *middleWidgetPatientInfo::*label;
    QString CPatientRecord::*value;
    Kind kind;
    int group;
    int row;
    int column;
};

// The translation context has to be the class name, because tr() looks the captions up under it. A
// new entry is created, placed, filled and cleared without further code here, but it needs a free
// cell in its group and a label member of its own. getPatientInfo does not use this table.
const std::vector<middleWidgetPatientInfo::Field> &middleWidgetPatientInfo::fields()
{
    using P = middleWidgetPatientInfo;
    using R = CPatientRecord;
    static const std::vector<Field> table = {
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Name:"), &P::m_labelName, &R::PatientName, Field::Text, 0, 0, 0},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Birthday:"), &P::m_labelBirthday, &R::PatientBirthday,
         Field::Date, 0, 0, 1},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Age:"), &P::m_labelAge, &R::PatientAge, Field::Text, 0, 0, 2},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Gender:"), &P::m_labelGender, &R::PatientGender, Field::Gender,
         0, 0, 3},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Doctor:"), &P::m_labelDoctor, &R::PatientDoctor, Field::Text, 0,
         1, 0},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Start Date:"), &P::m_labelDate, &R::PatientDate, Field::Date, 0,
         1, 1},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "End Date:"), &P::m_labelDateEnd, &R::PatientDateEnd,
         Field::Date, 0, 1, 2},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Clinic:"), &P::m_labelClinic, &R::PatientClinic, Field::Text, 0,
         1, 3},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Chief: "), &P::m_labelChief, &R::DiagnosisChief, Field::Text, 1,
         0, 0},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Angle: "), &P::m_labelAngel, &R::DiagnosisAngel, Field::Text, 1,
         0, 1},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Anteroposterior: "), &P::m_labelAnteroposterior,
         &R::DiagnosisAnteroposterior, Field::Text, 1, 0, 2},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Vertical: "), &P::m_labelVertical, &R::DiagnosisVertical,
         Field::Text, 1, 0, 3},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Clinical: "), &P::m_labelClinical, &R::DiagnosisClinical,
         Field::Text, 1, 1, 0},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Difficulty: "), &P::m_labelDifficulty, &R::DiagnosisDifficulty,
         Field::Text, 1, 1, 1},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Functional: "), &P::m_labelFunctional, &R::DiagnosisFunctional,
         Field::Text, 1, 1, 2},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "TMJ: "), &P::m_labelTMJ, &R::DiagnosisTMJ, Field::Text, 1, 2, 0},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Periodontal: "), &P::m_labelPeriodontal,
         &R::DiagnosisPeriodontal, Field::Text, 1, 2, 1},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Notes: "), &P::m_labelNotes, &R::DiagnosisNotes, Field::Text, 1,
         2, 2},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Option: "), &P::m_labelTreatmentType, &R::TreatmentType,
         Field::Text, 2, 0, 0},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Brands: "), &P::m_labelBrands, &R::TreatmentBrands, Field::Text,
         2, 0, 1},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "SelfLigate: "), &P::m_labelSelfLigate, &R::TreatmentSelfLigate,
         Field::Text, 2, 0, 2},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Extraction: "), &P::m_labelExtraction, &R::TreatmentExtraction,
         Field::Text, 2, 1, 0},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Pattern: "), &P::m_labelPattern, &R::TreatmentPattern,
         Field::Text, 2, 1, 1},
        {QT_TRANSLATE_NOOP("middleWidgetPatientInfo", "Surgery: "), &P::m_labelSurgery, &R::TreatmentSurgery,
         Field::Text, 2, 1, 2},
    };
    return table;
}

// The patient object is kept by pointer and used by later slots, so it must outlive the page.
middleWidgetPatientInfo::middleWidgetPatientInfo(loadedPatient &patient, QWidget *parent)
    : baseWidget(parent)
    , m_patient(&patient)
{
    // The labels must exist before initForm, which moves them into the form.
    for (const Field &field : fields()) {
        infoLabelLeft *label = new infoLabelLeft(QString(), this);
        // Stored texts are shown as typed, never as rich text.
        label->setTextFormat(Qt::PlainText);
        this->*field.label = label;
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setObjectName(QStringLiteral("middleWidgetPatientInfo"));
    initForm();
    // Connected after initForm, since setPatientInfo writes to the labels and the visit table.
    connect(m_patient, &loadedPatient::loaded, this, &middleWidgetPatientInfo::setPatientInfo);
    connect(m_patient, &loadedPatient::infoEdited, this, &middleWidgetPatientInfo::setPatientInfo);
    // The current record is fetched from the patient here instead of being taken from the signal.
    connect(m_patient, &loadedPatient::renamed, this, [this] { setPatientInfo(m_patient->record()); });
    // The page also works without a main window; this step is then left out.
    if (MainWindow *window = g_mainWindow)
        window->connectInfoPage(this);
}

// Keeps no flag of its own: whether there are unsaved changes is for the receivers of the signal
// to remember.
void middleWidgetPatientInfo::markModified()
{
    emit patientInfoEdited();
}

// The marks are announced before the general edit, so directly connected receivers learn of them
// first.
void middleWidgetPatientInfo::noteVisitMarks(bool xray, bool photo)
{
    emit visitMarksEdited(xray, photo);
    emit patientInfoEdited();
}

// The value label was created as a child of the page and becomes a child of the item here. Caption
// and value have the same stretch and share the width equally.
QWidget *middleWidgetPatientInfo::createInfoItem(const QString &caption, QLabel *value, QWidget *parent)
{
    auto *item = new baseWidget(parent);
    auto *layout = new QHBoxLayout(item);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new infoLabelRight(caption, item), 1);
    value->setParent(item);
    layout->addWidget(value, 1);
    return item;
}

void middleWidgetPatientInfo::initForm()
{
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(20, 5, 50, 5);

    auto *infoPanel = new baseWidget(this);
    infoPanel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    infoPanel->setObjectName(QStringLiteral("basicInfoWnd"));
    auto *infoLayout = new QVBoxLayout(infoPanel);
    infoLayout->setSpacing(5);
    infoLayout->setContentsMargins(10, 0, 10, 5);

    const QString groupTitles[] = {tr("基本信息"), tr("诊断信息"), tr("治疗信息")};
    QGridLayout *grids[3] = {};
    for (int g = 0; g < 3; ++g) {
        auto *box = new QGroupBox(groupTitles[g], infoPanel);
        grids[g] = new QGridLayout(box);
        // Equal stretch in four columns keeps the three boxes aligned; in the treatment group,
        // which fills only three, the empty fourth still takes its share.
        for (int column = 0; column < 4; ++column)
            grids[g]->setColumnStretch(column, 1);
        infoLayout->addWidget(box);
    }
    for (const Field &field : fields()) {
        QWidget *item = createInfoItem(tr(field.caption), this->*field.label, infoPanel);
        grids[field.group]->addWidget(item, field.row, field.column);
    }
    mainLayout->addWidget(infoPanel, 0);

    auto *visitLayout = new QVBoxLayout;
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(0);
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("治疗记录"), this);
    title->setFixedSize(150, 50);
    title->setAlignment(Qt::AlignCenter);
    title->setObjectName(QStringLiteral("m_labelTreatmentTitle"));
    titleRow->addWidget(title);
    titleRow->addStretch();
    auto *btnImport = new myPushButton(QStringLiteral("导入图片"), this);
    btnImport->setFixedSize(120, 35);
    btnImport->setToolTip(tr("Import patient photo folder"));
    btnImport->setObjectName(QStringLiteral("m_btnImageLibImport"));
    connect(btnImport, &QPushButton::clicked, this, &middleWidgetPatientInfo::slot_btnImageLibImport);
    titleRow->addWidget(btnImport);
    visitLayout->addLayout(titleRow, 0);

    // Stands in no layout: resizeEvent puts it to the right of the table, inside the right margin
    // of 50 that mainLayout leaves free.
    m_btnAddTreatment = new myPushButton(this);
    m_btnAddTreatment->setFixedSize(32, 32);
    m_btnAddTreatment->setToolTip(QStringLiteral("增加治疗记录"));
    m_btnAddTreatment->setObjectName(QStringLiteral("m_btnAddTreatment"));
    connect(m_btnAddTreatment, &QPushButton::clicked, this, &middleWidgetPatientInfo::slot_add_progress);

    m_tableTreatment = new QTableWidget(this);
    m_tableTreatment->setColumnCount(4);
    m_tableTreatment->setHorizontalHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("治疗"), QStringLiteral("辅助"), QStringLiteral("备注")});
    QHeaderView *header = m_tableTreatment->horizontalHeader();
    header->setSectionResizeMode(ColumnTime, QHeaderView::ResizeToContents);
    // The width of this column is set in resizeEvent, while the last column takes the space that
    // remains.
    header->setSectionResizeMode(ColumnContent, QHeaderView::Fixed);
    header->setSectionResizeMode(ColumnMarks, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ColumnComments, QHeaderView::ResizeToContents);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setFixedHeight(40);
    m_tableTreatment->verticalHeader()->setVisible(false);
    m_tableTreatment->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableTreatment->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The cells hold their own editors, so the table does not open any itself.
    m_tableTreatment->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableTreatment->setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    m_tableTreatment->setFrameShape(QFrame::NoFrame);
    m_tableTreatment->setShowGrid(false);
    // The visit rows' widgets take their look from the table's rules in the style sheet.
    m_tableTreatment->setObjectName(QStringLiteral("m_tableTreatment"));
    visitLayout->addWidget(m_tableTreatment, 1);
    mainLayout->addLayout(visitLayout, 1);

    // The table was created after the button and would otherwise lie above it.
    m_btnAddTreatment->raise();
    // Starts the page with one blank visit row. The click runs slot_add_progress at once, so the
    // connection and the table must already be in place.
    m_btnAddTreatment->click();
}

void middleWidgetPatientInfo::paintEvent(QPaintEvent *event)
{
    baseWidget::paintEvent(event);
}

void middleWidgetPatientInfo::resizeEvent(QResizeEvent *event)
{
    baseWidget::resizeEvent(event);
    // Multiplies before dividing, as 6 / 10 alone would be 0 in whole numbers. A page 1000 wide
    // gives the content column 600.
    m_tableTreatment->setColumnWidth(ColumnContent, width() * 6 / 10);
    const QRect table = m_tableTreatment->geometry();
    // The offset of 40 equals the fixed header height, so the button starts level with the first
    // row. With 1 pixel of gap and a width of 32 it needs 33 of the 50 pixels of margin.
    m_btnAddTreatment->move(table.x() + table.width() + 1, table.y() + 40);
}

// Replaces all that the page shows, including visit rows not yet read back with getPatientInfo.
void middleWidgetPatientInfo::setPatientInfo(const CPatientRecord &record)
{
    for (const Field &field : fields()) {
        const QString &stored = record.*field.value;
        QString shown = stored;
        if (field.kind == Field::Date)
            shown = shownDate(stored);
        else if (field.kind == Field::Gender)
            shown = g_app ? g_app->genderText(stored) : QString();
        (this->*field.label)->setText(shown);
    }
    // The old rows must go first, or the visits of the previous record would remain below the new
    // ones. Numbering then starts again at 0, which the row property of the text editors relies
    // on.
    m_tableTreatment->clearContents();
    m_tableTreatment->setRowCount(0);
    int row = 0;
    for (const CTreatmentRecord &visit : record.treatments)
        insertTreatmentRow(m_tableTreatment, row++, visit);
    // A patient without visits still gets a row to type into; isUnenteredRow keeps it out of the
    // record until something is entered.
    if (record.treatments.empty())
        m_btnAddTreatment->click();
}

// Writes only the name and the visits and leaves the other members of the record as they were.
// PatientID must be set beforehand, because it is copied into each visit. Returns the number of
// visits taken over, which can be lower than the number of rows.
int middleWidgetPatientInfo::getPatientInfo(CPatientRecord &record)
{
    record.PatientName = m_labelName->text();
    record.treatments.clear();
    const int rows = m_tableTreatment->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (isUnenteredRow(row))
            continue;
        CTreatmentRecord visit;
        visit.PatientID = record.PatientID;
        readTreatmentRow(m_tableTreatment, row, visit);
        record.treatments.push_back(visit);
    }
    return int(record.treatments.size());
}

// Expects the visits in the order getPatientInfo delivered them and a table unchanged since then.
// With a filled row, a blank row and another filled row, indexes 5 and 8 go to the first and
// third: the blank one is passed over without using up an entry.
void middleWidgetPatientInfo::setTreatmentIndexes(const std::vector<CTreatmentRecord> &visits)
{
    // The rows getPatientInfo left out are skipped here the same way.
    size_t next = 0;
    for (int row = 0; row < m_tableTreatment->rowCount() && next < visits.size(); ++row) {
        if (isUnenteredRow(row))
            continue;
        const int index = visits[next++].TreatmentIndex;
        // Without an index the row stays as it is, but its entry has been used up, so the rows
        // after it still match.
        if (index == -1)
            continue;
        if (QWidget *comments = m_tableTreatment->cellWidget(row, ColumnComments))
            comments->setProperty("record_idx", index);
    }
}

// A row counts as blank only if it has no stored index, no text and no mark, and its date is still
// the one it was created with. A stored visit therefore stays in the record even when its texts
// are emptied. A row without a date editor counts as entered.
bool middleWidgetPatientInfo::isUnenteredRow(int row)
{
    CTreatmentRecord visit;
    readTreatmentRow(m_tableTreatment, row, visit);
    const auto *dateEdit = qobject_cast<QDateEdit *>(m_tableTreatment->cellWidget(row, ColumnTime));
    const QDate given = dateEdit ? dateEdit->property("given_date").toDate() : QDate();
    return visit.TreatmentIndex == -1 && visit.TreatmentContent.isEmpty() && visit.TreatmentComments.isEmpty()
           && visit.XRecord == 0 && visit.PhotoRecord == 0 && dateEdit && dateEdit->date() == given;
}

// Leaves the table with no rows at all, unlike setPatientInfo, which adds a blank one.
void middleWidgetPatientInfo::clearPatientInfo()
{
    for (const Field &field : fields())
        (this->*field.label)->setText(QString());
    m_tableTreatment->clearContents();
    m_tableTreatment->setRowCount(0);
}

// The row must be the end of the table. The text editors remember their row number when created,
// and inserting further up would leave the rows below with outdated numbers; both callers append.
void middleWidgetPatientInfo::insertTreatmentRow(QTableWidget *table, int row, const CTreatmentRecord &visit)
{
    table->insertRow(row);
    table->setRowHeight(row, 40);

    auto *dateEdit = new QDateEdit(table);
    dateEdit->setAlignment(Qt::AlignHCenter);
    dateEdit->setDisplayFormat(QLatin1String(kDateFormat));
    dateEdit->setCalendarPopup(true);
    // A visit without a time gets today's date.
    if (visit.TreatmentTime.isEmpty()) {
        dateEdit->setDate(QDate::currentDate());
    } else {
        const QDate date = QDate::fromString(visit.TreatmentTime, QLatin1String(kDateFormat));
        if (date.isValid())
            dateEdit->setDate(date);
    }
    // Remembers the starting date so that isUnenteredRow can tell a changed date from the preset
    // one. Comparing with the current date instead would make a blank row count as entered after
    // midnight.
    dateEdit->setProperty("given_date", dateEdit->date());
    table->setCellWidget(row, ColumnTime, dateEdit);

    auto makeTextEdit = [&](const QString &text) {
        auto *edit = new QTextEdit(table);
        edit->setPlainText(text);
        const QMargins margins = edit->contentsMargins();
        edit->setContentsMargins(margins.left() + 10, margins.top(), margins.right() - 10, margins.bottom());
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setProperty("row", row);
        return edit;
    };
    QTextEdit *content = makeTextEdit(visit.TreatmentContent);
    table->setCellWidget(row, ColumnContent, content);

    // The cell is given the page and not the table, because a change of its marks is reported to
    // the page.
    table->setCellWidget(row, ColumnMarks, new listWidgetItemCheck(visit.XRecord != 0, visit.PhotoRecord != 0, this));

    QTextEdit *comments = makeTextEdit(visit.TreatmentComments);
    // Links the row to its stored visit. The index sits on the comments editor, and
    // setTreatmentIndexes and readTreatmentRow look for it there.
    comments->setProperty("record_idx", visit.TreatmentIndex);
    table->setCellWidget(row, ColumnComments, comments);

    // Connected only after the values are in, so that filling a row marks nothing as edited.
    connect(dateEdit, &QDateEdit::dateChanged, this, &middleWidgetPatientInfo::slot_date_changed);
    connect(content, &QTextEdit::textChanged, this, &middleWidgetPatientInfo::slot_textChange);
    connect(comments, &QTextEdit::textChanged, this, &middleWidgetPatientInfo::slot_textChange);
}

// Each cell widget is checked for its type, and where one is absent the matching members of visit
// keep the values the caller gave them. The date is written in the format that insertTreatmentRow
// parses, so it survives a round trip.
void middleWidgetPatientInfo::readTreatmentRow(QTableWidget *table, int row, CTreatmentRecord &visit)
{
    if (auto *dateEdit = qobject_cast<QDateEdit *>(table->cellWidget(row, ColumnTime)))
        visit.TreatmentTime = dateEdit->date().toString(QLatin1String(kDateFormat));
    if (auto *content = qobject_cast<QTextEdit *>(table->cellWidget(row, ColumnContent)))
        visit.TreatmentContent = content->toPlainText();
    if (auto *marks = qobject_cast<listWidgetItemCheck *>(table->cellWidget(row, ColumnMarks))) {
        visit.XRecord = marks->m_checkXRay->isChecked() ? 1 : 0;
        visit.PhotoRecord = marks->m_checkPhoto->isChecked() ? 1 : 0;
    }
    if (auto *comments = qobject_cast<QTextEdit *>(table->cellWidget(row, ColumnComments))) {
        visit.TreatmentIndex = comments->property("record_idx").toInt();
        visit.TreatmentComments = comments->toPlainText();
    }
}

// Does nothing when no patient is loaded, the name is not valid or there is no image folder.
void middleWidgetPatientInfo::slot_btnImageLibImport()
{
    // The import makes the library folder when it writes into it.
    if (!m_patient->isLoaded() || !isValidPatientName(m_patient->patientName()))
        return;
    const QString imageAlignDir = m_patient->imageAlignDir();
    if (imageAlignDir.isEmpty())
        return;
    middleWidgetFunctions *functions = functionArea();
    VEXILO_CHECK_OR(functions, return);
    // The function button is clicked before the library bar is fetched and given the patient's
    // folder. Without a library bar only the click takes effect.
    functions->m_btnFunction[1]->click();
    if (imageTimeLineCtrl *library = libraryBar())
        library->selectPictureDir(imageAlignDir);
}

// Adding a row does not mark the page as edited, since a blank row is not part of the record. The
// empty time makes insertTreatmentRow fill in today's date.
void middleWidgetPatientInfo::slot_add_progress()
{
    CTreatmentRecord visit;
    visit.TreatmentIndex = -1;
    insertTreatmentRow(m_tableTreatment, m_tableTreatment->rowCount(), visit);
}

void middleWidgetPatientInfo::slot_textChange()
{
    // The slot serves both text columns of all rows and finds the edited one through sender(),
    // which is null when the slot is called directly.
    auto *edit = qobject_cast<QTextEdit *>(sender());
    if (!edit)
        return;
    const int row = edit->property("row").toInt();
    // Fits the row to the text just edited, so it grows and shrinks with the number of lines. The
    // sum is cut to whole pixels: a text height of 57.6 gives a row of 59.
    m_tableTreatment->setRowHeight(row, int(edit->document()->size().height() + 2));
    markModified();
}

// The new date is not needed here, as readTreatmentRow takes it from the editor later.
void middleWidgetPatientInfo::slot_date_changed(QDate)
{
    markModified();
}
