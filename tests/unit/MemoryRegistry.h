// The registry in memory.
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
#include "env/RegistryApi.h"

namespace libranto::testing {

// Keys are addressed by root and case-folded path; each open handle names one key.
class MemoryRegistry : public RegistryApi {
public:
    struct Value {
        // The type defaults to REG_SZ, so a Value that only gets its bytes filled in, as in
        // WriteString, is stored as text.
        std::uint32_t type = REGTYPE_SZ;
        std::vector<std::uint8_t> data;
    };

    // Plants text directly, past the handle checks and failure switches that WriteString obeys.
    // Each character becomes two bytes, low byte first: "A" is stored as 41 00, followed by 00 00
    // when withNul is set. Passing false gives a value without its terminator, which a reader of
    // REG_SZ data must be ready for.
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
    // Stores the bytes exactly as given and does not compare them with the type, so a REG_DWORD of
    // three bytes can be planted too.
    void SetRaw(RegRoot root, const std::wstring& path, const std::wstring& name, std::uint32_t type,
                std::vector<std::uint8_t> data)
    {
        keys[Key(root, path)][Fold(name)] = Value{type, std::move(data)};
    }
    // Indexing the map inserts an empty key when there is none and leaves the values of an
    // existing key alone.
    void CreateKey(RegRoot root, const std::wstring& path) { keys[Key(root, path)]; }
    // Removes this one entry. Keys below it are entries of their own and stay.
    void DeleteKey(RegRoot root, const std::wstring& path) { keys.erase(Key(root, path)); }
    void DeleteValue(RegRoot root, const std::wstring& path, const std::wstring& name)
    {
        keys[Key(root, path)].erase(Fold(name));
    }
    bool HasKey(RegRoot root, const std::wstring& path) const { return keys.count(Key(root, path)) != 0; }
    // Returns a copy, so later writes do not change what the caller holds. A missing key and a
    // missing value both give nullopt, and planted read errors play no part here.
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
        // Type and length must both fit before the bytes are indexed below.
        if (!v || v->type != REGTYPE_DWORD || v->data.size() != 4)
            return std::nullopt;
        // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would
        // be shifted into the sign bit. Bytes 01 02 00 00 give 0x201, which is 513.
        return static_cast<std::uint32_t>(v->data[0]) | (static_cast<std::uint32_t>(v->data[1]) << 8) |
               (static_cast<std::uint32_t>(v->data[2]) << 16) | (static_cast<std::uint32_t>(v->data[3]) << 24);
    }

    RegOpen OpenForRead(RegRoot root, const std::wstring& path) override
    {
        // Counted before any check, so refused and failed opens are included.
        ++openCalls;
        // The planted refusal is looked up first. MakeUnreadable also creates the key, so testing
        // HasKey first would not report the refusal.
        if (auto refused = unreadableKeys.find(Key(root, path)); refused != unreadableKeys.end())
            return {NO_KEY, refused->second};
        if (!HasKey(root, path))
            return {NO_KEY, ERROR_NOT_FOUND_CODE};
        return {NewHandle(Key(root, path)), SYSTEM_ERROR_NONE};
    }
    RegOpen OpenOrCreate(RegRoot root, const std::wstring& path) override
    {
        ++openCalls;
        // The switches are tested before the map is touched, so a refused call leaves no key
        // behind.
        if (failCreate || (failCreateMachine && root == RegRoot::LocalMachine) ||
            (failCreateUser && root == RegRoot::CurrentUser))
            return {NO_KEY, ERROR_ACCESS_DENIED_CODE};
        keys[Key(root, path)];
        return {NewHandle(Key(root, path)), SYSTEM_ERROR_NONE};
    }
    void Close(RegHandle key) override
    {
        // Erasing nothing means the handle was never given out or is already closed. Since numbers
        // are not reused, a double close cannot hit a newer handle and shows up in badCloses.
        if (open.erase(key) == 0)
            badCloses++;
    }
    std::uint32_t ReadValue(RegHandle key, const std::wstring& name, std::uint32_t& type,
                            std::vector<std::uint8_t>& data) override
    {
        // The checks run in order: handle, planted refusal, then presence. The out parameters are
        // assigned only on success, so after an error the caller still has its old type and data.
        auto h = open.find(key);
        if (h == open.end())
            return ERROR_INVALID_HANDLE_CODE;
        // The lookup uses the folded name, so entries in unreadableValues must be lower case to
        // match.
        if (auto refused = unreadableValues.find(Fold(name)); refused != unreadableValues.end())
            return refused->second;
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
        // Here the name is compared as the caller spelled it, so an entry in refusedValues must
        // have the same case as the code that writes.
        if (failWrite || refusedValues.count(name))
            return ERROR_ACCESS_DENIED_CODE;
        // Recorded after the checks, so dwordWrites holds successful writes only, in the caller's
        // spelling of the name.
        dwordWrites.push_back({h->second, name, value});
        // Low byte first, as GetDword reads it: 0x12345678 is stored as 78 56 34 12.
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
        if (failWrite || refusedValues.count(name))
            return ERROR_ACCESS_DENIED_CODE;
        Value v;
        for (wchar_t c : text) {
            v.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
            v.data.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
        }
        // The terminator is part of the stored data, so the size is two bytes per character plus
        // two; empty text still takes two bytes.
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
        if (failWrite || refusedValues.count(name))
            return ERROR_ACCESS_DENIED_CODE;
        // A name that is not there is no error: erase does nothing and the call still succeeds.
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
        // Reads whole pairs only, so an odd last byte is ignored: with five bytes, i takes 0 and 2
        // and stops at 4. The text also ends at the first NUL, and without one it runs to the end
        // of the data.
        for (std::size_t i = 0; i + 1 < v->data.size(); i += 2) {
            const auto unit = static_cast<wchar_t>(v->data[i] | (v->data[i + 1] << 8));
            if (unit == L'\0')
                break;
            text += unit;
        }
        return text;
    }

