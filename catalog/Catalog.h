// The library catalog: the thirteen content standards the program can install, one row each
// (deployment/DeploymentData.h, g_catalog), and the default list of standards.
#pragma once

#include <string>

#include "deployment/DeploymentData.h"

namespace libranto {

using CatalogIndex = int;

// Every code of the catalog in catalog order, each followed by ";" but the last:
// "ANSI;DIN;...;CUSTOM". The standards of a run that names none.
extern const std::wstring DEFAULT_STANDARDS;

// The catalog position of a code, compared whole and without regard to letter case; -1 when
// no code matches.
CatalogIndex FindStandardIndex(const std::wstring& code);

}  // namespace libranto
