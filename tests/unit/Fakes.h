// In-memory stand-ins for the platform, for running the portable core natively.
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

#include "TranslatedTexts.h"
#include "app/LibrantoApp.h"
#include "app/Platform.h"
#include "common/Text.h"
#include "console/StartRetry.h"
#include "deployment/DeploymentData.h"
#include "env/FolderTree.h"
#include "ui/StringTable.h"

namespace libranto::testing {

// The platform's codes the fakes answer with.
inline constexpr std::uint32_t ERROR_NOT_FOUND_CODE = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND_CODE = 3;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED_CODE = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE_CODE = 6;
inline constexpr std::uint32_t ERROR_FILE_EXISTS_CODE = 80;
inline constexpr std::uint32_t ERROR_NOT_ALL_ASSIGNED_CODE = 1300;

// Keys are addressed by root and case-folded path; each open handle names one key.
class MemoryRegistry : public RegistryApi {
public:
    struct Value {
        std::uint32_t type = REGTYPE_SZ;
        std::vector<std::uint8_t> data;
    };

    void SetString(RegRoot root, const std::wstring& path, const std::wstring& name, const std::wstring& text,
                   bool withNul = true)
    {
        Value v;
        v.type = REGTYPE_SZ;
        for (wchar_t c : text) {
            v.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
            v.data.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        }
        if (withNul) {
            v.data.push_back(0);
            v.data.push_back(0);
        }
        keys[Key(root, path)][Fold(name)] = v;
    }
    void SetRaw(RegRoot root, const std::wstring& path, const std::wstring& name, std::uint32_t type,
                std::vector<std::uint8_t> data)
    {
        keys[Key(root, path)][Fold(name)] = Value{type, std::move(data)};
    }
    void CreateKey(RegRoot root, const std::wstring& path) { keys[Key(root, path)]; }
    void DeleteKey(RegRoot root, const std::wstring& path) { keys.erase(Key(root, path)); }
    void DeleteValue(RegRoot root, const std::wstring& path, const std::wstring& name)
    {
        keys[Key(root, path)].erase(Fold(name));
    }
    bool HasKey(RegRoot root, const std::wstring& path) const { return keys.count(Key(root, path)) != 0; }
    std::optional<Value> Get(RegRoot root, const std::wstring& path, const std::wstring& name) const
    {
        auto k = keys.find(Key(root, path));
        if (k == keys.end())
            return std::nullopt;
        auto v = k->second.find(Fold(name));
        if (v == k->second.end())
            return std::nullopt;
        return v->second;
    }
    std::optional<std::uint32_t> GetDword(RegRoot root, const std::wstring& path, const std::wstring& name) const
    {
        auto v = Get(root, path, name);
        if (!v || v->type != REGTYPE_DWORD || v->data.size() != 4)
            return std::nullopt;
        return static_cast<std::uint32_t>(v->data[0]) | (static_cast<std::uint32_t>(v->data[1]) << 8) |
               (static_cast<std::uint32_t>(v->data[2]) << 16) | (static_cast<std::uint32_t>(v->data[3]) << 24);
    }

