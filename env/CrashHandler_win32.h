// The last line of a run that crashes: a process-wide handler for unhandled exceptions on any
// thread writes it to the run log and ends the process without a box or a memory dump.
#pragma once

#include <string>

namespace libranto {

// Installs the handler for the whole process; until SetCrashRecord, a crash writes no line
// and ends the process with exitStatus.
void InstallCrashHandler(int exitStatus);

// What the handler writes: one line appended to logPath (none when it is empty), the
// timestamp, linePrefix, then "exception 0x... at module+0x..." and the crashed thread's return
// addresses. Copied into storage of its own now: at the crash the heap may be corrupted, so the
// handler allocates nothing and loads nothing.
void SetCrashRecord(const std::wstring& logPath, const std::wstring& linePrefix, int exitStatus);

}  // namespace libranto
