// A soft check for states that cannot happen, such as a missing global object: one log line, then the action.
#pragma once

#include <QtGlobal>

// When cond is false: logs "check failed: <cond>" with file and line, then runs action (return, continue, ...).
#define VEXILO_CHECK_OR(cond, action)                                                                          \
    do {                                                                                                       \
        if (Q_UNLIKELY(!(cond))) {                                                                             \
            qWarning("%s:%d: check failed: %s", __FILE__, __LINE__, #cond);                                    \
            action;                                                                                            \
        }                                                                                                      \
    } while (false)
