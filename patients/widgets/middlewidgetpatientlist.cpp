#include "patients/widgets/middlewidgetpatientlist.h"

#include "patients/cpatientdb.h"
#include "patients/widgets/middlewidgetpatientchart.h"
#include "patients/widgets/cpatientinfodlg.h"
#include "patients/widgets/cpatientsearchdlg.h"
#include "patients/widgets/middlewidgetpatientinfo.h"
#include "patients/newpatient.h"
#include "patients/widgets/patientlistbuddy.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/pages.h"
#include "shell/widgets/toolbutton.h"
#include "shell/patientlayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMultiHash>
#include <QProgressDialog>
#include <QUrl>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// Its pictures come from the application style sheet by object name.
myPushButton *pictureButton(QWidget *parent, int size, const char *objectName, const QString &tip)
{
    auto *button = new myPushButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setFixedSize(size, size);
    button->setToolTip(tip);
    return button;
}

myPushButton *textButton(QWidget *parent, const QString &text, const QString &tip)
{
    auto *button = new myPushButton(text, parent);
    button->setFixedHeight(40);
    button->setToolTip(tip);
    return button;
}

baseWidget *block(QWidget *parent, bool border)
{
    auto *w = new baseWidget(parent);
    w->setObjectName(QStringLiteral("m_btnAlignStartBatch"));
    w->setStyleSheet(border ? QStringLiteral("QWidget#m_btnAlignStartBatch{border:1px solid #c8c8c8;}")
                            : QStringLiteral("QWidget#m_btnAlignStartBatch{border:0px;}"));
    return w;
}

// A row's data: Qt::UserRole holds its CPatientRecord, kWholeRecordRole whether that is the whole record or
// the summary a search lists (ID, name, first-visit date, state: what the row shows).
const int kWholeRecordRole = Qt::UserRole + 1;

// The record as the row holds it: whole or a summary.
CPatientRecord rowRecord(const QListWidgetItem *item)
{
    return item->data(Qt::UserRole).value<CPatientRecord>();
}

bool holdsWholeRecord(const QListWidgetItem *item)
{
    return item->data(kWholeRecordRole).toBool();
}

void setRowRecord(QListWidgetItem *item, const CPatientRecord &rec)
{
    item->setData(Qt::UserRole, QVariant::fromValue(rec));
    item->setData(kWholeRecordRole, true);
}

QListWidgetItem *newPatientItem(const CPatientRecord &rec)
{
    auto *item = new QListWidgetItem;
    setRowRecord(item, rec);
    item->setSizeHint(QSize(0, 54));
    return item;
}

// A row taking over rec: the variant holds an empty record that rec is then moved into, so the texts are
// not copied (QVariant::fromValue only copies).
QListWidgetItem *newPatientItem(CPatientRecord &&rec, bool whole)
{
    QVariant data = QVariant::fromValue(CPatientRecord());
    *static_cast<CPatientRecord *>(data.data()) = std::move(rec);
    auto *item = new QListWidgetItem;
    item->setData(Qt::UserRole, data);
    item->setData(kWholeRecordRole, whole);
    item->setSizeHint(QSize(0, 54));
    return item;
}

void visitMarks(const CPatientRecord &rec, bool &xray, bool &photo)
{
    xray = photo = false;
    for (const CTreatmentRecord &visit : rec.treatments) {
        xray = xray || visit.XRecord != 0;
        photo = photo || visit.PhotoRecord != 0;
    }
}

} // namespace

