// Where the installed server is and which language it speaks, from its registry keys.
#pragma once

#include <cstdint>
#include <string>

#include "env/RegistryApi.h"

namespace libranto {

inline constexpr const wchar_t* REGKEY_ORVIS_PLM = L"Software\\Velmora\\PLM";
inline constexpr const wchar_t* CONSOLE_RELATIVE_PATH = L"ORVIS Console\\Lattice.ORVISConsole.exe";
inline constexpr const wchar_t* DEFAULT_LANGUAGE = L"enu";

// Which of the server's keys could not be opened; the layer above puts it into words.
enum class UnopenedKey {
    None,
    Product,  // the product key
    Common,   // the installed version's Common key, or an InstallLocation that names no place
};

struct ConsoleLocation {
    bool found = false;
    std::wstring consoleCommand;  // the console's full path in double quotes
    UnopenedKey unopenedKey = UnopenedKey::None;
    std::uint32_t error = 0;  // the platform's reason it failed
    // Not empty when InstallLocation was read but names no place that holds wherever the run
    // starts: why, in words ("absent or empty", "\"\\Srv\" is no fully qualified path").
    std::wstring unqualifiedLocation;
};

// Composes the quoted console command from the installed version's install folder, which must be
// a fully qualified path (its "." and ".." parts resolved); any other value fails as a missing
// Common key does.
ConsoleLocation FindServerConsole(RegistryApi& registry);

// The installed server's language code as stored; DEFAULT_LANGUAGE when a key is missing,
// empty text when the value is.
std::wstring ReadServerLanguage(RegistryApi& registry);

}  // namespace libranto
