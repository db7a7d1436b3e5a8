// The first thing in every test's main(), before the application object exists: a fresh folder of the test's
// own for its temporary files (TMPDIR, where the program's shared memory keys live), its drive root
// (VEXILO_DRIVES: settings, accounts, the file association) and Qt's standard locations, so that a test run
// by hand meets neither a running program nor another test.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

class TestStartup
{
public:
    TestStartup()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (!m_root.isValid() || !QDir().mkpath(tempDir()) || !QDir().mkpath(drivesDir())) {
            std::fprintf(stderr, "cannot make the test's own folder under %s\n", qPrintable(QDir::tempPath()));
            std::exit(1);
        }
        qputenv("TMPDIR", QFile::encodeName(tempDir()));
        qputenv("VEXILO_DRIVES", QFile::encodeName(drivesDir()));
    }
    TestStartup(const TestStartup &) = delete;
    TestStartup &operator=(const TestStartup &) = delete;

    // The folder all of it lives in; removed when the test ends.
    QString root() const { return m_root.path(); }
    QString tempDir() const { return m_root.filePath(QStringLiteral("tmp")); }
    QString drivesDir() const { return m_root.filePath(QStringLiteral("drives")); }

private:
    QTemporaryDir m_root {QDir::tempPath() + QStringLiteral("/vexilo-test-XXXXXX")};
};

// QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN with the start-up first.
#define VEXILO_TEST_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        TestStartup startup; \
        QTEST_MAIN_IMPL(TestObject) \
    }

#define VEXILO_TEST_GUILESS_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        TestStartup startup; \
        QCoreApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true); \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }

#define VEXILO_TEST_APPLESS_MAIN(TestObject) \
    int main(int argc, char *argv[]) \
    { \
        TestStartup startup; \
        TestObject tc; \
        QTEST_SET_MAIN_SOURCE_PATH \
        return QTest::qExec(&tc, argc, argv); \
    }