middleWidgetPatientList::middleWidgetPatientList(loadedPatient &patient, sortingSession &sorting, QWidget *parent)
    : baseWidget(parent)
    , m_loaded(&patient)
    , m_sorting(&sorting)
{
    registerPatientMetaTypes();
    setObjectName(QStringLiteral("middleWidgetPatientList"));
    setFixedWidth(250);
    setMinimumHeight(570);

    auto *searchRow = new baseWidget(this);
    searchRow->setObjectName(QStringLiteral("m_lineEdit"));
    m_lineEditSearch = new QLineEdit(searchRow);
    m_lineEditSearch->setFixedHeight(30);
    m_lineEditSearch->setObjectName(QStringLiteral("m_lineEditSearch"));
    m_lineEditSearch->setPlaceholderText(QStringLiteral("患者"));
    m_lineEditSearch->setClearButtonEnabled(true);
    m_lineEditSearch->setContextMenuPolicy(Qt::NoContextMenu);
    m_btnSearch = new myPushButton(m_lineEditSearch);
    m_btnSearch->setFixedSize(20, 20);
    m_btnSearch->setObjectName(QStringLiteral("m_btnSearch"));
    auto *inBox = new QHBoxLayout(m_lineEditSearch);
    inBox->setContentsMargins(10, 0, 0, 0);
    inBox->addWidget(m_btnSearch);
    inBox->addStretch();
    m_lineEditSearch->setTextMargins(10 + 20 + 2, 0, 0, 0);
    m_btnAdvanceSearch = pictureButton(searchRow, 32, "m_btnAdvanceSearch", QStringLiteral("高级搜索"));
    m_btnShowAll = pictureButton(searchRow, 24, "m_btnShowAll", QStringLiteral("显示所有"));
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(10, 10, 10, 10);
    searchLayout->setSpacing(5);
    searchLayout->addWidget(m_lineEditSearch, 1);
    searchLayout->addWidget(m_btnAdvanceSearch);
    searchLayout->addWidget(m_btnShowAll);

    baseWidget *listBlock = block(this, true);
    m_listPatients = new QListWidget(listBlock);
    m_listPatients->setSpacing(5);
    m_listPatients->setObjectName(QStringLiteral("m_listPatients"));
    auto *listLayout = new QVBoxLayout(listBlock);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_listPatients);
    // Rows get their widgets when they first come into view; thousands of widgets would take seconds.
    m_listPatients->setUniformItemSizes(true);
    m_listPatients->viewport()->installEventFilter(this);

    baseWidget *countRow = block(this, false);
    m_labelPatientCount = new QLabel(countRow);
    m_labelPatientCount->setFixedHeight(24);
    m_labelPatientCount->setAlignment(Qt::AlignCenter);
    m_labelPatientCount->setObjectName(QStringLiteral("m_labelPatientCount"));
    m_btnChart = pictureButton(countRow, 24, "m_btnChart", QStringLiteral("患者统计"));
    auto *countLayout = new QHBoxLayout(countRow);
    countLayout->addWidget(m_labelPatientCount, 1);
    countLayout->addWidget(m_btnChart);

    baseWidget *buttons = block(this, true);
    m_btnNewPatient = textButton(buttons, QStringLiteral("新建患者"), QStringLiteral("新建患者"));
    m_btnBatchAlign = textButton(buttons, QStringLiteral("图片批量整理"), QStringLiteral("患者图片批量整理"));
    m_btnImport = textButton(buttons, QStringLiteral("导入患者"), QStringLiteral("导入患者"));
    m_btnExport = textButton(buttons, QStringLiteral("导出患者"), QStringLiteral("导出被选择患者"));
    m_btnNewPatient->setObjectName(QStringLiteral("m_btnNewPatient"));
    m_btnBatchAlign->setObjectName(QStringLiteral("m_btnBatchAlign"));
    m_btnImport->setObjectName(QStringLiteral("m_btnImport"));
    m_btnExport->setObjectName(QStringLiteral("m_btnExport"));
    auto *buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->addWidget(m_btnNewPatient);
    buttonLayout->addWidget(m_btnBatchAlign);
    auto *packageRow = new QHBoxLayout;
    packageRow->addWidget(m_btnImport);
    packageRow->addWidget(m_btnExport);
    buttonLayout->addLayout(packageRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(searchRow);
    layout->addWidget(listBlock, 1);
    layout->addWidget(countRow);
    layout->addWidget(buttons);
    m_labelPatientCount->setText(QStringLiteral("%1 位患者").arg(0));

    connect(m_btnSearch, &QPushButton::clicked, this, &middleWidgetPatientList::slot_click_patinet_search);
    connect(m_lineEditSearch, &QLineEdit::textChanged, this, &middleWidgetPatientList::slot_patinet_text_changed);
    connect(m_btnAdvanceSearch, &QPushButton::clicked, this, &middleWidgetPatientList::slot_advance_search);
    connect(m_btnShowAll, &QPushButton::clicked, this, &middleWidgetPatientList::slot_show_all);
    connect(m_listPatients, &QListWidget::itemClicked, this, &middleWidgetPatientList::slot_click_patinet_list);
    connect(m_btnChart, &QPushButton::clicked, this, &middleWidgetPatientList::slot_patient_show_chart);
    connect(m_btnNewPatient, &QPushButton::clicked, this, &middleWidgetPatientList::slot_add_patient);
    connect(m_btnBatchAlign, &QPushButton::clicked, this, &middleWidgetPatientList::slot_btn_pic_batch_clicked);
    connect(m_btnImport, &QPushButton::clicked, this, &middleWidgetPatientList::slot_patient_import);
    connect(m_btnExport, &QPushButton::clicked, this, &middleWidgetPatientList::slot_patient_export);
}

void middleWidgetPatientList::paintEvent(QPaintEvent *event)
{
    baseWidget::paintEvent(event);
}

void middleWidgetPatientList::resizeEvent(QResizeEvent *)
{
}

bool middleWidgetPatientList::eventFilter(QObject *watched, QEvent *event)
{
    // Before the list paints, the rows it is about to show get their widgets.
    if (watched == m_listPatients->viewport() && event->type() == QEvent::Paint) {
        // Reading their records can fail; a message box opened inside a paint event would paint again.
        const CPatientDB::QuietErrors quiet;
        createVisibleRowWidgets();
    }
    return baseWidget::eventFilter(watched, event);
}

PatientListBuddy *middleWidgetPatientList::rowWidget(int row) const
{
    // The row widgets are a cache of what the rows show, so creating one does not change the panel's state.
    return const_cast<middleWidgetPatientList *>(this)->ensureRowWidget(m_listPatients->item(row));
}

