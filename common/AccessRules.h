// Who besides the trusted accounts may change, or read, a file or folder that the run uses.
// Libranto runs as an administrator or as SYSTEM: what any other account can change is
// hostile input, so an object counts as trusted only when its descriptor leaves it to
// SYSTEM, the administrators, TrustedInstaller and the run's own account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/SystemError.h"
#include "common/SystemFailure.h"

namespace libranto {

inline constexpr const wchar_t* SID_SYSTEM = L"S-1-5-18";
inline constexpr const wchar_t* SID_ADMINISTRATORS = L"S-1-5-32-544";
inline constexpr const wchar_t* SID_TRUSTED_INSTALLER =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
inline constexpr const wchar_t* SID_OWNER_RIGHTS = L"S-1-3-4";
inline constexpr const wchar_t* SID_CREATOR_OWNER = L"S-1-3-0";
inline constexpr const wchar_t* SID_EVERYONE = L"S-1-1-0";

// Access rights as Windows numbers them; a folder's "add file" is a file's "write data".
inline constexpr std::uint32_t RIGHT_READ_DATA = 0x00000001;
inline constexpr std::uint32_t RIGHT_WRITE_DATA = 0x00000002;   // a folder: add file
inline constexpr std::uint32_t RIGHT_APPEND_DATA = 0x00000004;  // a folder: add subfolder
inline constexpr std::uint32_t RIGHT_DELETE_CHILD = 0x00000040;
inline constexpr std::uint32_t RIGHT_WRITE_ATTRIBUTES = 0x00000100;
inline constexpr std::uint32_t RIGHT_DELETE = 0x00010000;
inline constexpr std::uint32_t RIGHT_WRITE_DAC = 0x00040000;
inline constexpr std::uint32_t RIGHT_WRITE_OWNER = 0x00080000;
inline constexpr std::uint32_t RIGHT_GENERIC_ALL = 0x10000000;
inline constexpr std::uint32_t RIGHT_GENERIC_WRITE = 0x40000000;
inline constexpr std::uint32_t RIGHT_GENERIC_READ = 0x80000000;

// CallbackAllow: a conditional allow entry, which may apply and so counts as an allow entry.
enum class EntryKind { Allow, Deny, CallbackAllow, Other };

struct AccessEntry {
    EntryKind kind = EntryKind::Allow;
    std::wstring sid;
    std::uint32_t mask = 0;
    bool inheritOnly = false;
};

// One object's descriptor as read: its owner and its DACL.
struct ObjectSecurity {
    // Not SYSTEM_ERROR_NONE: no descriptor could be read, or not the whole of it.
    std::uint32_t error = SYSTEM_ERROR_NONE;
    // The call that failed on a descriptor that was read ("GetAce": an entry that cannot be read
    // may be the one that lets others in): the descriptor counts as unreadable all the same.
    // Empty when error is the descriptor's own read.
    std::wstring failedCall;
    std::wstring ownerSid;
    // A NULL DACL (FAT and exFAT volumes): everyone may do everything.
    bool nullDacl = false;
    std::vector<AccessEntry> entries;
};

// The run's own account may change what it uses anyway; a direct member of the local
// Administrators group is trusted as an owner only (what an administrator copied in or
// restored keeps that administrator as its owner).
struct TrustedAccounts {
    std::wstring runAccountSid;
    std::vector<std::wstring> administratorMembers;
    // Why the run's account came back empty: fewer accounts trusted, never more.
    SystemFailure runAccountFailure;
    // Why the members came back empty or in part.
    SystemFailure administratorsFailure;
};

// An account's name as Windows gives it ("BUILTIN\\Users", "MACHINE\\user"); when it is empty,
// the call that failed, or no failure where the name was not asked for (an account that only a
// domain controller could name).
struct AccountName {
    std::wstring name;
    SystemFailure failure;
};

// Which rights let another account change what the run uses, by what the object is.
enum class ObjectLevel {
    File,          // write data, append data, WRITE_DAC, WRITE_OWNER, DELETE, generic write or all
    Folder,        // whose files are used: add file, add subfolder, delete child, WRITE_DAC,
                   // WRITE_OWNER, DELETE, generic write or all
    FolderAbove,   // on the path above: delete child, WRITE_DAC, WRITE_OWNER, DELETE or generic
                   // all; adding a folder there is harmless, since the path's folders exist
    ReparsePoint,  // a junction, mount point or symbolic link on the path, judged as itself:
                   // write data, append data, write attributes, WRITE_DAC, WRITE_OWNER, DELETE,
                   // generic write or all, each of which lets an account re-point it. What
                   // lies behind it is judged where it really is.
};

// Why an object counts as untrusted.
struct AccessFinding {
    enum class Cause { NoDescriptor, NullDacl, Owner, Entry };
    Cause cause = Cause::NoDescriptor;
    // The owner's or the entry's account; empty for NoDescriptor and NullDacl.
    std::wstring sid;
    // Entry only: the rights of concern that the entry grants.
    std::uint32_t rights = 0;
    // NoDescriptor only: why, and the call that failed when the descriptor was read in part.
    std::uint32_t error = SYSTEM_ERROR_NONE;
    std::wstring failedCall;

    bool operator==(const AccessFinding&) const = default;
};

// SYSTEM, Administrators, TrustedInstaller or the run's own account.
bool IsTrustedAccount(const std::wstring& sid, const TrustedAccounts& trusted);
// A trusted account, or a direct member of the local Administrators group.
bool IsTrustedOwner(const std::wstring& sid, const TrustedAccounts& trusted);

// The first reason why an account other than the trusted ones may change the object: no
// descriptor (or one read in part), a NULL DACL, an untrusted owner, then the first allow entry (a conditional one
// too) of an untrusted account that grants a right of concern at this level. Inherit-only
// entries do not apply to the object; deny entries are not credited, since they never make an
// object trusted; OWNER RIGHTS stands for the owner; CREATOR OWNER grants nothing on the
// object itself. Nothing when only trusted accounts may change it.
std::optional<AccessFinding> FindUntrustedAccess(const ObjectSecurity& security, ObjectLevel level,
                                                 const TrustedAccounts& trusted);

// The same for reading the object's data (read data, generic read or all).
std::optional<AccessFinding> FindUntrustedReader(const ObjectSecurity& security, const TrustedAccounts& trusted);

// The descriptor, as SDDL text, of a folder the run makes for itself: protected (nothing
// inherited from a folder others may change), full access for SYSTEM, the administrators and
// the run's account, passed on to what is made inside it.
std::wstring ProtectedFolderSddl(const std::wstring& runAccountSid);

// Why the descriptor could not be read, for the run log: "access denied (5)", or with the call
// that failed on the way, "GetAce failed: invalid parameter (87)".
std::wstring UnreadDescriptorWords(const AccessFinding& finding);

// The rights in words for the run log: "write data, append data, WRITE_DAC".
std::wstring AccessRightsText(std::uint32_t rights);

}  // namespace libranto
