// The set-up of the tests that drive the sorting page against the stand-in account server: the server on
// loopback with a demo account, the program signed in to it and the main window shown; and a fresh patients
// folder and prompter for each test.
#pragma once

#include "common/accountserverprocess.h"
#include "common/patientfixture.h"
#include "common/recordingprompter.h"
#include "patients/widgets/middlewidgetpatientlist.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/installsettings.h"
#include "shell/widgets/mainwindow.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace SignedInSetup {

// Fails the calling test function (which then returns) when the server does not start or the sign-in fails.
inline void start(AccountServerProcess &server, const QTemporaryDir &serverDir, const char *user,
                  const char *password, const QStringList &extraArguments, int connectMs, int replyMs)
{
    QVERIFY(serverDir.isValid());
    InstallSettings::reload();
    const int port = server.start(QStringLiteral(VEXILO_ACCOUNTSERVER), serverDir.filePath(QStringLiteral("data")),
                                  InstallSettings::defaultFilePath(),
                                  QStringList {QStringLiteral("--demo-user"), QLatin1String(user),
                                               QStringLiteral("--demo-password"), QLatin1String(password)}
                                      + extraArguments);
    QVERIFY2(port > 0, server.output().constData());
    g_app->m_httpOps.setServer(QStringLiteral("127.0.0.1"), port);
    g_app->m_httpOps.setTimeouts(connectMs, replyMs);
    QString error;
    QCOMPARE(g_app->m_httpOps.login(QLatin1String(user), QLatin1String(password), 0, error), 0);
    MainWindow *window = PatientFixture::showMainWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

inline void stop(AccountServerProcess &server)
{
    server.stop();
    QVERIFY2(!server.printedSanitizerReport(), server.output().constData());
}

// A new patients folder and prompter; the patient list and pages emptied.
inline void freshPatients(std::unique_ptr<QTemporaryDir> &dir, std::unique_ptr<RecordingPrompter> &prompter)
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    g_app->m_settings.PatientsDir = dir->path();
    prompter.reset(new RecordingPrompter);
    g_mainWindow->m_middleWidget.m_patientList->clearPatientList();
    g_mainWindow->resetPatientPages();
}

} // namespace SignedInSetup
