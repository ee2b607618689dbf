// The run's record: the result code stored for the calling setup (provisionally at the start,
// for good at the end), the machine's record of the run, and what a crash writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ExitStatus.h"
#include "app/Platform.h"
#include "app/RunLog.h"
#include "catalog/LibraryJob.h"

namespace libranto {

class CRegistryWrite;

// What became of a library in this run, as the machine's record names it.
enum class LibraryState {
    NotReached,        // the job list holds it, and no step of its job has run
    UnderWay,          // its job started: killed or crashed here, the record stays so
    Imported,          // its import answered success
    AlreadyInstalled,  // the server said it has it; not imported
    ImportFailed,      // its import answered a failure (the answer goes with it)
    TimeLimit,         // a console call of its job was ended at CONSOLETIMEOUT=
    Cancelled,         // a person cancelled the sign-on prompt during its job
};

// "imported", "import failed (15)": the words the machine's record holds.
std::wstring LibraryStateWords(LibraryState state, std::int32_t answer);
// The record's value for a library: "Library_ANSI".
std::wstring LibraryValueName(const std::wstring& code);
// Removes every library's value from the open key (the run's record or the check's); false when
// a removal failed.
[[nodiscard]] bool DeleteLibraryValues(CRegistryWrite& key);

// The log's last line; a crash writes its start with "Libranto crashed: " as the reason.
std::wstring RunEndsLine(std::optional<std::int32_t> code, int exitStatus, const std::wstring& reason);

class RunRecord {
public:
    RunRecord(Platform& platform, RunLog& log) : m_platform(platform), m_log(log) {}

    // When the run started, UTC, for the machine's record.
    void NoteStart() { m_startedUtc = m_platform.host.UtcTimestamp(); }
    // PROVISIONAL_RESULT under ReturnCode and the machine's record as running.
    void StoreProvisionalResult();
    // The end's result code under ReturnCode and in the machine's record; an end without a code
    // has no result to record, and the machine's record keeps what it holds.
    void RecordEnd(const RunEnd& end);
    // What a crash from now on writes as the run log's last line.
    void PrepareCrashRecord();
    // Each job's library in the machine's record, not reached yet; then, as the run goes, what
    // became of it (answer: the import's, for ImportFailed). Written at once, so that a run
    // killed or crashed shows how far it got.
    void RecordJobs(const std::vector<LibraryJob>& jobs);
    void RecordLibraryState(const LibraryJob& job, LibraryState state, std::int32_t answer = 0);

private:
    // Stores code under ReturnCode and says in the log whether it was stored.
    void StoreResult(std::int32_t code, bool provisional);
    void WriteRunningRecord();
    void WriteEndedRecord(std::int32_t resultCode, int exitStatus, const std::wstring& reason);
    // Says once that the record could not be written (the key, or the value that failed, and
    // why), or each time it was.
    void LogMachineRecord(bool written, const CRegistryWrite& key, const wchar_t* state);
    // The run's account as the record names it, asked once per run.
    const std::wstring& Account();

    Platform& m_platform;
    RunLog& m_log;
    // The result code that ReturnCode holds from this run, once one was stored.
    std::optional<std::int32_t> m_storedResult;
    std::wstring m_startedUtc;
    bool m_machineRecordFailed = false;
    std::optional<std::wstring> m_account;
};

}  // namespace libranto