    // Zero once each handle given out has been closed; deleting a key does not close the handles
    // on it.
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
        // The parent's stored path already has its root prefix and is folded, so only the new name
        // needs folding.
        const std::wstring path = h->second + L"\\" + Fold(name);
        const bool created = keys.count(path) == 0;
        // Only a key that was absent gets a new generation, the volatile mark and a time stamp. An
        // existing key is just opened, and created tells the caller which of the two happened.
        if (created) {
            keys[path];
            ++generations[path];
            volatileKeys.insert(path);
            lastWrite[path] = writeClock;
        }
        const RegHandle key = NewHandle(path);
        // Remembers which life of the key this handle belongs to; DeleteKey compares it later.
        openedGeneration[key] = generations[path];
        return {key, created, SYSTEM_ERROR_NONE};
    }
    std::uint32_t DeleteKey(RegHandle key) override
    {
        if (beforeDelete) {
            // The hook is moved out and the member cleared before the call, so a hook that itself
            // calls DeleteKey does not start itself again. The explicit nullptr is needed because
            // a moved-from std::function has an unspecified state.
            auto hook = std::move(beforeDelete);
            beforeDelete = nullptr;
            hook();
        }
        // Looked up after the hook, which may close handles or replace the key; an iterator taken
        // earlier could be invalid by now.
        auto h = open.find(key);
        if (h == open.end())
            return ERROR_INVALID_HANDLE_CODE;
        // The path alone is not enough, since the name may have been made again. Example: a key is
        // created at generation 1, deleted (2) and created again (3); the first handle still holds
        // 1 and is refused, although the path exists.
        if (keys.count(h->second) == 0 || generations[h->second] != openedGeneration[key])
            return KEY_DELETED_CODE;
        keys.erase(h->second);
        volatileKeys.erase(h->second);
        // Makes the other handles on this key stale as well. This handle stays in the open map and
        // must still be closed.
        ++generations[h->second];
        // Reached only after a successful delete, so a refused one leaves the hook waiting for the
        // next call.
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
        if (failWrite || refusedValues.count(name))
            return ERROR_ACCESS_DENIED_CODE;
        Value v{REGTYPE_QWORD, {}};
        // Eight bytes, lowest first, the order GetQword puts together again.
        for (int i = 0; i < 8; ++i)
            v.data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        keys[h->second][Fold(name)] = v;
        // Sets the time that LastWriteTime reports for this key.
        lastWrite[h->second] = writeClock;
        return SYSTEM_ERROR_NONE;
    }
    std::uint32_t LastWriteTime(RegHandle key, std::uint64_t& time) override
    {
        auto h = open.find(key);
        if (h == open.end())
            return ERROR_INVALID_HANDLE_CODE;
        // With an error planted, time is left untouched.
        if (lastWriteError != SYSTEM_ERROR_NONE)
            return lastWriteError;
        time = lastWrite[h->second];
        return SYSTEM_ERROR_NONE;
    }
    // A key made as another run would make it: volatile, with its run's values.
    void PlantRunningKey(RegRoot root, const std::wstring& path, std::optional<std::uint32_t> id, std::uint64_t started,
                         std::uint64_t written)
    {
        keys[Key(root, path)];
        // A new generation makes handles from an earlier life of this path stale, as if the key
        // had been deleted and made again.
        ++generations[Key(root, path)];
        volatileKeys.insert(Key(root, path));
        // Without an id neither value is written and started is ignored, which leaves a key that
        // does not say who made it.
        if (id) {
            SetRaw(root, path, L"ProcessId", REGTYPE_DWORD,
                   {static_cast<std::uint8_t>(*id), static_cast<std::uint8_t>(*id >> 8),
                    static_cast<std::uint8_t>(*id >> 16), static_cast<std::uint8_t>(*id >> 24)});
            SetQword(root, path, L"ProcessStarted", started);
        }
        // Takes the given time rather than writeClock, so the key can be made to look older or
        // newer than the current write.
        lastWrite[Key(root, path)] = written;
    }
    // Plants a value without a handle; it does not appear in dwordWrites.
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
        // Starts at the highest byte and shifts it up as lower ones follow: 01 02 and six zero
        // bytes give 0x201.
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
        // The key is made to exist, so HasKey says yes while OpenForRead still answers with the
        // error.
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

    // Refuses OpenOrCreate under both roots; OpenForRead does not look at it.
    bool failCreate = false;
    // As for a standard user: HKEY_LOCAL_MACHINE cannot be written.
    bool failCreateMachine = false;
    // A user's hive that refuses to be written while the machine's takes the record.
    bool failCreateUser = false;
    // Refuses writing and removing values through a handle. Creating or deleting keys, and the
    // setters that take a root and path, ignore it.
    bool failWrite = false;
    // Values that refuse to be written or removed, under any key.
    std::set<std::wstring> refusedValues;
    // Values (case-folded names) that no key lets read, with the error; the error of every
    // last-write-time question.
    std::map<std::wstring, std::uint32_t> unreadableValues;
    std::uint32_t lastWriteError = SYSTEM_ERROR_NONE;
    // Counts OpenForRead and OpenOrCreate, but not CreateVolatileKey.
    int openCalls = 0;
    int badCloses = 0;

