// LibrantoBaseline.exe: the least a program can do to make the console calls of a full
// Libranto run without arguments: find the console, then start it once per call with
// CreateProcessW and wait for it with WaitForSingleObject. No windows, no message loop, no
// log, no registry writes. The benchmark compares Libranto with it, so every cost this
// program leaves out is Libranto's overhead.
//
// The calls, in order: b2bmigrate (with -VU/-VP, and again with -WA when the server refuses
// the sign-on with 1, as Libranto retries), migratearkivemaster, then for each of the thirteen
// libraries doeslibraryexist and, unless it answered 16 (exists), importlibrary. The command
// lines are byte for byte those Libranto sends for values without blanks or quotes. Any other
// answer ends the program with that answer as its exit code, so a benchmark never times a
// run that went differently.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/BuildSettings.h"
#include "catalog/Catalog.h"

namespace {

constexpr const wchar_t* PRODUCT_KEY = L"Software\\Velmora\\PLM";
constexpr const wchar_t* CONSOLE_PATH = L"ORVIS Console\\Lattice.ORVISConsole.exe";
// The development server's language is "enu", whose administrator is this one.
constexpr const wchar_t* SERVER_USER = L"administrator";
constexpr const wchar_t* DB_USER = L"sa";
constexpr int SIGN_ON_REFUSED = 1;
constexpr int LIBRARY_EXISTS = 16;
// A console that cannot be started is tried again as Libranto does, so that a start that
// fails once on a loaded machine does not change which calls the run makes.
constexpr int START_ATTEMPTS = 3;
constexpr DWORD START_RETRY_DELAY_MS = 500;

std::wstring ReadMachineString(const std::wstring& key, const wchar_t* name)
{
    DWORD bytes = 0;
    const DWORD flags = RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, flags, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return {};
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, flags, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
        return {};
    value.resize(wcsnlen(value.c_str(), value.size()));
    return value;
}

std::wstring WithoutTrailingBackslash(std::wstring path)
{
    if (!path.empty() && path.back() == L'\\')
        path.pop_back();
    return path;
}

std::wstring TempFolder()
{
    std::wstring buffer(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    buffer.resize(length < buffer.size() ? length : 0);
    return WithoutTrailingBackslash(buffer);
}

std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.substr(0, path.find_last_of(L'\\'));
}

class Console {
public:
    Console(std::wstring folder)
        : m_folder(std::move(folder)),
          m_command(L"\"" + m_folder + L"\\" + CONSOLE_PATH + L"\"")
    {
        m_folder = m_folder + L"\\ORVIS Console";
    }

    // One call: the console in its own folder, in a console window of its own, shown.
    int Run(const std::wstring& arguments) const
    {
        const std::wstring commandLine = m_command + L" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOW;
        PROCESS_INFORMATION process{};
        bool started = false;
        for (int attempt = 1; attempt <= START_ATTEMPTS && !started; ++attempt) {
            if (attempt > 1)
                Sleep(START_RETRY_DELAY_MS);
            // A fresh copy each time: CreateProcessW may write to it.
            std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
            writable.push_back(L'\0');
            started = CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                                     m_folder.c_str(), &startup, &process) != FALSE;
        }
        if (!started)
            return -3;
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD exitCode = STILL_ACTIVE;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return static_cast<std::int32_t>(exitCode);
    }

private:
    std::wstring m_folder;
    std::wstring m_command;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const std::wstring version = ReadMachineString(PRODUCT_KEY, L"CurVersion");
    const std::wstring install =
        ReadMachineString(std::wstring(PRODUCT_KEY) + L"\\" + version + L"\\Common", L"InstallLocation");
    if (install.empty())
        return -1;
    const Console console(WithoutTrailingBackslash(install));
    const std::wstring temp = TempFolder();
    const std::wstring programFolder = ProgramFolder();
    const std::wstring dbCredentials =
        std::wstring(L" -DBU") + DB_USER + L" -DBP\"" + LIBRANTO_DEFAULT_DB_PASSWORD + L"\"";

    std::wstring signOn = std::wstring(L" -VU") + SERVER_USER + L" -VP";
    const std::wstring b2b = L"-Ob2bmigrate -S -L\"" + temp + L"\\B2Bmigration_Log.log\"";
    int answer = console.Run(b2b + signOn);
    if (answer == SIGN_ON_REFUSED) {
        signOn = L" -WA";
        answer = console.Run(b2b + signOn);
    }
    if (answer != 0)
        return answer;
    answer =
        console.Run(L"-Omigratearkivemaster -S -L\"" + temp + L"\\KAM_MigrationLog.log\"" + signOn + dbCredentials);
    if (answer != 0)
        return answer;

    for (std::size_t i = 0; i < libranto::CATALOG_SIZE; ++i) {
        const std::wstring archive = libranto::g_catalog[i].archiveName;
        const std::wstring guid = libranto::g_catalog[i].libraryGuid;
        const std::wstring name = libranto::g_catalog[i].libraryName;
        answer = console.Run(L"-Odoeslibraryexist -G" + guid + L" -S" + signOn + L" -PIDQX2015");
        if (answer == LIBRARY_EXISTS)
            continue;
        answer = console.Run(L"-Oimportlibrary -N\"" + name + L"\" -S -ZIP -DF\"" + programFolder + L"\\" + archive +
                             L"\" -L\"" + temp + L"\\Import_" + archive + L".log\"" + signOn + dbCredentials);
        if (answer != 0 && answer != 24)
            return answer;
    }
    return 0;
}
