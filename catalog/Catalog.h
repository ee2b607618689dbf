// The fixed table of the thirteen content standards the program can install.
#pragma once

#include <array>
#include <string>

#include "deployment/DeploymentData.h"

namespace libranto {

using CatalogIndex = int;

extern const std::array<const wchar_t*, CATALOG_SIZE> g_standardCodes;
extern const std::array<const wchar_t*, CATALOG_SIZE> g_libraryNames;
extern const std::array<const wchar_t*, CATALOG_SIZE> g_archiveNames;
// g_libraryGuids, the fourth table, is deployment data (deployment/DeploymentData.cpp).

inline constexpr const wchar_t* DEFAULT_STANDARDS =
    L"ANSI;DIN;ISO;JISGB;FEATURE;OTHER;PARKER;GOST;ROUTSYS;SHEET;MOLD_MM;IDF;CUSTOM";

// The catalog position of a code, compared whole and without regard to letter case; -1 when
// no code matches.
CatalogIndex FindStandardIndex(const std::wstring& code);

}  // namespace libranto
