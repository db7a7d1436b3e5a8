// Data syncs that fail on demand. A test executable built with failingsync.cpp holds its own fdatasync, which
// the program's calls and Qt's take in place of the C library's; it syncs as the system's does until told to fail.
#pragma once

namespace failingSync {

// Every fdatasync fails with error (an errno value) from now on; 0 lets them sync again.
void failWith(int error);
// Syncs failed since the last failWith.
int failedCount();

// failWith(error) for the scope's life.
class scope
{
public:
    explicit scope(int error) { failWith(error); }
    ~scope() { failWith(0); }
    scope(const scope &) = delete;
    scope &operator=(const scope &) = delete;
};

} // namespace failingSync
