/*
 * Turns a form of filters into a filter record, queries the patient database with it and shows the
 * hits one page at a time. A filter change goes through searchFirstPage to runSearch, which
 * refills m_results, sets m_page and the page buttons and ends in showPage. A clicked row, or the
 * whole result on confirming, is handed to the patient list widget. While the busy guard is held,
 * filter changes wait for its release, whereas row clicks, import and export are dropped.
 */
#include "patients/widgets/cpatientsearchdlg.h"

#include "patients/widgets/patientchoices.h"

#include "patients/cpatientdb.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "patients/widgets/patientformstyle.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/pages.h"
#include "shell/widgets/uiprompter.h"
#include "ui_cpatientsearchdlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableWidget>

#include <algorithm>

namespace {

using PatientChoices::ChoiceList;

// The stored text "0-00-00" becomes a blank cell; other text passes through unchanged.
QString dateCell(const QString &date)
{
    return date == QLatin1String("0-00-00") ? QString() : date;
}

// "0" / "1" when only the first / second box is on; empty (no filter) for both or neither.
QString eitherCode(const QCheckBox *first, const QCheckBox *second)
{
    // Equal states cover both "neither" and "both", so after this line exactly one box is on. With
    // the processing box off and the process-OK box on the result is "1", the same code showPage
    // tests for in PatientProcState.
    if (first->isChecked() == second->isChecked())
        return QString();
    return first->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
}

} // namespace

// The order matters: buildLook makes the clinic box editable before loadClinics clears its text,
// and the boxes are filled before connectControls, so filling them doesn't start a search per
// change. The one explicit runSearch at the end then fills the table.
CPatientSearchDlg::CPatientSearchDlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_ui(new Ui::CPatientSearchDlg)
{
    m_ui->setupUi(this);
    buildLook();
    buildTable();
    // Shown through the translation; the item data is the stored text, whatever translation is loaded.
    PatientChoices::fillChoiceBoxes(this, "CPatientSearchDlg");
    loadClinics();
    connectControls();
    runSearch(FirstPage);
}

CPatientSearchDlg::~CPatientSearchDlg() = default;

