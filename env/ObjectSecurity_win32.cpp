#include "env/ObjectSecurity_win32.h"

#include "winapp/OwnedHandle_win32.h"

#include <aclapi.h>
#include <lm.h>
#include <sddl.h>

#include <utility>
#include <vector>

namespace libranto {

namespace {

using LookupAccountSidLocalFunction = BOOL(WINAPI*)(PSID, LPWSTR, LPDWORD, LPWSTR, LPDWORD, PSID_NAME_USE);
using NetLocalGroupGetMembersFunction = DWORD(WINAPI*)(LPCWSTR, LPCWSTR, DWORD, LPBYTE*, DWORD, LPDWORD, LPDWORD,
                                                       PDWORD_PTR);
using NetApiBufferFreeFunction = DWORD(WINAPI*)(LPVOID);

template <typename Function>
Function ProcedureOf(HMODULE module, const char* name)
{
    if (module == nullptr)
        return nullptr;
    // GetProcAddress hands back a generic function pointer; the signature is the documented one.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

EntryKind KindOf(BYTE aceType)
{
    switch (aceType) {
    case ACCESS_ALLOWED_ACE_TYPE: return EntryKind::Allow;
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: return EntryKind::CallbackAllow;
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE: return EntryKind::Deny;
    default: return EntryKind::Other;
    }
}

// "DOMAIN\name", or the name alone when it has no domain; empty, with the call that failed, when
// it cannot be told.
AccountName LookUpName(PSID sid, bool localOnly)
{
    static const auto lookupLocal =
        ProcedureOf<LookupAccountSidLocalFunction>(GetModuleHandleW(L"advapi32.dll"), "LookupAccountSidLocalW");
    const bool askLocally = localOnly && lookupLocal != nullptr;
    const wchar_t* const call = askLocally ? L"LookupAccountSidLocalW" : L"LookupAccountSidW";
    const auto lookup = [&](LPWSTR name, LPDWORD nameLength, LPWSTR domain, LPDWORD domainLength, PSID_NAME_USE use) {
        if (askLocally)
            return lookupLocal(sid, name, nameLength, domain, domainLength, use);
        return LookupAccountSidW(nullptr, sid, name, nameLength, domain, domainLength, use);
    };
    DWORD nameLength = 0;
    DWORD domainLength = 0;
    SID_NAME_USE use{};
    static_cast<void>(lookup(nullptr, &nameLength, nullptr, &domainLength, &use));
    if (nameLength == 0)
        return {{}, {call, GetLastError()}};
    std::wstring name(nameLength, L'\0');
    std::wstring domain(domainLength + 1, L'\0');
    if (!lookup(name.data(), &nameLength, domain.data(), &domainLength, &use))
        return {{}, {call, GetLastError()}};
    name.resize(nameLength);
    domain.resize(domainLength);
    return {domain.empty() ? name : domain + L"\\" + name, {}};
}

// Reads the process token's user into buffer; its SID, or null and the call that failed.
PSID ReadTokenUser(std::vector<BYTE>& buffer, SystemFailure& failure)
{
    OwnedKernelObject token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put())) {
        failure = {L"OpenProcessToken", GetLastError()};
        return nullptr;
    }
    DWORD size = 0;
    static_cast<void>(GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size));
    if (size == 0) {
        failure = {L"GetTokenInformation", GetLastError()};
        return nullptr;
    }
    buffer.resize(size);
    if (!GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) {
        failure = {L"GetTokenInformation", GetLastError()};
        return nullptr;
    }
    return reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
}

std::wstring TokenUserSid(SystemFailure& failure)
{
    std::vector<BYTE> buffer;
    return SidText(ReadTokenUser(buffer, failure));
}

std::wstring TokenUserSid()
{
    SystemFailure ignored;
    return TokenUserSid(ignored);
}

