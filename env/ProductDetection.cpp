/*
 * Answers from two tables of product codes, all queried between one Load and one Unload of the
 * installer.
 */
#include "env/ProductDetection.h"

#include "deployment/DeploymentData.h"

namespace libranto {

namespace {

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

}  // namespace

bool IsProductInstalled(InstallerApi& installer, const std::wstring& productCode)
{
    const int state = installer.QueryProductState(productCode);
    // Compared one by one, not as a range: the absent state (2) lies between advertised (1) and
    // default (5).
    return state == INSTALLSTATE_ADVERTISED_VALUE || state == INSTALLSTATE_DEFAULT_VALUE;
}

ServerProductCheck CheckServerProducts(InstallerApi& installer)
{
    // After a failed load nothing is queried and Unload is not called.
    if (const std::uint32_t error = installer.Load(); error != SYSTEM_ERROR_NONE)
        return {false, error};
    const bool installed = IsAnyServerProductInstalled(installer);
    installer.Unload();
    return {installed, SYSTEM_ERROR_NONE};
}

}  // namespace libranto
