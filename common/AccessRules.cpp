/*
 * Decides whether a security descriptor lets an account outside the trusted ones change or read an
 * object, and puts the result into words. FindUntrustedAccess picks a mask of rights by the
 * object's level, FindUntrustedReader takes the reading mask, and both hand it to FindUntrusted,
 * which returns the first finding or none. Accounts are compared by their SID text, with a wider
 * test for owners than for entries. No state is kept between calls.
 */
#include "common/AccessRules.h"

#include <algorithm>

#include "common/Text.h"

namespace libranto {

namespace {

// The generic rights stand beside the specific ones because masks are compared bit by bit without
// being mapped first: an entry that holds only GENERIC_ALL would otherwise be missed.
constexpr std::uint32_t RIGHTS_OF_CONCERN_FILE = RIGHT_WRITE_DATA | RIGHT_APPEND_DATA | RIGHT_WRITE_DAC |
                                                 RIGHT_WRITE_OWNER | RIGHT_DELETE | RIGHT_GENERIC_WRITE |
                                                 RIGHT_GENERIC_ALL;
constexpr std::uint32_t RIGHTS_OF_CONCERN_FOLDER = RIGHTS_OF_CONCERN_FILE | RIGHT_DELETE_CHILD;
// Adding a file to a folder higher up leaves the path below it as it is, so the write and append
// rights are left out; deleting or renaming a child does not.
constexpr std::uint32_t RIGHTS_OF_CONCERN_FOLDER_ABOVE =
    RIGHT_DELETE_CHILD | RIGHT_WRITE_DAC | RIGHT_WRITE_OWNER | RIGHT_DELETE | RIGHT_GENERIC_ALL;
// Setting a reparse point needs write data or write attributes on it; any who may change its
// descriptor, owner or existence can give themselves that.
constexpr std::uint32_t RIGHTS_OF_CONCERN_REPARSE_POINT = RIGHTS_OF_CONCERN_FILE | RIGHT_WRITE_ATTRIBUTES;
constexpr std::uint32_t RIGHTS_OF_CONCERN_READ = RIGHT_READ_DATA | RIGHT_GENERIC_READ | RIGHT_GENERIC_ALL;

std::uint32_t RightsOfConcern(ObjectLevel level)
{
    switch (level) {
    case ObjectLevel::File: return RIGHTS_OF_CONCERN_FILE;
    case ObjectLevel::Folder: return RIGHTS_OF_CONCERN_FOLDER;
    case ObjectLevel::FolderAbove: return RIGHTS_OF_CONCERN_FOLDER_ABOVE;
    case ObjectLevel::ReparsePoint: return RIGHTS_OF_CONCERN_REPARSE_POINT;
    }
    return RIGHTS_OF_CONCERN_FOLDER;
}

std::optional<AccessFinding> FindUntrusted(const ObjectSecurity& security, std::uint32_t rightsOfConcern,
                                           const TrustedAccounts& trusted)
{
    if (security.error != SYSTEM_ERROR_NONE || !security.failedCall.empty())
        return AccessFinding{AccessFinding::Cause::NoDescriptor, {}, 0, security.error, security.failedCall};
    if (security.nullDacl)
        return AccessFinding{AccessFinding::Cause::NullDacl, {}, 0, SYSTEM_ERROR_NONE};
    // The owner may always change the descriptor, and with it everything else.
    if (!IsTrustedOwner(security.ownerSid, trusted))
        return AccessFinding{AccessFinding::Cause::Owner, security.ownerSid, 0, SYSTEM_ERROR_NONE};
    // Deny entries are not weighed against Allow entries, nor is a callback entry's condition
    // evaluated, so a right counts even where Windows would withhold it. An empty list grants
    // nothing and gives no finding.
    for (const AccessEntry& entry : security.entries) {
        if (entry.inheritOnly || (entry.kind != EntryKind::Allow && entry.kind != EntryKind::CallbackAllow))
            continue;
        // No token holds CREATOR OWNER; OWNER RIGHTS is the owner, trusted by now.
        if (entry.sid == SID_CREATOR_OWNER || entry.sid == SID_OWNER_RIGHTS || IsTrustedAccount(entry.sid, trusted))
            continue;
        // Only the rights that matter are reported: read data plus write data against the file
        // mask leaves write data. The search ends here, so rights from later entries are not
        // added.
        if (const std::uint32_t granted = entry.mask & rightsOfConcern; granted != 0)
            return AccessFinding{AccessFinding::Cause::Entry, entry.sid, granted, SYSTEM_ERROR_NONE};
    }
    return std::nullopt;
}

}  // namespace

bool IsTrustedAccount(const std::wstring& sid, const TrustedAccounts& trusted)
{
    // Without the test for empty, a run account that could not be read would match an empty SID.
    return sid == SID_SYSTEM || sid == SID_ADMINISTRATORS || sid == SID_TRUSTED_INSTALLER ||
           (!trusted.runAccountSid.empty() && sid == trusted.runAccountSid);
}

bool IsTrustedOwner(const std::wstring& sid, const TrustedAccounts& trusted)
{
    if (sid.empty())
        return false;
    // Members of the Administrators group are accepted as owners only; an Allow entry that names
    // one of them is still a finding.
    return IsTrustedAccount(sid, trusted) ||
           std::find(trusted.administratorMembers.begin(), trusted.administratorMembers.end(), sid) !=
               trusted.administratorMembers.end();
}

std::optional<AccessFinding> FindUntrustedAccess(const ObjectSecurity& security, ObjectLevel level,
                                                 const TrustedAccounts& trusted)
{
    return FindUntrusted(security, RightsOfConcern(level), trusted);
}

std::optional<AccessFinding> FindUntrustedReader(const ObjectSecurity& security, const TrustedAccounts& trusted)
{
    return FindUntrusted(security, RIGHTS_OF_CONCERN_READ, trusted);
}

std::wstring ProtectedFolderSddl(const std::wstring& runAccountSid)
{
    // A protected list, so nothing is inherited from the parent: SYSTEM, the Administrators group
    // and the run's account get full access, passed on to files and subfolders. The SID goes in
    // unchecked and must be valid SID text.
    return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + runAccountSid + L")";
}

std::wstring UnreadDescriptorWords(const AccessFinding& finding)
{
    return SystemFailureWords({finding.failedCall, finding.error});
}

std::wstring AccessRightsText(std::uint32_t rights)
{
    static const struct {
        std::uint32_t right;
        const wchar_t* words;
    } NAMES[] = {
        {RIGHT_READ_DATA, L"read data"},
        {RIGHT_WRITE_DATA, L"write data or add file"},
        {RIGHT_APPEND_DATA, L"append data or add subfolder"},
        {RIGHT_DELETE_CHILD, L"delete child"},
        {RIGHT_WRITE_ATTRIBUTES, L"write attributes"},
        {RIGHT_DELETE, L"DELETE"},
        {RIGHT_WRITE_DAC, L"WRITE_DAC"},
        {RIGHT_WRITE_OWNER, L"WRITE_OWNER"},
        {RIGHT_GENERIC_READ, L"GENERIC_READ"},
        {RIGHT_GENERIC_WRITE, L"GENERIC_WRITE"},
        {RIGHT_GENERIC_ALL, L"GENERIC_ALL"},
    };
    std::wstring text;
    std::uint32_t named = 0;
    for (const auto& name : NAMES) {
        if ((rights & name.right) == 0)
            continue;
        if (!text.empty())
            text += L", ";
        text += name.words;
        named |= name.right;
    }
    // Bits without words are added in hexadecimal so that none is dropped. Write data and DELETE
    // leave no rest and give "write data or add file, DELETE".
    if (const std::uint32_t rest = rights & ~named; rest != 0)
        text += (text.empty() ? L"0x" : L", 0x") + HexText(rest, 8);
    return text;
}

}  // namespace libranto
