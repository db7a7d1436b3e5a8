// The sorting panel of the QR code window: folders, scan, groups, result table and the patient import.
#include "qrcode/widgets/qrinfodlg.h"

#include "patients/cpatientrecord.h"
#include "patients/lanepatientdb.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/library/pictureimportjob.h"
#include "photos/library/widgets/imagetimelinectrl.h"
#include "qrcode/patientqrtext.h"
#include "qrcode/qrphotosorter.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"
#include "shell/jobcontext.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/pages.h"
#include "shell/widgets/uiprompter.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kAllDoctors = QStringLiteral("全部");

// The window-modal progress dialog of the scan and the sort, with the wait cursor for its whole life.
class SortProgress
{
public:
    SortProgress(QWidget *window, const QString &title, const QString &label, int maximum)
        : m_dialog(label, QString(), 0, maximum, window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        m_dialog.setCancelButton(nullptr);
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(1);
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_dialog.setWindowTitle(title);
        m_dialog.resize(window->width() / 2, 100);
        m_dialog.show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        g_app->beginBusy();
    }
    ~SortProgress()
    {
        g_app->endBusy();
        QApplication::restoreOverrideCursor();
        m_dialog.close();
    }
    // The job's context: the dialog's bar as its progress, the pending events let through at every turn.
    jobContext &context() { return m_context; }

private:
    QProgressDialog m_dialog;
    jobContext m_context{[]() { QCoreApplication::processEvents(); },
                         [this](int value, int maximum, const QString &) {
                             if (maximum != m_dialog.maximum())
                                 m_dialog.setMaximum(maximum);
                             m_dialog.setValue(value);
                         }};
};

} // namespace

QGroupBox *QRInfoDlg::createSortPanel()
{
    m_groupSort = new QGroupBox(tr("图片分选"), this);
    m_groupSort->setStyleSheet(panelStyleSheet());

    auto *labelImport = new QLabel(QStringLiteral("图片导入目录: "), m_groupSort);
    m_editImportDir = new QLineEdit(m_groupSort);
    m_editImportDir->setEnabled(false);
    m_pushButtonImport = new myPushButton(tr("浏览"), m_groupSort);
    m_pushButtonImport->setFixedWidth(120);
    connect(m_pushButtonImport, &QPushButton::clicked, this, &QRInfoDlg::on_pushButtonImport_clicked);

    auto *labelExport = new QLabel(QStringLiteral("图片导出目录: "), m_groupSort);
    m_editExportDir = new QLineEdit(m_groupSort);
    m_editExportDir->setEnabled(false);
    m_pushButtonExport = new myPushButton(tr("浏览"), m_groupSort);
    m_pushButtonExport->setFixedWidth(120);
    connect(m_pushButtonExport, &QPushButton::clicked, this, &QRInfoDlg::on_pushButtonExport_clicked);

    auto *labelDoctors = new QLabel(QStringLiteral("主治医生列表: "), m_groupSort);
    m_comboDoctorList = new QComboBox(m_groupSort);
    m_pushButtonStart = new myPushButton(tr("分选"), m_groupSort);
    m_pushButtonStart->setFixedWidth(120);
    connect(m_pushButtonStart, &QPushButton::clicked, this, &QRInfoDlg::on_pushButtonStart_clicked);

    m_tableResult = new QTableWidget(m_groupSort);
    setupResultTable(m_tableResult);
    // Its own sheet: from the application sheet the transparent background does not reach the table's viewport.
    m_tableResult->setStyleSheet(
        QStringLiteral("QTableWidget{background:transparent;border:0px;border-bottom:1px solid #c8c8c8;}"));

    m_pushButtonImportPatients = new myPushButton(QStringLiteral("导入患者库"), m_groupSort);
    m_pushButtonImportPatients->setFixedHeight(35);
    // Its own sheet: the group's sheet would outrank an application rule for a push button inside the group.
    m_pushButtonImportPatients->setStyleSheet(QStringLiteral(
        "QPushButton{border-image:url(:/image/middlewidget/patient_list/patient_new_btn.png);font-size:22px;"
        "font-family:微软雅黑;color:white;}"
        "QPushButton::hover{border-image:url(:/image/middlewidget/patient_list/patient_new_btn.png);}"
        "QPushhButton::pressed{border-image:url(:/image/middlewidget/patient_list/patient_new_btn.png);}"));
    connect(m_pushButtonImportPatients, &QPushButton::clicked, this, &QRInfoDlg::slot_import_patients);

    auto *layout = new QVBoxLayout(m_groupSort);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);
    auto *rowImport = new QHBoxLayout;
    rowImport->addWidget(labelImport);
    rowImport->addWidget(m_editImportDir);
    rowImport->addWidget(m_pushButtonImport);
    auto *rowExport = new QHBoxLayout;
    rowExport->addWidget(labelExport);
    rowExport->addWidget(m_editExportDir);
    rowExport->addWidget(m_pushButtonExport);
    auto *rowDoctor = new QHBoxLayout;
    rowDoctor->addWidget(labelDoctors);
    rowDoctor->addWidget(m_comboDoctorList, 1);
    rowDoctor->addWidget(m_pushButtonStart);
    auto *rowButton = new QHBoxLayout;
    rowButton->addStretch(3);
    rowButton->addWidget(m_pushButtonImportPatients, 2);
    rowButton->addStretch(3);
    layout->addLayout(rowImport);
    layout->addLayout(rowExport);
    layout->addLayout(rowDoctor);
    layout->addWidget(m_tableResult, 1);
    layout->addLayout(rowButton);
    return m_groupSort;
}

