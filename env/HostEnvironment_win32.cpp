#include "env/HostEnvironment_win32.h"

#include "env/CrashHandler_win32.h"

#include "common/PathRoots.h"

// <windows.h> before <shellapi.h>, which needs its types.
#include "winapp/OwnedHandle_win32.h"

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace libranto {

namespace {

// Paths beyond this are not paths any more; it only keeps a misbehaving call from looping.
constexpr DWORD MAX_PATH_CHARS = 1u << 20;

// For the calls that answer the size they need (NUL included) when the buffer is too small,
// and the length they wrote otherwise.
template <typename Query>
std::wstring ReadWholePath(Query query)
{
    DWORD capacity = MAX_PATH;
    while (capacity <= MAX_PATH_CHARS) {
        std::wstring buffer(capacity, L'\0');
        const DWORD length = query(capacity, buffer.data());
        if (length == 0)
            return {};
        if (length < capacity) {
            buffer.resize(length);
            return buffer;
        }
        capacity = length + 1;
    }
    return {};
}

bool IsDirectory(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Creates every missing folder above the file, one level at a time; the platform's error
// for the first that cannot be made.
std::uint32_t CreateParentFolders(const std::wstring& filePath)
{
    std::size_t lastSeparator = std::wstring::npos;
    for (std::size_t i = filePath.size(); i > 0; --i) {
        if (IsPathSeparator(filePath[i - 1])) {
            lastSeparator = i - 1;
            break;
        }
    }
    if (lastSeparator == std::wstring::npos)
        return SYSTEM_ERROR_NONE;
    const std::size_t root = RootLength(filePath);
    for (std::size_t i = root; i <= lastSeparator; ++i) {
        if (!IsPathSeparator(filePath[i]) || i == 0 || IsPathSeparator(filePath[i - 1]))
            continue;
        const std::wstring folder = filePath.substr(0, i);
        if (folder.size() <= root)
            continue;
        if (CreateDirectoryW(folder.c_str(), nullptr))
            continue;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && !IsDirectory(folder))
            return error;
    }
    return SYSTEM_ERROR_NONE;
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

std::uint32_t Win32HostEnvironment::AppendToFile(const std::wstring& path, const std::string& bytes)
{
    if (const std::uint32_t error = CreateParentFolders(path); error != SYSTEM_ERROR_NONE)
        return error;
    const OwnedFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return GetLastError();
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const std::size_t remaining = bytes.size() - offset;
        const DWORD toWrite = remaining > std::numeric_limits<DWORD>::max() / 2 ? std::numeric_limits<DWORD>::max() / 2
                                                                                : static_cast<DWORD>(remaining);
        DWORD written = 0;
        if (!WriteFile(file.Get(), bytes.data() + offset, toWrite, &written, nullptr))
            return GetLastError();
        if (written == 0)
            return ERROR_WRITE_FAULT;
        offset += written;
    }
    return SYSTEM_ERROR_NONE;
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

ProcessState Win32HostEnvironment::QueryProcess(const ProcessMark& process, std::uint32_t waitMs)
{
    OwnedKernelObject handle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.id));
    if (!handle)
        return GetLastError() == ERROR_INVALID_PARAMETER ? ProcessState::Ended : ProcessState::CannotTell;
    const std::uint64_t created = CreationTime(handle.Get());
    if (created != 0 && created != process.started)
        return ProcessState::Ended;
    switch (WaitForSingleObject(handle.Get(), waitMs)) {
    case WAIT_OBJECT_0: return ProcessState::Ended;
    case WAIT_TIMEOUT: return created != 0 ? ProcessState::Running : ProcessState::CannotTell;
    default: return ProcessState::CannotTell;
    }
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
    OwnedKernelObject token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put()))
        return {};
    DWORD size = 0;
    static_cast<void>(GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size));
    if (size == 0)
        return {};
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size))
        return {};
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    DWORD nameLength = 0;
    DWORD domainLength = 0;
    SID_NAME_USE use{};
    static_cast<void>(LookupAccountSidW(nullptr, sid, nullptr, &nameLength, nullptr, &domainLength, &use));
    if (nameLength == 0)
        return {};
    std::wstring name(nameLength, L'\0');
    std::wstring domain(domainLength + 1, L'\0');
    if (!LookupAccountSidW(nullptr, sid, name.data(), &nameLength, domain.data(), &domainLength, &use))
        return {};
    name.resize(nameLength);
    domain.resize(domainLength);
    return domain.empty() ? name : domain + L"\\" + name;
}

void Win32HostEnvironment::PrepareCrashRecord(const std::wstring& logPath, const std::wstring& linePrefix,
                                              int exitStatus)
{
    SetCrashRecord(logPath, linePrefix, exitStatus);
}

}  // namespace libranto
