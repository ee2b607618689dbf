#include "env/HostEnvironment_win32.h"

#include "env/CrashHandler_win32.h"

// <shellapi.h> needs the types of <windows.h>, which this brings.
#include "winapp/OwnedHandle_win32.h"

#include "common/Paths.h"
#include "common/SystemError.h"
#include "env/ObjectSecurity_win32.h"
#include "winapp/SecurityAttributes_win32.h"
#include "winapp/WholePath_win32.h"

#include <ntsecapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace libranto {

namespace {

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

// What the run log's folder is opened with: its descriptor and attributes can be read, names
// inside it opened; shared for reading and writing but never for deleting, so that nobody can
// rename or delete it while it is held.
constexpr DWORD LOG_FOLDER_ACCESS = READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_TRAVERSE | SYNCHRONIZE;
constexpr DWORD LOG_SHARE = FILE_SHARE_READ | FILE_SHARE_WRITE;

// NtCreateFile relative to a folder's handle: the one way to name a file by the folder that was
// checked rather than by a path that may lead elsewhere by now. ntdll is in every process, so
// nothing is loaded for it and the import table stays as it is.
using NtCreateFileCall = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                          ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusToErrorCall = ULONG(NTAPI*)(NTSTATUS);

constexpr NTSTATUS STATUS_NAME_COLLISION = static_cast<NTSTATUS>(0xC0000035L);

template <typename Call>
Call NtdllCall(const char* name)
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr ? reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, name)))
                            : nullptr;
}

struct RelativeOpen {
    OwnedFile handle;
    DWORD error = ERROR_SUCCESS;
};

