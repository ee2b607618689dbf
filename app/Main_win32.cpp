// The composition root and the process entry: the Win32 adapters of every seam and the one
// application object live for the whole process; the run happens inside InitInstance, and
// no message loop follows it.
#include "app/LibrantoApp.h"
#include "app/Platform.h"
#include "common/SystemError.h"
#include "console/ConsoleRunner_win32.h"
#include "env/CrashHandler_win32.h"
#include "env/FileSecurity_win32.h"
#include "env/HostEnvironment_win32.h"
#include "env/InstallerApi_win32.h"
#include "env/RegistryApi_win32.h"
#include "ui/UserInterface_win32.h"
#include "winapp/Windows_win32.h"

namespace {

// Set by the entry point, before the C++ runtime starts; logged once the run log exists.
DWORD g_dllSearchError = ERROR_SUCCESS;

// From now on a library loaded on the program's behalf (by the common controls, the theme,
// an input method) comes from the system folder alone, never from the folder the program was
// started from. Looked up rather than imported: a system without it still runs the program.
// ERROR_SUCCESS, or why the search stays as it was.
DWORD RestrictDllSearchToSystemFolder()
{
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    // kernel32.dll is in every process already: asking for it loads nothing.
    const HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
    const FARPROC function = kernel32 ? ::GetProcAddress(kernel32, "SetDefaultDllDirectories") : nullptr;
    if (function == nullptr)
        return ::GetLastError();
    const auto setDefaultDllDirectories =
        reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(function));
    return setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) ? ERROR_SUCCESS : ::GetLastError();
}

// Globals in one file are constructed in the order written: the adapters before the
// platform record that refers to them, and that before the application object.
libranto::Win32RegistryApi g_registry;
libranto::Win32InstallerApi g_installer;
libranto::Win32HostEnvironment g_host;
libranto::Win32UserInterface g_ui;
libranto::Win32ConsoleRunner g_console;
libranto::Win32FileSecurityApi g_security;
libranto::Platform g_platform{g_registry, g_installer, g_host, g_ui, g_console, g_security};

}  // namespace

libranto::CLibrantoApp theApp(g_platform);

// The C++ runtime's own entry, which constructs the globals and calls wWinMain.
#if defined(__MINGW32__)
extern "C" int WinMainCRTStartup();
#define LIBRANTO_RUNTIME_ENTRY WinMainCRTStartup
#else
extern "C" int wWinMainCRTStartup();
#define LIBRANTO_RUNTIME_ENTRY wWinMainCRTStartup
#endif

// The process entry (the linker is told so). The DLL search is restricted here, before the
// runtime starts, because the runtime's start-up and any global constructor, in this file or
// in a library linked in, run before wWinMain and could already load a library.
extern "C" int LibrantoEntry()
{
    // Here rather than by a global constructor of high priority: no global constructor of any
    // file or library runs before this, a throw from one included, and only the program (not
    // each test tool that links the adapters) ends its way on a throw that no catch takes.
    libranto::InstallTerminateHandler(libranto::EXIT_STATUS_FAILURE);
    g_dllSearchError = RestrictDllSearchToSystemFolder();
    return LIBRANTO_RUNTIME_ENTRY();
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    // From the first step of the run, a crash on any thread ends the process as a failure with
    // no box; the run tells the handler where its log is once it knows. Not in the entry with
    // the terminate handler: the runtime's start-up sets a handler of its own.
    libranto::InstallCrashHandler(libranto::EXIT_STATUS_FAILURE);
    if (g_dllSearchError != ERROR_SUCCESS)
        theApp.Log().Write(L"SetDefaultDllDirectories is not available (" +
                           libranto::SystemErrorWords(g_dllSearchError) +
                           L"): libraries are searched for in the usual order, the program's folder first.");
    // Always false: the whole job is done, and the quit request it posted is never read.
    theApp.InitInstance();
    return theApp.ExitStatus();
}
