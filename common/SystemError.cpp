/*
 * Finds a numeric error code in a fixed table by linear search and returns its words with the
 * number in brackets. A code without a row gets a general phrase with its number, so the number is
 * in the text either way.
 */
#include "common/SystemError.h"

namespace libranto {

std::wstring SystemErrorWords(std::uint32_t code)
{
    static const struct {
        std::uint32_t code;
        const wchar_t* words;
    } known[] = {
        {0, L"no error"},
        {2, L"not found"},
        {3, L"path not found"},
        {5, L"access denied"},
        {6, L"invalid handle"},
        {32, L"in use by another process"},
        {33, L"locked by another process"},
        {87, L"invalid parameter"},
        {112, L"disk full"},
        {123, L"invalid name"},
        {126, L"module not found"},
        {127, L"procedure not found"},
        {161, L"bad path"},
        {183, L"already exists"},
        {193, L"not a valid program"},
        {206, L"name too long"},
        {267, L"invalid folder name"},
        {1006, L"not the file that was checked"},
        {1009, L"registry corrupt"},
        {1010, L"bad registry key"},
        {1018, L"registry key marked for deletion"},
    };
    for (const auto& entry : known) {
        if (entry.code == code)
            return std::wstring(entry.words) + L" (" + std::to_wstring(code) + L")";
    }
    // 80 (SYSTEM_ERROR_FILE_EXISTS) has no row, so it reads "system error 80".
    return L"system error " + std::to_wstring(code);
}

}  // namespace libranto
