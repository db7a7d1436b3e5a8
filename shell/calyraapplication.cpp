/*
 * Publishes the application object through g_app as soon as its base is built.
 */
#include "shell/calyraapplication.h"

CalyraApplication *g_app = nullptr;

CalyraApplication::CalyraApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    g_app = this;
}

CalyraApplication::~CalyraApplication() = default;
