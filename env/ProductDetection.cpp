#include "env/ProductDetection.h"

#include "deployment/DeploymentData.h"

namespace libranto {

bool IsProductInstalled(InstallerApi& installer, const std::wstring& productCode)
{
    const int state = installer.QueryProductState(productCode);
    return state == INSTALLSTATE_ADVERTISED_VALUE || state == INSTALLSTATE_DEFAULT_VALUE;
}

bool IsAnyServerProductInstalled(InstallerApi& installer)
{
    for (const wchar_t* code : g_serverProductCodes)
        if (IsProductInstalled(installer, code))
            return true;
    for (const wchar_t* code : g_altServerProductCodes)
        if (IsProductInstalled(installer, code))
            return true;
    return false;
}

}  // namespace libranto
