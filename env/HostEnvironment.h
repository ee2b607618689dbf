// The process's surroundings: its command line, its folders, files and clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/AccessRules.h"
#include "common/ProcessMark.h"
#include "common/SystemError.h"
#include "common/SystemFailure.h"
#include "env/ProcessState.h"

namespace libranto {

// A file's whole content, or nothing and the platform's reason.
struct FileContent {
    std::optional<std::string> bytes;
    std::uint32_t error = SYSTEM_ERROR_NONE;
};

// What opening a folder showed: the path asked for as the platform completes it (full, long
// names), the path of the folder that opening it reached and its owner and access list, both
// read through the handle that opened it.
struct FolderFacts {
    std::uint32_t error = SYSTEM_ERROR_NONE;  // it could not be opened (or made)
    std::wstring folder;                      // the folder these facts are of
    std::wstring asked;
    std::wstring finalPath;
    ObjectSecurity security;
};

// What opening the run log's file showed. The platform keeps the file open (not shared for
// deleting) until CloseLogFile or the process's end. asked is where the file was to be: the
// held folder's final path and the name in its long form.
struct LogFileFacts {
    enum class Opened {
        Existing,    // an existing file, opened without following a reparse point
        Created,     // a new file, made where no name existed
        Refused,     // a name exists there but could not be opened
        NotCreated,  // no file there, and none could be made
    };
    Opened opened = Opened::NotCreated;
    std::uint32_t error = SYSTEM_ERROR_NONE;  // Refused, NotCreated
    std::wstring asked;
    std::wstring finalPath;  // where the open file really is
    bool reparsePoint = false;
    std::uint32_t links = 1;  // how many names the file has
    // Neither of the two above could be read: the file counts as not plain.
    SystemFailure informationFailure;
    std::wstring ownerSid;
    std::uint32_t ownerError = SYSTEM_ERROR_NONE;  // the owner could not be read
};

// This process as a later run names it; started is 0 when its creation time could not be read,
// and failure says why.
struct OwnProcessMark {
    ProcessMark mark;
    SystemFailure failure;
};

// A folder made for this run alone.
struct PrivateFolder {
    // The call that failed; nothing when the folder was made.
    SystemFailure failure;
    std::wstring path;
};

class HostEnvironment {
public:
    virtual ~HostEnvironment() = default;
    // The process command line split by the platform's rules, program path first;
    // nothing when it cannot be split.
    virtual std::optional<std::vector<std::wstring>> CommandLineArguments() = 0;
    // The user's temporary folder as the platform reports it (normally with a trailing
    // backslash), read whole; empty when it cannot be determined.
    virtual std::wstring TempPath() = 0;
    // Full path of the program's own executable, read whole.
    virtual std::wstring ModulePath() = 0;
    // The current working directory, read whole; empty on failure.
    virtual std::wstring CurrentDirectory() = 0;
    // Whole content of a file.
    [[nodiscard]] virtual FileContent ReadFile(const std::wstring& path) = 0;
    // The run log's file: its folder, then the file, each checked before it is used. Nothing
    // is ever created through a name that was not checked first.
    // Opens folder, not shared for deleting (so that it cannot be renamed or deleted while it is
    // held), and holds it for the run log until another folder is held, letting go of the one
    // held before; reports where it leads and its descriptor. With newFolderSddl (not empty),
    // the folders missing on the way are made one at a time with that descriptor, each inside
    // the one above it through that one's handle and checked before the next is made in it; then
    // the facts are of the first folder that could not be made or leads elsewhere.
    virtual FolderFacts HoldLogFolder(const std::wstring& folder, const std::wstring& newFolderSddl) = 0;
    // Opens the existing file name in the held folder (or, createOnly or when there is none,
    // makes a new one), through the folder's handle and never by a path, for appending, and
    // keeps it as the run log, closing any file kept before.
    virtual LogFileFacts OpenLogFile(const std::wstring& name, bool createOnly) = 0;
    // Lets go of the kept file: it failed its checks and gets nothing written.
    virtual void CloseLogFile() = 0;
    // Appends to the kept file; the platform's error on failure.
    [[nodiscard]] virtual std::uint32_t WriteLogFile(const std::string& bytes) = 0;
    // The owner and access list of a folder.
    virtual ObjectSecurity FolderSecurity(const std::wstring& folder) = 0;
    // Makes a new folder with an unpredictable name inside parent that only SYSTEM,
    // Administrators and the run's account (runAccountSid) may use; fails rather than open one
    // that exists.
    virtual PrivateFolder CreatePrivateFolder(const std::wstring& parent, const std::wstring& runAccountSid) = 0;
    // A number from the platform's random generator (the part of a new log's name that nobody
    // can make in advance); nothing when the generator fails.
    virtual std::optional<std::uint32_t> RandomNumber() = 0;
    // Local time as "YYYY-MM-DD hh:mm:ss.mmm".
    virtual std::string Timestamp() = 0;
    // Coordinated universal time as "YYYY-MM-DDThh:mm:ssZ".
    virtual std::wstring UtcTimestamp() = 0;
    // A steady clock in milliseconds, for durations.
    virtual std::int64_t MonotonicMilliseconds() = 0;
    // This process, named by its id and creation time (the machine lock; the id also names a
    // log made beside a refused one).
    virtual OwnProcessMark OwnProcess() = 0;
    // What the platform answers when asked whether that process still runs. One that is running
    // is watched for up to waitMs, so that a process that is just ending counts as ended.
    virtual ProcessFacts AskProcess(const ProcessMark& process, std::uint32_t waitMs) = 0;
    // Whether that process still runs, by the rule in ProcessState.h.
    ProcessState QueryProcess(const ProcessMark& process, std::uint32_t waitMs, bool elevated = false)
    {
        return JudgeProcess(process, AskProcess(process, waitMs), elevated);
    }
    // Enables (or disables) the right to open every process (SeDebugPrivilege) where the process's
    // token holds it. A console started meanwhile would get it as it is, so it is enabled only
    // around the machine lock's questions.
    [[nodiscard]] virtual PrivilegeChange SetProcessOpening(bool enabled) = 0;
    // The system clock (100 ns units since 1601, UTC), as registry write times count.
    virtual std::uint64_t SystemFileTime() = 0;
    // Sets the process's error mode (which system boxes it may show); the console processes it
    // starts inherit it. The mode that was set before.
    virtual std::uint32_t SetProcessErrorMode(std::uint32_t mode) = 0;
    // "DOMAIN\user" of the account the process runs as.
    virtual AccountName RunAccountName() = 0;
    // From now on an unhandled exception on any thread appends one line to the run log's kept
    // file (none when no file is kept): the timestamp, linePrefix, then the exception and where it
    // happened. The process then ends with exitStatus and no box, and no memory dump is written.
    virtual void PrepareCrashRecord(const std::wstring& linePrefix, int exitStatus) = 0;
};

}  // namespace libranto
