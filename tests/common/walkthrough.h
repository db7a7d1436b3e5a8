// The set-up of the programs that walk through the pages for screenshots: the stand-in account server with the
// demo account, the program signed in to it, patients with photographs and the main window with a patient
// chosen in its list.
#pragma once

#include "common/accountserverprocess.h"
#include "common/patientfixture.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "photos/library/imageinfo.h"
#include "photos/library/pictureimportjob.h"
#include "shell/jobcontext.h"
#include "shell/filehelpers.h"
#include "shell/installsettings.h"
#include "shell/widgets/middlewidget.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QWidget>

namespace WalkThrough {

const char kDemoUser[] = "13900000000";
const char kDemoPassword[] = "vexilo123";
// The time point the photographs are imported into.
const char kDay[] = "2024-05-06";

// The walk's report: one line a check, "ok ..." or "LOST ...", the losses counted for the exit status.
inline int g_losses = 0;

inline void check(bool good, const QString &what, const QString &detail = QString())
{
    if (!good)
        ++g_losses;
    QTextStream(stdout) << (good ? "ok " : "LOST ") << what << (detail.isEmpty() ? QString() : " (" + detail + ")")
                        << "\n";
}

// A screenshot of w once what was just done has been painted.
inline void shoot(QWidget *w, const QString &path, int settleMs = 400)
{
    QTest::qWait(settleMs);
    w->grab().save(path);
    QTextStream(stdout) << "screenshot " << path << "\n";
}

// Photograph i of a patient: a 1600 x 1200 plain colour with an ellipse of the opposite hue; with label, the
// text "photo <i>" in the middle.
inline QImage photo(int i, bool label)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 45) % 360, 60, 230));
    QPainter p(&image);
    p.setBrush(QColor::fromHsv((i * 45 + 180) % 360, 120, 160));
    p.drawEllipse(QPoint(800, 600), 420, 520);
    if (label) {
        p.setPen(Qt::black);
        QFont f;
        f.setPixelSize(120);
        p.setFont(f);
        p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("photo %1").arg(i));
    }
    return image;
}

// Stores rec (PatientFixture::storePatient) and imports eight photographs (photo()) into its time point kDay,
// taken one second apart from 09:30:00; the JPEG sources are left in "<patients folder>/src-<name>".
inline void storePatientWithPhotos(const CPatientRecord &rec, bool labelledPhotos)
{
    PatientFixture::storePatient(rec);
    const QString src = joinPath(g_app->m_settings.PatientsDir, QStringLiteral("src-") + rec.PatientName);
    makePath(src);
    image_time_info group;
    group.lib_dir = getPatientImageAlignDir(rec.PatientName);
    group.dir_name = QLatin1String(kDay);
    for (int i = 0; i < 8; ++i) {
        image_file_info info;
        info.file_name = joinPath(src, QStringLiteral("IMG_%1.jpg").arg(i));
        photo(i, labelledPhotos).save(info.file_name, "JPG", 92);
        info.src_file_name = fileNameOf(info.file_name);
        info.src_file_datetime = QStringLiteral("%1 09:30:0%2").arg(QLatin1String(kDay)).arg(i);
        group.file_list.push_back(info);
    }
    pictureImportJob job(group.lib_dir, {group});
    jobContext context;
    job.run(context);
}

// Starts the stand-in server with the demo account, its data in dataDir; returns its port, or 0 after printing
// the server's output.
inline int startServer(AccountServerProcess &server, const QTemporaryDir &dataDir)
{
    InstallSettings::reload();
    const int port = server.start(QStringLiteral(VEXILO_ACCOUNTSERVER), dataDir.filePath(QStringLiteral("data")),
                                  InstallSettings::defaultFilePath(),
                                  {QStringLiteral("--demo-user"), QLatin1String(kDemoUser),
                                   QStringLiteral("--demo-password"), QLatin1String(kDemoPassword)});
    if (port <= 0)
        QTextStream(stderr) << "the account server did not start: " << server.output() << "\n";
    return port > 0 ? port : 0;
}

// Signs the program in with the demo account at the server on loopback port; false after printing why not.
inline bool signIn(int port)
{
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), port);
    QString error;
    if (g_app->m_httpOps.login(QLatin1String(kDemoUser), QLatin1String(kDemoPassword), 0, error) != 0) {
        QTextStream(stderr) << "sign-in failed: " << error << "\n";
        return false;
    }
    return true;
}

// The main window shown at 1500 x 950 and exposed, or null. It is not maximized: the test platform's screen is
// smaller than a clinic's.
inline MainWindow *showMainWindow()
{
    MainWindow *window = PatientFixture::showMainWindow();
    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    window->resize(1500, 950);
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// Fills the patient list from the database, as a search for everything does.
inline void listPatients(MainWindow *window)
{
    window->m_middleWidget.m_patientList->refreshSearch();
    QTest::qWait(300);
}

// Loads the listed patient of that name as a click on its row does; returns the row's item, or null when the
// list has no such patient.
inline QListWidgetItem *choosePatient(MainWindow *window, const QString &name)
{
    middleWidgetPatientList *list = window->m_middleWidget.m_patientList;
    QListWidgetItem *found = nullptr;
    for (int row = 0; row < list->m_listPatients->count(); ++row) {
        CPatientRecord rec;
        list->m_listPatients->setCurrentRow(row);
        if (list->getCurrentPatient(rec) && rec.PatientName == name)
            found = list->m_listPatients->item(row);
    }
    if (!found)
        return nullptr;
    list->m_listPatients->setCurrentItem(found);
    emit list->m_listPatients->itemClicked(found);
    return found;
}

} // namespace WalkThrough