void CPatientSearchDlg::buildLook()
{
    setObjectName(QStringLiteral("CPatientSearchDlg"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Sized from the primary screen, 80% of its width and 90% of its height: 1920 x 1080 gives
    // 1536 x 972.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setFixedSize(screen.width() * 8 / 10, screen.height() * 9 / 10);

    // The look of the form comes from the style sheet, by the form's object names; only the choice boxes keep
    // a sheet of their own, since their size hints (and so the widths of the whole form) differ when the rule
    // comes from the application's sheet.
    const QString comboStyle = PatientFormStyle::comboBox();
    for (QGroupBox *group : {m_ui->m_groupBasic, m_ui->m_groupDiagnosis, m_ui->m_groupTreatment}) {
        for (QComboBox *combo : group->findChildren<QComboBox *>())
            combo->setStyleSheet(comboStyle);
    }
    // Being editable lets the user type a clinic that isn't listed. It also keeps this box out of
    // the loop in filterRecord, which reads only non-editable boxes by their item data.
    m_ui->m_comboPatientClinic->setEditable(true);

    m_ui->btnsWnd->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    for (myPushButton *button : {m_ui->m_btnImportAll, m_ui->m_btnExportAll, m_ui->m_btnExportSel,
                                 m_ui->m_btnPageHome, m_ui->m_btnPagePre, m_ui->m_btnPageNext, m_ui->m_btnPageLast})
        button->setFixedWidth(80);
    m_ui->m_btnImportAll->setToolTip(QStringLiteral("一键导入患者"));
    m_ui->m_btnExportAll->setToolTip(QStringLiteral("一键导出患者"));
    m_ui->m_btnExportSel->setToolTip(QStringLiteral("导出搜索列表中的患者"));
    for (myPushButton *button : {m_ui->m_btnOK, m_ui->m_btnCancel})
        button->setFixedWidth(160);
}

void CPatientSearchDlg::buildTable()
{
    QTableWidget *table = m_ui->m_tablePatients;
    // The order of these headers must match the order of the cells built in showPage, since both
    // are placed by column index.
    const QStringList headers{g_app->langText("编号", "ID"),       g_app->langText("名字", "Name"),
                              g_app->langText("性别", "Gender"),   g_app->langText("生日", "Birthday"),
                              g_app->langText("初诊年龄", "Age"),  g_app->langText("初诊时间", "Date"),
                              g_app->langText("主治医生", "Doctor"), g_app->langText("治疗状态", "State"),
                              g_app->langText("结束时间", "End Date")};
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time, as a click hands a single patient to the list.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->setAlternatingRowColors(true);
    QHeaderView *header = table->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setFixedHeight(30);
}

void CPatientSearchDlg::loadClinics()
{
    std::vector<QString> clinics;
    {
        // The inner scope ends the database object's life before the form is touched. If opening
        // fails, the box just stays without entries and a clinic can still be typed.
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            db.selectClinics(&clinics);
            db.closeDataBase();
        }
    }
    for (const QString &clinic : clinics)
        m_ui->m_comboPatientClinic->addItem(clinic);
    // Adding the first entry to an empty combo box makes it current and puts its text in the edit
    // field. Without this the first clinic would act as a filter from the start.
    m_ui->m_comboPatientClinic->clearEditText();
}

void CPatientSearchDlg::connectControls()
{
    connect(m_ui->m_editPatientName, &QLineEdit::textChanged, this, &CPatientSearchDlg::OnTextboxChanged);
    connect(m_ui->m_editPatientDoctor, &QLineEdit::textChanged, this, &CPatientSearchDlg::OnTextboxChanged);
    connect(m_ui->m_comboPatientClinic, &QComboBox::currentTextChanged, this, &CPatientSearchDlg::OnTextboxChanged);
    // The choice boxes are found by record column name, so a list added to PatientChoices is
    // connected here without further code, provided the form has a box for it.
    for (const ChoiceList &list : PatientChoices::lists())
        connect(PatientChoices::choiceBox(this, QLatin1String(list.column)),
                QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CPatientSearchDlg::OnComboxChanged);
    for (QCheckBox *check : {m_ui->m_checkMale, m_ui->m_checkFemale, m_ui->m_checkProcessing, m_ui->m_checkProcessOK})
        connect(check, &QCheckBox::stateChanged, this, &CPatientSearchDlg::OnComboxChanged);
    connect(m_ui->m_btnPageHome, &QPushButton::clicked, this,
            &CPatientSearchDlg::OnBnClickedButtonPatientSearchPageHome);
    connect(m_ui->m_btnPageNext, &QPushButton::clicked, this,
            &CPatientSearchDlg::OnBnClickedButtonPatientSearchPageNext);
    connect(m_ui->m_btnPagePre, &QPushButton::clicked, this, &CPatientSearchDlg::OnBnClickedButtonPatientSearchPagePre);
    connect(m_ui->m_btnPageLast, &QPushButton::clicked, this,
            &CPatientSearchDlg::OnBnClickedButtonPatientSearchPageLast);
    connect(m_ui->m_tablePatients, &QTableWidget::itemClicked, this, &CPatientSearchDlg::slot_click_patinet_table);
    connect(m_ui->m_tablePatients, &QTableWidget::itemDoubleClicked, this,
            &CPatientSearchDlg::slot_double_click_patinet_table);
    connect(m_ui->m_btnImportAll, &QPushButton::clicked, this, &CPatientSearchDlg::OnBnClickedButtonPatientImportAll);
    connect(m_ui->m_btnExportAll, &QPushButton::clicked, this, &CPatientSearchDlg::OnBnClickedButtonPatientExportAll);
    connect(m_ui->m_btnExportSel, &QPushButton::clicked, this, &CPatientSearchDlg::OnBnClickedButtonPatientExportSel);
    // 确定 and 取消 are connected by name in setupUi.
}

// Name, doctor and clinic are taken as typed, the two check box pairs as codes, and the remaining
// fields from the choice boxes.
CPatientRecord CPatientSearchDlg::filterRecord() const
{
    CPatientRecord filter;
    filter.PatientName = m_ui->m_editPatientName->text();
    filter.PatientDoctor = m_ui->m_editPatientDoctor->text();
    filter.PatientClinic = m_ui->m_comboPatientClinic->currentText();
    filter.PatientGender = eitherCode(m_ui->m_checkMale, m_ui->m_checkFemale);
    filter.PatientProcState = eitherCode(m_ui->m_checkProcessing, m_ui->m_checkProcessOK);
    // The stored text, not the shown one: a translated entry would otherwise never match.
    const std::array<CPatientRecord::TextField, CPatientRecord::kTextFieldCount> &fields = CPatientRecord::textFields();
    const QStringList &names = CPatientRecord::textFieldNames();
    // textFields and textFieldNames run in parallel: index i gives both the column name that finds
    // the box and the member pointer that receives its value. Fields without a choice box are left
    // as they are, and a box with no current item yields an empty string, which means no filter.
    for (int i = 0; i < CPatientRecord::kTextFieldCount; ++i) {
        const QComboBox *combo = PatientChoices::choiceBox(this, names.at(i));
        if (combo && !combo->isEditable())
            filter.*fields[static_cast<size_t>(i)] = combo->currentData().toString();
    }
    return filter;
}

// A database that can't be opened gives an empty vector, just like a search without hits, so
// callers can't tell the two apart. A default-constructed filter asks for all patients, which the
// export of all relies on.
std::vector<CPatientRecord> CPatientSearchDlg::search(const CPatientRecord &filter)
{
    std::vector<CPatientRecord> results;
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) == 0) {
        db.advancedSearchPatients(&filter, &results);
        db.closeDataBase();
    }
    return results;
}

