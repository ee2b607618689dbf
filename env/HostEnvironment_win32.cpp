#include "env/HostEnvironment_win32.h"

#include "env/CrashHandler_win32.h"

// <shellapi.h> needs the types of <windows.h>, which this brings.
#include "winapp/OwnedHandle_win32.h"

#include "common/PathIdentity.h"
#include "common/PathRoots.h"
#include "winapp/ObjectSecurity_win32.h"
#include "winapp/SecurityAttributes_win32.h"
#include "winapp/WholePath_win32.h"

#include <ntsecapi.h>
#include <sddl.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace libranto {

namespace {

std::wstring RemoveTrailingSeparator(std::wstring path)
{
    while (path.size() > 1 && IsPathSeparator(path.back()))
        path.pop_back();
    return path;
}

// The path as the system completes it: full, and with long names where the file exists.
std::wstring FullLongPath(const std::wstring& path)
{
    const std::wstring full = ReadWholePath(
        [&](DWORD capacity, wchar_t* buffer) { return GetFullPathNameW(path.c_str(), capacity, buffer, nullptr); });
    if (full.empty())
        return path;
    const std::wstring longPath = ReadWholePath(
        [&](DWORD capacity, wchar_t* buffer) { return GetLongPathNameW(full.c_str(), buffer, capacity); });
    return longPath.empty() ? full : longPath;
}

// Where the open file or folder really is.
std::wstring FinalPath(HANDLE handle)
{
    return ReadWholePath([&](DWORD capacity, wchar_t* buffer) {
        return GetFinalPathNameByHandleW(handle, buffer, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
}

// Follows whatever leads on from the name: the final path then shows where it went.
FolderFacts InspectFolder(const std::wstring& folder)
{
    FolderFacts facts;
    facts.folder = folder;
    const OwnedFile handle(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) {
        facts.error = GetLastError();
        return facts;
    }
    facts.asked = FullLongPath(folder);
    facts.finalPath = FinalPath(handle.Get());
    if (facts.finalPath.empty())
        facts.error = GetLastError();
    return facts;
}

bool IsMissing(std::uint32_t error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Makes every missing folder down to folder, one level at a time, each checked before anything
// is made in it; the facts of the first that fails, or of folder itself.
FolderFacts MakeCheckedFolders(const std::wstring& folder)
{
    const std::size_t root = RootLength(folder);
    const std::wstring walk = folder + L"\\";
    for (std::size_t i = root; i < walk.size(); ++i) {
        if (!IsPathSeparator(walk[i]) || i == 0 || IsPathSeparator(walk[i - 1]))
            continue;
        const std::wstring level = walk.substr(0, i);
        if (level.size() <= root)
            continue;
        FolderFacts facts = InspectFolder(level);
        if (IsMissing(facts.error)) {
            if (!CreateDirectoryW(level.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                facts.error = GetLastError();
                return facts;
            }
            facts = InspectFolder(level);
        }
        if (facts.error != SYSTEM_ERROR_NONE || !SamePath(facts.finalPath, facts.asked))
            return facts;
    }
    return InspectFolder(folder);
}

}  // namespace

std::optional<std::vector<std::wstring>> Win32HostEnvironment::CommandLineArguments()
{
    int count = 0;
    const OwnedLocalMemory<LPWSTR*> argv(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!argv)
        return std::nullopt;
    std::vector<std::wstring> arguments;
    arguments.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        arguments.emplace_back(argv.Get()[i]);
    return arguments;
}

std::wstring Win32HostEnvironment::TempPath()
{
    // Where Windows has it, SYSTEM gets its own folder (C:\Windows\SystemTemp) instead of the
    // shared C:\Windows\Temp; elsewhere it answers as GetTempPathW.
    using TempPathQuery = DWORD(WINAPI*)(DWORD, LPWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto query2 =
        kernel != nullptr
            ? reinterpret_cast<TempPathQuery>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetTempPath2W")))
            : nullptr;
    if (query2 != nullptr)
        return ReadWholePath([&](DWORD capacity, wchar_t* buffer) { return query2(capacity, buffer); });
    return ReadWholePath([](DWORD capacity, wchar_t* buffer) { return GetTempPathW(capacity, buffer); });
}

std::wstring Win32HostEnvironment::ModulePath()
{
    // GetModuleFileNameW truncates and returns the buffer size when the path does not fit,
    // so grow until the answer is shorter than the buffer.
    DWORD capacity = MAX_PATH;
    while (capacity <= MAX_PATH_CHARS) {
        std::wstring buffer(capacity, L'\0');
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), capacity);
        if (length == 0)
            return {};
        if (length < capacity && GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            buffer.resize(length);
            return buffer;
        }
        capacity *= 2;
    }
    return {};
}

std::wstring Win32HostEnvironment::CurrentDirectory()
{
    return ReadWholePath([](DWORD capacity, wchar_t* buffer) { return GetCurrentDirectoryW(capacity, buffer); });
}

std::uint32_t Win32HostEnvironment::ChangeDirectory(const std::wstring& path)
{
    return SetCurrentDirectoryW(path.c_str()) ? SYSTEM_ERROR_NONE : GetLastError();
}

FileContent Win32HostEnvironment::ReadFile(const std::wstring& path)
{
    const OwnedFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return {std::nullopt, GetLastError()};
    std::string content;
    char chunk[64 * 1024];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(file.Get(), chunk, sizeof chunk, &read, nullptr))
            return {std::nullopt, GetLastError()};
        if (read == 0)
            return {std::move(content), SYSTEM_ERROR_NONE};
        content.append(chunk, read);
    }
}

FolderFacts Win32HostEnvironment::InspectLogFolder(const std::wstring& folder, bool makeMissing)
{
    return makeMissing ? MakeCheckedFolders(folder) : InspectFolder(folder);
}

LogFileFacts Win32HostEnvironment::OpenLogFile(const std::wstring& path, bool createOnly)
{
    CloseLogFile();
    LogFileFacts facts;
    // Appending only: every write lands at the end, whoever else writes. Shared for reading and
    // writing (a second run adds its line), never for deleting or renaming.
    const DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    OwnedFile file;
    for (int attempt = 0; attempt < 2 && !file; ++attempt) {
        if (!createOnly) {
            // The name itself, not what a reparse point there leads to.
            file.Reset(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
            if (file) {
                facts.opened = LogFileFacts::Opened::Existing;
                break;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) {
                facts.opened =
                    error == ERROR_PATH_NOT_FOUND ? LogFileFacts::Opened::NotCreated : LogFileFacts::Opened::Refused;
                facts.error = error;
                return facts;
            }
        }
        // CREATE_NEW fails on any name that exists, a link to nowhere too.
        file.Reset(CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) {
            facts.opened = LogFileFacts::Opened::Created;
            break;
        }
        const DWORD error = GetLastError();
        facts.error = error;
        if (error != ERROR_FILE_EXISTS || createOnly) {
            facts.opened = LogFileFacts::Opened::NotCreated;
            return facts;
        }
        // A name that cannot be opened as a file and yet exists (a link to nowhere), or one
        // made in between: looked at once more, then given up.
        facts.opened = LogFileFacts::Opened::Refused;
    }
    if (!file)
        return facts;

    facts.asked = FullLongPath(path);
    facts.finalPath = FinalPath(file.Get());
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file.Get(), &information)) {
        facts.reparsePoint = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        facts.links = information.nNumberOfLinks;
    } else {
        // Unknown counts as not plain.
        facts.links = 0;
    }
    const ObjectSecurity security = ReadObjectSecurity(file.Get());
    facts.ownerSid = security.ownerSid;
    facts.ownerError = security.error;
    m_logFile = std::move(file);
    return facts;
}

void Win32HostEnvironment::CloseLogFile()
{
    // The crash handler lets go first: it never writes through a handle that is closed.
    SetCrashLogFile(INVALID_HANDLE_VALUE);
    m_logFile.Reset();
}

std::uint32_t Win32HostEnvironment::WriteLogFile(const std::string& bytes)
{
    if (!m_logFile)
        return ERROR_INVALID_HANDLE;
    // Written to means checked and taken: from now on a crash writes here too.
    SetCrashLogFile(m_logFile.Get());
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t remaining = bytes.size() - offset;
        const DWORD toWrite = remaining > std::numeric_limits<DWORD>::max() / 2 ? std::numeric_limits<DWORD>::max() / 2
                                                                                : static_cast<DWORD>(remaining);
        DWORD written = 0;
        if (!WriteFile(m_logFile.Get(), bytes.data() + offset, toWrite, &written, nullptr))
            return GetLastError();
        if (written == 0)
            return ERROR_WRITE_FAULT;
        offset += written;
    }
    return SYSTEM_ERROR_NONE;
}

