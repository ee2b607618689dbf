// A check run (CHECK=1): every check a real run makes before its imports, then the existence
// question for each library, and nothing changed. No migration, no import, no ReturnCode, no
// Cancel mark, no LastRun, the run lock read but never taken; no window and no prompt. What it
// found goes into its own record, LastCheck, and its exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ExitStatus.h"
#include "app/Platform.h"
#include "app/RunLock.h"
#include "app/RunLog.h"
#include "app/Settings.h"
#include "app/Trust.h"
#include "catalog/LibraryJob.h"

namespace libranto {

class CRegistryWrite;

// "ready": some library is to be imported, or nobody asked.
inline constexpr int EXIT_STATUS_CHECK_READY = 1;

// What the check found of one job's library.
enum class CheckedState { Installed, NotInstalled, NotAsked };

struct CheckedLibrary {
    LibraryJob job;
    CheckedState state = CheckedState::NotAsked;
};

// How a check ended.
struct CheckEnd {
    enum class Verdict {
        NothingToDo,  // every library asked is installed (a real run would still migrate)
        Ready,        // some are not installed, or none was asked, and nothing stops a real run
        Blocked,      // something would stop a real run: reason says what
    };
    Verdict verdict = Verdict::Blocked;
    // Short and fixed for scripts ("untrusted console", "machine busy"); for the others, what
    // the libraries asked came to.
    std::wstring reason;
    // What was found, for the log's last line.
    std::wstring detail;
    int exitStatus = EXIT_STATUS_FAILURE;
    std::vector<CheckedLibrary> libraries;
};

// The blocked end of an invalid CHECK= value.
CheckEnd InvalidCheckValue(const std::wstring& given);

// "nothing to do", "ready", "blocked".
const wchar_t* VerdictWords(CheckEnd::Verdict verdict);
// "installed", "not installed", "not asked".
const wchar_t* CheckedStateWords(CheckedState state);
// The check's last line: "Check ends: blocked (machine busy), exit status 1618: ...".
std::wstring CheckEndsLine(const CheckEnd& end);

class CheckRun {
public:
    CheckRun(Platform& platform, RunLog& log, Trust& trust, RunLock& runLock)
        : m_platform(platform),
          m_log(log),
          m_trust(trust),
          m_runLock(runLock)
    {
    }

    // Every check in a real run's order; the first that would stop a real run ends the check.
    [[nodiscard]] CheckEnd Run(const RunSettings& settings);

private:
    Platform& m_platform;
    RunLog& m_log;
    Trust& m_trust;
    RunLock& m_runLock;
};

// The machine's record of the last check, HKLM\SOFTWARE\Velmora\ZBLibrary\Setup\LastCheck
// (64-bit view), value by value as LastRun is written: "checking" when the check starts, what
// it found at its end. An earlier check's values never stay beside this one's.
class CheckRecord {
public:
    CheckRecord(Platform& platform, RunLog& log) : m_platform(platform), m_log(log) {}

    void WriteStarted(const std::wstring& logFile);
    // After WriteStarted, whose time it keeps.
    void WriteEnded(const CheckEnd& end, const std::wstring& logFile);

private:
    // Says once that the record could not be written, with the key or value and why.
    void LogFailure(const CRegistryWrite& key);

    Platform& m_platform;
    RunLog& m_log;
    std::wstring m_checkedUtc;
    bool m_failed = false;
};

}  // namespace libranto
