/*
 * Looks a server language up in a short table of administrator names and falls back to the default
 * name for a language that has no row.
 */
#include "catalog/ServerAdministrator.h"

#include "deployment/AdministratorNames.h"

namespace libranto {

namespace {

struct AdministratorName {
    ServerLanguage language;
    const wchar_t* name;
};

// L"" joined to the macro's literal makes the whole a wide string at compile time.
constexpr AdministratorName NAMES[] = {
    {ServerLanguage::French, L"" ADMINISTRATOR_NAME_FRA},  {ServerLanguage::Italian, L"" ADMINISTRATOR_NAME_ITA},
    {ServerLanguage::Spanish, L"" ADMINISTRATOR_NAME_ESP}, {ServerLanguage::Czech, L"" ADMINISTRATOR_NAME_CSY},
    {ServerLanguage::Russian, L"" ADMINISTRATOR_NAME_RUS}, {ServerLanguage::Hungarian, L"" ADMINISTRATOR_NAME_HUN},
};

}  // namespace

std::wstring DefaultAdministratorName(ServerLanguage language)
{
    for (const AdministratorName& entry : NAMES) {
        if (entry.language == language)
            return entry.name;
    }
    return L"" ADMINISTRATOR_NAME_DEFAULT;
}

}  // namespace libranto
