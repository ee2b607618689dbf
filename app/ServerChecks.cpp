// The installed server: whether a product of it is installed, and where its console is.
#include "app/LibrantoApp.h"

#include "common/SystemError.h"
#include "env/ProductDetection.h"
#include "env/ServerLocation.h"
#include "ui/StringTable.h"

namespace libranto {

PhaseOutcome CLibrantoApp::CheckServerInstalled()
{
    if (!m_strTargetGuid.empty()) {
        m_log.Write(L"Target product code given; the installed-server check is skipped.");
        return std::nullopt;
    }
    const ServerProductCheck check = CheckServerProducts(m_platform.installer);
    if (check.loadError != SYSTEM_ERROR_NONE)
        m_log.Write(L"Windows Installer could not be loaded from the system folder: " +
                    SystemErrorWords(check.loadError));
    if (check.installed) {
        m_log.Write(L"A server product is installed.");
        return std::nullopt;
    }
    m_log.Write(L"No server product is installed.");
    ShowMessage(LoadText(IDS_NO_SERVER), LoadText(IDS_PRODUCT_NAME), MSGBOX_ICONINFORMATION);
    return RunEnd{NO_SERVER_RESULT, EndCause::Failed,
                  check.loadError != SYSTEM_ERROR_NONE
                      ? L"Windows Installer could not be loaded, so no server product counts as installed"
                      : L"no server product is installed"};
}

PhaseOutcome CLibrantoApp::LocateServerConsole()
{
    const ConsoleLocation location = FindServerConsole(m_platform.registry);
    if (!location.found) {
        const std::wstring why = location.unqualifiedLocation.empty()
                                     ? SystemErrorWords(location.error)
                                     : L"InstallLocation " + location.unqualifiedLocation;
        const FixedText unopened =
            location.unopenedKey == UnopenedKey::Product ? FixedText::NoProductKey : FixedText::NoCommonKey;
        // The log keeps the English words; the box speaks the run's language.
        const std::wstring englishWords = LocalizedFixedText(UiLanguage::English, unopened);
        m_log.Write(L"Server console not located: " + englishWords + L" (" + why + L")");
        AppMessageBox(FixedTextShown(unopened), MSGBOX_OK);
        return RunEnd{UNUSABLE_CONSOLE_RESULT, EndCause::Failed,
                      L"the server console could not be located: " + englishWords +
                          (location.unqualifiedLocation.empty()
                               ? L""
                               : L" (InstallLocation " + location.unqualifiedLocation + L")")};
    }
    m_strConsoleCommand = location.consoleCommand;
    m_log.Write(L"Server console: " + m_strConsoleCommand);
    return std::nullopt;
}

}  // namespace libranto
