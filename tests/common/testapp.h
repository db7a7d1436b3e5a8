// g_app for fixtures that both kinds of test share: the program's application object in a UI test, the
// CoreTestApp stand-in in a core test (built with VEXILO_CORE_TEST). Both have the members the fixtures use.
#pragma once

#ifdef VEXILO_CORE_TEST
#include "common/coretestapp.h"
#else
#include "shell/widgets/calyraapplication.h"
#endif