TrustedAccounts Win32HostEnvironment::RunTrustedAccounts()
{
    return ReadTrustedAccounts();
}

ObjectSecurity Win32HostEnvironment::FolderSecurity(const std::wstring& folder)
{
    return ReadObjectSecurityByName(folder, 0);
}

PrivateFolder Win32HostEnvironment::CreatePrivateFolder(const std::wstring& parent)
{
    unsigned char random[8] = {};
    if (!RtlGenRandom(random, sizeof random))
        return {ERROR_GEN_FAILURE, {}};
    const std::wstring account = ReadTrustedAccounts().runAccountSid;
    if (account.empty())
        return {ERROR_NO_TOKEN, {}};
    std::wstring name = L"Libranto-";
    static const wchar_t digits[] = L"0123456789abcdef";
    for (const unsigned char byte : random) {
        name += digits[byte >> 4];
        name += digits[byte & 0xF];
    }
    // Protected: nothing inherited from a folder others may change.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + account + L")";
    SddlSecurityAttributes security(sddl.c_str());
    if (!security.Get())
        return {security.Error(), {}};
    const std::wstring path = RemoveTrailingSeparator(parent) + L"\\" + name;
    // Fails when the name exists: never a folder someone else made.
    if (!CreateDirectoryW(path.c_str(), security.Get()))
        return {GetLastError(), {}};
    return {SYSTEM_ERROR_NONE, path};
}

