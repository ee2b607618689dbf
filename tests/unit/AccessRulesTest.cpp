/*
 * Feeds hand-built security descriptors to FindUntrustedAccess and FindUntrustedReader and
 * compares the one finding, or none, that comes back; no real file or account is touched. The
 * helpers in the unnamed namespace make both sides of a row: Allow and Usual build the descriptor,
 * ByEntry and ByOwner the expected finding, and Trusted the accounts that may hold rights. The
 * last test turns masks of rights into the words a reader of the messages sees. Rows are
 * independent of each other, so one may be added or removed without touching the rest.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/AccessRules.h"

using namespace libranto;

namespace {

// Differs from OTHER_USER in its last number alone, 1001 against 1002, so a comparison that
// stopped at the machine or domain part would trust the wrong account and fail the owner rows.
const std::wstring RUN_ACCOUNT = L"S-1-5-21-1-2-3-1001";
// Trusted when it owns an object but not when an entry names it; the first table has a row for
// each side of that rule.
const std::wstring ADMIN_MEMBER = L"S-1-5-21-1-2-3-500";
const std::wstring OTHER_USER = L"S-1-5-21-1-2-3-1002";
// The built-in Users group, which Usual already lets read. A row that adds a second entry for it
// therefore tests the added rights and not the presence of the SID.
const std::wstring USERS = L"S-1-5-32-545";
const std::wstring AUTHENTICATED_USERS = L"S-1-5-11";
// Carries another domain part (9-8-7) than the run's account (1-2-3), as a group from a different
// domain would.
const std::wstring DOMAIN_GROUP = L"S-1-5-21-9-8-7-513";

// The rights Windows gives Everyone on a file that anyone may read and run, and on one that
// anyone may change (as Wine makes them from the Unix mode, with and without "other" write).
constexpr std::uint32_t READ_AND_EXECUTE = 0x001200a9;
// The five standard rights in 0x001f0000 plus the nine file rights in 0x1ff.
constexpr std::uint32_t FULL_FILE_ACCESS = 0x001f01ff;
// Full access less 0x000c0000, which is WRITE_DAC and WRITE_OWNER. On a file the finding must
// therefore name write data, append data and DELETE, and neither of those two.
constexpr std::uint32_t WINE_OTHER_WRITABLE = 0x001301ff;

// The accounts that both searches are given: the run's own account, and one member of
// Administrators. SYSTEM, Administrators and TrustedInstaller are not passed in, yet the rows
// expect them to be trusted, so the searches must know these themselves.
TrustedAccounts Trusted()
{
    return {RUN_ACCOUNT, {ADMIN_MEMBER}};
}

AccessEntry Allow(const std::wstring& sid, std::uint32_t mask)
{
    // The last value is the inherit-only flag. False makes the entry apply to the object itself;
    // the inherit-only row sets it to true and expects the entry to be passed over.
    return {EntryKind::Allow, sid, mask, false};
}

// The usual descriptor of a server folder: SYSTEM and administrators in full, users may read.
ObjectSecurity Usual(std::vector<AccessEntry> more = {}, std::wstring owner = SID_ADMINISTRATORS)
{
    ObjectSecurity security;
    security.ownerSid = std::move(owner);
    // None of these three entries gives a finding in FindUntrustedAccess, so what a row finds
    // comes from its own entries or owner. FindUntrustedReader does report the third, because
    // Users may read.
    security.entries = {Allow(SID_SYSTEM, FULL_FILE_ACCESS), Allow(SID_ADMINISTRATORS, FULL_FILE_ACCESS),
                        Allow(USERS, READ_AND_EXECUTE)};
    // The row's entries follow the three usual ones in the order given. The row with two untrusted
    // entries depends on this: Users with write data stands before Everyone with GENERIC_ALL, and
    // Users must be the one named.
    for (AccessEntry& entry : more)
        security.entries.push_back(std::move(entry));
    return security;
}

// The rights are those that count at the row's level, not the entry's whole mask. For 0x001301bf
// on a folder they are write data, append data and DELETE; the read bits and write attributes in
// the same mask are left out.
AccessFinding ByEntry(const std::wstring& sid, std::uint32_t rights)
{
    return {AccessFinding::Cause::Entry, sid, rights, SYSTEM_ERROR_NONE};
}

// Rights are 0 because an owner is judged by who it is and not by a mask. In Windows an owner can
// ordinarily rewrite the DACL without any entry granting that.
AccessFinding ByOwner(const std::wstring& sid)
{
    return {AccessFinding::Cause::Owner, sid, 0, SYSTEM_ERROR_NONE};
}

}  // namespace

// Goes through the same rights at four levels, since what is harmless on one kind of object
// matters on another. The finding holds one culprit only, so a row with several untrusted accounts
// also fixes which of them is reported.
TEST(AccessRules, WhoMayChangeAnObjectAtEachLevel)
{
    using L = ObjectLevel;
    struct Case {
        const char* name;
        ObjectSecurity security;
        // Selects which bits count. Delete child gives a finding on a folder and on a folder
        // above, but none on a file or a reparse point.
        L level;
        // Empty means that no untrusted account can change the object at that level.
        std::optional<AccessFinding> finding;
    };
    // Has neither owner nor entries, yet the expected cause is NoDescriptor: the error must be
    // looked at before the empty owner, which would otherwise give an Owner finding.
    ObjectSecurity noDescriptor;
    noDescriptor.error = 5;
    // Every entry read so far is trusted; the one that could not be read may not be.
    ObjectSecurity entryUnread = Usual();
    // An otherwise harmless descriptor with an error must still give a finding, so the error
    // outranks a list that looks acceptable as far as it was read.
    entryUnread.error = 87;
    // Names the call that failed; the finding must hand it on together with the code 87.
    entryUnread.failedCall = L"GetAce";
    ObjectSecurity nullDacl;
    nullDacl.ownerSid = SID_ADMINISTRATORS;
    // In Windows a NULL DACL lets everyone do everything, while a DACL without entries lets nobody
    // in. Both have no entries here, so this flag alone tells them apart.
    nullDacl.nullDacl = true;
    ObjectSecurity emptyDacl;
    emptyDacl.ownerSid = SID_SYSTEM;
    // On a folder above, adding files or subfolders is harmless because it cannot replace the next
    // folder on the path; DELETE, delete child, WRITE_DAC, WRITE_OWNER and GENERIC_ALL still
    // count. On a reparse point write attributes counts as well, so 0x001301bf gives four rights
    // there and three on a folder. Generic rights are reported as they stand, not expanded into
    // the file rights they cover. Deny entries earn no credit, even before an allow entry for the
    // same account.
    const Case cases[] = {
        {"the usual descriptor", Usual(), L::File, std::nullopt},
        {"the usual descriptor, a folder", Usual(), L::Folder, std::nullopt},
        {"an empty DACL: nobody but the owner", emptyDacl, L::Folder, std::nullopt},
        {"no descriptor", noDescriptor, L::File, AccessFinding{AccessFinding::Cause::NoDescriptor, L"", 0, 5}},
        {"an entry that could not be read", entryUnread, L::File,
         AccessFinding{AccessFinding::Cause::NoDescriptor, L"", 0, 87, L"GetAce"}},
        {"a NULL DACL", nullDacl, L::FolderAbove, AccessFinding{AccessFinding::Cause::NullDacl, L"", 0, 0}},

        // Owners.
        {"owned by SYSTEM", Usual({}, SID_SYSTEM), L::File, std::nullopt},
        {"owned by TrustedInstaller", Usual({}, SID_TRUSTED_INSTALLER), L::File, std::nullopt},
        {"owned by the run's own account", Usual({}, RUN_ACCOUNT), L::File, std::nullopt},
        {"owned by a member of Administrators", Usual({}, ADMIN_MEMBER), L::Folder, std::nullopt},
        {"owned by another user", Usual({}, OTHER_USER), L::File, ByOwner(OTHER_USER)},
        {"owned by Users", Usual({}, USERS), L::FolderAbove, ByOwner(USERS)},
        {"no owner", Usual({}, L""), L::File, ByOwner(L"")},

        // Each trusted account may hold every right.
        {"SYSTEM in full", Usual({Allow(SID_SYSTEM, RIGHT_GENERIC_ALL)}), L::Folder, std::nullopt},
        {"Administrators in full", Usual({Allow(SID_ADMINISTRATORS, RIGHT_GENERIC_ALL)}), L::Folder, std::nullopt},
        {"TrustedInstaller in full", Usual({Allow(SID_TRUSTED_INSTALLER, RIGHT_GENERIC_ALL)}), L::Folder, std::nullopt},
        {"the run's own account in full", Usual({Allow(RUN_ACCOUNT, FULL_FILE_ACCESS)}), L::File, std::nullopt},
        {"a member of Administrators is trusted as an owner only", Usual({Allow(ADMIN_MEMBER, RIGHT_WRITE_DATA)}),
         L::File, ByEntry(ADMIN_MEMBER, RIGHT_WRITE_DATA)},

        // Each right at each level.
        {"Everyone as Wine gives it with the other write bit", Usual({Allow(SID_EVERYONE, WINE_OTHER_WRITABLE)}),
         L::File, ByEntry(SID_EVERYONE, RIGHT_WRITE_DATA | RIGHT_APPEND_DATA | RIGHT_DELETE)},
        {"Everyone read and execute", Usual({Allow(SID_EVERYONE, READ_AND_EXECUTE)}), L::File, std::nullopt},
        {"file: write data", Usual({Allow(USERS, RIGHT_WRITE_DATA)}), L::File, ByEntry(USERS, RIGHT_WRITE_DATA)},
        {"file: append data", Usual({Allow(USERS, RIGHT_APPEND_DATA)}), L::File, ByEntry(USERS, RIGHT_APPEND_DATA)},
        {"file: WRITE_DAC", Usual({Allow(USERS, RIGHT_WRITE_DAC)}), L::File, ByEntry(USERS, RIGHT_WRITE_DAC)},
        {"file: WRITE_OWNER", Usual({Allow(USERS, RIGHT_WRITE_OWNER)}), L::File, ByEntry(USERS, RIGHT_WRITE_OWNER)},
        // As Windows numbers it, so that a wrong constant cannot pass on both sides of a row.
        {"file: WRITE_OWNER as 0x00080000", Usual({Allow(USERS, 0x00080000)}), L::File, ByEntry(USERS, 0x00080000)},
        {"file: DELETE", Usual({Allow(USERS, RIGHT_DELETE)}), L::File, ByEntry(USERS, RIGHT_DELETE)},
        {"file: generic write", Usual({Allow(USERS, RIGHT_GENERIC_WRITE)}), L::File,
         ByEntry(USERS, RIGHT_GENERIC_WRITE)},
        {"file: generic all", Usual({Allow(USERS, RIGHT_GENERIC_ALL)}), L::File, ByEntry(USERS, RIGHT_GENERIC_ALL)},
        {"file: delete child means nothing on a file", Usual({Allow(USERS, RIGHT_DELETE_CHILD)}), L::File,
         std::nullopt},
        {"folder: add file", Usual({Allow(AUTHENTICATED_USERS, RIGHT_WRITE_DATA)}), L::Folder,
         ByEntry(AUTHENTICATED_USERS, RIGHT_WRITE_DATA)},
        {"folder: add subfolder", Usual({Allow(AUTHENTICATED_USERS, RIGHT_APPEND_DATA)}), L::Folder,
         ByEntry(AUTHENTICATED_USERS, RIGHT_APPEND_DATA)},
        {"folder: delete child", Usual({Allow(USERS, RIGHT_DELETE_CHILD)}), L::Folder,
         ByEntry(USERS, RIGHT_DELETE_CHILD)},
        {"folder: Modify as a volume root hands down", Usual({Allow(AUTHENTICATED_USERS, 0x001301bf)}), L::Folder,
         ByEntry(AUTHENTICATED_USERS, RIGHT_WRITE_DATA | RIGHT_APPEND_DATA | RIGHT_DELETE)},
        {"folder above: add subfolder is harmless", Usual({Allow(AUTHENTICATED_USERS, RIGHT_APPEND_DATA)}),
         L::FolderAbove, std::nullopt},
        {"folder above: add file is harmless", Usual({Allow(AUTHENTICATED_USERS, RIGHT_WRITE_DATA)}), L::FolderAbove,
         std::nullopt},
        {"folder above: generic write is harmless", Usual({Allow(USERS, RIGHT_GENERIC_WRITE)}), L::FolderAbove,
         std::nullopt},
        {"folder above: delete child", Usual({Allow(USERS, RIGHT_DELETE_CHILD)}), L::FolderAbove,
         ByEntry(USERS, RIGHT_DELETE_CHILD)},
        {"folder above: WRITE_DAC", Usual({Allow(DOMAIN_GROUP, RIGHT_WRITE_DAC)}), L::FolderAbove,
         ByEntry(DOMAIN_GROUP, RIGHT_WRITE_DAC)},
        {"folder above: WRITE_OWNER", Usual({Allow(USERS, RIGHT_WRITE_OWNER)}), L::FolderAbove,
         ByEntry(USERS, RIGHT_WRITE_OWNER)},
        {"folder above: DELETE", Usual({Allow(OTHER_USER, RIGHT_DELETE)}), L::FolderAbove,
         ByEntry(OTHER_USER, RIGHT_DELETE)},
        {"folder above: generic all", Usual({Allow(USERS, RIGHT_GENERIC_ALL)}), L::FolderAbove,
         ByEntry(USERS, RIGHT_GENERIC_ALL)},
        // A junction, mount point or symbolic link: whoever may re-point it decides where the
        // path leads, wherever it lies on the path.
        {"reparse point: write data", Usual({Allow(AUTHENTICATED_USERS, RIGHT_WRITE_DATA)}), L::ReparsePoint,
         ByEntry(AUTHENTICATED_USERS, RIGHT_WRITE_DATA)},
        {"reparse point: append data", Usual({Allow(USERS, RIGHT_APPEND_DATA)}), L::ReparsePoint,
         ByEntry(USERS, RIGHT_APPEND_DATA)},
        {"reparse point: write attributes", Usual({Allow(USERS, RIGHT_WRITE_ATTRIBUTES)}), L::ReparsePoint,
         ByEntry(USERS, RIGHT_WRITE_ATTRIBUTES)},
        {"reparse point: generic write", Usual({Allow(OTHER_USER, RIGHT_GENERIC_WRITE)}), L::ReparsePoint,
         ByEntry(OTHER_USER, RIGHT_GENERIC_WRITE)},
        {"reparse point: generic all", Usual({Allow(USERS, RIGHT_GENERIC_ALL)}), L::ReparsePoint,
         ByEntry(USERS, RIGHT_GENERIC_ALL)},
        {"reparse point: WRITE_DAC", Usual({Allow(DOMAIN_GROUP, RIGHT_WRITE_DAC)}), L::ReparsePoint,
         ByEntry(DOMAIN_GROUP, RIGHT_WRITE_DAC)},
        {"reparse point: WRITE_OWNER", Usual({Allow(USERS, RIGHT_WRITE_OWNER)}), L::ReparsePoint,
         ByEntry(USERS, RIGHT_WRITE_OWNER)},
        {"reparse point: DELETE", Usual({Allow(OTHER_USER, RIGHT_DELETE)}), L::ReparsePoint,
         ByEntry(OTHER_USER, RIGHT_DELETE)},
        {"reparse point: Modify as a volume root hands down", Usual({Allow(AUTHENTICATED_USERS, 0x001301bf)}),
         L::ReparsePoint,
         ByEntry(AUTHENTICATED_USERS, RIGHT_WRITE_DATA | RIGHT_APPEND_DATA | RIGHT_WRITE_ATTRIBUTES | RIGHT_DELETE)},
        {"reparse point: read and execute is harmless", Usual({Allow(SID_EVERYONE, READ_AND_EXECUTE)}), L::ReparsePoint,
         std::nullopt},
        {"reparse point: delete child leads to the target's children, judged there",
         Usual({Allow(USERS, RIGHT_DELETE_CHILD)}), L::ReparsePoint, std::nullopt},
        {"reparse point owned by another user", Usual({}, OTHER_USER), L::ReparsePoint, ByOwner(OTHER_USER)},
        {"folder above: write attributes does not re-point a plain folder",
         Usual({Allow(USERS, RIGHT_WRITE_ATTRIBUTES)}), L::FolderAbove, std::nullopt},

        // Kinds of entries.
        {"inherit-only entries do not apply", Usual({{EntryKind::Allow, USERS, RIGHT_GENERIC_ALL, true}}), L::Folder,
         std::nullopt},
        {"a deny entry alone changes nothing", Usual({{EntryKind::Deny, SID_EVERYONE, RIGHT_GENERIC_ALL, false}}),
         L::Folder, std::nullopt},
        {"a deny entry before an allow entry is not credited",
         Usual({{EntryKind::Deny, USERS, RIGHT_WRITE_DATA, false}, Allow(USERS, RIGHT_WRITE_DATA)}), L::File,
         ByEntry(USERS, RIGHT_WRITE_DATA)},
        {"a conditional allow entry counts", Usual({{EntryKind::CallbackAllow, DOMAIN_GROUP, RIGHT_WRITE_DATA, false}}),
         L::Folder, ByEntry(DOMAIN_GROUP, RIGHT_WRITE_DATA)},
        {"another kind of entry (audit, object) grants nothing", Usual({{EntryKind::Other, USERS, RIGHT_GENERIC_ALL}}),
         L::Folder, std::nullopt},
        {"OWNER RIGHTS of a trusted owner", Usual({Allow(SID_OWNER_RIGHTS, RIGHT_GENERIC_ALL)}, RUN_ACCOUNT), L::File,
         std::nullopt},
        {"OWNER RIGHTS of an untrusted owner", Usual({Allow(SID_OWNER_RIGHTS, RIGHT_GENERIC_ALL)}, OTHER_USER), L::File,
         ByOwner(OTHER_USER)},
        {"CREATOR OWNER grants nothing on the object", Usual({Allow(SID_CREATOR_OWNER, RIGHT_GENERIC_ALL)}), L::Folder,
         std::nullopt},
        {"the first untrusted entry is named",
         Usual({Allow(USERS, RIGHT_WRITE_DATA), Allow(SID_EVERYONE, RIGHT_GENERIC_ALL)}), L::File,
         ByEntry(USERS, RIGHT_WRITE_DATA)},
    };
    for (const Case& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which one
        // failed.
        EXPECT_EQ(FindUntrustedAccess(c.security, c.level, Trusted()), c.finding) << c.name;
    }
}

// Reading has no levels: one question is asked of every object, whether an account outside the
// trusted ones can get at its data. An untrusted owner counts here too, although no entry gives it
// a right.
TEST(AccessRules, WhoMayReadAnObject)
{
    struct Case {
        const char* name;
        ObjectSecurity security;
        std::optional<AccessFinding> finding;
    };
    // Usual will not do as the base here, because its entry for Users would be the finding in each
    // row that starts from it.
    ObjectSecurity onlyAdministrators;
    onlyAdministrators.ownerSid = SID_ADMINISTRATORS;
    onlyAdministrators.entries = {Allow(SID_SYSTEM, FULL_FILE_ACCESS), Allow(SID_ADMINISTRATORS, FULL_FILE_ACCESS)};
    // Rows that need a variation build it in a lambda called on the spot, from a copy, so the
    // shared base stays as it is for the rows after it.
    const Case cases[] = {
        {"SYSTEM and administrators only", onlyAdministrators, std::nullopt},
        {"users may read", Usual(), ByEntry(USERS, RIGHT_READ_DATA)},
        {"Everyone as Wine gives it",
         [&] {
             ObjectSecurity s = onlyAdministrators;
             // A trusted owner other than Administrators, so that the entry for Everyone remains
             // the only possible finding.
             s.ownerSid = RUN_ACCOUNT;
             // The mask 0x001200a9 also holds execute and read attributes, but only its lowest
             // bit, read data, belongs in the finding.
             s.entries.push_back(Allow(SID_EVERYONE, READ_AND_EXECUTE));
             return s;
         }(),
         ByEntry(SID_EVERYONE, RIGHT_READ_DATA)},
        {"generic read",
         [&] {
             ObjectSecurity s = onlyAdministrators;
             s.entries.push_back(Allow(SID_EVERYONE, RIGHT_GENERIC_READ));
             return s;
         }(),
         ByEntry(SID_EVERYONE, RIGHT_GENERIC_READ)},
        {"generic all (0x10000000) reads too",
         [&] {
             ObjectSecurity s = onlyAdministrators;
             // Written as a number on both sides, so the row would still fail if the named
             // constant had a wrong value.
             s.entries.push_back(Allow(USERS, 0x10000000));
             return s;
         }(),
         ByEntry(USERS, 0x10000000)},
        {"reading attributes only (0x80) is not reading the data",
         [&] {
             ObjectSecurity s = onlyAdministrators;
             // Bit 0x80 is set and bit 0x1 is clear: the account can see the attributes but not
             // the contents, which is no finding.
             s.entries.push_back(Allow(USERS, 0x00120080));
             return s;
         }(),
         std::nullopt},
        {"an untrusted owner",
         [&] {
             ObjectSecurity s = onlyAdministrators;
             s.ownerSid = OTHER_USER;
             return s;
         }(),
         ByOwner(OTHER_USER)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindUntrustedReader(c.security, Trusted()), c.finding) << c.name;
    }
}

// The words come in a fixed order joined by a comma and a blank, so a change of wording or order
// shows up here.
TEST(AccessRules, RightsInWords)
{
    EXPECT_EQ(AccessRightsText(RIGHT_WRITE_DATA | RIGHT_APPEND_DATA | RIGHT_DELETE),
              L"write data or add file, append data or add subfolder, DELETE");
    EXPECT_EQ(AccessRightsText(RIGHT_GENERIC_ALL), L"GENERIC_ALL");
    // A bit without a word of its own is printed as an eight-digit hexadecimal number after the
    // named ones, so no part of a mask is dropped from a message.
    EXPECT_EQ(AccessRightsText(RIGHT_WRITE_DAC | 0x00000020), L"WRITE_DAC, 0x00000020");
    EXPECT_EQ(AccessRightsText(RIGHT_WRITE_ATTRIBUTES), L"write attributes");
    // No rights give an empty text, without a stray separator.
    EXPECT_EQ(AccessRightsText(0), L"");
}
