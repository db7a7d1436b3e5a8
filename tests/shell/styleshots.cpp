// Screenshots of every page and dialog, to show that a change of the style sheets leaves the look alone.
//   styleshots shoot <folder>             signs in to the stand-in account server, fills two patients with
//                                         photos and writes one PNG per page and dialog into folder
//   styleshots compare <before> <after>   compares the PNGs of both folders pixel by pixel; exit code 0 when
//                                         every picture is equal, else lists the differences
// Run with QT_QPA_PLATFORM=offscreen; the pictures depend on the fonts installed, so compare runs of one machine.
#include "common/accountserverprocess.h"
#include "common/patientfixture.h"
#include "account/widgets/cuserinfoupdatedlg.h"
#include "account/widgets/cuserlogindlg.h"
#include "account/widgets/cuserpasswordgetdlg.h"
#include "account/widgets/cuserpropertydlg.h"
#include "account/widgets/cuserregistedlg.h"
#include "account/widgets/verificationcodelabel.h"
#include "patients/widgets/cpatientinfodlg.h"
#include "patients/widgets/cpatientsearchdlg.h"
#include "patients/widgets/middlewidgetpatientchart.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/library/imageinfo.h"
#include "photos/library/pictureimportjob.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealignmoulddlg.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "qrcode/widgets/qrinfodlg.h"
#include "shell/widgets/aboutsysdlg.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"
#include "shell/widgets/middlewidget.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/settingoptiondlg.h"
#include "shell/widgets/uiprompter.h"

#include <QDir>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

namespace {

QString g_folder;

void shoot(QWidget *w, const QString &name)
{
    QTest::qWait(300);
    const QString path = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    QImage shot = w->grab().toImage();
    // The verification codes are random: their places are blacked out.
    QPainter painter(&shot);
    for (QLabel *label : w->findChildren<QLabel *>()) {
        if (dynamic_cast<VerificationCodeLabel *>(label))
            painter.fillRect(QRect(label->mapTo(w, QPoint(0, 0)), label->size()), Qt::black);
    }
    painter.end();
    if (!shot.save(path))
        QTextStream(stderr) << "cannot write " << path << "\n";
    QTextStream(stdout) << path << "\n";
}

template <typename Dialog>
void shootDialog(Dialog &dialog, const QString &name)
{
    dialog.show();
    shoot(&dialog, name);
    dialog.hide();
}

QImage photo(int i)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 45) % 360, 60, 230));
    QPainter p(&image);
    p.setBrush(QColor::fromHsv((i * 45 + 180) % 360, 120, 160));
    p.drawEllipse(QPoint(800, 600), 420, 520);
    return image;
}

