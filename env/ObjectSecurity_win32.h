// Reads what the shared trust rule (common/AccessRules.h) judges: a file's or folder's owner and
// DACL through a handle that is already open or by name, and who the trusted accounts are on
// this machine; and the names of accounts, the run's own among them.
#pragma once

#include <string>

#include "common/AccessRules.h"
#include "winapp/Windows_win32.h"

namespace libranto {

// The owner and DACL of a file or folder, read through the handle (opened with READ_CONTROL),
// never by name: what was checked is what the handle names.
ObjectSecurity ReadObjectSecurity(HANDLE object);

// The same, opened by name (as named: no long form added) for READ_CONTROL alone, sharing
// everything; flags are added to FILE_FLAG_BACKUP_SEMANTICS (FILE_FLAG_OPEN_REPARSE_POINT: a
// link's own descriptor). error is set when it cannot be opened.
ObjectSecurity ReadObjectSecurityByName(const std::wstring& path, DWORD flags);

// The process token's user, and the direct members of the local Administrators group (none
// when that cannot be asked: fewer accounts trusted, never more), each with the call that
// failed when it could not be read.
TrustedAccounts ReadTrustedAccounts();

// "Everyone", "BUILTIN\Users", "MACHINE\user": the account's name where it is known without
// asking the network (a domain account's lookup may wait for a domain controller); empty, with
// no failure, when it would have to ask.
AccountName LocalAccountName(const std::wstring& sidText);

// "DOMAIN\name" of the process token's user, looked up as Windows looks it up (a domain account
// may ask a domain controller).
AccountName ProcessAccountName();

// "S-1-5-18"; empty for an invalid SID.
std::wstring SidText(PSID sid);

}  // namespace libranto