int CPatientSearchDlg::pageCount() const
{
    const int n = static_cast<int>(m_results.size());
    // Rounds up in integer arithmetic: 23 results give (23 + 9) / 10 = 3 pages, 20 give 2, and
    // none give 0.
    return (n + kPageSize - 1) / kPageSize;
}

// Home and previous share one state, next and last the other, because each pair is useful in the
// same direction only.
void CPatientSearchDlg::setPageButtons(bool homePre, bool nextLast)
{
    m_ui->m_btnPageHome->setEnabled(homePre);
    m_ui->m_btnPagePre->setEnabled(homePre);
    m_ui->m_btnPageNext->setEnabled(nextLast);
    m_ui->m_btnPageLast->setEnabled(nextLast);
}

// Every page change queries again, so the page shown reflects the filters and the database as they
// are now, not as they were at the previous page.
void CPatientSearchDlg::runSearch(int type)
{
    m_results.clear();
    m_results = search(filterRecord());
    // Must follow the assignment above, as pageCount reads m_results.
    const int pages = pageCount();
    switch (type) {
    case NextPage:
        ++m_page;
        if (m_page > pages) {
            // The result shrank since the page was shown: remember the last page, redraw nothing.
            m_page = pages;
            return;
        }
        // The way back is open after any step forward; the way forward only while pages remain.
        // Moving from page 2 to page 3 of 3 turns next and last off.
        setPageButtons(true, pages > m_page);
        break;
    case PreviousPage:
        // Stops at page 1, so a further step back from there shows the first page again.
        m_page = m_page <= 1 ? 1 : m_page - 1;
        if (m_page == 1)
            setPageButtons(false, pages > 1);
        else
            setPageButtons(true, pages > 1);
        break;
    case LastPage:
        m_page = pages;
        setPageButtons(true, false);
        break;
    default:
        m_page = 1;
        setPageButtons(false, pages > 1);
        break;
    }
    showPage(m_results, m_page);
}

// Works only from its arguments, not from m_results or m_page, and rebuilds the table from scratch
// on each call.
void CPatientSearchDlg::showPage(const std::vector<CPatientRecord> &results, int page)
{
    QTableWidget *table = m_ui->m_tablePatients;
    // Dropping the rows also deletes their items, including the records stored in them.
    table->setRowCount(0);
    const int n = static_cast<int>(results.size());
    if (n == 0 || page < 1)
        return;
    const int start = (page - 1) * kPageSize;
    if (start > n)
        return;
    // The last page may be short: with 23 results page 3 starts at 20 and gets min(10, 3) = 3
    // rows.
    const int rows = std::min(kPageSize, n - start);
    for (int r = 0; r < rows; ++r) {
        const CPatientRecord &rec = results[static_cast<size_t>(start + r)];
        // The first column is the row's position on this page, so it restarts at 1 on each page
        // and is no patient ID.
        const QStringList cells{QString::asprintf("%d", r + 1),
                                rec.PatientName,
                                g_app->genderText(rec.PatientGender),
                                dateCell(rec.PatientBirthday),
                                rec.PatientAge,
                                dateCell(rec.PatientDate),
                                rec.PatientDoctor,
                                rec.PatientProcState == QLatin1String("1") ? QStringLiteral("治疗完成")
                                                                           : QStringLiteral("治疗中"),
                                dateCell(rec.PatientDateEnd)};
        table->insertRow(r);
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setTextAlignment(Qt::AlignCenter);
            // The first cell carries a copy of the whole record. The click handler reads it back
            // from there, so it needs neither the page number nor an index into m_results.
            if (c == 0)
                item->setData(Qt::UserRole, QVariant::fromValue(rec));
            table->setItem(r, c, item);
        }
    }
    const int pages = (n + kPageSize - 1) / kPageSize;
    m_ui->m_labelPage->setText(g_app->langTextFmtInt("全部患者: %d, ", "Total patients: %d, ", n)
                               + g_app->langTextFmtInt("第 %d/", "Page %d/", page)
                               + g_app->langTextFmtInt("%d 页", "%d", pages));
}

void CPatientSearchDlg::on_m_btnSearch_clicked()
{
    runSearch(FirstPage);
}

