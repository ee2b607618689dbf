// A stand-in for Libranto.exe that throws where no catch takes it, for the crash handler's tests.
// It installs the handlers as the program does: the terminate handler in its own entry, before
// the runtime starts, and the unhandled-exception handler at the start of wWinMain; then it
// opens its log, writes "started <mode>" to it and hands the handle to the handler.
//   crashchild <mode> <log file>
//     main     throws std::bad_alloc on the main thread
//     thread   throws std::out_of_range on a thread of its own, which the main thread waits for
//     window   throws std::runtime_error from a window procedure, inside SendMessageW
//     static   throws std::logic_error from a global constructor, after opening its log there
//     nolog    throws on the main thread before the handler has a log handle
// Ends with 90 when it is still running after the throw, 91 when its arguments are wrong, 92
// when it cannot open its log or start its thread, 93 when it cannot make its window.
#include <windows.h>
#include <shellapi.h>

#include <new>
#include <stdexcept>
#include <string>

#include "env/CrashHandler_win32.h"

namespace {

constexpr int CRASH_EXIT_STATUS = 1603;
constexpr UINT WM_THROW = WM_APP + 7;

struct Arguments {
    std::wstring mode;
    std::wstring logPath;
};

// Read from the command line directly: the global constructor runs before wWinMain.
Arguments ReadArguments()
{
    Arguments arguments;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv != nullptr && argc == 3) {
        arguments.mode = argv[1];
        arguments.logPath = argv[2];
    }
    LocalFree(argv);
    return arguments;
}

// What the run does once it has its log; false when the log cannot be opened. The handle stays
// open until the process ends.
bool PrepareCrashRecord(const Arguments& arguments, bool handLogToHandler)
{
    const HANDLE log = CreateFileW(arguments.logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return false;
    const std::string started = "started " + std::string(arguments.mode.begin(), arguments.mode.end()) + "\n";
    DWORD written = 0;
    if (!WriteFile(log, started.data(), static_cast<DWORD>(started.size()), &written, nullptr))
        return false;
    libranto::SetCrashRecord(L"Run ends: failure, result code -4, exit status 1603: Libranto crashed: ",
                             CRASH_EXIT_STATUS);
    if (handLogToHandler)
        libranto::SetCrashLogFile(log);
    return true;
}

// Throws from its constructor in "static" mode, when of the handlers only the terminate handler
// is in place, as in the program.
struct ThrowsWhenConstructed {
    ThrowsWhenConstructed()
    {
        const Arguments arguments = ReadArguments();
        if (arguments.mode != L"static")
            return;
        if (!PrepareCrashRecord(arguments, true))
            ExitProcess(92);
        throw std::logic_error("thrown by a global constructor");
    }
};
ThrowsWhenConstructed g_throwsWhenConstructed;

DWORD WINAPI ThrowingThread(void*)
{
    throw std::out_of_range("thrown on a thread of its own");
}

LRESULT CALLBACK ThrowingWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_THROW)
        throw std::runtime_error("thrown by a window procedure");
    return DefWindowProcW(window, message, wParam, lParam);
}

int ThrowFromWindowProcedure(HINSTANCE instance)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ThrowingWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"LibrantoCrashChild";
    if (RegisterClassW(&windowClass) == 0)
        return 93;
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"crash child", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                        100, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 93;
    SendMessageW(window, WM_THROW, 0, 0);
    return 90;
}

}  // namespace

#if defined(__MINGW32__)
extern "C" int WinMainCRTStartup();
#define CRASH_CHILD_RUNTIME_ENTRY WinMainCRTStartup
#else
extern "C" int wWinMainCRTStartup();
#define CRASH_CHILD_RUNTIME_ENTRY wWinMainCRTStartup
#endif

extern "C" int CrashChildEntry()
{
    libranto::InstallTerminateHandler(CRASH_EXIT_STATUS);
    return CRASH_CHILD_RUNTIME_ENTRY();
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    libranto::InstallCrashHandler(CRASH_EXIT_STATUS);
    const Arguments arguments = ReadArguments();
    if (arguments.mode.empty())
        return 91;
    if (!PrepareCrashRecord(arguments, arguments.mode != L"nolog"))
        return 92;
    if (arguments.mode == L"main" || arguments.mode == L"nolog")
        throw std::bad_alloc();
    if (arguments.mode == L"thread") {
        const HANDLE thread = CreateThread(nullptr, 0, ThrowingThread, nullptr, 0, nullptr);
        if (thread == nullptr)
            return 92;
        WaitForSingleObject(thread, INFINITE);
        return 90;
    }
    if (arguments.mode == L"window")
        return ThrowFromWindowProcedure(instance);
    return 91;
}
