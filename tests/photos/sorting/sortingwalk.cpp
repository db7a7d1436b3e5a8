// The main road on the sorting page under a real display, for screenshots: sign in to a running stand-in
// server, create a patient, import photos, sort, adjust a cell, save, switch patients, generate slides.
// "restore" as the first argument only reloads the patient and prints the restored cell. Run by hand.
#include "../library/photofixture.h"
#include "common/patientfixture.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/library/imagelibindex.h"
#include "photos/library/pictureimportjob.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealignctrllistitem.h"
#include "photos/sorting/widgets/imagealigngroup.h"
#include "photos/sorting/widgets/imagealignmoulddlg.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "photos/sorting/widgets/mylabelsplite.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/toolbutton.h"

#include <QDir>
#include <QImageReader>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <QTextStream>

namespace {

void wait(int ms)
{
    QTest::qWait(ms);
}

void shoot(QWidget *w, const QString &path)
{
    wait(400);
    w->grab().save(path);
    QTextStream(stdout) << "screenshot " << path << "\n";
}

QImage photo(int i)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 45) % 360, 60, 230));
    QPainter p(&image);
    p.setBrush(QColor::fromHsv((i * 45 + 180) % 360, 120, 160));
    p.drawEllipse(QPoint(800, 600), 420, 520);
    p.setPen(Qt::black);
    QFont f;
    f.setPixelSize(120);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("photo %1").arg(i));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    CalyraApplication app(argc, argv);
    initVexiloResources();
    const bool restore = argc > 1 && QByteArray(argv[1]) == "restore";
    const QString docs = qEnvironmentVariable("WALK_DOCS", QStringLiteral("docs"));
    InstallSettings::reload();
    g_app->m_settings.PatientsDir = qEnvironmentVariable("WALK_PATIENTS");
    makePath(g_app->m_settings.PatientsDir);
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), qEnvironmentVariableIntValue("VEXILO_SERVER_PORT"));
    QString error;
    if (g_app->m_httpOps.login(QStringLiteral("13900000000"), QStringLiteral("vexilo123"), 0, error) != 0) {
        QTextStream(stderr) << "sign-in failed: " << error << "\n";
        return 1;
    }
    MainWindow *window = PatientFixture::showMainWindow();
    window->resize(1500, 950);
    wait(500);
    middleWidgetPatientList *list = window->m_middleWidget.m_patientList;
    middleWidgetFunctions *functions = window->m_middleWidget.m_functions;
    imageAlignCtrl *ctrl = functions->m_pageImageAlign->m_alignCtrl;
    imageALignTools *tools = functions->m_pageImageAlign->m_alignTools;

    const QString names[] = {QStringLiteral("王小明"), QStringLiteral("李华")};
    if (!restore) {
        for (const QString &name : names) {
            CPatientRecord rec;
            rec.PatientName = name;
            PatientFixture::storePatient(rec);
            const QString src = joinPath(g_app->m_settings.PatientsDir, QStringLiteral("src-") + name);
            makePath(src);
            image_time_info group;
            group.lib_dir = getPatientImageAlignDir(name);
            group.dir_name = QStringLiteral("2024-05-06");
            for (int i = 0; i < 8; ++i) {
                image_file_info info;
                info.file_name = joinPath(src, QStringLiteral("IMG_%1.jpg").arg(i));
                photo(i).save(info.file_name, "JPG", 92);
                info.src_file_name = fileNameOf(info.file_name);
                info.src_file_datetime = QStringLiteral("2024-05-06 09:30:0%1").arg(i);
                group.file_list.push_back(info);
            }
            pictureImportJob job(group.lib_dir, {group});
            job.run();
        }
    }
    list->refreshSearch();
    wait(300);
    // The first patient: load its row, then the sorting page sorts it.
    QListWidgetItem *first = nullptr;
    for (int row = 0; row < list->m_listPatients->count(); ++row) {
        CPatientRecord rec;
        list->m_listPatients->setCurrentRow(row);
        if (list->getCurrentPatient(rec) && rec.PatientName == names[0])
            first = list->m_listPatients->item(row);
    }
    if (!first)
        return 2;
    list->m_listPatients->setCurrentItem(first);
    emit list->m_listPatients->itemClicked(first);
    functions->m_btnFunction[1]->click();
    wait(300);
    if (!restore)
        shoot(window, docs + QStringLiteral("/photos-library-thumbnails.png"));
    functions->m_btnFunction[2]->click();
    ctrl->loadAlign();
    wait(600);
    if (ctrl->m_groupList.empty())
        return 3;
    myLabelSplite *front = nullptr;
    for (myLabelSplite *c : ctrl->m_groupList[0]->group_widget->m_cells)
        if (c->m_viewName == QStringLiteral("正面"))
            front = c;
    if (restore) {
        QTextStream(stdout) << "restored 正面: rotateDegree " << front->rotateDegree << " gray " << front->gray
                            << " zoom bbox " << front->bbox1.width() << "x" << front->bbox1.height() << "\n";
        shoot(window, docs + QStringLiteral("/sorting-restored.png"));
        return 0;
    }
    shoot(window, docs + QStringLiteral("/sorting-nine-grid.png"));

    front->setSelected(true);
    wait(300);
    for (int i = 0; i < 8; ++i)
        tools->m_btnRotateLeft->click();
    tools->m_btnZoomIn->click();
    tools->m_btnZoomIn->click();
    wait(100);
    tools->m_btnGray->click();
    tools->m_btnEyeLine->click();
    shoot(window, docs + QStringLiteral("/sorting-adjusted.png"));
    tools->m_btnSaveAll->click();
    const QString result = joinPath3(getPatientImageAlignDir(names[0]), QStringLiteral("align_result"),
                                     QStringLiteral("2024-05-06"));
    for (const QString &file : listImageFileNames(result))
        QTextStream(stdout) << "saved " << file << " decodes " << !QImageReader(joinPath(result, file)).read().isNull()
                            << "\n";

    // The template chooser, and a custom group of two faces.
    {
        ImageALignMouldDlg dialog(window);
        dialog.show();
        wait(300);
        shoot(&dialog, docs + QStringLiteral("/sorting-template-chooser.png"));
    }
    ctrl->addCustomGroup(ctrl->listItemAt(0), 5);
    wait(300);
    shoot(window, docs + QStringLiteral("/sorting-custom-group.png"));
    ctrl->listItemAt(0)->m_btnDate->click();

    // Slides, then a patient switch with an unsaved edit.
    wait(300);
    tools->m_btnPPTStart->click();
    wait(500);
    shoot(window, docs + QStringLiteral("/sorting-slides.png"));
    const QString ppt = joinPath(getPatientImageAlignDir(names[0]), QStringLiteral("ppt_align"));
    QTextStream(stdout) << "ppt_align: " << QDir(ppt).entryList(QDir::Files).join(QLatin1Char(' ')) << "\n";
    functions->m_btnFunction[2]->click();
    front->setSelected(true);
    tools->m_btnRotateRight->click();
    QTextStream(stdout) << "modified before switch " << list->m_alignModified << "\n";
    for (int row = 0; row < list->m_listPatients->count(); ++row)
        if (list->m_listPatients->item(row) != first) {
            list->m_listPatients->setCurrentRow(row);
            emit list->m_listPatients->itemClicked(list->m_listPatients->item(row));
        }
    wait(300);
    QTextStream(stdout) << "modified after switch " << list->m_alignModified << " current " << list->currentPatientName()
                        << "\n";
    return 0;
}