CPatientRecord middleWidgetPatientList::itemRecord(QListWidgetItem *item) const
{
    if (!item)
        return CPatientRecord();
    completeRecords({item});
    // A summary must never stand for the whole record: saved back, it would empty the fields it lacks.
    return holdsWholeRecord(item) ? rowRecord(item) : CPatientRecord();
}

void middleWidgetPatientList::completeRecords(const QList<QListWidgetItem *> &items) const
{
    QVector<qint64> ids;
    QMultiHash<qint64, QListWidgetItem *> itemsOfID;
    for (QListWidgetItem *item : items) {
        if (!item || holdsWholeRecord(item))
            continue;
        const qint64 id = rowRecord(item).PatientID;
        if (!itemsOfID.contains(id))
            ids.append(id);
        itemsOfID.insert(id, item);
    }
    if (ids.isEmpty())
        return;
    std::vector<CPatientRecord> records;
    {
        // A connection of its own: rows are completed when they paint, which a progress dialog's event loop
        // can make happen while a job holds the default connection open.
        CPatientDB db(QStringLiteral("vexilo_list_rows"));
        if (db.openDataBase(g_app->databaseFile()) != 0)
            return;
        const int read = db.readPatients(ids, &records);
        db.closeDataBase();
        if (read < 0)
            return;
    }
    for (const CPatientRecord &rec : records) {
        for (auto it = itemsOfID.constFind(rec.PatientID); it != itemsOfID.cend() && it.key() == rec.PatientID; ++it)
            setRowRecord(it.value(), rec);
    }
}

PatientListBuddy *middleWidgetPatientList::existingRowWidget(QListWidgetItem *item) const
{
    return item ? static_cast<PatientListBuddy *>(m_listPatients->itemWidget(item)) : nullptr;
}

PatientListBuddy *middleWidgetPatientList::ensureRowWidget(QListWidgetItem *item)
{
    if (!item)
        return nullptr;
    if (PatientListBuddy *buddy = existingRowWidget(item))
        return buddy;
    // The marks come from the visits, so the row's whole record is read now (createVisibleRowWidgets reads
    // those of a screenful at once).
    completeRecords({item});
    const CPatientRecord rec = rowRecord(item);
    auto *buddy = new PatientListBuddy(item, m_listPatients);
    buddy->setRecord(rec);
    bool xray = false, photo = false;
    visitMarks(rec, xray, photo);
    buddy->setMarks(xray, photo);
    m_listPatients->setItemWidget(item, buddy);
    connect(buddy->m_btnEdit, &QPushButton::clicked, this, &middleWidgetPatientList::slot_patient_update_info);
    connect(buddy->m_btnDelete, &QPushButton::clicked, this, &middleWidgetPatientList::slot_patient_delete);
    connect(buddy->m_btnDir, &QPushButton::clicked, this, &middleWidgetPatientList::slot_patient_open_dir);
    return buddy;
}

void middleWidgetPatientList::createVisibleRowWidgets()
{
    const int count = m_listPatients->count();
    if (count == 0)
        return;
    // Runs a pending layout first, so that the positions asked below are current.
    m_listPatients->visualItemRect(m_listPatients->item(0));
    const QRect area = m_listPatients->viewport()->rect();
    const int x = area.width() / 2;
    // The spacing between rows hits no row, so look a few pixels further in from either edge.
    int first = -1, last = -1;
    for (int y = area.top(); y <= area.bottom() && first < 0; y += 2)
        first = m_listPatients->indexAt(QPoint(x, y)).row();
    for (int y = area.bottom(); y >= area.top() && last < 0; y -= 2)
        last = m_listPatients->indexAt(QPoint(x, y)).row();
    if (first < 0 || last < first)
        return;
    QList<QListWidgetItem *> items;
    for (int row = qMax(0, first - 1); row <= qMin(count - 1, last + 1); ++row) {
        QListWidgetItem *item = m_listPatients->item(row);
        if (!existingRowWidget(item))
            items.append(item);
    }
    completeRecords(items);
    for (QListWidgetItem *item : qAsConst(items))
        ensureRowWidget(item);
}

// ---- listing

void middleWidgetPatientList::removeAllRows()
{
    m_loadedItem = nullptr;
    // Freeing thousands of records costs more than listing the next ones: keep a reference to every row's
    // record (shared, so this copies nothing) and free them once the new list is shown.
    auto *records = new QVector<QVariant>;
    records->reserve(m_listPatients->count());
    for (int row = 0; row < m_listPatients->count(); ++row)
        records->append(m_listPatients->item(row)->data(Qt::UserRole));
    m_listPatients->clear();
    QTimer::singleShot(0, [records] { delete records; });
}

void middleWidgetPatientList::clearPatientList()
{
    const bool stored = savePatientChanges();
    removeAllRows();
    // Edits whose store failed stay with their patient, which stays loaded without its row.
    if (stored)
        forgetLoadedPatient();
}

void middleWidgetPatientList::forgetLoadedPatient()
{
    m_curRecord = CPatientRecord();
    m_loadedItem = nullptr;
    m_infoModified = false;
    // The sorting page empties with the loaded patient, and its session with it.
    m_loaded->clear();
}

