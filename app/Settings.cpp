// The settings record: the command line, its defaults and the install option's check.
#include "app/LibrantoApp.h"
#include "app/Text.h"
#include "catalog/Catalog.h"
#include "env/ServerLocation.h"
#include "ui/StringTable.h"

namespace libranto {

namespace {

bool StartsWithKey(const std::wstring& text, const wchar_t* key)
{
    return text.find(key) == 0;
}

std::wstring ValueAfterFirstEquals(const std::wstring& text)
{
    return text.substr(text.find(L'=') + 1);
}

std::wstring TrimDbPassword(const std::wstring& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsWideSpace(text[begin]))
        ++begin;
    while (end > begin && IsWideSpace(text[end - 1]))
        --end;
    while (begin < end && text[begin] == L'"')
        ++begin;
    while (end > begin && text[end - 1] == L'"')
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

void CLibrantoApp::ParseCommandLine()
{
    const auto arguments = m_platform.host.CommandLineArguments();
    if (!arguments) {
        m_log.Write(L"The command line could not be split; the defaults stand.");
        return;
    }
    for (std::size_t i = 1; i < arguments->size(); ++i)
        ParseArgument((*arguments)[i]);
}

void CLibrantoApp::ParseArgument(std::wstring argument)
{
    // Every row is tested on the argument as the earlier rows left it.
    if (StartsWithKey(argument, L"INSTALLOPTION="))
        m_strInstallOption = ValueAfterFirstEquals(argument);
    if (StartsWithKey(argument, L"INSTALLTAGETGUID="))
        m_strTargetGuid = ValueAfterFirstEquals(argument);
    if (StartsWithKey(argument, L"INSTALLSTANDARD="))
        m_strStandards = ValueAfterFirstEquals(argument);
    if (argument.find(L"-VU") != std::wstring::npos) {
        argument = RemoveAll(RemoveAll(argument, L" "), L"-VU");
        m_request.serverUser = argument;
    }
    if (StartsWithKey(argument, L"-VP")) {
        argument = RemoveAll(RemoveAll(argument, L" "), L"-VP");
        m_request.serverPassword = argument;
    }
    if (StartsWithKey(argument, L"-DBU")) {
        argument = RemoveAll(RemoveAll(argument, L" "), L"-DBU");
        m_request.dbUser = argument;
    }
    if (StartsWithKey(argument, L"-DBP")) {
        argument = TrimDbPassword(RemoveAll(argument, L"-DBP"));
        m_request.dbPassword = argument;
    }
    if (StartsWithKey(argument, L"-WA")) {
        argument = RemoveAll(RemoveAll(argument, L" "), L"-WA");
        m_request.windowsAuth = true;
    }
    if (StartsWithKey(argument, L"CONTINUE="))
        m_nContinue = ParseDecimal(ValueAfterFirstEquals(argument));
    if (StartsWithKey(argument, L"INSTALLCHECK="))
        m_bInstallCheck = ParseDecimal(ValueAfterFirstEquals(argument)) != 0 ? 1 : 0;
    // Two keys for unattended setups; without them every behaviour stays as it was.
    if (StartsWithKey(argument, L"QUIET="))
        m_bQuiet = ParseDecimal(ValueAfterFirstEquals(argument)) != 0;
    if (StartsWithKey(argument, L"LOGFILE="))
        m_strLogFile = ValueAfterFirstEquals(argument);
}

void CLibrantoApp::ApplyDefaults()
{
    if (m_strInstallOption.empty())
        m_strInstallOption = L"I";
    if (m_strStandards.empty())
        m_strStandards = DEFAULT_STANDARDS;
    if (m_request.serverUser.empty()) {
        static const struct { const wchar_t* code; int id; } administratorNames[] = {
            {L"fra", IDS_ADMIN_FRA}, {L"ita", IDS_ADMIN_ITA}, {L"esp", IDS_ADMIN_ESP},
            {L"csy", IDS_ADMIN_CSY}, {L"rus", IDS_ADMIN_RUS}, {L"hun", IDS_ADMIN_HUN},
        };
        const std::wstring language = GetServerLanguage();
        int id = IDS_ADMIN_DEFAULT;
        for (const auto& entry : administratorNames) {
            if (EqualsNoCase(language, entry.code)) {
                id = entry.id;
                break;
            }
        }
        m_request.serverUser = LoadText(id);
    }
    if (m_request.dbUser.empty())
        m_request.dbUser = L"sa";
    if (m_request.dbPassword.empty())
        m_request.dbPassword = m_strDefaultDbPassword;
}

bool CLibrantoApp::ValidateInstallOption()
{
    if (m_strInstallOption == L"I" || m_strInstallOption == L"D")
        return true;
    ShowMessage(L"Invalid install options", L"Error", MSGBOX_OK);
    return false;
}

std::wstring CLibrantoApp::GetServerLanguage()
{
    return libranto::GetServerLanguage(m_platform.registry);
}

}  // namespace libranto