void CPatientSearchDlg::searchFirstPage()
{
    // A job turning the event loop may hold the database open: the filters searched once it is over are the
    // ones set by then.
    if (busyGuard::isHeld()) {
        // One waiting search is enough: several edits made during a job lead to a single query,
        // which reads the filters when it runs.
        if (!m_searchWaiting) {
            m_searchWaiting = true;
            busyGuard::whenFree(this, [this] {
                // Cleared before the call, so that if the guard is held again by then, the new
                // call can queue itself once more instead of being swallowed by the flag.
                m_searchWaiting = false;
                searchFirstPage();
            });
        }
        return;
    }
    runSearch(FirstPage);
}

void CPatientSearchDlg::OnTextboxChanged(const QString &)
{
    searchFirstPage();
}

void CPatientSearchDlg::OnComboxChanged(int)
{
    searchFirstPage();
}

void CPatientSearchDlg::OnBnClickedButtonPatientSearchPageHome()
{
    searchFirstPage();
}

void CPatientSearchDlg::OnBnClickedButtonPatientSearchPageNext()
{
    // Unlike the home button, which waits through searchFirstPage, the other page buttons do
    // nothing while a job runs and leave m_page alone.
    if (!busyGuard::isHeld())
        runSearch(NextPage);
}

void CPatientSearchDlg::OnBnClickedButtonPatientSearchPagePre()
{
    if (!busyGuard::isHeld())
        runSearch(PreviousPage);
}

void CPatientSearchDlg::OnBnClickedButtonPatientSearchPageLast()
{
    if (!busyGuard::isHeld())
        runSearch(LastPage);
}

void CPatientSearchDlg::slot_click_patinet_table(QTableWidgetItem *item)
{
    // The window runs one job at a time: a click that a job's turn lets through is refused.
    if (!item || busyGuard::isHeld())
        return;
    // Whichever column was clicked, the record sits in column 0 of that row.
    const QTableWidgetItem *first = m_ui->m_tablePatients->item(item->row(), 0);
    if (!first)
        return;
    if (middleWidgetPatientList *list = patientList())
        list->showSearchedPatient(first->data(Qt::UserRole).value<CPatientRecord>());
}

// Shows the patient as a single click does, then closes the dialog. The guard is tested here as
// well, since otherwise the dialog would close during a job although the click itself was refused.
void CPatientSearchDlg::slot_double_click_patinet_table(QTableWidgetItem *item)
{
    if (busyGuard::isHeld())
        return;
    slot_click_patinet_table(item);
    close();
}

void CPatientSearchDlg::on_m_btnOK_clicked()
{
    if (busyGuard::isHeld())
        return;
    // Searches afresh and passes on the full result, not just the visible page.
    const std::vector<CPatientRecord> results = search(filterRecord());
    if (middleWidgetPatientList *list = patientList())
        list->showSearchResults(results);
    accept();
}

void CPatientSearchDlg::on_m_btnCancel_clicked()
{
    reject();
}

// An empty return means the user cancelled; both exports take it as the sign to stop.
QString CPatientSearchDlg::askPackageFile()
{
    const QString path =
        UiPrompter::instance()->saveFileName(this, tr("Export Patient"), QString(), tr("Patient Files (*.vxpk)"));
    return path.isEmpty() ? QString() : toNativePath(path);
}

void CPatientSearchDlg::OnBnClickedButtonPatientImportAll()
{
    // The import reloads the loaded patient after a merge, as every import does.
    middleWidgetPatientList *list = patientList();
    // The conditions are ordered: the import starts only with a list present and the guard free,
    // and the table is searched again only if the import returned something.
    if (list && !busyGuard::isHeld() && !list->importPatients().empty())
        runSearch(FirstPage);
}

void CPatientSearchDlg::OnBnClickedButtonPatientExportAll()
{
    if (busyGuard::isHeld())
        return;
    const QString path = askPackageFile();
    if (path.isEmpty())
        return;
    // The query for all patients runs after the path is known, so cancelling the file dialog costs
    // no search. The filters on the form play no part.
    if (middleWidgetPatientList *list = patientList())
        list->exportPatients(path, search(CPatientRecord()));
}

void CPatientSearchDlg::OnBnClickedButtonPatientExportSel()
{
    // Exports the hits of all pages, not only the ten rows on screen; with no hits the file dialog
    // isn't opened.
    if (m_results.empty() || busyGuard::isHeld())
        return;
    // The file dialog turns the event loop: the patients are the ones listed when the button was clicked.
    const std::vector<CPatientRecord> patients = m_results;
    const QString path = askPackageFile();
    if (path.isEmpty())
        return;
    if (middleWidgetPatientList *list = patientList())
        list->exportPatients(path, patients);
}