void QRInfoDlg::on_pushButtonImport_clicked()
{
    const QString dir = UiPrompter::instance()->existingDirectory(this, QStringLiteral("设置图片文件导入路径"), QString());
    if (pathExists(dir))
        m_editImportDir->setText(dir);
}

void QRInfoDlg::on_pushButtonExport_clicked()
{
    const QString dir = UiPrompter::instance()->existingDirectory(this, QStringLiteral("设置图片文件导出路径"), QString());
    if (pathExists(dir))
        m_editExportDir->setText(dir);
}

void QRInfoDlg::on_pushButtonStart_clicked()
{
    const QString importDir = m_editImportDir->text().trimmed();
    const QString exportDir = m_editExportDir->text().trimmed();
    if (pathExists(importDir) && pathExists(exportDir)) {
        scanImportFolder();
        sortPhotosIntoGroups();
    } else {
        g_app->showMessageStd("图片导入/导出路径无效!");
    }
}

void QRInfoDlg::scanImportFolder()
{
    m_qrFiles.clear();
    m_tableResult->setRowCount(0);
    SortProgress progress(this, QStringLiteral("图片导入"), QStringLiteral("正在导入图片......"), 5);
    m_qrFiles = QRPhotoSorter::scanFolder(m_editImportDir->text().trimmed(), progress.context());

    const QString remembered = m_comboDoctorList->currentText();
    m_comboDoctorList->clear();
    m_comboDoctorList->addItem(kAllDoctors);
    m_comboDoctorList->addItems(QRPhotoSorter::doctorsOf(m_qrFiles));
    const int index = m_comboDoctorList->findText(remembered, Qt::MatchExactly);
    m_comboDoctorList->setCurrentIndex(index >= 0 ? index : 0);
}

void QRInfoDlg::sortPhotosIntoGroups()
{
    if (m_qrFiles.empty()) {
        g_app->showMessageStd("图片导入文件夹为空!");
        return;
    }
    const QString exportDir = m_editExportDir->text().trimmed();
    std::vector<qrcode_file> groups;
    QRSortReport report;
    {
        SortProgress progress(this, QStringLiteral("图片分选"), QStringLiteral("正在分选图片......"), 3);
        QString doctor = m_comboDoctorList->currentText();
        if (doctor == kAllDoctors)
            doctor = QRPhotoSorter::commonDoctor();
        groups = QRPhotoSorter::sortIntoGroups(m_qrFiles, exportDir, doctor, progress.context(), &report);
    }
    m_sortedExportDir = exportDir;
    for (const qrcode_file &group : groups)
        insertResultRow(m_tableResult, group);
    if (!report.complete())
        g_app->showMessage(report.text());
}

void QRInfoDlg::insertResultRow(QTableWidget *table, const qrcode_file &group)
{
    table->insertRow(0);
    table->setItem(0, 0, centredItem(group.PatientDoctor));
    QTableWidgetItem *nameItem = centredItem(group.PatientName);
    nameItem->setData(Qt::UserRole, QVariant::fromValue(group));
    table->setItem(0, 1, nameItem);
    table->setItem(0, 2, centredItem(patientGenderText(group.PatientGender)));
    table->setItem(0, 3, centredItem(group.PatientTrueID));
    table->setItem(0, 4, centredItem(group.PatientBirthday));
    table->setItem(0, 5, centredItem(group.QRCodeDateTime));
    // The names come from a photographed code: they are shown as text, and the link is a file URL.
    auto *link = new QLabel(this);
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(false);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    const QString url = QUrl::fromLocalFile(group.ExportDir).toString(QUrl::FullyEncoded);
    link->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), group.ExportDir.toHtmlEscaped()));
    connect(link, &QLabel::linkActivated, this, &QRInfoDlg::slot_openDstDir);
    table->setCellWidget(0, 6, link);
}

