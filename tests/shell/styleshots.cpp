// Screenshots of every page and dialog, to show that a change of the style sheets leaves the look alone.
//   styleshots shoot <folder>             signs in to the stand-in account server, fills two patients with
//                                         photos and writes one PNG per page and dialog into folder
//   styleshots compare <before> <after>   compares the PNGs of both folders pixel by pixel; exit code 0 when
//                                         every picture is equal, else lists the differences
// Run with QT_QPA_PLATFORM=offscreen; the pictures depend on the fonts installed, so compare runs of one machine.
#include "common/walkthrough.h"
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
#include "photos/library/widgets/imagethumbwidget.h"
#include "photos/library/widgets/middlewidgetimagetime.h"
#include "photos/library/widgets/mylistwidget.h"
#include "photos/library/widgets/timeliblabel.h"
#include "photos/sorting/widgets/imagealignctrl.h"
#include "photos/sorting/widgets/imagealignmoulddlg.h"
#include "photos/sorting/widgets/imagealigntools.h"
#include "photos/sorting/widgets/middlewidgetimagealign.h"
#include "qrcode/widgets/qrinfodlg.h"
#include "slideshow/widgets/imagepptctrl.h"
#include "slideshow/widgets/pptfulllabel.h"
#include "slideshow/widgets/middlewidgetimageppt.h"
#include "shell/widgets/aboutsysdlg.h"
#include "shell/widgets/middlewidgetfunctions.h"
#include "shell/widgets/mypushbutton.h"
#include "shell/widgets/settingoptiondlg.h"
#include "shell/widgets/toolbutton.h"
#include "shell/widgets/uiprompter.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