bool middleWidgetPatientList::sortingModified() const
{
    return m_sorting->isModified();
}

QListWidgetItem *middleWidgetPatientList::rowOfPatient(const CPatientRecord &rec) const
{
    // A stored patient by its PatientID, one never stored (no PatientID yet) by its name.
    for (int row = 0; row < m_listPatients->count(); ++row) {
        QListWidgetItem *item = m_listPatients->item(row);
        const CPatientRecord held = rowRecord(item);
        if (rec.PatientID >= 0 ? held.PatientID == rec.PatientID
                               : held.PatientID < 0 && held.PatientName == rec.PatientName)
            return item;
    }
    return nullptr;
}

void middleWidgetPatientList::selectLoadedRow()
{
    if (!m_loaded->isLoaded())
        return;
    if (!m_loadedItem)
        m_loadedItem = rowOfPatient(m_loaded->record());
    if (m_loadedItem) {
        m_listPatients->setCurrentItem(m_loadedItem);
        m_loadedItem->setSelected(true);
    } else {
        m_listPatients->setCurrentItem(nullptr);
    }
}

void middleWidgetPatientList::loadFirstRow()
{
    if (m_listPatients->count() > 0) {
        selectRow(0);
        return;
    }
    // The edits were stored before the list was rebuilt; a failed store keeps the patient and its edits.
    if (!m_infoModified && !sortingModified())
        forgetLoadedPatient();
}

bool middleWidgetPatientList::loadedInPatientsFolder() const
{
    if (!m_loaded->isLoaded() || !g_app)
        return false;
    const QString folder = dirPathOf(m_loaded->patientDir());
    return QDir::cleanPath(QDir::fromNativeSeparators(folder)) == QDir::cleanPath(QDir::fromNativeSeparators(g_app->patientsDir()));
}

void middleWidgetPatientList::reloadLoadedPatient()
{
    if (!m_loaded->isLoaded())
        return;
    // Loaded again, the pages drop what they show: edits that cannot be stored keep the pages as they are.
    if (!savePatientChanges())
        return;
    CPatientRecord rec = m_loaded->record();
    {
        std::vector<CPatientRecord> found;
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            db.searchPatients(rec.PatientName, QString(), QString(), QString(), &found, true);
            db.closeDataBase();
        }
        for (const CPatientRecord &stored : found)
            if (stored.PatientID == rec.PatientID)
                rec = stored;
    }
    m_curRecord = rec;
    if (m_loadedItem) {
        setRowRecord(m_loadedItem, rec);
        if (PatientListBuddy *buddy = existingRowWidget(m_loadedItem))
            buddy->setRecord(rec);
    }
    m_loaded->load(rec);
}

void middleWidgetPatientList::slot_patient_info_edited()
{
    m_infoModified = true;
}

void middleWidgetPatientList::slot_visit_marks_edited(bool xray, bool photo)
{
    setRowMarks(nullptr, xray, photo);
}

void middleWidgetPatientList::slot_intake_patient_created(const CPatientRecord &record, bool firstOfImport)
{
    if (firstOfImport) {
        // Stored while the pages still show the loaded patient: an emptied page would be stored as its edits.
        // A store that failed keeps the patient loaded, and its pages with the edits.
        clearPatientList();
        if (g_mainWindow && !m_loaded->isLoaded())
            g_mainWindow->resetPatientPages();
    }
    insertPatientItem(record);
}

void middleWidgetPatientList::insertPatientItem(const CPatientRecord &rec)
{
    QListWidgetItem *item = newPatientItem(rec);
    m_listPatients->insertItem(0, item);
    m_listPatients->setCurrentItem(item);
}

void middleWidgetPatientList::listRecords(std::vector<CPatientRecord> &&records, bool whole)
{
    // The same rows and current row as inserting each record at the top from the last one, without moving
    // every row (and the view's layout) once per record.
    m_listPatients->setUpdatesEnabled(false);
    for (CPatientRecord &rec : records)
        m_listPatients->addItem(newPatientItem(std::move(rec), whole));
    records.clear();
    if (m_listPatients->count() > 0)
        m_listPatients->setCurrentRow(0);
    m_listPatients->setUpdatesEnabled(true);
}

void middleWidgetPatientList::selectRow(int row)
{
    QListWidgetItem *item = m_listPatients->item(row);
    if (!item)
        return;
    const CPatientRecord wanted = rowRecord(item);
    // Saved while the loaded row still names its patient, so a reload never loses or misplaces edits. A store
    // that failed has said so and keeps the patient loaded with its edits.
    if (!savePatientChanges()) {
        selectLoadedRow();
        return;
    }
    // The save turns the event loop: the row is found again.
    item = rowOfPatient(wanted);
    if (!item)
        return;
    m_curRecord.PatientName.clear();
    m_listPatients->setCurrentItem(item);
    item->setSelected(true);
    emit m_listPatients->itemClicked(item);
}

void middleWidgetPatientList::updatePatientCount()
{
    std::vector<CPatientRecord> all;
    int searched = -1;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            searched = db.searchPatientSummaries(QString(), QString(), QString(), QString(), &all, false);
            db.closeDataBase();
        }
    }
    notePatientCount(static_cast<int>(all.size()));
    if (searched < 0)
        m_countedFile.clear();   // counted nothing: the next search counts again
}

