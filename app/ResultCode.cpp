// The result code: stored for the calling setup, provisionally at the start and for good at
// the end, and the exit status that follows from it.
#include "app/BuildSettings.h"
#include "app/LibrantoApp.h"
#include "common/SystemError.h"
#include "common/Text.h"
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

void CLibrantoApp::Finish(const RunEnd& end)
{
    m_end = end;
    if (end.resultCode) {
        SetReturnCode(*end.resultCode);
        WriteMachineRecord(&end);
    }
    // Before the last line, which says how the run ended.
    ReleaseRunLock();
    const int status = ExitStatus();
    m_log.Write(FormatText(L"Run ends: %s, %s, exit status %d: %s",
                           {std::wstring(OutcomeWord(status)), ResultCodeWords(end.resultCode), status, end.reason}));
}

int CLibrantoApp::ExitStatus() const
{
    return ExitStatusFor(m_end.resultCode, m_end.cause);
}

std::uint32_t CLibrantoApp::WriteReturnCode(std::int32_t code)
{
    CRegistryWrite key(m_platform.registry);
    if (!key.Open(RegRoot::CurrentUser, RETURN_CODE_KEY) ||
        !key.SetDword(RETURN_CODE_VALUE, static_cast<std::uint32_t>(code)))
        return key.LastError();
    m_storedResult = code;
    // A crash from now on names what ReturnCode holds.
    PrepareCrashRecord();
    return SYSTEM_ERROR_NONE;
}

void CLibrantoApp::SetReturnCode(std::int32_t code)
{
    const std::uint32_t error = WriteReturnCode(code);
    if (error == SYSTEM_ERROR_NONE)
        m_log.Write(FormatText(L"Result code %d stored in %s", {code, ReturnCodePlace()}));
    else
        m_log.Write(FormatText(L"Result code %d could NOT be stored in %s: %s",
                               {code, ReturnCodePlace(), SystemErrorWords(error)}));
    m_platform.ui.PostQuit(code);
}

void CLibrantoApp::StoreProvisionalResult()
{
    const std::uint32_t error = WriteReturnCode(PROVISIONAL_RESULT);
    if (error == SYSTEM_ERROR_NONE)
        m_log.Write(FormatText(L"Provisional result code %d stored in %s: the run has not reached its end; its end "
                               L"replaces it",
                               {PROVISIONAL_RESULT, ReturnCodePlace()}));
    else
        m_log.Write(FormatText(L"Provisional result code %d could NOT be stored in %s: %s",
                               {PROVISIONAL_RESULT, ReturnCodePlace(), SystemErrorWords(error)}));
    WriteMachineRecord(nullptr);
}

void CLibrantoApp::WriteMachineRecord(const RunEnd* end)
{
    CRegistryWrite key(m_platform.registry);
    bool written = key.Open(RegRoot::LocalMachine, MACHINE_RECORD_KEY);
    // Never a password: these are the result, the account's name and places.
    const auto set = [&](const wchar_t* name, const std::wstring& text) {
        written = written && key.SetString(name, text);
    };
    if (end == nullptr) {
        written = written && key.SetDword(L"ResultCode", static_cast<std::uint32_t>(PROVISIONAL_RESULT));
        set(L"Outcome", L"running");
        for (const wchar_t* stale : {L"ExitStatus", L"Reason", L"Ended"})
            written = written && key.DeleteValue(stale);
    } else {
        const int status = ExitStatusFor(end->resultCode, end->cause);
        written = written && key.SetDword(L"ResultCode", static_cast<std::uint32_t>(end->resultCode.value_or(0)));
        written = written && key.SetDword(L"ExitStatus", static_cast<std::uint32_t>(status));
        set(L"Outcome", OutcomeWord(status));
        set(L"Reason", end->reason);
        set(L"Ended", m_platform.host.UtcTimestamp());
    }
    set(L"Version", LIBRANTO_VERSION_TEXT);
    set(L"Account", m_platform.host.AccountName());
    set(L"Started", m_strStartedUtc);
    set(L"LogFile", m_log.Path());
    if (written) {
        m_log.Write(FormatText(L"Run record for the machine written to HKLM\\%s (%s)",
                               {std::wstring(MACHINE_RECORD_KEY), std::wstring(end ? L"ended" : L"running")}));
    } else if (!m_bMachineRecordFailed) {
        // A standard user's run: the account's own ReturnCode still tells the setup.
        m_bMachineRecordFailed = true;
        m_log.Write(FormatText(L"The run record for the machine could NOT be written to HKLM\\%s (%s); the result "
                               L"is kept for this account only",
                               {std::wstring(MACHINE_RECORD_KEY), SystemErrorWords(key.LastError())}));
    }
}

void CLibrantoApp::PrepareCrashRecord()
{
    m_platform.host.PrepareCrashRecord(FormatText(L"Run ends: failure, %s, exit status %d: Libranto crashed: ",
                                                  {ResultCodeWords(m_storedResult), EXIT_STATUS_FAILURE}),
                                       EXIT_STATUS_FAILURE);
}

}  // namespace libranto