namespace {

// Output folder of a shoot run. main() sets and creates it before shootAll(), because shoot()
// builds its file paths from it.
QString g_folder;

void shoot(QWidget *w, const QString &name)
{
    // The event loop runs for 300 ms so that pending layout, style and paint events are handled
    // first; a grab at once could catch a widget that is not laid out yet.
    QTest::qWait(300);
    const QString path = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    QImage shot = w->grab().toImage();
    // The verification codes are random: their places are blacked out.
    QPainter painter(&shot);
    // A label may sit several parents deep, so mapTo() turns its own origin into coordinates of w,
    // which are those of the picture.
    for (QLabel *label : w->findChildren<QLabel *>()) {
        if (dynamic_cast<VerificationCodeLabel *>(label))
            painter.fillRect(QRect(label->mapTo(w, QPoint(0, 0)), label->size()), Qt::black);
    }
    // Painting has to end before the image is saved.
    painter.end();
    if (!shot.save(path))
        QTextStream(stderr) << "cannot write " << path << "\n";
    QTextStream(stdout) << path << "\n";
}

// Uses show() and not exec(), so the call returns and the picture can be taken from here. The
// caller keeps the dialog and has to let it live until this returns.
template <typename Dialog>
void shootDialog(Dialog &dialog, const QString &name)
{
    dialog.show();
    shoot(&dialog, name);
    dialog.hide();
}

// A new dialog of that class with that parent, shown, shot and closed.
template <typename Dialog>
void shootNewDialog(QWidget *parent, const QString &name)
{
    // The dialog is on the stack although it may have a parent: its destructor takes it off the
    // parent's child list, so the parent does not delete it again.
    Dialog dialog(parent);
    shootDialog(dialog, name);
}

// Only the name differs between calls. The dates are fixed values and not today's, so pages
// showing them look the same on each run.
void storePatientWithPhotos(const QString &name)
{
    CPatientRecord rec;
    rec.PatientName = name;
    rec.PatientBirthday = QStringLiteral("2010-03-04");
    rec.PatientGender = QStringLiteral("1");
    rec.PatientDoctor = QStringLiteral("张医生");
    // The same day is looked up later in the photo library with findTimePoint().
    rec.PatientDate = QStringLiteral("2024-05-06");
    rec.LastTime = QStringLiteral("2024-05-06 09:30:00");
    WalkThrough::storePatientWithPhotos(rec, false);
}

// Walks through the program in one session, so the order matters: each page depends on the
// sign-in, the folder and the chosen patient before it. Returns 1 when the server or the sign-in
// fails, 2 when the patient folder, the database or the main window can't be had, 3 when the
// patient can't be chosen, and 0 at the end. main() passes this on as the exit code.
int shootAll()
{
    // Declared before the server object, so on every return the server object is destroyed first
    // and its folder afterwards.
    QTemporaryDir serverDir;
    AccountServerProcess server;
    const int port = WalkThrough::startServer(server, serverDir);
    if (!port)
        return 1;

    // These three dialogs are shot before signing in and without a parent, as there is no main
    // window yet.
    shootNewDialog<CUserLoginDlg>(nullptr, QStringLiteral("account-login"));
    shootNewDialog<CUserRegisteDlg>(nullptr, QStringLiteral("account-register"));
    shootNewDialog<CUserPasswordGetDlg>(nullptr, QStringLiteral("account-password"));

    if (!WalkThrough::signIn(port))
        return 1;
    // A fixed folder: its path shows on some pages.
    QDir patients(QStringLiteral("/tmp/styleshots-patients"));
    // Patients left by an earlier run would show in the list, so the folder is emptied and made
    // anew.
    patients.removeRecursively();
    if (!patients.mkpath(QStringLiteral(".")) || !g_app->setPatientsDir(patients.path()))
        return 2;
    {
        // Opening the database once here ends the run with code 2 if that fails, before a patient
        // is stored.
        CPatientDB db;
        if (db.openDataBase(g_app->databaseFile()) != 0)
            return 2;
        db.closeDataBase();
    }
    storePatientWithPhotos(QStringLiteral("王小明"));
    storePatientWithPhotos(QStringLiteral("李华"));

    MainWindow *window = WalkThrough::showMainWindow();
    if (!window)
        return 2;
    shootNewDialog<CUserInfoUpdateDlg>(window, QStringLiteral("account-info-update"));
    shootNewDialog<CUserPropertyDlg>(window, QStringLiteral("account-property"));

    middleWidgetPatientList *list = window->m_middleWidget.m_patientList;
    middleWidgetFunctions *functions = window->m_middleWidget.m_functions;
    WalkThrough::listPatients(window);
    shoot(window, QStringLiteral("main-no-patient"));
    if (!WalkThrough::choosePatient(window, QStringLiteral("王小明")))
        return 3;
    // click() runs the same slots as a user's click. Going by the picture names, button 0 is the
    // patient page, 1 the photo library, 2 the sorting and 4 the guide; the slides are reached
    // from the sorting page.
    functions->m_btnFunction[0]->click();
    shoot(window, QStringLiteral("main-patient-info"));
    functions->m_btnFunction[1]->click();
    shoot(window, QStringLiteral("main-photo-library"));
    // Without that day in the library the viewer picture is left out and the run goes on.
    if (imageThumbWidget *day = functions->m_pageImageLib->findTimePoint(QStringLiteral("2024-05-06"))) {
        // Emitting the list's signal takes the place of a real double click on the first photo.
        emit day->m_listWidget->itemDoubleClicked(day->m_listWidget->item(0));
        shoot(window, QStringLiteral("main-photo-viewer"));
        // The viewer labels are deleted so that they do not cover the pages shot next.
        qDeleteAll(window->findChildren<timeLibLabel *>());
    }
    functions->m_btnFunction[2]->click();
    functions->m_pageImageAlign->m_alignCtrl->loadAlign();
    shoot(window, QStringLiteral("main-sorting"));
    // The text tool shows the font panels of the page and of its text cell.
    imageALignTools *tools = functions->m_pageImageAlign->m_alignTools;
    tools->m_btnText->click();
    shoot(window, QStringLiteral("main-sorting-text"));
    tools->m_btnText->click();
    functions->m_pageImageAlign->m_alignTools->m_btnPPTStart->click();
    // Together with the wait inside shoot() the slide page gets 600 ms before it is grabbed.
    QTest::qWait(300);
    shoot(window, QStringLiteral("main-slides"));
    imagePPTCtrl *slides = functions->m_pageImagePPT->m_pptCtrl;
    slides->m_btnGrid->click();
    shoot(window, QStringLiteral("main-slides-grid"));
    slides->m_btnNormal->click();
    slides->m_btnFullScreen->click();
    // The full-screen label is looked for among the top-level widgets because it is a window of
    // its own. The loop runs over a returned list, so deleting the label inside it does not upset
    // the iteration.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *full = qobject_cast<pptFullLabel *>(top)) {
            shoot(full, QStringLiteral("slides-full-screen"));
            full->m_btnDraw->click();
            shoot(full, QStringLiteral("slides-full-screen-pen"));
            full->m_btnDraw->click();
            delete full;
        }
    }
    functions->m_btnFunction[4]->click();
    shoot(window, QStringLiteral("main-guide"));
    // A custom template group beside the nine-grid one, left unsaved.
    functions->m_btnFunction[2]->click();
    imageAlignCtrl *sorting = functions->m_pageImageAlign->m_alignCtrl;
    sorting->addCustomGroup(sorting->listItemAt(0), 5);
    shoot(window, QStringLiteral("main-sorting-custom"));
    functions->m_btnFunction[0]->click();

    CPatientRecord current;
    list->getCurrentPatient(current);
    {
        // The dialog gets a pointer to the record, so the record is declared first and outlives
        // it.
        CPatientRecord fresh;
        CPatientInfoDlg dialog(window, &fresh, CPatientInfoDlg::NewPatient);
        shootDialog(dialog, QStringLiteral("patient-new"));
    }
    {
        CPatientInfoDlg dialog(window, &current, CPatientInfoDlg::EditPatient);
        shootDialog(dialog, QStringLiteral("patient-edit"));
    }
    shootNewDialog<CPatientSearchDlg>(window, QStringLiteral("patient-search"));
    shootNewDialog<middleWidgetPatientChart>(window, QStringLiteral("patient-statistics"));
    shootNewDialog<QRInfoDlg>(window, QStringLiteral("qrcode"));
    shootNewDialog<ImageALignMouldDlg>(window, QStringLiteral("sorting-templates"));
    shootNewDialog<SettingOptionDlg>(window, QStringLiteral("settings"));
    shootNewDialog<AboutSysDlg>(window, QStringLiteral("about"));
    for (int kind : {int(UiPrompter::Notice), int(UiPrompter::Question)}) {
        const QString name = QStringLiteral("message-box-%1").arg(kind);
        // The timer must be set before messageBox(), which holds up this function until the box is
        // closed. It fires inside the box's own event loop, takes the picture and closes the box,
        // and that lets the call below return. The name is captured by value.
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

// Takes the list of pictures from the before folder and looks up each name in the after folder. A
// missing or resized picture counts as one difference, and so does a picture with differing
// pixels, however many they are.
int compareFolders(const QString &before, const QString &after)
{
    int differing = 0;
    const QStringList names = QDir(before).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        // Both pictures are brought to one pixel format so that the values can be compared
        // directly. A file that can't be read stays a null image through the conversion.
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
                    // The box grows to enclose the differing pixels: (10,20) and (14,22) alone
                    // give 2 pixels in 10,20 5x3.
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
    // The condition is the whole of "empty or differing". A before folder without pictures gives
    // 1, so a mistyped path does not pass as equal.
    return names.isEmpty() || differing ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The arguments are copied before an application object exists, because Qt removes its own
    // options from argv when it starts.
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
    // Declared before the application object, so the folder is still there while the application
    // is destroyed. The variable sends the program's drive folders into it and is set before the
    // application starts.
    QTemporaryDir drives;
    qputenv("VEXILO_DRIVES", drives.path().toUtf8());
    CalyraApplication app(argc, argv);
    initVexiloResources();
    g_app->loadTranslator();
    return shootAll();
}
