// The mark a Cancel click in the progress dialog leaves for the calling setup, which reads it;
// this program never does.
#pragma once

#include "env/RegistryApi.h"

namespace libranto {

inline constexpr wchar_t REGKEY_INSTALL_STATUS[] = L"Software\\Velmora\\Trunnel\\Version11\\Setups\\InstallStatus";
inline constexpr wchar_t REGVAL_LIBRARY_PROCESS_CANCELED[] = L"_CONTENTLIBRARYPROCESSCANCELED";

// Writes the mark (1) under the current user's key, again at every click; whether it could be
// written changes nothing for the run.
void WriteCancelMark(RegistryApi& registry);

}  // namespace libranto
