// Program start: single-instance hand-off through shared memory, high-DPI probe, sign-in and database check.
#pragma once

#include <QByteArray>
#include <QString>

class QSharedMemory;

extern QSharedMemory g_instanceMemory;   // "Vexilo": marks a running instance, never written
extern QSharedMemory g_handOffMemory;    // "vexilo_file": one record-file path for the running instance
extern const char *g_programName;

// Size the segments are created with: a full path must fit, also where segments are not page-rounded.
constexpr int kHandOffSegmentSize = 4096;

// The whole start-up of the program; its result is the process exit code.
int vexiloMain(int argc, char **argv);

// Tries to become the first instance: false when another instance runs (after handing argv[1] over when
// argc == 2). On success both segments exist and hold this process's own argument.
bool claimSingleInstance(int argc, char **argv);
void writeHandOffPath(int argc, char **argv);
// Bytes up to the first zero byte, as UTF-8, else as GBK when they are not valid UTF-8.
QString bytesToQString(const QByteArray &bytes);
// Reads the hand-off segment (locked) and, when clear is set, zero-fills it.
QString readHandOffPath(bool clear);
void probeHighDpiScreen(int &argc, char **argv);
// The start-up database check followed by the first filling of the patient list.
bool openPatientDatabase();