void middleWidgetPatientList::showListedCount()
{
    m_patientCount = m_listPatients->count();
    m_labelPatientCount->setText(QStringLiteral("%1 位患者").arg(m_patientCount));
    m_countedFile.clear();   // not the count of the database: the next search counts again
}

void middleWidgetPatientList::notePatientCount(int count)
{
    m_patientCount = count;
    m_labelPatientCount->setText(QStringLiteral("%1 位患者").arg(m_patientCount));
    const QFileInfo file(g_app->databaseFile());
    m_countedFile = file.absoluteFilePath();
    m_countedSize = file.size();
    m_countedTime = file.lastModified().toMSecsSinceEpoch();
}

void middleWidgetPatientList::refreshPatientCount()
{
    // Reading every patient again costs more than the search itself; any stored change alters the file.
    const QFileInfo file(g_app->databaseFile());
    if (file.exists() && file.absoluteFilePath() == m_countedFile && file.size() == m_countedSize
        && file.lastModified().toMSecsSinceEpoch() == m_countedTime) {
        m_labelPatientCount->setText(QStringLiteral("%1 位患者").arg(m_patientCount));
        return;
    }
    updatePatientCount();
}

void middleWidgetPatientList::refreshSearch()
{
    m_btnSearch->click();
}

void middleWidgetPatientList::showAllPatients()
{
    m_btnShowAll->click();
}

void middleWidgetPatientList::slot_show_all()
{
    if (busyGuard::isHeld()) {
        waitForJob(m_showAllWaiting, [this] { slot_show_all(); });
        return;
    }
    // A listing loads its first row: edits that cannot be stored keep the list and the loaded patient.
    if (!savePatientChanges())
        return;
    removeAllRows();
    std::vector<CPatientRecord> records;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            const QString any = QStringLiteral("*");
            db.searchPatientSummaries(any, any, any, any, &records, false);
            db.closeDataBase();
        }
    }
    listRecords(std::move(records), false);
    loadFirstRow();
    // The count stays, unless it was counted on another database (another account or patients folder).
    if (QFileInfo(g_app->databaseFile()).absoluteFilePath() != m_countedFile)
        updatePatientCount();
}

void middleWidgetPatientList::slot_patinet_text_changed(QString)
{
    m_btnSearch->click();
}

void middleWidgetPatientList::slot_click_patinet_search()
{
    // Keys typed while a job turns the event loop stay in the box; the search runs with them once it is over.
    if (busyGuard::isHeld()) {
        waitForJob(m_searchWaiting, [this] { slot_click_patinet_search(); });
        return;
    }
    if (!savePatientChanges())
        return;
    // The text as it stands after the save, which turns the event loop.
    QString text = m_lineEditSearch->text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("*");
    removeAllRows();
    std::vector<CPatientRecord> records;
    int searched = -1;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            const QString any = QStringLiteral("*");
            searched = db.searchPatientSummaries(text, any, any, any, &records, false);
            db.closeDataBase();
        }
    }
    const int found = static_cast<int>(records.size());
    listRecords(std::move(records), false);
    // "*" matches every stored name, so this listing is the count.
    const bool listedAll = searched >= 0 && text == QLatin1String("*");
    if (listedAll)
        notePatientCount(found);
    loadFirstRow();
    if (!listedAll)
        refreshPatientCount();
}

bool middleWidgetPatientList::showPatientByName(const QString &name)
{
    if (name.isEmpty())
        return false;
    if (!savePatientChanges())
        return false;
    removeAllRows();
    std::vector<CPatientRecord> records;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) == 0) {
            db.searchPatients(name, QString(), QString(), QString(), &records, true);
            db.closeDataBase();
        }
    }
    if (records.size() != 1) {
        loadFirstRow();
        return false;
    }
    insertPatientItem(records.front());
    selectRow(0);
    return true;
}

void middleWidgetPatientList::showSearchedPatient(const CPatientRecord &rec)
{
    // A row is added only for a patient that can be loaded now.
    if (!savePatientChanges()) {
        selectLoadedRow();
        return;
    }
    // The name label shows PatientName; the stored record is read so rows never shown need no widget.
    for (int row = 0; row < m_listPatients->count(); ++row) {
        if (rowRecord(m_listPatients->item(row)).PatientName == rec.PatientName) {
            selectRow(row);
            return;
        }
    }
    insertPatientItem(rec);
    selectRow(0);
}

void middleWidgetPatientList::showSearchResults(const std::vector<CPatientRecord> &records)
{
    if (records.empty())
        return;
    if (!savePatientChanges())
        return;
    removeAllRows();
    // Each record goes on top of the ones before, so the last record ends up first.
    listRecords(std::vector<CPatientRecord>(records.rbegin(), records.rend()), true);
    loadFirstRow();
}

QString middleWidgetPatientList::currentPatientName() const
{
    return m_loaded->patientName();
}

// ---- loading and saving

