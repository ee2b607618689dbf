// Descriptors and console files in memory.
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

#include "common/Paths.h"
#include "common/Text.h"
#include "env/FileSecurity.h"
#include "env/FolderTree.h"

namespace libranto::testing {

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
        std::wstring folder = FolderOf(path);
        const std::wstring consoleFolder = folder;
        for (bool nearest = true;; nearest = false) {
            facts.objects.push_back(
                {folder, nearest ? ObjectLevel::Folder : ObjectLevel::FolderAbove, SecurityOf(folder)});
            const std::wstring above = FolderOf(folder);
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
    TrustedAccounts ReadTrustedAccounts() override
    {
        ++trustedReads;
        return trusted;
    }
    AccountName NameOfAccount(const std::wstring& sid) override
    {
        static const std::map<std::wstring, std::wstring> names = {
            {L"S-1-1-0", L"Everyone"},
            {L"S-1-5-32-545", L"BUILTIN\\Users"},
            {L"S-1-5-11", L"NT AUTHORITY\\Authenticated Users"},
        };
        if (const auto failed = nameFailures.find(sid); failed != nameFailures.end())
            return {{}, failed->second};
        const auto it = names.find(sid);
        return {it == names.end() ? std::wstring() : it->second, {}};
    }
    // Accounts whose names the platform fails to look up, and how.
    std::map<std::wstring, SystemFailure> nameFailures;

    // Descriptors by path; any other path has AdministratorsOnly.
    std::map<std::wstring, ObjectSecurity> security;
    // Who the platform names as trusted, and how often it was asked.
    TrustedAccounts trusted{RUN_ACCOUNT, {ADMINISTRATOR_MEMBER}};
    int trustedReads = 0;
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

}  // namespace libranto::testing