std::string Win32HostEnvironment::Timestamp()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", unsigned{now.wYear}, unsigned{now.wMonth},
                  unsigned{now.wDay}, unsigned{now.wHour}, unsigned{now.wMinute}, unsigned{now.wSecond},
                  unsigned{now.wMilliseconds});
    return text;
}

std::wstring Win32HostEnvironment::UtcTimestamp()
{
    SYSTEMTIME now{};
    GetSystemTime(&now);
    wchar_t text[32];
    std::swprintf(text, std::size(text), L"%04u-%02u-%02uT%02u:%02u:%02uZ", unsigned{now.wYear}, unsigned{now.wMonth},
                  unsigned{now.wDay}, unsigned{now.wHour}, unsigned{now.wMinute}, unsigned{now.wSecond});
    return text;
}

std::int64_t Win32HostEnvironment::MonotonicMilliseconds()
{
    return static_cast<std::int64_t>(GetTickCount64());
}

Win32HostEnvironment::~Win32HostEnvironment()
{
    CloseLogFile();
}

namespace {

std::uint64_t FileTimeValue(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// 0 when the creation time cannot be read.
std::uint64_t CreationTime(HANDLE process)
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return FileTimeValue(created);
}

}  // namespace

ProcessMark Win32HostEnvironment::OwnProcess()
{
    return {GetCurrentProcessId(), CreationTime(GetCurrentProcess())};
}

ProcessFacts Win32HostEnvironment::AskProcess(const ProcessMark& process, std::uint32_t waitMs)
{
    ProcessFacts facts;
    OwnedKernelObject handle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.id));
    if (!handle) {
        facts.openError = GetLastError();
        return facts;
    }
    if (const std::uint64_t created = CreationTime(handle.Get()); created != 0) {
        facts.started = created;
        if (created != process.started)
            return facts;
    }
    switch (WaitForSingleObject(handle.Get(), waitMs)) {
    case WAIT_OBJECT_0: facts.watch = ProcessFacts::Watch::Signalled; break;
    case WAIT_TIMEOUT: facts.watch = ProcessFacts::Watch::TimedOut; break;
    default: facts.watch = ProcessFacts::Watch::Failed; break;
    }
    return facts;
}

PrivilegeChange Win32HostEnvironment::SetProcessOpening(bool enabled)
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &raw))
        return {GetLastError(), false};
    const OwnedKernelObject token(raw);
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    if (!LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &wanted.Privileges[0].Luid))
        return {GetLastError(), false};
    wanted.Privileges[0].Attributes = enabled ? SE_PRIVILEGE_ENABLED : 0;
    TOKEN_PRIVILEGES before{};
    DWORD size = 0;
    if (!AdjustTokenPrivileges(token.Get(), FALSE, &wanted, sizeof before, &before, &size))
        return {GetLastError(), false};
    // It succeeds without a change when the token does not hold the privilege.
    if (const DWORD error = GetLastError(); error != ERROR_SUCCESS)
        return {error, false};
    // Only a privilege that changed is reported: none when it already was as asked.
    const bool wasEnabled =
        before.PrivilegeCount == 0 ? enabled : (before.Privileges[0].Attributes & SE_PRIVILEGE_ENABLED) != 0;
    return {SYSTEM_ERROR_NONE, wasEnabled};
}

std::uint64_t Win32HostEnvironment::SystemFileTime()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return FileTimeValue(now);
}

std::uint32_t Win32HostEnvironment::SetProcessErrorMode(std::uint32_t mode)
{
    return ::SetErrorMode(mode);
}

std::wstring Win32HostEnvironment::AccountName()
{
    return ProcessAccountName();
}

void Win32HostEnvironment::PrepareCrashRecord(const std::wstring& linePrefix, int exitStatus)
{
    SetCrashRecord(linePrefix, exitStatus);
}

}  // namespace libranto
