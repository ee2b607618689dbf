// Deployment data: the server's installer packages and the library catalog with the archives
// shipped beside the program. A deployer replaces the identifiers in DeploymentData.cpp; no
// logic depends on them beyond their order.
#pragma once

#include <array>
#include <cstddef>

namespace libranto {

inline constexpr std::size_t SERVER_PRODUCT_CODE_COUNT = 8;
inline constexpr std::size_t ALT_SERVER_PRODUCT_CODE_COUNT = 9;
inline constexpr std::size_t CATALOG_SIZE = 13;

// Windows Installer product codes of the server, asked in this order: the first table, then the second.
extern const std::array<const wchar_t*, SERVER_PRODUCT_CODE_COUNT> g_serverProductCodes;
extern const std::array<const wchar_t*, ALT_SERVER_PRODUCT_CODE_COUNT> g_altServerProductCodes;

// One library of the catalog: the code a caller asks for it by, its name in the server, its
// archive beside the program, and the identifier under which the server knows it.
struct CatalogEntry {
    const wchar_t* code;
    const wchar_t* libraryName;
    const wchar_t* archiveName;
    const wchar_t* libraryGuid;
};

// The thirteen libraries in catalog order, which is also the order of the default standards.
extern const std::array<CatalogEntry, CATALOG_SIZE> g_catalog;

}  // namespace libranto