void middleWidgetPatientList::slot_click_patinet_list(QListWidgetItem *item)
{
    if (!item)
        return;
    // A job turning the event loop holds what a switch would replace: the switch waits until it is over.
    if (busyGuard::isHeld()) {
        m_switchWanted = rowRecord(item);
        waitForJob(m_switchWaiting, [this] {
            if (QListWidgetItem *row = rowOfPatient(m_switchWanted)) {
                m_listPatients->setCurrentItem(row);
                slot_click_patinet_list(row);
            }
        });
        return;
    }
    const CPatientRecord rec = itemRecord(item);
    if (rec.PatientName.isEmpty()) {
        // A row whose record cannot be read loads nothing, and the pages stop showing the patient loaded before
        // once its edits are stored (a store that failed has said so and keeps it loaded with them).
        if (m_loaded->isLoaded()) {
            if (savePatientChanges())
                forgetLoadedPatient();
            else
                selectLoadedRow();
        }
        return;
    }
    if (rec.PatientName == m_curRecord.PatientName)
        return;
    // The loaded patient's edits are stored first; a store that failed has said so, and the patient stays
    // loaded and selected with its edits. The save turns the event loop: the row is found again afterwards.
    if (!savePatientChanges()) {
        selectLoadedRow();
        return;
    }
    m_loadedItem = rowOfPatient(rec);
    if (!m_loadedItem)
        return;
    m_curRecord = rec;
    m_loaded->load(m_curRecord);
    // The pages follow the loaded patient, and may turn the event loop as they do: the row is found again.
    if (PatientListBuddy *buddy = ensureRowWidget(rowOfPatient(rec))) {
        buddy->showRowButtons(true);
        // The widget may have been made while the record could not be read.
        bool xray = false, photo = false;
        visitMarks(m_curRecord, xray, photo);
        buddy->setMarks(xray, photo);
    }
    if (middleWidgetFunctions *f = functionArea())
        f->m_btnFunction[0]->click();
}

void middleWidgetPatientList::waitForJob(bool &waiting, const std::function<void()> &action)
{
    if (waiting)
        return;
    waiting = true;
    busyGuard::whenFree(this, [&waiting, action] {
        waiting = false;
        action();
    });
}

bool middleWidgetPatientList::savePatientChanges()
{
    // Nothing loaded can take these edits; left set they would be written for the next patient loaded. A
    // patient of another patients folder never goes into this folder's database; its sorting page empties
    // with the next patient loaded.
    if (!m_loaded->isLoaded() || !loadedInPatientsFolder()) {
        m_infoModified = false;
        return true;
    }
    middleWidgetPatientInfo *page = infoPage();
    if (page && m_infoModified) {
        CPatientRecord rec = m_loaded->record();
        const QString name = rec.PatientName;
        page->getPatientInfo(rec);
        // The loaded patient's name identifies its folder and row; the page never renames it.
        rec.PatientName = name;
        bool stored = false;
        {
            CPatientDB db;
            // Row and visits are stored whole or not at all; the database names a failure.
            if (db.openDataBase(g_app->databaseFile()) == 0) {
                stored = db.savePatient(&rec) == 1;
                db.closeDataBase();
            }
        }
        page->setTreatmentIndexes(rec.treatments);
        if (m_loadedItem) {
            setRowRecord(m_loadedItem, rec);
            if (PatientListBuddy *buddy = existingRowWidget(m_loadedItem)) {
                bool xray = false, photo = false;
                visitMarks(rec, xray, photo);
                buddy->setMarks(xray, photo);
            }
        }
        // Edits that did not reach the database stay marked, so they are written again with the next save.
        m_infoModified = !stored;
        if (stored) {
            if (m_curRecord.PatientID == rec.PatientID && !m_curRecord.PatientName.isEmpty())
                m_curRecord = rec;
            m_loaded->update(rec);
        }
    }
    bool sortingKept = false;
    if (sortingModified()) {
        // The sorting page saves into the loaded patient's folders; its row, when listed, is current meanwhile.
        // The save turns the event loop: the row current before is found again afterwards.
        QListWidgetItem *current = m_listPatients->currentItem();
        const CPatientRecord currentRec = current ? rowRecord(current) : CPatientRecord();
        if (m_loadedItem)
            m_listPatients->setCurrentItem(m_loadedItem);
        if (imageALignTools *tools = sortingTools()) {
            emit tools->m_btnSaveAll->clicked(false);
            // The save clears the session's flag once everything is written; a failed save has said so.
            sortingKept = sortingModified();
        }
        if (current)
            if (QListWidgetItem *again = rowOfPatient(currentRec))
                m_listPatients->setCurrentItem(again);
    }
    // Edits no page can store (a list without the main window's pages) are no failed store.
    return !(page && m_infoModified) && !sortingKept;
}

imageALignTools *middleWidgetPatientList::sortingTools() const
{
    // Only the sorting page showing this list's session can save its edits.
    middleWidgetFunctions *f = functionArea();
    middleWidgetImageAlign *page = f ? f->m_pageImageAlign : nullptr;
    if (!page || !page->m_alignTools || !page->m_alignCtrl || &page->m_alignCtrl->m_session != m_sorting)
        return nullptr;
    return page->m_alignTools;
}

