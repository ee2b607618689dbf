// The installed server: whether a product of it is installed.
#include "app/ServerChecks.h"

#include "app/ResultCodes.h"
#include "common/SystemError.h"
#include "env/ProductDetection.h"
#include "ui/StringTable.h"

namespace libranto {

// Lets the run go on by returning nothing, or stops it with a RunEnd. A given target product code
// settles this before Windows Installer is asked; otherwise what CheckServerProducts found
// decides.
PhaseOutcome CheckServerInstalled(const RunSettings& settings, Platform& platform, RunLog& log, Messages& messages)
{
    if (!settings.targetProduct.empty()) {
        log.Write(L"Target product code given; the installed-server check is skipped.");
        return std::nullopt;
    }
    const ServerProductCheck check = CheckServerProducts(platform.installer);
    // A load error does not end the run by itself: it is logged, and check.installed still
    // decides.
    if (check.loadError != SYSTEM_ERROR_NONE)
        log.Write(L"Windows Installer could not be loaded from the system folder: " +
                  SystemErrorWords(check.loadError));
    if (check.installed) {
        log.Write(L"A server product is installed.");
        return std::nullopt;
    }
    log.Write(L"No server product is installed.");
    messages.Show(messages.Text(IDS_NO_SERVER), messages.Text(IDS_PRODUCT_NAME), MSGBOX_ICONINFORMATION);
    // Both causes give the same result code; only the reason text tells a failed load from a
    // product not found.
    return RunEnd{NO_SERVER_RESULT, EndCause::Failed,
                  check.loadError != SYSTEM_ERROR_NONE
                      ? L"Windows Installer could not be loaded, so no server product counts as installed"
                      : L"no server product is installed"};
}

}  // namespace libranto
