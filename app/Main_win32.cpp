// The composition root and the process entry: the Win32 adapters of every seam and the one
// application object live for the whole process; the run happens inside InitInstance, and
// no message loop follows it.
#include "app/LibrantoApp.h"
#include "app/Platform.h"
#include "console/ConsoleRunner_win32.h"
#include "env/HostEnvironment_win32.h"
#include "env/InstallerApi_win32.h"
#include "env/RegistryApi_win32.h"
#include "ui/UserInterface_win32.h"
#include "winapp/Windows_win32.h"

namespace {

// Globals in one file are constructed in the order written: the adapters before the
// platform record that refers to them, and that before the application object.
libranto::Win32RegistryApi g_registry;
libranto::Win32InstallerApi g_installer;
libranto::Win32HostEnvironment g_host;
libranto::Win32UserInterface g_ui(g_registry);
libranto::Win32ConsoleRunner g_console;
libranto::Platform g_platform{g_registry, g_installer, g_host, g_ui, g_console};

}  // namespace

libranto::CLibrantoApp theApp(g_platform);

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // Always false: the whole job is done, and the quit request it posted is never read.
    theApp.InitInstance();
    return theApp.ExitStatus();
}
