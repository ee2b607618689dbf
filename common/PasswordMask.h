// How a password is written wherever a text that may carry one is logged or shown.
#pragma once

#include <string>

namespace libranto {

inline constexpr const wchar_t* PASSWORD_MASK = L"****";

// A program argument as it may be logged: from the first -VP or -DBP on, the value is masked.
std::wstring MaskArgument(const std::wstring& argument);

}  // namespace libranto