// Opens (or makes, as disposition says) name inside the folder that folder holds. A name that
// exists answers ERROR_FILE_EXISTS, as CreateFileW's CREATE_NEW does.
RelativeOpen OpenInFolder(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG disposition, ULONG options,
                          ULONG attributes, PSECURITY_DESCRIPTOR descriptor)
{
    static const auto create = NtdllCall<NtCreateFileCall>("NtCreateFile");
    static const auto toError = NtdllCall<StatusToErrorCall>("RtlNtStatusToDosError");
    RelativeOpen result;
    if (create == nullptr || toError == nullptr) {
        result.error = ERROR_PROC_NOT_FOUND;
        return result;
    }
    const std::size_t bytes = name.size() * sizeof(wchar_t);
    if (name.empty() || bytes > 0xFFF0) {
        result.error = ERROR_INVALID_NAME;
        return result;
    }
    UNICODE_STRING text{};
    text.Buffer = const_cast<PWSTR>(name.c_str());
    text.Length = static_cast<USHORT>(bytes);
    text.MaximumLength = static_cast<USHORT>(bytes);
    OBJECT_ATTRIBUTES object{};
    object.Length = sizeof object;
    object.RootDirectory = folder;
    object.ObjectName = &text;
    object.Attributes = OBJ_CASE_INSENSITIVE;
    object.SecurityDescriptor = descriptor;
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const NTSTATUS answer = create(&handle, access | SYNCHRONIZE, &object, &status, nullptr, attributes, LOG_SHARE,
                                   disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (answer < 0) {
        result.error = answer == STATUS_NAME_COLLISION ? ERROR_FILE_EXISTS : toError(answer);
        return result;
    }
    result.handle.Reset(handle);
    return result;
}

// The folder's facts read through the handle that holds it.
FolderFacts FolderFactsOf(const std::wstring& folder, HANDLE handle)
{
    FolderFacts facts;
    facts.folder = folder;
    facts.asked = FullLongPath(folder);
    facts.finalPath = FinalPath(handle);
    if (facts.finalPath.empty()) {
        facts.error = GetLastError();
        return facts;
    }
    facts.security = ReadObjectSecurity(handle);
    return facts;
}

// Opens the path's root by name, then every folder below it through the handle of the one
// above, making the missing ones with descriptor; each is checked before anything is made in
// it. The handle of folder itself with its facts, or no handle and the facts of the first
// level that fails.
std::pair<OwnedFile, FolderFacts> OpenFolderLevels(const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor)
{
    std::pair<OwnedFile, FolderFacts> held;
    const std::wstring full = ReadWholePath(
        [&](DWORD capacity, wchar_t* buffer) { return GetFullPathNameW(folder.c_str(), capacity, buffer, nullptr); });
    const std::size_t root = RootLength(full);
    if (full.empty() || root == 0) {
        held.second.folder = folder;
        held.second.error = full.empty() ? GetLastError() : static_cast<DWORD>(ERROR_BAD_PATHNAME);
        return held;
    }
    std::wstring level = full.substr(0, root);
    if (!IsPathSeparator(level.back()))
        level += L'\\';
    OwnedFile parent(CreateFileW(level.c_str(), LOG_FOLDER_ACCESS, LOG_SHARE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent) {
        held.second.folder = level;
        held.second.error = GetLastError();
        return held;
    }
    held.second = FolderFactsOf(level, parent.Get());
    if (held.second.error != SYSTEM_ERROR_NONE)
        return held;
    std::size_t begin = root;
    for (;;) {
        while (begin < full.size() && IsPathSeparator(full[begin]))
            ++begin;
        if (begin >= full.size())
            break;
        const std::size_t end = std::min(full.find_first_of(L"\\/", begin), full.size());
        const std::wstring name = full.substr(begin, end - begin);
        level = full.substr(0, end);
        RelativeOpen next = OpenInFolder(parent.Get(), name, LOG_FOLDER_ACCESS, FILE_OPEN, FILE_DIRECTORY_FILE,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (IsNotFoundError(next.error) && descriptor != nullptr) {
            next = OpenInFolder(parent.Get(), name, LOG_FOLDER_ACCESS, FILE_CREATE, FILE_DIRECTORY_FILE,
                                FILE_ATTRIBUTE_DIRECTORY, descriptor);
            // Made by someone else in between: it is judged as any folder that was there.
            if (next.error == ERROR_FILE_EXISTS)
                next = OpenInFolder(parent.Get(), name, LOG_FOLDER_ACCESS, FILE_OPEN, FILE_DIRECTORY_FILE,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        if (next.error != ERROR_SUCCESS) {
            held.second = FolderFacts{};
            held.second.folder = level;
            held.second.error = next.error;
            return held;
        }
        FolderFacts facts = FolderFactsOf(level, next.handle.Get());
        if (facts.error != SYSTEM_ERROR_NONE || !SamePath(facts.finalPath, facts.asked)) {
            held.second = std::move(facts);
            return held;
        }
        parent = std::move(next.handle);
        held.second = std::move(facts);
        begin = end;
    }
    held.second.folder = folder;
    held.first = std::move(parent);
    return held;
}

// Appending only: every write lands at the end, whoever else writes. Shared for reading and
// writing (a second run adds its line), never for deleting or renaming.
constexpr DWORD LOG_FILE_ACCESS = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL;

// The name itself, not what a reparse point there leads to.
RelativeOpen OpenExistingLog(HANDLE folder, const std::wstring& name)
{
    return OpenInFolder(folder, name, LOG_FILE_ACCESS, FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

// FILE_CREATE fails on any name that exists, a link to nowhere too.
RelativeOpen CreateNewLog(HANDLE folder, const std::wstring& name)
{
    return OpenInFolder(folder, name, LOG_FILE_ACCESS, FILE_CREATE, FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
}

struct LogFileOpen {
    RelativeOpen file;
    LogFileFacts::Opened opened = LogFileFacts::Opened::NotCreated;
    DWORD error = ERROR_SUCCESS;  // no handle: why
};

// The existing file by that name, or a new one where there is none (createOnly: a new one
// only). A name made in between, or one that exists and cannot be opened as a file (a link to
// nowhere), is looked at once more, then given up.
LogFileOpen OpenLogName(HANDLE folder, const std::wstring& name, bool createOnly)
{
    LogFileOpen open;
    if (!createOnly) {
        open.file = OpenExistingLog(folder, name);
        if (open.file.error == ERROR_SUCCESS) {
            open.opened = LogFileFacts::Opened::Existing;
            return open;
        }
        if (open.file.error != ERROR_FILE_NOT_FOUND) {
            open.opened = open.file.error == ERROR_PATH_NOT_FOUND ? LogFileFacts::Opened::NotCreated
                                                                  : LogFileFacts::Opened::Refused;
            open.error = open.file.error;
            return open;
        }
    }
    open.file = CreateNewLog(folder, name);
    if (open.file.error == ERROR_SUCCESS) {
        open.opened = LogFileFacts::Opened::Created;
        return open;
    }
    if (open.file.error != ERROR_FILE_EXISTS || createOnly) {
        open.opened = LogFileFacts::Opened::NotCreated;
        open.error = open.file.error;
        return open;
    }
    open.file = OpenExistingLog(folder, name);
    if (open.file.error == ERROR_SUCCESS) {
        open.opened = LogFileFacts::Opened::Existing;
        return open;
    }
    open.opened = LogFileFacts::Opened::Refused;
    open.error = open.file.error == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(ERROR_FILE_EXISTS) : open.file.error;
    return open;
}

// What the open file is: where it was to be (in the held folder, under the name's long form),
// where it really is, its names and its owner, read through its handle.
LogFileFacts OpenLogFacts(HANDLE folder, const std::wstring& name, HANDLE file)
{
    LogFileFacts facts;
    // A path read back through the folder's handle after a swap may be stale; the file is where
    // the handle is.
    facts.asked = FullLongPath(RemoveTrailingSeparator(FinalPath(folder)) + L"\\" + name);
    facts.finalPath = FinalPath(file);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file, &information)) {
        facts.reparsePoint = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        facts.links = information.nNumberOfLinks;
    } else {
        // Unknown counts as not plain.
        facts.informationFailure = {L"GetFileInformationByHandle", GetLastError()};
    }
    const ObjectSecurity security = ReadObjectSecurity(file);
    facts.ownerSid = security.ownerSid;
    facts.ownerError = security.error;
    return facts;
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

FolderFacts Win32HostEnvironment::HoldLogFolder(const std::wstring& folder, const std::wstring& newFolderSddl)
{
    m_logFolder.Reset();
    if (newFolderSddl.empty()) {
        OwnedFile handle(CreateFileW(folder.c_str(), LOG_FOLDER_ACCESS, LOG_SHARE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!handle) {
            FolderFacts facts;
            facts.folder = folder;
            facts.error = GetLastError();
            return facts;
        }
        FolderFacts facts = FolderFactsOf(folder, handle.Get());
        m_logFolder = std::move(handle);
        return facts;
    }
    SddlSecurityAttributes security(newFolderSddl.c_str());
    if (!security.Get()) {
        FolderFacts facts;
        facts.folder = folder;
        facts.error = security.Error();
        return facts;
    }
    auto [handle, facts] = OpenFolderLevels(folder, security.Get()->lpSecurityDescriptor);
    m_logFolder = std::move(handle);
    return facts;
}

LogFileFacts Win32HostEnvironment::OpenLogFile(const std::wstring& name, bool createOnly)
{
    CloseLogFile();
    if (!m_logFolder) {
        LogFileFacts facts;
        facts.error = ERROR_INVALID_HANDLE;
        return facts;
    }
    LogFileOpen open = OpenLogName(m_logFolder.Get(), name, createOnly);
    if (!open.file.handle) {
        LogFileFacts facts;
        facts.opened = open.opened;
        facts.error = open.error;
        return facts;
    }
    LogFileFacts facts = OpenLogFacts(m_logFolder.Get(), name, open.file.handle.Get());
    facts.opened = open.opened;
    m_logFile = std::move(open.file.handle);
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

ObjectSecurity Win32HostEnvironment::FolderSecurity(const std::wstring& folder)
{
    return ReadObjectSecurityByName(folder, 0);
}

PrivateFolder Win32HostEnvironment::CreatePrivateFolder(const std::wstring& parent, const std::wstring& runAccountSid)
{
    unsigned char random[8] = {};
    // RtlGenRandom sets no error of its own: the failure is named by the call alone.
    if (!RtlGenRandom(random, sizeof random))
        return {{L"RtlGenRandom", GetLastError()}, {}};
    std::wstring name = L"Libranto-";
    static const wchar_t digits[] = L"0123456789abcdef";
    for (const unsigned char byte : random) {
        name += digits[byte >> 4];
        name += digits[byte & 0xF];
    }
    const std::wstring sddl = ProtectedFolderSddl(runAccountSid);
    SddlSecurityAttributes security(sddl.c_str());
    if (!security.Get())
        return {{L"ConvertStringSecurityDescriptorToSecurityDescriptorW", security.Error()}, {}};
    const std::wstring path = RemoveTrailingSeparator(parent) + L"\\" + name;
    // Fails when the name exists: never a folder someone else made.
    if (!CreateDirectoryW(path.c_str(), security.Get()))
        return {{L"CreateDirectoryW", GetLastError()}, {}};
    return {{}, path};
}

std::optional<std::uint32_t> Win32HostEnvironment::RandomNumber()
{
    std::uint32_t number = 0;
    if (!RtlGenRandom(&number, sizeof number))
        return std::nullopt;
    return number;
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

// 0, with the call's error, when the creation time cannot be read.
std::uint64_t CreationTime(HANDLE process, DWORD& error)
{
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        error = GetLastError();
        return 0;
    }
    return FileTimeValue(created);
}

}  // namespace

OwnProcessMark Win32HostEnvironment::OwnProcess()
{
    DWORD error = ERROR_SUCCESS;
    const std::uint64_t created = CreationTime(GetCurrentProcess(), error);
    if (created == 0)
        return {{GetCurrentProcessId(), 0}, {L"GetProcessTimes", error}};
    return {{GetCurrentProcessId(), created}, {}};
}

ProcessFacts Win32HostEnvironment::AskProcess(const ProcessMark& process, std::uint32_t waitMs)
{
    ProcessFacts facts;
    OwnedKernelObject handle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process.id));
    if (!handle) {
        facts.openError = GetLastError();
        return facts;
    }
    // Without it the judgement leans on the watch alone (env/ProcessState.cpp).
    DWORD unread = ERROR_SUCCESS;
    if (const std::uint64_t created = CreationTime(handle.Get(), unread); created != 0) {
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

AccountName Win32HostEnvironment::RunAccountName()
{
    return ProcessAccountName();
}

void Win32HostEnvironment::PrepareCrashRecord(const std::wstring& linePrefix, int exitStatus)
{
    SetCrashRecord(linePrefix, exitStatus);
}

}  // namespace libranto