// The direct members of the local Administrators group, asked of this machine alone (level 0:
// SIDs only, no names looked up); with the call that failed when they could not all be listed.
std::vector<std::wstring> AdministratorMembers(SystemFailure& failure)
{
    const OwnedModule netapi(LoadLibraryExW(L"netapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!netapi) {
        failure = {L"LoadLibraryExW(netapi32.dll)", GetLastError()};
        return {};
    }
    const auto getMembers = ProcedureOf<NetLocalGroupGetMembersFunction>(netapi.Get(), "NetLocalGroupGetMembers");
    const auto freeBuffer = ProcedureOf<NetApiBufferFreeFunction>(netapi.Get(), "NetApiBufferFree");
    if (getMembers == nullptr || freeBuffer == nullptr) {
        failure = {L"GetProcAddress(NetLocalGroupGetMembers)", GetLastError()};
        return {};
    }
    // The group's name is translated on other systems; its SID is not.
    PSID administrators = nullptr;
    if (!ConvertStringSidToSidW(SID_ADMINISTRATORS, &administrators)) {
        failure = {L"ConvertStringSidToSidW", GetLastError()};
        return {};
    }
    const OwnedLocalMemory<PSID> ownedAdministrators(administrators);
    AccountName looked = LookUpName(administrators, true);
    if (looked.name.empty()) {
        failure = {looked.failure.call + L"(Administrators)", looked.failure.error};
        return {};
    }
    std::wstring group = std::move(looked.name);
    if (const std::size_t separator = group.find(L'\\'); separator != std::wstring::npos)
        group.erase(0, separator + 1);
    std::vector<std::wstring> members;
    DWORD_PTR resume = 0;
    DWORD status = 0;
    do {
        LPBYTE buffer = nullptr;
        DWORD read = 0;
        DWORD total = 0;
        status = getMembers(nullptr, group.c_str(), 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total, &resume);
        if (status != NERR_Success && status != ERROR_MORE_DATA) {
            failure = {L"NetLocalGroupGetMembers", status};
            break;
        }
        const auto* entries = reinterpret_cast<const LOCALGROUP_MEMBERS_INFO_0*>(buffer);
        for (DWORD i = 0; entries != nullptr && i < read; ++i)
            members.push_back(SidText(entries[i].lgrmi0_sid));
        if (buffer != nullptr)
            freeBuffer(buffer);
    } while (status == ERROR_MORE_DATA);
    return members;
}

}  // namespace

std::wstring SidText(PSID sid)
{
    LPWSTR text = nullptr;
    if (sid == nullptr || !ConvertSidToStringSidW(sid, &text))
        return {};
    const OwnedLocalMemory<LPWSTR> owned(text);
    return text;
}

ObjectSecurity ReadObjectSecurity(HANDLE object)
{
    ObjectSecurity security;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                        &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        security.error = error;
        return security;
    }
    const OwnedLocalMemory<PSECURITY_DESCRIPTOR> ownedDescriptor(descriptor);
    security.ownerSid = SidText(owner);
    if (dacl == nullptr) {
        security.nullDacl = true;
        return security;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace) || ace == nullptr) {
            // An entry skipped could be the one that lets others in: the whole counts as unread.
            const DWORD aceError = GetLastError();
            security.error = aceError != ERROR_SUCCESS ? aceError : static_cast<DWORD>(ERROR_INVALID_ACL);
            security.failedCall = L"GetAce";
            security.entries.clear();
            return security;
        }
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        AccessEntry entry;
        entry.kind = KindOf(header->AceType);
        entry.inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
        if (entry.kind != EntryKind::Other) {
            // Allowed, denied and their callback forms share this layout up to the SID.
            auto* known = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            entry.mask = known->Mask;
            entry.sid = SidText(&known->SidStart);
        }
        security.entries.push_back(std::move(entry));
    }
    return security;
}

TrustedAccounts ReadTrustedAccounts()
{
    TrustedAccounts trusted;
    trusted.runAccountSid = TokenUserSid(trusted.runAccountFailure);
    trusted.administratorMembers = AdministratorMembers(trusted.administratorsFailure);
    return trusted;
}

AccountName ProcessAccountName()
{
    std::vector<BYTE> buffer;
    SystemFailure failure;
    const PSID sid = ReadTokenUser(buffer, failure);
    return sid == nullptr ? AccountName{{}, failure} : LookUpName(sid, false);
}

ObjectSecurity ReadObjectSecurityByName(const std::wstring& path, DWORD flags)
{
    // READ_CONTROL alone: reading a descriptor stands in nobody's way.
    const OwnedFile object(CreateFileW(path.c_str(), READ_CONTROL,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
    if (!object) {
        ObjectSecurity unread;
        unread.error = GetLastError();
        return unread;
    }
    return ReadObjectSecurity(object.Get());
}

AccountName LocalAccountName(const std::wstring& sidText)
{
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(sidText.c_str(), &sid))
        return {{}, {L"ConvertStringSidToSidW", GetLastError()}};
    const OwnedLocalMemory<PSID> owned(sid);
    // Accounts of a domain or of this machine (S-1-5-21-...) may need a domain controller to be
    // named, unless Windows can be told to look on this machine alone; the run's own account is
    // known to this machine in any case.
    static const bool canLookLocally =
        GetProcAddress(GetModuleHandleW(L"advapi32.dll"), "LookupAccountSidLocalW") != nullptr;
    const bool wellKnown = sidText.rfind(L"S-1-5-21-", 0) != 0;
    if (!canLookLocally && !wellKnown && sidText != TokenUserSid())
        return {};
    return LookUpName(sid, true);
}

}  // namespace libranto