void QRInfoDlg::slot_openDstDir(QString link)
{
    const QUrl url(link);
    const QString path = url.isLocalFile() ? url.toLocalFile() : link;
    // Only a group folder of the last sort is opened, never another place a link could name.
    if (!QRPhotoSorter::isFolderInside(path, m_sortedExportDir))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

CPatientRecord QRInfoDlg::patientOfGroup(const qrcode_file &group)
{
    CPatientRecord record;
    record.PatientName = group.PatientName;
    record.PatientBirthday = group.PatientBirthday;
    // Only the two codes a patient code carries; anything else is left unset.
    if (group.PatientGender == QLatin1String("0") || group.PatientGender == QLatin1String("1"))
        record.PatientGender = group.PatientGender;
    record.PatientDoctor = group.PatientDoctor;
    record.PatientProcState = QStringLiteral("0");
    // The record has no field of its own for the clinic's record number: it goes into the notes.
    if (!group.PatientTrueID.isEmpty())
        record.DiagnosisNotes = QStringLiteral("病历号: ") + group.PatientTrueID;
    return record;
}

void QRInfoDlg::slot_import_patients()
{
    middleWidgetPatientList *list = patientList();
    if (!list)
        return;
    if (m_tableResult->rowCount() == 0) {
        list->updatePatientCount();
        return;
    }
    // The loaded patient's edits belong to that patient: store them before the list and pages change. A store
    // that failed has been said; nothing is made until they are stored, and the patient stays loaded with them.
    if (!list->savePatientChanges())
        return;
    int count = 0;
    bool first = true;
    QStringList vanished;
    // What every patient's import left out, told once when the intake is done.
    pictureImportResult leftOut;
    // The new patients' rows go in on the disk lane, through one connection for the whole intake: their
    // commits wait for the disk there while the window turns.
    jobContext rowsContext([]() { QCoreApplication::processEvents(); });
    LanePatientDB rows(rowsContext, g_app->databaseFile(), InstallSettings::instance().dbPassphrase);
    for (int row = 0; row < m_tableResult->rowCount(); ++row) {
        QTableWidgetItem *item = m_tableResult->item(row, 1);
        const qrcode_file group = item ? item->data(Qt::UserRole).value<qrcode_file>() : qrcode_file();
        // A group folder removed since the sort has no photographs to bring: no patient is made for it, so
        // a later import after a new sort still finds the name free.
        if (!QRPhotoSorter::isFolderInside(group.ExportDir, m_sortedExportDir)) {
            vanished << QStringLiteral("%1 (%2)").arg(group.PatientName, group.ExportDir);
            continue;
        }
        CPatientRecord record = patientOfGroup(group);
        bool created = false;
        {
            // The row's step turns the event loop: nothing else starts meanwhile.
            const busyGuard busy;
            created = list->createPatient(record, &rows);
        }
        if (!created)
            continue;
        emit patientCreated(record, first);
        first = false;
        const QString libDir = getPatientImageAlignDir(record);
        if (libDir.isEmpty() || !makePath(libDir))
            continue;
        if (imageTimeLineCtrl *control = libraryBar())
            control->importPictureDir(libDir, group.ExportDir, &leftOut);
        ++count;
    }
    {
        const busyGuard busy;
        rows.close();
    }
    // The list holds only this import's patients once one was made: the count says how many it shows.
    if (first)
        list->updatePatientCount();
    else
        list->showListedCount();
    QStringList notices;
    const QString photos = leftOut.notice();
    if (!photos.isEmpty())
        notices << photos;
    if (!vanished.isEmpty())
        notices << QStringLiteral("以下患者的分选文件夹已不存在, 未导入:\n") + vanished.join(QLatin1Char('\n'));
    if (!notices.isEmpty())
        g_app->showMessage(notices.join(QLatin1Char('\n')));
    if (count > 0
        && g_app->askLangQuestionFmtStr("导入 %s 个患者成功! 关闭该图片分选窗口?",
                                        "Import %s patinets sucessful! Close this windows?", std::to_string(count)))
        close();
}
