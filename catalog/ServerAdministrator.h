// The server's default administrator name, the one a run signs on with when no -VU is given.
#pragma once

#include <string>

#include "deployment/ServerLanguages.h"

namespace libranto {

// The default administrator name of a server of that language; a language without a name of
// its own, German's included, gives ADMINISTRATOR_NAME_DEFAULT.
std::wstring DefaultAdministratorName(ServerLanguage language);

}  // namespace libranto
