#include "catalog/Catalog.h"

#include "common/Text.h"

namespace libranto {

namespace {

std::wstring JoinedCodes()
{
    std::wstring codes;
    for (const CatalogEntry& entry : g_catalog) {
        if (!codes.empty())
            codes += L';';
        codes += entry.code;
    }
    return codes;
}

}  // namespace

// g_catalog is constant-initialised, so it is complete before this is made.
const std::wstring DEFAULT_STANDARDS = JoinedCodes();

CatalogIndex FindStandardIndex(const std::wstring& code)
{
    for (std::size_t i = 0; i < g_catalog.size(); ++i)
        if (EqualsNoCase(code, g_catalog[i].code))
            return static_cast<CatalogIndex>(i);
    return -1;
}

}  // namespace libranto
