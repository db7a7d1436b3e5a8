// Shared set-up of the patient tests: the application around a test, a fresh patients folder with its
// database, stored patients and the shown main window.
#pragma once

#include "common/teststartup.h"
#include "patients/cpatientdb.h"
#include "patients/cpatientrecord.h"
#include "resources/vexiloresources.h"
#include "shell/widgets/calyraapplication.h"
#include "shell/filehelpers.h"
#include "shell/widgets/mainwindow.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace PatientFixture {

// main() of a test: the test's own folders (TestStartup), the application with its resources, then setup (e.g.
// loading the translation), then the test object T run by QTest.
template <typename T>
int runTest(int argc, char **argv, const std::function<void()> &setup = {})
{
    TestStartup startup;
    CalyraApplication app(argc, argv);
    initVexiloResources();
    if (setup)
        setup();
    T test;
    return QTest::qExec(&test, argc, argv);
}

// Sets the 16 bytes of the application's file key to first, first + 1, ...
inline void setFileKey(unsigned char first)
{
    for (int i = 0; i < 16; ++i)
        g_app->m_fileKey[i] = static_cast<unsigned char>(first + i);
}

// For init(): points the application at the new patients folder "<root>/p<round>" and creates its empty
// database. A failure fails the running test, which then does not run.
inline void useFreshPatientsFolder(const QString &root, int round)
{
    const QString dir = joinPath(root, QStringLiteral("p%1").arg(round));
    QVERIFY(makePath(dir));
    QVERIFY(g_app->setPatientsDir(dir));
    CPatientDB db;
    QCOMPARE(db.openDataBase(g_app->databaseFile()), 0);
    db.closeDataBase();
}

// Inserts rec into the current database and, when its name is a valid folder name, makes its patient folder;
// with recordFile also writes the record file "<name>.vxpf" holding "record" there. Returns rec as stored
// (with its PatientID).
inline CPatientRecord storePatient(CPatientRecord rec, bool recordFile = true)
{
    CPatientDB db;
    if (db.openDataBase(g_app->databaseFile()) == 0) {
        db.insertPatient(&rec);
        db.closeDataBase();
    }
    if (isValidPatientName(rec.PatientName)) {
        makePath(getPatientDir(rec));
        if (recordFile)
            writeFileBytes(joinPath(getPatientDir(rec), rec.PatientName + QStringLiteral(".vxpf")),
                           QByteArray("record"));
    }
    return rec;
}

// Makes the program's main window the application's, sizes it 1200 x 800 and shows it. The caller waits
// until it is exposed.
inline MainWindow *showMainWindow()
{
    MainWindow *window = MainWindow::instance();
    g_app->m_mainWindow = window;
    window->resize(1200, 800);
    window->show();
    return window;
}

} // namespace PatientFixture
