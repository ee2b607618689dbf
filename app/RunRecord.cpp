// The result code: stored for the calling setup, provisionally at the start and for good at
// the end, and the exit status that follows from it.
#include "app/RunRecord.h"
#include "app/BuildSettings.h"
#include "app/ResultCodes.h"
#include "common/SystemError.h"
#include "common/SystemFailure.h"
#include "common/Text.h"
#include "deployment/DeploymentData.h"
#include "env/Registry.h"

namespace libranto {

namespace {

constexpr const wchar_t* RETURN_CODE_KEY = L"Software\\Velmora\\ZBLibrary\\Setup";
constexpr const wchar_t* RETURN_CODE_VALUE = L"ReturnCode";
// The run's record for the machine, in the 64-bit view (the program is 64-bit).
constexpr const wchar_t* MACHINE_RECORD_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastRun";

std::wstring ReturnCodePlace()
{
    return FormatText(L"HKCU\\%s\\%s", {std::wstring(RETURN_CODE_KEY), std::wstring(RETURN_CODE_VALUE)});
}

std::wstring ResultCodeWords(std::optional<std::int32_t> code)
{
    return code ? FormatText(L"result code %d", {*code}) : std::wstring(L"no result code stored");
}

// How the run ended, in the log's last line and the machine's record.
const wchar_t* OutcomeWord(int exitStatus)
{
    return exitStatus == EXIT_STATUS_SUCCESS ? L"success" : L"failure";
}

}  // namespace

std::wstring LibraryStateWords(LibraryState state, std::int32_t answer)
{
    switch (state) {
    case LibraryState::NotReached: return L"not reached";
    case LibraryState::UnderWay: return L"under way";
    case LibraryState::Imported: return L"imported";
    case LibraryState::AlreadyInstalled: return L"already installed";
    case LibraryState::ImportFailed: return FormatText(L"import failed (%d)", {answer});
    case LibraryState::TimeLimit: return L"ended at the time limit";
    case LibraryState::Cancelled: return L"cancelled";
    }
    return {};
}

std::wstring LibraryValueName(const std::wstring& code)
{
    return L"Library_" + code;
}

bool DeleteLibraryValues(CRegistryWrite& key)
{
    for (const CatalogEntry& entry : g_catalog) {
        if (!key.DeleteValue(LibraryValueName(entry.code)))
            return false;
    }
    return true;
}

std::wstring RunEndsLine(std::optional<std::int32_t> code, int exitStatus, const std::wstring& reason)
{
    return FormatText(L"Run ends: %s, %s, exit status %d: %s",
                      {std::wstring(OutcomeWord(exitStatus)), ResultCodeWords(code), exitStatus, reason});
}

namespace {

// What both the running and the ended record hold besides the result. Never a password: these
// are the version, the account's name and places.
bool WriteRunValues(CRegistryWrite& key, const std::wstring& account, const std::wstring& started,
                    const std::wstring& logFile)
{
    return key.SetString(L"Version", LIBRANTO_VERSION_TEXT) && key.SetString(L"Account", account) &&
           key.SetString(L"Started", started) && key.SetString(L"LogFile", logFile);
}

}  // namespace

const std::wstring& RunRecord::Account()
{
    if (!m_account) {
        const AccountName account = m_platform.host.RunAccountName();
        if (account.failure.Failed())
            m_log.Write(L"The account this run runs as could not be named (" + SystemFailureWords(account.failure) +
                        L"); the run record's Account is left empty.");
        m_account = account.name;
    }
    return *m_account;
}

void RunRecord::RecordEnd(const RunEnd& end)
{
    if (!end.resultCode)
        return;
    StoreResult(*end.resultCode, false);
    m_platform.ui.PostQuit(*end.resultCode);
    WriteEndedRecord(*end.resultCode, ExitStatusFor(end.resultCode, end.cause), end.reason);
}

void RunRecord::StoreResult(std::int32_t code, bool provisional)
{
    const std::wstring what = provisional ? L"Provisional result code" : L"Result code";
    CRegistryWrite key(m_platform.registry);
    if (!key.Open(RegRoot::CurrentUser, RETURN_CODE_KEY) ||
        !key.SetDword(RETURN_CODE_VALUE, static_cast<std::uint32_t>(code))) {
        m_log.Write(FormatText(L"%s %d could NOT be stored in %s: %s",
                               {what, code, ReturnCodePlace(), SystemErrorWords(key.LastError())}));
        return;
    }
    m_storedResult = code;
    // A crash from now on names what ReturnCode holds.
    PrepareCrashRecord();
    m_log.Write(
        FormatText(L"%s %d stored in %s%s",
                   {what, code, ReturnCodePlace(),
                    std::wstring(provisional ? L": the run has not reached its end; its end replaces it" : L"")}));
}

void RunRecord::StoreProvisionalResult()
{
    StoreResult(PROVISIONAL_RESULT, true);
    WriteRunningRecord();
}

void RunRecord::WriteRunningRecord()
{
    CRegistryWrite key(m_platform.registry);
    bool written = key.Open(RegRoot::LocalMachine, MACHINE_RECORD_KEY) &&
                   key.SetDword(L"ResultCode", static_cast<std::uint32_t>(PROVISIONAL_RESULT)) &&
                   key.SetString(L"Outcome", L"running");
    // An earlier run's end, and what became of its libraries, must not show while this one runs.
    for (const wchar_t* stale : {L"ExitStatus", L"Reason", L"Ended"})
        written = written && key.DeleteValue(stale);
    written = written && DeleteLibraryValues(key);
    written = written && WriteRunValues(key, Account(), m_startedUtc, m_log.RecordName());
    LogMachineRecord(written, key, L"running");
}

void RunRecord::WriteEndedRecord(std::int32_t resultCode, int exitStatus, const std::wstring& reason)
{
    CRegistryWrite key(m_platform.registry);
    const bool written = key.Open(RegRoot::LocalMachine, MACHINE_RECORD_KEY) &&
                         key.SetDword(L"ResultCode", static_cast<std::uint32_t>(resultCode)) &&
                         key.SetDword(L"ExitStatus", static_cast<std::uint32_t>(exitStatus)) &&
                         key.SetString(L"Outcome", OutcomeWord(exitStatus)) && key.SetString(L"Reason", reason) &&
                         key.SetString(L"Ended", m_platform.host.UtcTimestamp()) &&
                         WriteRunValues(key, Account(), m_startedUtc, m_log.RecordName());
    LogMachineRecord(written, key, L"ended");
}

void RunRecord::LogMachineRecord(bool written, const CRegistryWrite& key, const wchar_t* state)
{
    if (written) {
        m_log.Write(FormatText(L"Run record for the machine written to HKLM\\%s (%s)",
                               {std::wstring(MACHINE_RECORD_KEY), std::wstring(state)}));
    } else if (!m_machineRecordFailed) {
        // A standard user's run: the account's own ReturnCode still tells the setup.
        m_machineRecordFailed = true;
        // The key, or the value in it whose write failed.
        const std::wstring place =
            std::wstring(MACHINE_RECORD_KEY) + (key.FailedValue().empty() ? std::wstring() : L"\\" + key.FailedValue());
        m_log.Write(FormatText(L"The run record for the machine could NOT be written to HKLM\\%s (%s); the result "
                               L"is kept for this account only",
                               {place, SystemErrorWords(key.LastError())}));
    }
}

void RunRecord::RecordJobs(const std::vector<LibraryJob>& jobs)
{
    for (const LibraryJob& job : jobs)
        RecordLibraryState(job, LibraryState::NotReached);
}

void RunRecord::RecordLibraryState(const LibraryJob& job, LibraryState state, std::int32_t answer)
{
    // A standard user's run has said once that it cannot write the record.
    if (m_machineRecordFailed)
        return;
    CRegistryWrite key(m_platform.registry);
    const bool written = key.Open(RegRoot::LocalMachine, MACHINE_RECORD_KEY) &&
                         key.SetString(LibraryValueName(job.code), LibraryStateWords(state, answer));
    if (!written)
        LogMachineRecord(false, key, L"");
}

void RunRecord::PrepareCrashRecord()
{
    m_platform.host.PrepareCrashRecord(RunEndsLine(m_storedResult, EXIT_STATUS_FAILURE, L"Libranto crashed: "),
                                       EXIT_STATUS_FAILURE);
}

}  // namespace libranto