bool middleWidgetPatientList::getCurrentPatient(CPatientRecord &out) const
{
    QListWidgetItem *item = m_listPatients->currentItem();
    if (!item)
        return false;
    // A row whose record cannot be read names no patient: out stays untouched.
    const CPatientRecord rec = itemRecord(item);
    if (rec.PatientName.isEmpty())
        return false;
    out = rec;
    return true;
}

bool middleWidgetPatientList::hasCurrentPatient() const
{
    return m_listPatients->currentItem() != nullptr;
}

void middleWidgetPatientList::setRowMarks(QListWidgetItem *item, bool xray, bool photo)
{
    if (!item)
        item = m_listPatients->currentItem();
    if (!item)
        return;
    if (PatientListBuddy *buddy = ensureRowWidget(item))
        buddy->setMarks(xray, photo);
}

// ---- creating, editing, deleting

bool middleWidgetPatientList::createPatient(CPatientRecord &rec)
{
    if (!isValidPatientName(rec.PatientName))
        return false;
    // The folder carries the name, so any stored patient of the same name is a duplicate; nothing is made then.
    {
        std::vector<CPatientRecord> found;
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) != 0)
            return false;
        const int searched = db.searchPatients(rec.PatientName, QString(), QString(), QString(), &found, true);
        db.closeDataBase();
        if (searched < 0 || !found.empty())
            return false;
    }
    return createNewPatient(rec);
}

void middleWidgetPatientList::slot_add_patient()
{
    // The new patient is loaded: edits that cannot be stored keep the patient loaded before.
    if (busyGuard::isHeld() || !savePatientChanges())
        return;
    CPatientRecord record;
    {
        // The dialog turns the event loop; nothing else changes the list meanwhile.
        const busyGuard busy;
        CPatientInfoDlg dlg(this, &record, CPatientInfoDlg::NewPatient);
        if (dlg.exec() != QDialog::Accepted)
            return;
    }
    insertPatientItem(record);
    selectRow(0);
    updatePatientCount();
}

QListWidgetItem *middleWidgetPatientList::senderRow() const
{
    QObject *s = sender();
    auto *buddy = s ? dynamic_cast<PatientListBuddy *>(s->parent()) : nullptr;
    return buddy ? buddy->m_item : nullptr;
}

void middleWidgetPatientList::slot_patient_update_info()
{
    if (busyGuard::isHeld())
        return;
    if (QListWidgetItem *item = senderRow())
        editRow(item);
}

void middleWidgetPatientList::editRow(QListWidgetItem *item)
{
    // The dialog writes the row's stored data, so the loaded patient's pending page edits go in first; a
    // rename moves the folder the sorting edits are saved into. A store that failed keeps them, unedited.
    const bool loadedRow = item == m_loadedItem;
    const CPatientRecord key = rowRecord(item);
    if (loadedRow && !savePatientChanges())
        return;
    // The save and the dialog turn the event loop: the row is found again after each.
    item = rowOfPatient(key);
    if (!item)
        return;
    CPatientRecord copy = itemRecord(item);
    if (copy.PatientName.isEmpty())
        return;
    {
        const busyGuard busy;
        CPatientInfoDlg dlg(this, &copy, CPatientInfoDlg::EditPatient);
        if (dlg.exec() != QDialog::Accepted)
            return;
    }
    item = rowOfPatient(key);
    if (!item)
        return;
    setRowRecord(item, copy);
    if (auto *buddy = static_cast<PatientListBuddy *>(m_listPatients->itemWidget(item)))
        buddy->setRecord(copy);
    if (loadedRow && item == m_loadedItem && copy.PatientID == m_loaded->patientId()) {
        m_curRecord = copy;
        // A new name has renamed the folder on disk already: the pages follow it to the new folder.
        m_loaded->update(copy);
        m_infoModified = true;
    }
}

void middleWidgetPatientList::slot_patient_delete()
{
    if (busyGuard::isHeld())
        return;
    if (QListWidgetItem *item = senderRow())
        deleteRow(item);
}

void middleWidgetPatientList::deleteRow(QListWidgetItem *item)
{
    // PatientID and PatientName are all a delete needs; a summary holds them.
    const CPatientRecord rec = rowRecord(item);
    if (!g_app->askLangQuestionStd("确认删除该患者?", "Do you want to delete the patient?"))
        return;
    // The question turns the event loop: the row is found again.
    item = rowOfPatient(rec);
    if (!item)
        return;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) != 0)
            return;
        const int deleted = db.deletePatient(&rec);
        db.closeDataBase();
        if (deleted != 0)
            return;   // the database kept the patient: so do the list and the folder
    }
    // A failure is said in a message box, which turns the event loop: the row is found again.
    item = rowOfPatient(rec);
    const bool wasLoaded = (item && item == m_loadedItem)
                           || (m_loaded->isLoaded() && rec.PatientID >= 0 && m_loaded->patientId() == rec.PatientID);
    if (wasLoaded) {
        // Its pending edits belong to a patient that no longer exists; its pages must not show it.
        forgetLoadedPatient();
        if (g_mainWindow)
            g_mainWindow->resetPatientPages();
    }
    if (item == m_loadedItem)
        m_loadedItem = nullptr;
    delete item;
    item = nullptr;
    // Only the patient's own folder, a direct child of the patients folder, is removed.
    if (isValidPatientName(rec.PatientName)) {
        const QString dir = getPatientDir(rec);
        const QFileInfo info(dir);
        if (info.isDir() && !info.isSymLink()
            && QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QFileInfo(g_app->patientsDir()).absoluteFilePath()))
            removeDir(dir);
    }
    selectRow(0);
    if (m_listPatients->count() == 0) {
        if (g_mainWindow)
            g_mainWindow->resetPatientPages();
        forgetLoadedPatient();
    }
    updatePatientCount();
}

