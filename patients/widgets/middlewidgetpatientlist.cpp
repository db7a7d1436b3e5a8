#include "patients/widgets/middlewidgetpatientlist.h"

#include "patients/cpatientdb.h"
#include "patients/newpatient.h"
#include "patients/widgets/patientlistrow.h"
#include "patients/widgets/patientlistbuddy.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/pages.h"
#include "shell/patientlayout.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

using namespace patientListRow;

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

QString middleWidgetPatientList::currentPatientName() const
{
    return m_loaded->patientName();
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