private:
    // Lowers A to Z only; other letters keep their case, so names that differ in the case of an
    // accented letter stay distinct.
    static std::wstring Fold(const std::wstring& s)
    {
        std::wstring out = s;
        for (auto& c : out)
            if (c >= L'A' && c <= L'Z')
                c = static_cast<wchar_t>(c - L'A' + L'a');
        return out;
    }
    // Builds the map key, for example HKCU\soft\app for Soft\App. Separators are not tidied: a
    // trailing backslash names a different key.
    static std::wstring Key(RegRoot root, const std::wstring& path)
    {
        return (root == RegRoot::LocalMachine ? L"HKLM\\" : L"HKCU\\") + Fold(path);
    }
    RegHandle NewHandle(const std::wstring& key)
    {
        // Numbers only go up, so two opens of one key get separate handles.
        const RegHandle h = nextHandle++;
        open[h] = key;
        return h;
    }

    // A flat map from full path to values: making a\b does not make a.
    std::map<std::wstring, std::map<std::wstring, Value>> keys;
    std::map<RegHandle, std::wstring> open;
    // Entries outlive their key in the handle-based DeleteKey; that is how a remade key is told
    // from the one before it.
    std::map<std::wstring, int> generations;
    std::map<RegHandle, int> openedGeneration;
    std::set<std::wstring> volatileKeys;
    std::map<std::wstring, std::uint64_t> lastWrite;
    std::map<std::wstring, std::uint32_t> unreadableKeys;
    RegHandle nextHandle = 0x100;
};

}  // namespace libranto::testing
