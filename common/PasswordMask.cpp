/*
 * Cuts the argument behind whichever switch stands first, so the log still shows which switch was
 * given.
 */
#include "common/PasswordMask.h"

namespace libranto {

std::wstring MaskArgument(const std::wstring& argument)
{
    std::size_t cut = std::wstring::npos;
    std::size_t switchLength = 0;
    for (const wchar_t* sw : {L"-VP", L"-DBP"}) {
        const std::size_t at = argument.find(sw);
        // Comparing positions makes the result independent of the order in which the switches are
        // listed.
        if (at != std::wstring::npos && (cut == std::wstring::npos || at < cut)) {
            cut = at;
            switchLength = std::wstring(sw).size();
        }
    }
    if (cut == std::wstring::npos)
        return argument;
    return argument.substr(0, cut + switchLength) + PASSWORD_MASK;
}

}  // namespace libranto
