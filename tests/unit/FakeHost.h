// The host in memory: folders, files, processes, the desktop and the clock.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FakeCodes.h"
#include "common/Text.h"
#include "env/HostEnvironment.h"

namespace libranto::testing {

class FakeHost : public HostEnvironment {
public:
    std::optional<std::vector<std::wstring>> CommandLineArguments() override { return arguments; }
    std::wstring TempPath() override { return tempPath; }
    std::wstring ModulePath() override { return modulePath; }
    std::wstring CurrentDirectory() override { return currentDirectory; }
    FileContent ReadFile(const std::wstring& path) override
    {
        if (unreadable.count(path))
            return {std::nullopt, ERROR_ACCESS_DENIED_CODE};
        auto it = files.find(path);
        if (it == files.end())
            return {std::nullopt, ERROR_NOT_FOUND_CODE};
        return {it->second, SYSTEM_ERROR_NONE};
    }
    // The run log's file. Every folder exists and leads to itself (in its long form, longForms;
    // "C:" is drive C's current folder) unless folderFinal says otherwise or it is in
    // missingFolders (made when a descriptor for new folders is given); its descriptor is
    // FolderSecurity's. The held folder's files are named by its long form: a file in files (or
    // in fileFacts) exists, plain and owned by the run's account unless fileFacts says
    // otherwise; one in unwritable cannot be made, one in refused cannot be opened.
    FolderFacts HoldLogFolder(const std::wstring& folder, const std::wstring& newFolderSddl) override
    {
        folderInspections.push_back({folder, !newFolderSddl.empty()});
        heldFolder.clear();
        FolderFacts facts{SYSTEM_ERROR_NONE, folder, LongForm(folder), LongForm(folder), {}};
        if (unopenableFolders.count(folder)) {
            facts.error = ERROR_ACCESS_DENIED_CODE;
            return facts;
        }
        if (missingFolders.count(folder)) {
            if (newFolderSddl.empty()) {
                facts.error = ERROR_PATH_NOT_FOUND_CODE;
                return facts;
            }
            missingFolders.erase(folder);
            madeFolders.push_back({folder, newFolderSddl});
        }
        if (auto it = folderFinal.find(folder); it != folderFinal.end())
            facts.finalPath = it->second;
        facts.security = FolderSecurity(folder);
        heldFolder = facts.asked;
        return facts;
    }
    LogFileFacts OpenLogFile(const std::wstring& name, bool createOnly) override
    {
        openLog.clear();
        const std::wstring path =
            heldFolder.empty() || heldFolder.back() == L'\\' ? heldFolder + name : heldFolder + L"\\" + name;
        LogFileFacts facts;
        facts.asked = path;
        facts.finalPath = path;
        facts.ownerSid = accountSid;
        const bool exists = files.count(path) != 0 || fileFacts.count(path) != 0;
        if (exists && createOnly) {
            facts.opened = LogFileFacts::Opened::NotCreated;
            facts.error = ERROR_FILE_EXISTS_CODE;
            return facts;
        }
        if (exists && refused.count(path)) {
            facts.opened = LogFileFacts::Opened::Refused;
            facts.error = ERROR_ACCESS_DENIED_CODE;
            return facts;
        }
        if (!exists && unwritable.count(path)) {
            facts.opened = LogFileFacts::Opened::NotCreated;
            facts.error = ERROR_ACCESS_DENIED_CODE;
            return facts;
        }
        if (exists) {
            facts.opened = LogFileFacts::Opened::Existing;
            if (auto it = fileFacts.find(path); it != fileFacts.end()) {
                facts.reparsePoint = it->second.reparsePoint;
                facts.links = it->second.links;
                if (!it->second.finalPath.empty())
                    facts.finalPath = it->second.finalPath;
                facts.ownerSid = it->second.ownerSid.empty() ? accountSid : it->second.ownerSid;
                facts.ownerError = it->second.ownerError;
                facts.informationFailure = it->second.informationFailure;
            }
        } else {
            facts.opened = LogFileFacts::Opened::Created;
            files[path];
        }
        openLog = path;
        return facts;
    }
    void CloseLogFile() override { openLog.clear(); }
    std::uint32_t WriteLogFile(const std::string& bytes) override
    {
        if (openLog.empty())
            return ERROR_INVALID_HANDLE_CODE;
        // What a file's facts point at: the bytes land where the file really is.
        files[openLog] += bytes;
        return SYSTEM_ERROR_NONE;
    }
    ObjectSecurity FolderSecurity(const std::wstring& folder) override
    {
        if (auto it = folderSecurity.find(folder); it != folderSecurity.end())
            return it->second;
        ObjectSecurity own;
        own.ownerSid = accountSid;
        own.entries.push_back({EntryKind::Allow, accountSid, 0x1F01FF, false});
        return own;
    }
    PrivateFolder CreatePrivateFolder(const std::wstring& parent, const std::wstring& runAccountSid) override
    {
        privateFolderParents.push_back(parent);
        privateFolderAccounts.push_back(runAccountSid);
        if (privateFolderFailure.Failed())
            return {privateFolderFailure, {}};
        return {{}, parent + L"\\Libranto-0123456789abcdef"};
    }
    std::optional<std::uint32_t> RandomNumber() override
    {
        if (randomFails)
            return std::nullopt;
        return nextRandom++;
    }
    std::string Timestamp() override { return "2026-12-15 10:00:00.000"; }
    std::wstring UtcTimestamp() override { return utcNow; }
    std::int64_t MonotonicMilliseconds() override { return clock += 5; }
    OwnProcessMark OwnProcess() override
    {
        return {selfTimeFailure.Failed() ? ProcessMark{self.id, 0} : self, selfTimeFailure};
    }
    // What the platform would answer; the rule that reads it is the product's.
    ProcessFacts AskProcess(const ProcessMark& process, std::uint32_t waitMs) override
    {
        processQueries.push_back({process.id, waitMs, processOpening});
        ProcessFacts facts;
        auto it = processes.find(process.id);
        if (it == processes.end()) {
            facts.openError = PROCESS_ERROR_NO_SUCH_ID;
            return facts;
        }
        const Process& found = it->second;
        if (found.openError != SYSTEM_ERROR_NONE) {
            facts.openError = found.openError;
            return facts;
        }
        if (!found.startUnreadable) {
            facts.started = found.started;
            if (found.started != process.started)
                return facts;
        }
        facts.watch =
            found.state == ProcessState::Ended ? ProcessFacts::Watch::Signalled : ProcessFacts::Watch::TimedOut;
        return facts;
    }
    PrivilegeChange SetProcessOpening(bool enabled) override
    {
        if (!holdsProcessOpening)
            return {ERROR_NOT_ALL_ASSIGNED_CODE, false};
        if (!enabled && disableError != SYSTEM_ERROR_NONE)
            return {disableError, true};
        const bool before = processOpening;
        processOpening = enabled;
        return {SYSTEM_ERROR_NONE, before};
    }
    std::uint64_t SystemFileTime() override { return fileTimeNow; }
    std::uint32_t SetProcessErrorMode(std::uint32_t mode) override
    {
        errorModes.push_back(mode);
        return 0;
    }
    AccountName RunAccountName() override
    {
        ++accountReads;
        return accountFailure.Failed() ? AccountName{{}, accountFailure} : AccountName{account, {}};
    }
    void PrepareCrashRecord(const std::wstring& linePrefix, int exitStatus) override
    {
        crashRecords.push_back({openLog, linePrefix, exitStatus});
    }

