// Batch sorting of the patient list panel: the sorting page sorts the pictures of every ticked patient.
#include "patients/widgets/middlewidgetpatientlist.h"

#include "patients/widgets/patientlistbuddy.h"
#include "patients/widgets/patientlistrow.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "shell/filehelpers.h"
#include "shell/patientlayout.h"
#include "shell/widgets/busyguard.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/widgets/mainwindow.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>

using namespace patientListRow;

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
