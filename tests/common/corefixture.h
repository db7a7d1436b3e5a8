// main() of a core test: the test's own folders, the Qt application object, the CoreTestApp services as g_app
// and the program's resources, then the test object run by QTest. No widgets.
#pragma once

#include "common/coretestapp.h"
#include "common/teststartup.h"
#include "resources/vexiloresources.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtTest>

#include <functional>

namespace CoreFixture {

// App: QCoreApplication, or QGuiApplication for a test that paints text or makes pixmaps. setup runs after the
// services exist, before the test object is made.
template <typename T, typename App = QCoreApplication>
int runTest(int argc, char **argv, const std::function<void()> &setup = {})
{
    TestStartup startup;
    App app(argc, argv);
    CoreTestApp services;
    g_app = &services;
    initVexiloResources();
    if (setup)
        setup();
    T test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace CoreFixture