    struct CrashRecord {
        std::wstring logPath;
        std::wstring linePrefix;
        int exitStatus = 0;
    };

    std::optional<std::vector<std::wstring>> arguments = std::vector<std::wstring>{L"C:\\Setup\\Libranto.exe"};
    std::wstring tempPath = L"C:\\Temp\\";
    std::wstring modulePath = L"C:\\Setup\\Libs\\Libranto.exe";
    std::wstring currentDirectory = L"C:\\Setup";
    std::set<std::wstring> unwritable;
    std::set<std::wstring> unreadable;
    std::map<std::wstring, std::string> files;
    std::int64_t clock = 0;
    // The machine lock's view of processes: this one, and others by id (creation time, state);
    // an id not listed has ended.
    ProcessMark self{4242, 133'000'000'000'000'000ULL};
    // Why this process's creation time cannot be read; none by default.
    SystemFailure selfTimeFailure;
    struct Process {
        std::uint64_t started = 0;
        ProcessState state = ProcessState::Running;  // Running or Ended
        // Opening it fails with this (access denied: its descriptor refuses the run).
        std::uint32_t openError = SYSTEM_ERROR_NONE;
        bool startUnreadable = false;  // its creation time cannot be read
    };
    std::map<std::uint32_t, Process> processes;
    // The right to open every process (SeDebugPrivilege): whether the token holds it, and whether
    // it is enabled now.
    bool holdsProcessOpening = true;
    bool processOpening = false;
    std::uint32_t disableError = SYSTEM_ERROR_NONE;  // disabling it fails with this
    struct ProcessQuery {
        std::uint32_t id = 0;
        std::uint32_t waitMs = 0;
        bool processOpening = false;  // enabled while asked
    };
    std::vector<ProcessQuery> processQueries;
    std::uint64_t fileTimeNow = 133'000'000'100'000'000ULL;
    std::wstring utcNow = L"2026-12-15T09:00:00Z";
    std::wstring account = L"BUILD\\setup";
    SystemFailure accountFailure;
    int accountReads = 0;
    // Every error mode the run set, in order.
    std::vector<std::uint32_t> errorModes;
    std::vector<CrashRecord> crashRecords;

    // What a file at a path shows when it is opened (a link, a second name, another owner).
    struct FileFacts {
        bool reparsePoint = false;
        std::uint32_t links = 1;
        std::wstring finalPath;  // empty: the path itself
        std::wstring ownerSid;   // empty: the run's account
        std::uint32_t ownerError = SYSTEM_ERROR_NONE;
        SystemFailure informationFailure;
    };
    struct FolderInspection {
        std::wstring folder;
        bool makeMissing = false;
        bool operator==(const FolderInspection&) const = default;
    };
    std::map<std::wstring, FileFacts> fileFacts;
    std::set<std::wstring> refused;
    std::map<std::wstring, std::wstring> folderFinal;
    std::map<std::wstring, std::wstring> longForms;
    std::set<std::wstring> unopenableFolders;
    std::set<std::wstring> missingFolders;
    struct MadeFolder {
        std::wstring folder;
        std::wstring sddl;
        bool operator==(const MadeFolder&) const = default;
    };
    std::vector<MadeFolder> madeFolders;
    std::wstring heldFolder;  // the held folder's long form; empty: none held
    // The random numbers handed out, one after the other.
    std::uint32_t nextRandom = 0x5eed0000;
    bool randomFails = false;
    std::vector<FolderInspection> folderInspections;
    std::map<std::wstring, ObjectSecurity> folderSecurity;
    std::vector<std::wstring> privateFolderParents;
    // The account each private folder was made for.
    std::vector<std::wstring> privateFolderAccounts;
    SystemFailure privateFolderFailure;
    // The run's account, as the file security fake names it: the owner of what the run makes.
    std::wstring accountSid = L"S-1-5-21-1-2-3-1001";
    // The file the run log is written through; empty when none is kept.
    std::wstring openLog;

private:
    std::wstring LongForm(const std::wstring& folder) const
    {
        if (auto it = longForms.find(folder); it != longForms.end())
            return it->second;
        if (folder.size() == 2 && folder[1] == L':' && currentDirectory.rfind(folder, 0) == 0)
            return currentDirectory;
        return folder;
    }
};

}  // namespace libranto::testing
