// "Lattice.ORVISConsole.exe" of the development server: one console call per process, its
// answer is the exit code.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdint>
#include <cwchar>

#include "tools/devserver/core/Console.h"
#include "tools/devserver/win32/FileSystem_win32.h"

namespace devserver {
namespace {

// Reads a text whose length the API reports when the buffer is too small.
template <typename Query>
std::wstring ReadGrowing(Query query)
{
    std::wstring buffer(256, L'\0');
    while (true) {
        const DWORD length = query(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(static_cast<std::size_t>(length) + 1);
    }
}

class CWin32Host final : public Host {
public:
    std::wstring CommandLine() override { return GetCommandLineW(); }

    std::wstring ProgramFolder() override
    {
        // GetModuleFileNameW truncates silently and returns the buffer size: grow until it fits.
        std::wstring path(MAX_PATH, L'\0');
        while (true) {
            const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (length == 0)
                return {};
            if (length < path.size()) {
                path.resize(length);
                break;
            }
            path.resize(path.size() * 2);
        }
        const std::size_t slash = path.find_last_of(L"\\/");
        return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    }

    std::wstring CurrentDirectory() override
    {
        return ReadGrowing([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
    }

    std::optional<std::wstring> Environment(const std::wstring& name) override
    {
        SetLastError(ERROR_SUCCESS);
        const DWORD needed = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
        if (needed == 0)
            return std::nullopt;
        return ReadGrowing(
            [&](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(name.c_str(), buffer, size); });
    }

    std::wstring DefaultDataFolder() override
    {
        std::wstring root;
        PWSTR known = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known)))
            root = known;
        CoTaskMemFree(known);
        if (root.empty())
            root = ProgramFolder();
        return m_files.Join(m_files.Join(root, L"Velmora"), L"DevServer");
    }

    FileSystem& Files() override { return m_files; }

    std::int64_t NowSeconds() override
    {
        FILETIME now{};
        GetSystemTimeAsFileTime(&now);
        const std::uint64_t ticks = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
        return static_cast<std::int64_t>((ticks - 116444736000000000ULL) / 10000000ULL);
    }

    std::uint64_t TickMs() override { return GetTickCount64(); }
    void SleepMs(unsigned milliseconds) override { Sleep(milliseconds); }
    std::optional<int> ShowWindowCode() override
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        GetStartupInfoW(&startup);
        if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0)
            return std::nullopt;
        return startup.wShowWindow;
    }

    bool StartWaitingChild(unsigned lifetimeMs) override
    {
        std::wstring program(MAX_PATH, L'\0');
        program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
        std::wstring commandLine = L"\"" + program + L"\" " + CHILD_MODE_ARGUMENT + L" " + std::to_wstring(lifetimeMs);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &startup, &info))
            return false;
        CloseHandle(info.hThread);
        m_child = info.hProcess;
        return true;
    }

    bool SetEventByHandle(const std::wstring& value) override
    {
        const auto number = static_cast<std::uintptr_t>(std::wcstoull(value.c_str(), nullptr, 10));
        return number != 0 && SetEvent(reinterpret_cast<HANDLE>(number));
    }

    void WaitForChild() override
    {
        if (m_child != nullptr) {
            WaitForSingleObject(m_child, INFINITE);
            CloseHandle(m_child);
            m_child = nullptr;
        }
    }

private:
    CWin32FileSystem m_files;
    HANDLE m_child = nullptr;
};

// The waiting child: it only lives, for at most the lifetime it was given.
bool RunAsChild()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3 || std::wstring(argv[1]) != CHILD_MODE_ARGUMENT) {
        LocalFree(argv);
        return false;
    }
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    LocalFree(argv);
    return true;
}

}  // namespace
}  // namespace devserver

int main()
{
    // A scripted crash must end the process, not wait for someone to close an error box.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    if (devserver::RunAsChild())
        return 0;
    // A banner first, in a console window of its own, as the server's console writes one: the
    // window then comes up as the call starts, not as it ends. Output that goes elsewhere (a
    // pipe, a file) stays exactly the call's own.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && GetConsoleMode(out, &mode)) {
        static const wchar_t BANNER[] = L"Lattice ORVIS Console (development server)\r\n";
        DWORD written = 0;
        WriteConsoleW(out, BANNER, static_cast<DWORD>(std::wcslen(BANNER)), &written, nullptr);
    }
    devserver::CWin32Host host;
    const devserver::ConsoleOutcome outcome = devserver::RunConsole(host);
    if (outcome.crash)
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    return outcome.answer;
}
