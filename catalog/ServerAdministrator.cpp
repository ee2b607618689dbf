#include "catalog/ServerAdministrator.h"

#include "common/Text.h"
#include "deployment/AdministratorNames.h"

namespace libranto {

namespace {

struct AdministratorName {
    const wchar_t* serverCode;
    const wchar_t* name;
};

constexpr AdministratorName NAMES[] = {
    {L"fra", L"" ADMINISTRATOR_NAME_FRA}, {L"ita", L"" ADMINISTRATOR_NAME_ITA}, {L"esp", L"" ADMINISTRATOR_NAME_ESP},
    {L"csy", L"" ADMINISTRATOR_NAME_CSY}, {L"rus", L"" ADMINISTRATOR_NAME_RUS}, {L"hun", L"" ADMINISTRATOR_NAME_HUN},
};

}  // namespace

std::wstring DefaultAdministratorName(const std::wstring& code)
{
    for (const AdministratorName& entry : NAMES) {
        if (EqualsNoCase(code, entry.serverCode))
            return entry.name;
    }
    return L"" ADMINISTRATOR_NAME_DEFAULT;
}

}  // namespace libranto
