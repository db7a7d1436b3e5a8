// How long a test waits for something that is to happen before it fails (QTRY_*_WITH_TIMEOUT): generous, so that
// a sanitizer build on a busy two-core machine passes; a passing test waits only as long as the thing takes.
#pragma once

constexpr int kWaitMs = 60000;
