#include "env/ServerLocation.h"

#include "common/Paths.h"
#include "common/Text.h"
#include "env/Registry.h"

namespace libranto {

namespace {

// Opens the product key, reads the version and forms the version's Common key path.
bool CommonKeyPath(CRegistry& key, std::wstring& path)
{
    if (!key.Open(RegRoot::LocalMachine, REGKEY_ORVIS_PLM))
        return false;
    const std::wstring version = key.QueryString(L"CurVersion");
    path = FormatText(L"%s\\%s\\Common", {std::wstring(REGKEY_ORVIS_PLM), version});
    key.Close();
    return true;
}

}  // namespace

ConsoleLocation FindServerConsole(RegistryApi& registry)
{
    ConsoleLocation result;
    CRegistry key(registry);
    std::wstring common;
    if (!CommonKeyPath(key, common)) {
        result.unopenedKey = UnopenedKey::Product;
        result.error = key.LastError();
        return result;
    }
    if (!key.Open(RegRoot::LocalMachine, common)) {
        result.unopenedKey = UnopenedKey::Common;
        result.error = key.LastError();
        return result;
    }
    const std::wstring value = key.QueryString(L"InstallLocation");
    key.Close();
    // A value that is no fully qualified path would name a place on whatever drive or folder is
    // current, where any account may have put a program: it counts as no value at all.
    if (!IsFullyQualifiedPath(value)) {
        result.unopenedKey = UnopenedKey::Common;
        result.unqualifiedLocation =
            value.empty() ? L"absent or empty" : L"\"" + value + L"\" is no fully qualified path";
        return result;
    }
    const std::wstring folder = RemoveBackslash(ResolveDotParts(value));
    result.consoleCommand = FormatText(L"\"%s\\%s\"", {folder, std::wstring(CONSOLE_RELATIVE_PATH)});
    result.found = true;
    return result;
}

std::wstring ReadServerLanguage(RegistryApi& registry)
{
    CRegistry key(registry);
    std::wstring common;
    if (!CommonKeyPath(key, common))
        return DEFAULT_LANGUAGE;
    if (!key.Open(RegRoot::LocalMachine, common))
        return DEFAULT_LANGUAGE;
    std::wstring language = key.QueryString(L"Language");
    key.Close();
    return language;
}

}  // namespace libranto