void middleWidgetPatientList::slot_patient_open_dir()
{
    if (busyGuard::isHeld())
        return;
    if (QListWidgetItem *item = senderRow())
        QDesktopServices::openUrl(QUrl::fromLocalFile(getPatientDir(rowRecord(item))));
}

// ---- chart and advanced search

void middleWidgetPatientList::slot_patient_show_chart()
{
    if (busyGuard::isHeld())
        return;
    // The counts include the loaded patient's pending edits (what could be stored).
    savePatientChanges();
    const busyGuard busy;
    auto *chart = new middleWidgetPatientChart(this);
    chart->exec();
    chart->deleteLater();
}

void middleWidgetPatientList::slot_advance_search()
{
    // The dialog lists and loads patients: edits that cannot be stored keep the patient loaded.
    if (busyGuard::isHeld() || !savePatientChanges())
        return;
    // Not under the busy guard: the dialog drives the list while it is open, and guards its own jobs.
    CPatientSearchDlg dlg(this);
    dlg.exec();
}


// ---- batch sorting

void middleWidgetPatientList::slot_btn_pic_batch_clicked()
{
    if (busyGuard::isHeld())
        return;
    int checked = 0;
    // Only a row that was shown can have its box ticked, so rows without a widget are skipped unmade.
    for (int row = 0; row < m_listPatients->count(); ++row) {
        PatientListBuddy *buddy = existingRowWidget(m_listPatients->item(row));
        if (buddy && buddy->m_checkSelect->isChecked())
            ++checked;
    }
    if (checked == 0) {
        g_app->showLangMessage(QStringLiteral("请选择需要图片整理的患者."), QStringLiteral("Please select patient first."));
        return;
    }
    if (!g_app->askLangQuestionStd("整理图片前，请导入患者图片库. 是否继续?",
                                   "Please import patient images before sort images. Continue?"))
        return;
    // The run empties the pages: edits that cannot be stored stop it, and the patient stays loaded with them.
    if (!savePatientChanges()) {
        selectLoadedRow();
        return;
    }
    bool pagesEmptied = false;
    {
        // The run turns the event loop for every patient; the window waits for it.
        const busyGuard busy;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const int rowCount = m_listPatients->count();
        QProgressDialog progress(QStringLiteral("正在整理......"), QString(), 0, rowCount + 2,
                                 g_mainWindow ? static_cast<QWidget *>(g_mainWindow) : this,
                                 Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(1);
        progress.setCancelButton(nullptr);
        progress.resize(width() / 2, 100);
        progress.setValue(1);
        QElapsedTimer paint;
        paint.start();
        while (paint.elapsed() < 200)
            QApplication::processEvents(QEventLoop::AllEvents, 100);

        middleWidgetFunctions *f = functionArea();
        // The rows are read afresh for each index: nothing is held across a patient's run.
        for (int j = 0; j < m_listPatients->count(); ++j) {
            progress.setValue(j + 2);
            PatientListBuddy *buddy = existingRowWidget(m_listPatients->item(j));
            if (!buddy || !buddy->m_checkSelect->isChecked())
                continue;
            m_listPatients->setCurrentRow(j);
            const CPatientRecord rec = itemRecord(m_listPatients->item(j));
            if (!isValidPatientName(rec.PatientName))
                continue;
            const QString dir = getPatientImageAlignDir(rec);
            if (!makePath(dir))
                continue;
            progress.setWindowTitle(QStringLiteral("图片批量整理 -- ") + buddy->m_labelName->text());
            if (f && f->m_pageImageAlign && f->m_pageImageAlign->m_alignCtrl)
                f->m_pageImageAlign->m_alignCtrl->startAlign(dir);
            if (g_mainWindow)
                g_mainWindow->resetPatientPages();
            pagesEmptied = true;
        }
        progress.setValue(rowCount + 2);
        QApplication::restoreOverrideCursor();
    }
    if (!pagesEmptied)
        return;
    // The pages showed the sorted patients, not the loaded one, whose edits were stored before the run: they
    // load it again (its row current), or show nothing when its row is gone meanwhile. The emptied
    // information page holds no edit of it.
    m_infoModified = false;
    if (m_loadedItem && m_loaded->isLoaded())
        selectRow(m_listPatients->row(m_loadedItem));
    else
        forgetLoadedPatient();
}
