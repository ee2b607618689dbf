// The last line of a run that crashes: a process-wide handler for unhandled exceptions on any
// thread, and one for the C++ runtime's terminate, write it to the run log and end the process
// without a box or a memory dump.
#pragma once

#include <string>

#include "winapp/Windows_win32.h"

namespace libranto {

// Installs the terminate handler, which the runtime calls for a C++ exception that no catch
// takes; until SetCrashRecord, it writes no line and ends the process with exitStatus. Safe to
// call before the runtime has started.
void InstallTerminateHandler(int exitStatus);

// Installs the unhandled-exception handler for the whole process; until SetCrashRecord, a crash
// writes no line and ends the process with exitStatus.
void InstallCrashHandler(int exitStatus);

// What the handler writes: one line through the run log's handle (none before SetCrashLogFile),
// the timestamp, linePrefix, then "exception 0x... at module+0x..." and the crashed thread's
// return addresses; for a C++ exception "unhandled C++ exception" and, from the terminate
// handler, the type's name as the compiler keeps it. Copied into storage of its own now: at the
// crash the heap may be corrupted, so the handler allocates nothing and loads nothing.
void SetCrashRecord(const std::wstring& linePrefix, int exitStatus);

// The run log's open handle (INVALID_HANDLE_VALUE: none), owned by the caller, which sets it
// back to none before closing it. The handler writes through it and never opens a file by name.
void SetCrashLogFile(HANDLE logFile);

}  // namespace libranto
