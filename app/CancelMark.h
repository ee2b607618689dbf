// The mark a Cancel click in the progress dialog leaves for the calling setup, which reads it;
// this program never does.
#pragma once

#include <cstdint>

#include "env/RegistryApi.h"

namespace libranto {

// Under the setup framework's own status key, not this program's: that is where the calling
// setup reads it.
inline constexpr wchar_t REGKEY_INSTALL_STATUS[] = L"Software\\Velmora\\Trunnel\\Version11\\Setups\\InstallStatus";
inline constexpr wchar_t REGVAL_LIBRARY_PROCESS_CANCELED[] = L"_CONTENTLIBRARYPROCESSCANCELED";

// Writes the mark (1) under the current user's key, again at every click. Whether it could be
// written changes nothing for the run, which only logs why it could not: the platform's error,
// or SYSTEM_ERROR_NONE.
[[nodiscard]] std::uint32_t WriteCancelMark(RegistryApi& registry);

}  // namespace libranto