void storePatientWithPhotos(const QString &name)
{
    CPatientRecord rec;
    rec.PatientName = name;
    rec.PatientBirthday = QStringLiteral("2010-03-04");
    rec.PatientGender = QStringLiteral("1");
    rec.PatientDoctor = QStringLiteral("张医生");
    rec.PatientDate = QStringLiteral("2024-05-06");
    rec.LastTime = QStringLiteral("2024-05-06 09:30:00");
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

int shootAll()
{
    QTemporaryDir serverDir;
    InstallSettings::reload();
    AccountServerProcess server;
    const int port = server.start(QStringLiteral(VEXILO_ACCOUNTSERVER), serverDir.filePath(QStringLiteral("data")),
                                  InstallSettings::defaultFilePath(),
                                  {QStringLiteral("--demo-user"), QStringLiteral("13900000000"),
                                   QStringLiteral("--demo-password"), QStringLiteral("vexilo123")});
    if (port <= 0) {
        QTextStream(stderr) << "the account server did not start: " << server.output() << "\n";
        return 1;
    }
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), port);

    {
        CUserLoginDlg login;
        shootDialog(login, QStringLiteral("account-login"));
    }
    {
        CUserRegisteDlg dialog;
        shootDialog(dialog, QStringLiteral("account-register"));
    }
    {
        CUserPasswordGetDlg dialog;
        shootDialog(dialog, QStringLiteral("account-password"));
    }

    QString error;
    if (g_app->m_httpOps.login(QStringLiteral("13900000000"), QStringLiteral("vexilo123"), 0, error) != 0) {
        QTextStream(stderr) << "sign-in failed: " << error << "\n";
        return 1;
    }
    // A fixed folder: its path shows on some pages.
    QDir patients(QStringLiteral("/tmp/styleshots-patients"));
    patients.removeRecursively();
    if (!patients.mkpath(QStringLiteral(".")) || !g_app->setPatientsDir(patients.path()))
        return 2;
    {
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) != 0)
            return 2;
        db.closeDataBase();
    }
    storePatientWithPhotos(QStringLiteral("王小明"));
    storePatientWithPhotos(QStringLiteral("李华"));

    MainWindow *window = PatientFixture::showMainWindow();
    window->resize(1500, 950);
    if (!QTest::qWaitForWindowExposed(window))
        return 2;
    {
        CUserInfoUpdateDlg dialog(window);
        shootDialog(dialog, QStringLiteral("account-info-update"));
    }
    {
        CUserPropertyDlg dialog(window);
        shootDialog(dialog, QStringLiteral("account-property"));
    }

    middleWidgetPatientList *list = window->m_middleWidget.m_patientList;
    middleWidgetFunctions *functions = window->m_middleWidget.m_functions;
    list->refreshSearch();
    QTest::qWait(300);
    shoot(window, QStringLiteral("main-no-patient"));
    QListWidgetItem *first = nullptr;
    for (int row = 0; row < list->m_listPatients->count(); ++row) {
        CPatientRecord rec;
        list->m_listPatients->setCurrentRow(row);
        if (list->getCurrentPatient(rec) && rec.PatientName == QStringLiteral("王小明"))
            first = list->m_listPatients->item(row);
    }
    if (!first)
        return 3;
    list->m_listPatients->setCurrentItem(first);
    emit list->m_listPatients->itemClicked(first);
    functions->m_btnFunction[0]->click();
    shoot(window, QStringLiteral("main-patient-info"));
    functions->m_btnFunction[1]->click();
    shoot(window, QStringLiteral("main-photo-library"));
    functions->m_btnFunction[2]->click();
    functions->m_pageImageAlign->m_alignCtrl->loadAlign();
    shoot(window, QStringLiteral("main-sorting"));
    functions->m_pageImageAlign->m_alignTools->m_btnPPTStart->click();
    QTest::qWait(300);
    shoot(window, QStringLiteral("main-slides"));
    functions->m_btnFunction[4]->click();
    shoot(window, QStringLiteral("main-guide"));
    functions->m_btnFunction[0]->click();

    CPatientRecord current;
    list->getCurrentPatient(current);
    {
        CPatientRecord fresh;
        CPatientInfoDlg dialog(window, &fresh, CPatientInfoDlg::NewPatient);
        shootDialog(dialog, QStringLiteral("patient-new"));
    }
    {
        CPatientInfoDlg dialog(window, &current, CPatientInfoDlg::EditPatient);
        shootDialog(dialog, QStringLiteral("patient-edit"));
    }
    {
        CPatientSearchDlg dialog(window);
        shootDialog(dialog, QStringLiteral("patient-search"));
    }
    {
        middleWidgetPatientChart dialog(window);
        shootDialog(dialog, QStringLiteral("patient-statistics"));
    }
    {
        QRInfoDlg dialog(window);
        shootDialog(dialog, QStringLiteral("qrcode"));
    }
    {
        ImageALignMouldDlg dialog(window);
        shootDialog(dialog, QStringLiteral("sorting-templates"));
    }
    {
        SettingOptionDlg dialog(window);
        shootDialog(dialog, QStringLiteral("settings"));
    }
    {
        AboutSysDlg dialog(window);
        shootDialog(dialog, QStringLiteral("about"));
    }
    for (int kind : {int(UiPrompter::Notice), int(UiPrompter::Question)}) {
        const QString name = QStringLiteral("message-box-%1").arg(kind);
        QTimer::singleShot(200, [name] {
            if (QWidget *box = QApplication::activeModalWidget()) {
                shoot(box, name);
                box->close();
            }
        });
        UiPrompter::instance()->messageBox(window, kind, QStringLiteral("患者信息已保存"));
    }
    window->hide();
    server.stop();
    patients.removeRecursively();
    return 0;
}

int compareFolders(const QString &before, const QString &after)
{
    int differing = 0;
    const QStringList names = QDir(before).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QImage a = QImage(QDir(before).filePath(name)).convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(QDir(after).filePath(name)).convertToFormat(QImage::Format_ARGB32);
        if (b.isNull() || a.size() != b.size()) {
            QTextStream(stdout) << name << ": missing or of another size\n";
            ++differing;
            continue;
        }
        int pixels = 0;
        QRect box;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    ++pixels;
                    box |= QRect(x, y, 1, 1);
                }
        if (pixels) {
            QTextStream(stdout) << name << ": " << pixels << " pixels differ in " << box.x() << "," << box.y()
                                << " " << box.width() << "x" << box.height() << "\n";
            ++differing;
        } else {
            QTextStream(stdout) << name << ": equal\n";
        }
    }
    QTextStream(stdout) << names.size() << " pictures, " << differing << " differ\n";
    return names.isEmpty() || differing ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList args = [&] {
        QStringList list;
        for (int i = 1; i < argc; ++i)
            list << QString::fromLocal8Bit(argv[i]);
        return list;
    }();
    if (args.size() == 3 && args[0] == QLatin1String("compare")) {
        QGuiApplication app(argc, argv);
        return compareFolders(args[1], args[2]);
    }
    if (args.size() != 2 || args[0] != QLatin1String("shoot")) {
        QTextStream(stderr) << "usage: styleshots shoot <folder> | styleshots compare <before> <after>\n";
        return 64;
    }
    g_folder = args[1];
    QDir().mkpath(g_folder);
    QTemporaryDir drives;
    qputenv("VEXILO_DRIVES", drives.path().toUtf8());
    CalyraApplication app(argc, argv);
    initVexiloResources();
    g_app->loadTranslator();
    return shootAll();
}
