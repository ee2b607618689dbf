/*
 * Stores the DWORD 1 under the current user's status key and returns the error of the open or
 * write that failed.
 */
#include "app/CancelMark.h"

#include "env/Registry.h"

namespace libranto {

std::uint32_t WriteCancelMark(RegistryApi& registry)
{
    CRegistryWrite status(registry);
    if (!status.Open(RegRoot::CurrentUser, REGKEY_INSTALL_STATUS))
        return status.LastError();
    const std::uint32_t error =
        status.SetDword(REGVAL_LIBRARY_PROCESS_CANCELED, 1) ? SYSTEM_ERROR_NONE : status.LastError();
    status.Close();
    return error;
}

}  // namespace libranto