    RegOpen OpenForRead(RegRoot root, const std::wstring& path) override
    {
        ++openCalls;
        if (auto refused = unreadableKeys.find(Key(root, path)); refused != unreadableKeys.end())
            return {NO_KEY, refused->second};
        if (!HasKey(root, path))
            return {NO_KEY, ERROR_NOT_FOUND_CODE};
        return {NewHandle(Key(root, path)), SYSTEM_ERROR_NONE};
    }
    RegOpen OpenOrCreate(RegRoot root, const std::wstring& path) override
    {
        ++openCalls;
        if (failCreate || (failCreateMachine && root == RegRoot::LocalMachine) ||
            (failCreateUser && root == RegRoot::CurrentUser))
            return {NO_KEY, ERROR_ACCESS_DENIED_CODE};
        keys[Key(root, path)];
        return {NewHandle(Key(root, path)), SYSTEM_ERROR_NONE};
    }
    void Close(RegHandle key) override
    {
        if (open.erase(key) == 0)
            badCloses++;
    }
    std::uint32_t ReadValue(RegHandle key, const std::wstring& name, std::uint32_t& type,
                            std::vector<std::uint8_t>& data) override
    {
        auto h = open.find(key);
        if (h == open.end())
            return ERROR_INVALID_HANDLE_CODE;
        auto& values = keys[h->second];
        auto v = values.find(Fold(name));
        if (v == values.end())
            return ERROR_NOT_FOUND_CODE;
        type = v->second.type;
        data = v->second.data;
        return SYSTEM_ERROR_NONE;
    }
    std::uint32_t WriteDword(RegHandle key, const std::wstring& name, std::uint32_t value) override
    {
        auto h = open.find(key);
        if (h == open.end())
            return ERROR_INVALID_HANDLE_CODE;
        if (failWrite)
            return ERROR_ACCESS_DENIED_CODE;
        dwordWrites.push_back({h->second, name, value});
        keys[h->second][Fold(name)] =
            Value{REGTYPE_DWORD,
                  {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
        return SYSTEM_ERROR_NONE;
    }

    std::uint32_t WriteString(RegHandle key, const std::wstring& name, const std::wstring& text) override
    {
        auto h = open.find(key);
        if (h == open.end())
            return ERROR_INVALID_HANDLE_CODE;
        if (failWrite)
            return ERROR_ACCESS_DENIED_CODE;
        Value v;
        for (wchar_t c : text) {
            v.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
            v.data.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        }
        v.data.push_back(0);
        v.data.push_back(0);
        keys[h->second][Fold(name)] = v;
        return SYSTEM_ERROR_NONE;
    }
    std::uint32_t DeleteValue(RegHandle key, const std::wstring& name) override
    {
        auto h = open.find(key);
        if (h == open.end())
            return ERROR_INVALID_HANDLE_CODE;
        if (failWrite)
            return ERROR_ACCESS_DENIED_CODE;
        keys[h->second].erase(Fold(name));
        return SYSTEM_ERROR_NONE;
    }
    // The text of a REG_SZ value, as it was written.
    std::optional<std::wstring> GetString(RegRoot root, const std::wstring& path, const std::wstring& name) const
    {
        auto v = Get(root, path, name);
        if (!v || v->type != REGTYPE_SZ)
            return std::nullopt;
        std::wstring text;
        for (std::size_t i = 0; i + 1 < v->data.size(); i += 2) {
            const auto unit = static_cast<wchar_t>(v->data[i] | (v->data[i + 1] << 8));
            if (unit == L'\0')
                break;
            text += unit;
        }
        return text;
    }

    std::size_t OpenHandles() const { return open.size(); }

    // The machine lock's operations. A handle names the key as it was when opened: once that
    // key is deleted, deleting through the handle fails, even after the name was made again.
    RegCreate CreateVolatileKey(RegHandle parent, const std::wstring& name) override
    {
        auto h = open.find(parent);
        if (h == open.end())
            return {NO_KEY, false, ERROR_INVALID_HANDLE_CODE};
        if (failVolatileCreate)
            return {NO_KEY, false, failVolatileCreate};
        const std::wstring path = h->second + L"\\" + Fold(name);
        const bool created = keys.count(path) == 0;
        if (created) {
            keys[path];
            ++generations[path];
            volatileKeys.insert(path);
            lastWrite[path] = writeClock;
        }
        const RegHandle key = NewHandle(path);
        openedGeneration[key] = generations[path];
        return {key, created, SYSTEM_ERROR_NONE};
    }
    std::uint32_t DeleteKey(RegHandle key) override
    {
        if (beforeDelete) {
            auto hook = std::move(beforeDelete);
            beforeDelete = nullptr;
            hook();
        }
        auto h = open.find(key);
        if (h == open.end())
            return ERROR_INVALID_HANDLE_CODE;
        if (keys.count(h->second) == 0 || generations[h->second] != openedGeneration[key])
            return KEY_DELETED_CODE;
        keys.erase(h->second);
        volatileKeys.erase(h->second);
        ++generations[h->second];
        if (afterDelete) {
            auto hook = std::move(afterDelete);
            afterDelete = nullptr;
            hook();
        }
        return SYSTEM_ERROR_NONE;
    }
    std::uint32_t WriteQword(RegHandle key, const std::wstring& name, std::uint64_t value) override
    {
        auto h = open.find(key);
        if (h == open.end())
            return ERROR_INVALID_HANDLE_CODE;
        if (failWrite)
            return ERROR_ACCESS_DENIED_CODE;
        Value v{REGTYPE_QWORD, {}};
        for (int i = 0; i < 8; ++i)
            v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        keys[h->second][Fold(name)] = v;
        lastWrite[h->second] = writeClock;
        return SYSTEM_ERROR_NONE;
    }
    std::uint32_t LastWriteTime(RegHandle key, std::uint64_t& time) override
    {
        auto h = open.find(key);
        if (h == open.end())
            return ERROR_INVALID_HANDLE_CODE;
        time = lastWrite[h->second];
        return SYSTEM_ERROR_NONE;
    }
    // A key made as another run would make it: volatile, with its run's values.
    void PlantRunningKey(RegRoot root, const std::wstring& path, std::optional<std::uint32_t> id, std::uint64_t started,
                         std::uint64_t written)
    {
        keys[Key(root, path)];
        ++generations[Key(root, path)];
        volatileKeys.insert(Key(root, path));
        if (id) {
            SetRaw(root, path, L"ProcessId", REGTYPE_DWORD,
                   {static_cast<std::uint8_t>(*id), static_cast<std::uint8_t>(*id >> 8),
                    static_cast<std::uint8_t>(*id >> 16), static_cast<std::uint8_t>(*id >> 24)});
            SetQword(root, path, L"ProcessStarted", started);
        }
        lastWrite[Key(root, path)] = written;
    }
    void SetDword(RegRoot root, const std::wstring& path, const std::wstring& name, std::uint32_t value)
    {
        SetRaw(root, path, name, REGTYPE_DWORD,
               {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
    }
    void SetQword(RegRoot root, const std::wstring& path, const std::wstring& name, std::uint64_t value)
    {
        std::vector<std::uint8_t> data;
        for (int i = 0; i < 8; ++i)
            data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        SetRaw(root, path, name, REGTYPE_QWORD, data);
    }
    std::optional<std::uint64_t> GetQword(RegRoot root, const std::wstring& path, const std::wstring& name) const
    {
        auto v = Get(root, path, name);
        if (!v || v->type != REGTYPE_QWORD || v->data.size() != 8)
            return std::nullopt;
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | v->data[static_cast<std::size_t>(i)];
        return value;
    }
    bool IsVolatile(RegRoot root, const std::wstring& path) const { return volatileKeys.count(Key(root, path)) != 0; }

    static constexpr std::uint32_t KEY_DELETED_CODE = 1018;
    // Answers every volatile create with this error, when set.
    std::uint32_t failVolatileCreate = 0;
    // Runs once, at the next DeleteKey, before it looks at the key: another run's move.
    std::function<void()> beforeDelete;
    // Runs once, right after the next DeleteKey that deleted: another run's move.
    std::function<void()> afterDelete;
    // A key that is there but that OpenForRead refuses, with this error.
    void MakeUnreadable(RegRoot root, const std::wstring& path, std::uint32_t error)
    {
        keys[Key(root, path)];
        unreadableKeys[Key(root, path)] = error;
    }
    // What a write stamps as the key's last write time.
    std::uint64_t writeClock = 0;

    struct DwordWrite {
        std::wstring key;  // "HKCU\\..." folded
        std::wstring name;
        std::uint32_t value = 0;
    };
    // Every REG_DWORD written, in order.
    std::vector<DwordWrite> dwordWrites;
    // The values written under one value name, in order.
    std::vector<std::int32_t> DwordsWritten(const std::wstring& name) const
    {
        std::vector<std::int32_t> out;
        for (const auto& w : dwordWrites)
            if (Fold(w.name) == Fold(name))
                out.push_back(static_cast<std::int32_t>(w.value));
        return out;
    }

    bool failCreate = false;
    // As for a standard user: HKEY_LOCAL_MACHINE cannot be written.
    bool failCreateMachine = false;
    // A user's hive that refuses to be written while the machine's takes the record.
    bool failCreateUser = false;
    bool failWrite = false;
    int openCalls = 0;
    int badCloses = 0;

private:
    static std::wstring Fold(const std::wstring& s)
    {
        std::wstring out = s;
        for (auto& c : out)
            if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c - L'A' + L'a');
        return out;
    }
    static std::wstring Key(RegRoot root, const std::wstring& path)
    {
        return (root == RegRoot::LocalMachine ? L"HKLM\\" : L"HKCU\\") + Fold(path);
    }
    RegHandle NewHandle(const std::wstring& key)
    {
        const RegHandle h = nextHandle++;
        open[h] = key;
        return h;
    }

    std::map<std::wstring, std::map<std::wstring, Value>> keys;
    std::map<RegHandle, std::wstring> open;
    std::map<std::wstring, int> generations;
    std::map<RegHandle, int> openedGeneration;
    std::set<std::wstring> volatileKeys;
    std::map<std::wstring, std::uint64_t> lastWrite;
    std::map<std::wstring, std::uint32_t> unreadableKeys;
    RegHandle nextHandle = 0x100;
};

// Answers from states while loaded, like the real one: nothing (-1) while not loaded.
class FakeInstaller : public InstallerApi {
public:
    std::uint32_t Load() override
    {
        ++loads;
        loaded = loadError == 0;
        return loadError;
    }
    int QueryProductState(const std::wstring& productCode) override
    {
        queries.push_back(productCode);
        if (onQuery)
            onQuery();
        if (!loaded) {
            ++queriesWhileUnloaded;
            return -1;
        }
        auto it = states.find(productCode);
        return it == states.end() ? -1 : it->second;
    }
    void Unload() override
    {
        ++unloads;
        loaded = false;
    }
    std::map<std::wstring, int> states;
    // The system error Load hands back; 0 loads.
    std::uint32_t loadError = 0;
    bool loaded = false;
    int loads = 0;
    int unloads = 0;
    int queriesWhileUnloaded = 0;
    std::vector<std::wstring> queries;
    std::function<void()> onQuery;
};

class FakeHost : public HostEnvironment {
public:
    std::optional<std::vector<std::wstring>> CommandLineArguments() override { return arguments; }
    std::wstring TempPath() override { return tempPath; }
    std::wstring ModulePath() override { return modulePath; }
    std::wstring CurrentDirectory() override { return currentDirectory; }
    std::uint32_t ChangeDirectory(const std::wstring& path) override
    {
        directoryChanges.push_back(path);
        if (unenterable.count(path))
            return ERROR_ACCESS_DENIED_CODE;
        currentDirectory = path;
        return SYSTEM_ERROR_NONE;
    }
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
    TrustedAccounts RunTrustedAccounts() override { return {accountSid, administratorMembers}; }
    ObjectSecurity FolderSecurity(const std::wstring& folder) override
    {
        if (auto it = folderSecurity.find(folder); it != folderSecurity.end())
            return it->second;
        ObjectSecurity own;
        own.ownerSid = accountSid;
        own.entries.push_back({EntryKind::Allow, accountSid, 0x1F01FF, false});
        return own;
    }
    PrivateFolder CreatePrivateFolder(const std::wstring& parent) override
    {
        privateFolderParents.push_back(parent);
        if (privateFolderError != SYSTEM_ERROR_NONE)
            return {privateFolderError, {}};
        return {SYSTEM_ERROR_NONE, parent + L"\\Libranto-0123456789abcdef"};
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
    ProcessMark OwnProcess() override { return self; }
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
    std::wstring AccountName() override { return account; }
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
    std::vector<std::wstring> directoryChanges;
    std::set<std::wstring> unenterable;
    std::set<std::wstring> unwritable;
    std::set<std::wstring> unreadable;
    std::map<std::wstring, std::string> files;
    std::int64_t clock = 0;
    // The machine lock's view of processes: this one, and others by id (creation time, state);
    // an id not listed has ended.
    ProcessMark self{4242, 133'000'000'000'000'000ULL};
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
    std::uint32_t privateFolderError = SYSTEM_ERROR_NONE;
    std::wstring accountSid = L"S-1-5-21-1-2-3-1001";
    std::vector<std::wstring> administratorMembers;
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

// The program's string table, from the same definitions the resource script uses.
inline std::optional<std::wstring> StringTableText(int id)
{
    static const std::map<int, std::wstring> table = {
        {102, L"" IDS_TEXT_102}, {103, L"" IDS_TEXT_103}, {104, L"" IDS_TEXT_104}, {105, L"" IDS_TEXT_105},
        {106, L"" IDS_TEXT_106}, {107, L"" IDS_TEXT_107}, {108, L"" IDS_TEXT_108}, {109, L"" IDS_TEXT_109},
        {110, L"" IDS_TEXT_110}, {111, L"" IDS_TEXT_111}, {113, L"" IDS_TEXT_113}, {114, L"" IDS_TEXT_114},
        {115, L"" IDS_TEXT_115}, {116, L"" IDS_TEXT_116}, {117, L"" IDS_TEXT_117}, {118, L"" IDS_TEXT_118},
        {119, L"" IDS_TEXT_119}, {120, L"" IDS_TEXT_120}, {121, L"" IDS_TEXT_121}, {122, L"" IDS_TEXT_122},
    };
    auto it = table.find(id);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

// Everything the run showed, in order, as one event list.
struct UiEvent {
    std::string kind;  // "message", "prompt", "progress+", "progress-"
    std::wstring text;
    std::wstring caption;
    unsigned style = 0;
    ProgressContent progress;
};

class FakeUi : public UserInterface {
public:
    struct PromptAnswer {
        int result = DIALOG_CANCEL;
        std::wstring user;
        std::wstring password;
    };

    class View : public ProgressView {
    public:
        View(FakeUi& ui, std::function<void()> onCancelClicked)
            : m_ui(ui),
              m_onCancelClicked(std::move(onCancelClicked))
        {
        }
        ~View() override
        {
            m_ui.events.push_back({"progress-", {}, {}, 0, {}});
            --m_ui.openDialogs;
            if (m_ui.current == this)
                m_ui.current = nullptr;
        }
        bool Cancelled() const override { return m_cancelled; }
        // As the real dialog does: the flag first, then the listener.
        void Cancel()
        {
            m_cancelled = true;
            if (m_onCancelClicked)
                m_onCancelClicked();
        }

    private:
        FakeUi& m_ui;
        std::function<void()> m_onCancelClicked;
        bool m_cancelled = false;
    };

    void PrepareFramework() override { prepared = true; }
    std::optional<bool> IsDesktopVisible() override { return desktopVisible; }
    void SetLanguage(UiLanguage chosen) override { languages.push_back(chosen); }
    // As the resources answer: the language's own text, else the English one.
    std::optional<std::wstring> LoadNumberedText(int id) override
    {
        if (!languages.empty() && languages.back() != UiLanguage::English) {
            if (auto text = TranslatedNumberedText(languages.back(), id))
                return text;
        }
        return StringTableText(id);
    }
    int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned style) override
    {
        events.push_back({"message", text, caption, style, {}});
        if (onMessage)
            onMessage();
        return 1;
    }
    void PostQuit(int exitCode) override { quitCodes.push_back(exitCode); }
    int RunCredentialDialog(CredentialDialogKind kind, std::wstring& user, std::wstring& password) override
    {
        events.push_back({"prompt", user, kind == CredentialDialogKind::Server ? L"server" : L"database", 0, {}});
        promptShownPasswords.push_back(password);
        PromptAnswer answer;
        if (!promptAnswers.empty()) {
            answer = promptAnswers.front();
            promptAnswers.pop_front();
        }
        if (answer.result == DIALOG_OK) {
            user = answer.user;
            password = answer.password;
        }
        return answer.result;
    }
    std::unique_ptr<ProgressView> ShowProgress(const ProgressContent& content) override
    {
        events.push_back({"progress+", content.heading, content.count, 0, content});
        ++openDialogs;
        ++dialogsShown;
        if (failProgress) {
            --openDialogs;
            return nullptr;
        }
        auto view = std::make_unique<View>(*this, content.onCancelClicked);
        current = view.get();
        return view;
    }

    // Presses Cancel in the progress dialog that is up.
    void PressCancel()
    {
        if (current) {
            current->Cancel();
            cancelClicks++;
        }
    }

    std::vector<UiEvent> Messages() const
    {
        std::vector<UiEvent> out;
        for (const auto& e : events)
            if (e.kind == "message")
                out.push_back(e);
        return out;
    }

    bool prepared = false;
    std::optional<bool> desktopVisible = true;
    bool failProgress = false;
    int openDialogs = 0;
    int dialogsShown = 0;
    int cancelClicks = 0;
    View* current = nullptr;
    std::vector<UiEvent> events;
    std::deque<PromptAnswer> promptAnswers;
    std::vector<std::wstring> promptShownPasswords;
    std::vector<int> quitCodes;
    // Every language the run set, in order.
    std::vector<UiLanguage> languages;
    std::function<void()> onMessage;
};

struct ConsoleCall {
    std::wstring program;
    std::wstring arguments;
    // The file that started (the held console's final path) and where.
    std::wstring application;
    std::wstring directory;
    int showWindow = 0;
    int openDialogs = 0;
    std::uint32_t timeLimitMs = 0;
};

class FakeConsole : public ConsoleRunner {
public:
    explicit FakeConsole(FakeHost& host, FakeUi& ui) : m_host(host), m_ui(ui) {}
    ConsoleJobClaim ClaimConsoleJob() override
    {
        ++jobClaims;
        return jobClaim;
    }
    void OnConsoleStarted(std::function<void(const ProcessMark&)> listener) override
    {
        startListener = std::move(listener);
    }
    // Each attempt starts only the file the run holds, as the real runner does, with the real
    // retry policy (no pause); `calls` holds the consoles that started.
    ConsoleRun RunConsole(const ConsoleStart& start, int showWindow, std::uint32_t timeLimitMs) override
    {
        ++runs;
        ConsoleHold hold;
        std::vector<HaltedConsole> halted;
        std::uint32_t folderError = SYSTEM_ERROR_NONE;
        const StartOutcome outcome = StartWithRetry(
            [&]() -> AttemptResult {
                ++attempts;
                hold = start.hold ? start.hold() : ConsoleHold{};
                if (hold.state == ConsoleHold::State::Refused)
                    return {SYSTEM_ERROR_NONE, true};
                if (hold.state == ConsoleHold::State::NotHeld)
                    return {hold.error, false};
                if (!halts.empty()) {
                    HaltedConsole halt = halts.front();
                    halts.pop_front();
                    halted.push_back(halt);
                    return {halt.cause == HaltedConsole::Cause::NotTheHeldFile ? SYSTEM_ERROR_FILE_INVALID : halt.error,
                            false};
                }
                folderError = refusedFolders.count(hold.console.folder) ? 267u : SYSTEM_ERROR_NONE;
                return {};
            },
            [](int) {});
        if (!outcome.started) {
            ConsoleRun failure = outcome.failure;
            failure.halted = std::move(halted);
            return failure;
        }
        calls.push_back({start.program, start.arguments, hold.console.finalPath,
                         folderError == SYSTEM_ERROR_NONE ? hold.console.folder : m_host.currentDirectory, showWindow,
                         m_ui.openDialogs, timeLimitMs});
        if (startListener)
            startListener(ProcessMark{static_cast<std::uint32_t>(7000 + calls.size()), 134'000'000'000'000'000ULL});
        ConsoleRun run;
        run.halted = std::move(halted);
        run.folderError = folderError;
        run.exitCode = answer ? answer(calls.back()) : 0;
        if (run.exitCode == -3)
            run.startError = ERROR_NOT_FOUND_CODE;
        // A call that never ends runs into the limit, when there is one; without one the fake
        // cannot wait for ever and answers as scripted.
        if (timeLimitMs != 0 && hangs && hangs(calls.back())) {
            run.timedOut = true;
            run.exitCode = timedOutExitCode;
        }
        run.jobError = jobError;
        run.endError = run.timedOut ? endError : SYSTEM_ERROR_NONE;
        if (exitCodeError != SYSTEM_ERROR_NONE) {
            run.exitCodeError = exitCodeError;
            run.exitCode = 259;  // STILL_ACTIVE, as the seam answers then
        }
        return run;
    }
    // Operation name of a call, from its -O switch.
    static std::wstring Operation(const ConsoleCall& call)
    {
        const auto at = call.arguments.find(L"-O");
        const auto end = call.arguments.find(L' ', at);
        return call.arguments.substr(at + 2, end - at - 2);
    }
    std::vector<std::wstring> Operations() const
    {
        std::vector<std::wstring> out;
        for (const auto& c : calls)
            out.push_back(Operation(c));
        return out;
    }

    std::function<int(const ConsoleCall&)> answer;
    // Which calls would run for ever.
    std::function<bool(const ConsoleCall&)> hangs;
    // What such a call leaves as its exit code: the runner's own 1460 when it ends the console; a
    // console that ended by itself just as the limit came leaves its own answer.
    int timedOutExitCode = 1460;
    std::vector<ConsoleCall> calls;
    // Console calls asked of the runner, and start attempts made, whether or not one started.
    int runs = 0;
    int attempts = 0;
    // Consoles to halt before they run, one per attempt that got a held file, in turn.
    std::deque<HaltedConsole> halts;
    // Working folders that the start refuses (267): the console starts where the run is.
    std::set<std::wstring> refusedFolders;
    ConsoleJobClaim jobClaim{ConsoleJobClaim::State::Claimed, SYSTEM_ERROR_NONE};
    int jobClaims = 0;
    // Told of each console as it starts (process 7001, 7002, ...).
    std::function<void(const ProcessMark&)> startListener;
    // Why each console runs outside the job; none by default.
    std::uint32_t jobError = SYSTEM_ERROR_NONE;
    // Why a console that ran into the time limit could not be ended; none by default.
    std::uint32_t endError = SYSTEM_ERROR_NONE;
    // Why no console's exit code can be read; none by default.
    std::uint32_t exitCodeError = SYSTEM_ERROR_NONE;

private:
    FakeHost& m_host;
    FakeUi& m_ui;
};

// Descriptors as a test lays them out: by default only administrators can change anything, and
// the console is where the path says, with no files beside it.
class FakeFileSecurity : public FileSecurityApi {
public:
    static constexpr const wchar_t* RUN_ACCOUNT = L"S-1-5-21-1-2-3-1001";
    static constexpr const wchar_t* ADMINISTRATOR_MEMBER = L"S-1-5-21-1-2-3-500";

    static ObjectSecurity AdministratorsOnly()
    {
        ObjectSecurity security;
        security.ownerSid = SID_ADMINISTRATORS;
        security.entries = {{EntryKind::Allow, SID_SYSTEM, 0x1F01FF, false},
                            {EntryKind::Allow, SID_ADMINISTRATORS, 0x1F01FF, false},
                            {EntryKind::Allow, L"S-1-5-32-545", 0x1200A9, false}};
        return security;
    }
    ObjectSecurity SecurityOf(const std::wstring& path) const
    {
        const auto it = security.find(path);
        return it == security.end() ? AdministratorsOnly() : it->second;
    }

    ConsoleFileFacts HoldConsoleFile(const std::wstring& path) override
    {
        held.push_back(path);
        if (onHold)
            onHold();
        ConsoleFileFacts facts;
        facts.openError = openError;
        if (openError != SYSTEM_ERROR_NONE)
            return facts;
        facts.finalPath = finalPath.empty() ? path : finalPath;
        facts.identity = identity;
        facts.objects.push_back({path, ObjectLevel::File, SecurityOf(path)});
        std::wstring folder = RemoveFileSpec(path);
        const std::wstring consoleFolder = folder;
        for (bool nearest = true;; nearest = false) {
            facts.objects.push_back(
                {folder, nearest ? ObjectLevel::Folder : ObjectLevel::FolderAbove, SecurityOf(folder)});
            const std::wstring above = RemoveFileSpec(folder);
            if (above == folder || above.empty())
                break;
            folder = above;
        }
        // The product's walk over the folders as laid out: the console's own folder holds the
        // console, filesBeside and what listings adds.
        const std::wstring consoleName = path.substr(consoleFolder.size() + 1);
        facts.tree = WalkFolderTree(
            consoleFolder, consoleName,
            [&](const std::wstring& listed) {
                FolderListing listing;
                if (listed == consoleFolder) {
                    listing.entries.push_back({consoleName});
                    for (const std::wstring& name : filesBeside)
                        listing.entries.push_back({name});
                }
                if (const auto it = listings.find(listed); it != listings.end()) {
                    listing.error = it->second.error;
                    listing.entries.insert(listing.entries.end(), it->second.entries.begin(), it->second.entries.end());
                }
                return listing;
            },
            [this](const std::wstring& object, bool) { return SecurityOf(object); }, facts.objects);
        facts.tree.milliseconds = treeMilliseconds;
        return facts;
    }
    std::vector<SecuredObject> ReadFolderSecurity(const std::wstring& folder) override
    {
        std::vector<SecuredObject> objects{{folder, ObjectLevel::Folder, SecurityOf(folder)}};
        for (const std::wstring& name : filesIn[folder])
            objects.push_back({folder + L"\\" + name, ObjectLevel::File, SecurityOf(folder + L"\\" + name)});
        return objects;
    }
    ObjectSecurity ReadFileSecurity(const std::wstring& path) override { return SecurityOf(path); }
    TrustedAccounts ReadTrustedAccounts() override { return {RUN_ACCOUNT, {ADMINISTRATOR_MEMBER}}; }
    std::wstring AccountName(const std::wstring& sid) override
    {
        static const std::map<std::wstring, std::wstring> names = {
            {L"S-1-1-0", L"Everyone"},
            {L"S-1-5-32-545", L"BUILTIN\\Users"},
            {L"S-1-5-11", L"NT AUTHORITY\\Authenticated Users"},
        };
        const auto it = names.find(sid);
        return it == names.end() ? std::wstring() : it->second;
    }

    // Descriptors by path; any other path has AdministratorsOnly.
    std::map<std::wstring, ObjectSecurity> security;
    // Why the console file cannot be opened; none by default.
    std::uint32_t openError = SYSTEM_ERROR_NONE;
    // Where the handle says the console is; empty: where its path says.
    std::wstring finalPath;
    FileIdentity identity{0x1234abcd, 0x0001000000000042ULL};
    std::vector<std::wstring> filesBeside;
    // Below the console: what each folder holds besides (the console's own: besides filesBeside).
    std::map<std::wstring, FolderListing> listings;
    // How long the walk of the console's folder tree is said to take.
    std::uint32_t treeMilliseconds = 0;
    std::map<std::wstring, std::vector<std::wstring>> filesIn;
    // Every console file held, in order.
    std::vector<std::wstring> held;
    std::function<void()> onHold;
};

// A whole platform of fakes, with the server installed and located by default.
struct FakePlatform {
    MemoryRegistry registry;
    FakeInstaller installer;
    FakeHost host;
    FakeUi ui;
    FakeConsole console{host, ui};
    FakeFileSecurity security;
    Platform platform{registry, installer, host, ui, console, security};

    static constexpr const wchar_t* INSTALL_FOLDER = L"C:\\Program Files\\Velmora\\Server";

    FakePlatform()
    {
        registry.SetString(RegRoot::LocalMachine, L"Software\\Velmora\\PLM", L"CurVersion", L"12.0");
        registry.SetString(RegRoot::LocalMachine, L"Software\\Velmora\\PLM\\12.0\\Common", L"InstallLocation",
                           INSTALL_FOLDER);
        registry.SetString(RegRoot::LocalMachine, L"Software\\Velmora\\PLM\\12.0\\Common", L"Language", L"enu");
    }

    // The machine lock's key, as other runs leave it.
    static constexpr const wchar_t* RUNNING_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\Running";
    static constexpr std::uint32_t OTHER_RUN = 9001;
    static constexpr std::uint32_t OTHER_CONSOLE = 9002;
    // Another run holds the machine and works.
    void AnotherRunWorks()
    {
        host.processes[OTHER_RUN] = {555, ProcessState::Running};
        registry.PlantRunningKey(RegRoot::LocalMachine, RUNNING_KEY, OTHER_RUN, 555, host.fileTimeNow);
    }
    // A run that has ended (killed) left the key, and the console it started still works.
    void EarlierConsoleWorks()
    {
        registry.PlantRunningKey(RegRoot::LocalMachine, RUNNING_KEY, OTHER_RUN, 555, host.fileTimeNow);
        registry.SetRaw(
            RegRoot::LocalMachine, RUNNING_KEY, L"ConsoleProcessId", REGTYPE_DWORD,
            {static_cast<std::uint8_t>(OTHER_CONSOLE & 0xFF), static_cast<std::uint8_t>(OTHER_CONSOLE >> 8), 0, 0});
        registry.SetQword(RegRoot::LocalMachine, RUNNING_KEY, L"ConsoleStarted", 666);
        host.processes[OTHER_CONSOLE] = {666, ProcessState::Running};
    }

    std::optional<std::int32_t> StoredResult() const
    {
        auto v = registry.GetDword(RegRoot::CurrentUser, L"Software\\Velmora\\ZBLibrary\\Setup", L"ReturnCode");
        if (!v)
            return std::nullopt;
        return static_cast<std::int32_t>(*v);
    }
    std::string Log() const
    {
        auto it = host.files.find(L"C:\\Temp\\Libranto.log");
        return it == host.files.end() ? std::string() : it->second;
    }
};

// A console's answers to one operation, in turn; the last one repeats, and none means 0.
struct AnswersInTurn {
    AnswersInTurn() = default;
    // Implicit, so that a test writes an answer as 15, {1, 0} or a list it holds.
    AnswersInTurn(int only) : inTurn{only} {}
    AnswersInTurn(std::initializer_list<int> answers) : inTurn(answers) {}
    AnswersInTurn(std::vector<int> answers) : inTurn(std::move(answers)) {}
    std::vector<int> inTurn;
};

// What differs between the runs of AppRun.
struct RunOptions {
    // The installed server product and the state the installer reports; none when null.
    const wchar_t* serverProduct = g_serverProductCodes[0];
    int serverState = 5;
    // The server's "Language" value; none removes the value.
    std::optional<std::wstring> language = L"enu";
    // INSTALLSTANDARD=<this> is added when the arguments name no standards and this is set.
    std::optional<std::wstring> standardsUnlessGiven;
    // The ReturnCode an earlier run left; none: no earlier run.
    std::optional<std::int32_t> earlierResult;
};

// One whole run of the program on a platform of fakes: the program's path comes first on its
// command line and a server product is installed, unless the options say otherwise. The console
// answers from `answers` (or `answerOf`) and the helpers read what the run left behind.
struct AppRun {
    static constexpr const wchar_t* PROGRAM = L"C:\\Setup\\Libs\\Libranto.exe";
    static constexpr const wchar_t* RETURN_KEY = L"Software\\Velmora\\ZBLibrary\\Setup";
    static constexpr const wchar_t* RECORD_KEY = L"SOFTWARE\\Velmora\\ZBLibrary\\Setup\\LastRun";
    static constexpr const wchar_t* COMMON_KEY = L"Software\\Velmora\\PLM\\12.0\\Common";

    FakePlatform p;
    std::unique_ptr<CLibrantoApp> app;
    // The console's answers by operation; an operation not named answers 0.
    std::map<std::wstring, AnswersInTurn> answers;
    // When set, answers every call in place of `answers`, from the call's operation.
    std::function<int(const std::wstring& operation)> answerOf;
    // Runs inside each console call, before it answers; and which calls never end.
    std::function<void(const ConsoleCall&)> duringCall;
    std::function<bool(const ConsoleCall&)> hangs;
    // ReturnCode as each console call and each installed-server query saw it.
    std::vector<std::optional<std::int32_t>> storedAtConsoleCalls;
    std::vector<std::optional<std::int32_t>> storedAtServerCheck;

    explicit AppRun(std::vector<std::wstring> args = {}, RunOptions options = {})
    {
        args.insert(args.begin(), PROGRAM);
        if (options.standardsUnlessGiven && std::none_of(args.begin(), args.end(), [](const std::wstring& a) {
                return a.rfind(L"INSTALLSTANDARD=", 0) == 0;
            }))
            args.push_back(L"INSTALLSTANDARD=" + *options.standardsUnlessGiven);
        p.host.arguments = args;
        if (options.serverProduct)
            p.installer.states[options.serverProduct] = options.serverState;
        if (options.language)
            p.registry.SetString(RegRoot::LocalMachine, COMMON_KEY, L"Language", *options.language);
        else
            p.registry.DeleteValue(RegRoot::LocalMachine, COMMON_KEY, L"Language");
        if (options.earlierResult)
            p.registry.SetDword(RegRoot::CurrentUser, RETURN_KEY, L"ReturnCode",
                                static_cast<std::uint32_t>(*options.earlierResult));
        p.installer.onQuery = [this] { storedAtServerCheck.push_back(p.StoredResult()); };
        p.console.answer = [this](const ConsoleCall& call) {
            storedAtConsoleCalls.push_back(p.StoredResult());
            if (duringCall)
                duringCall(call);
            const std::wstring op = FakeConsole::Operation(call);
            if (answerOf)
                return answerOf(op);
            const auto it = answers.find(op);
            if (it == answers.end() || it->second.inTurn.empty())
                return 0;
            const auto n = static_cast<std::size_t>(seen[op]++);
            return it->second.inTurn[std::min<std::size_t>(n, it->second.inTurn.size() - 1)];
        };
        p.console.hangs = [this](const ConsoleCall& call) { return hangs && hangs(call); };
    }
    // Holds `this` in the fakes' hooks.
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;
    ~AppRun() = default;

    bool Go()
    {
        app = std::make_unique<CLibrantoApp>(p.platform);
        return app->InitInstance();
    }

    std::vector<std::wstring> Ops() const { return p.console.Operations(); }
    // The console's command lines, in order.
    std::vector<std::wstring> Arguments() const
    {
        std::vector<std::wstring> out;
        for (const auto& call : p.console.calls)
            out.push_back(call.arguments);
        return out;
    }
    std::vector<std::wstring> MessageTexts() const
    {
        std::vector<std::wstring> out;
        for (const auto& m : p.ui.Messages())
            out.push_back(m.text);
        return out;
    }
    // "server" or "database" for each credential prompt shown.
    std::vector<std::string> Prompts() const
    {
        std::vector<std::string> out;
        for (const auto& e : p.ui.events)
            if (e.kind == "prompt")
                out.push_back(ToUtf8(e.caption));
        return out;
    }
    std::string File(const std::wstring& path) const
    {
        auto it = p.host.files.find(path);
        return it == p.host.files.end() ? std::string() : it->second;
    }
    std::string LastLogLine() const
    {
        std::string log = p.Log();
        if (!log.empty() && log.back() == '\n')
            log.pop_back();
        return log.substr(log.rfind('\n') + 1);
    }
    std::vector<std::int32_t> ReturnCodesWritten() const { return p.registry.DwordsWritten(L"ReturnCode"); }
    // The machine's record of the last run.
    std::optional<std::wstring> Record(const wchar_t* name) const
    {
        return p.registry.GetString(RegRoot::LocalMachine, RECORD_KEY, name);
    }
    std::optional<std::int32_t> RecordNumber(const wchar_t* name) const
    {
        const auto v = p.registry.GetDword(RegRoot::LocalMachine, RECORD_KEY, name);
        return v ? std::optional<std::int32_t>(static_cast<std::int32_t>(*v)) : std::nullopt;
    }

private:
    std::map<std::wstring, int> seen;
};

}  // namespace libranto::testing
