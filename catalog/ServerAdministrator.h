// The server's default administrator name, the one a run signs on with when no -VU is given.
#pragma once

#include <string>

namespace libranto {

// The default administrator name of a server whose language code is code ("fra", "ita", ...),
// compared whole and without regard to letter case; any other code, the empty text included,
// gives ADMINISTRATOR_NAME_DEFAULT.
std::wstring DefaultAdministratorName(const std::wstring& code);

}  // namespace libranto
