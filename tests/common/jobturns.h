// A job context for tests that run a long job as the program does, its file steps on the disk lane and the caller
// turning (without handling events) while it waits. Shared: no test asks it to stop.
#pragma once

#include "shell/jobcontext.h"

inline jobContext &laneContext()
{
    static jobContext context([]() {});
    return context;
}
