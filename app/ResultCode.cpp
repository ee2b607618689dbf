// The result code: stored for the calling setup, and the exit status that follows from it.
#include "app/LibrantoApp.h"

#include "common/SystemError.h"
#include "common/Text.h"
#include "env/Registry.h"

namespace libranto {

namespace {

constexpr const wchar_t* RETURN_CODE_KEY = L"Software\\Velmora\\ZBLibrary\\Setup";
constexpr const wchar_t* RETURN_CODE_VALUE = L"ReturnCode";

}  // namespace

void CLibrantoApp::Finish(const RunEnd& end)
{
    m_end = end;
    if (end.resultCode)
        SetReturnCode(*end.resultCode);
    const int status = ExitStatus();
    const std::wstring code =
        end.resultCode ? FormatText(L"result code %d", {*end.resultCode}) : std::wstring(L"no result code stored");
    m_log.Write(
        FormatText(L"Run ends: %s, %s, exit status %d: %s",
                   {std::wstring(status == EXIT_STATUS_SUCCESS ? L"success" : L"failure"), code, status, end.reason}));
}

int CLibrantoApp::ExitStatus() const
{
    return ExitStatusFor(m_end.resultCode, m_end.cause);
}

void CLibrantoApp::SetReturnCode(std::int32_t code)
{
    CRegistryWrite key(m_platform.registry);
    bool written = false;
    if (key.Open(RegRoot::CurrentUser, RETURN_CODE_KEY)) {
        written = key.SetDword(RETURN_CODE_VALUE, static_cast<std::uint32_t>(code));
        key.Close();
    }
    std::wstring line = FormatText(L"Result code %d %s HKCU\\%s\\%s",
                                   {code, std::wstring(written ? L"stored in" : L"could NOT be stored in"),
                                    std::wstring(RETURN_CODE_KEY), std::wstring(RETURN_CODE_VALUE)});
    if (!written)
        line += L": " + SystemErrorWords(key.LastError());
    m_log.Write(line);
    m_platform.ui.PostQuit(code);
}

}  // namespace libranto
