#include "app/CancelMark.h"

#include "env/Registry.h"

namespace libranto {

void WriteCancelMark(RegistryApi& registry)
{
    CRegistryWrite status(registry);
    if (status.Open(RegRoot::CurrentUser, REGKEY_INSTALL_STATUS)) {
        static_cast<void>(status.SetDword(REGVAL_LIBRARY_PROCESS_CANCELED, 1));
        status.Close();
    }
}

}  // namespace libranto
