// Deployment data: identifiers that belong to the server's installer packages and to the
// library archives shipped beside the program. A deployer replaces the values in
// DeploymentData.cpp; no logic depends on them beyond their order.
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

// Identifier under which the server knows each library, by catalog position.
extern const std::array<const wchar_t*, CATALOG_SIZE> g_libraryGuids;

}  // namespace libranto
