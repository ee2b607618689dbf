// Reads one value from the text of an INI file.
#pragma once

#include <optional>
#include <string>

namespace libranto {

// The value of key in [section], both compared without regard to ASCII letter case. The
// content may be UTF-8 (with or without a byte-order mark) or UTF-16LE with its mark. White
// space around the value is dropped, and one pair of enclosing double quotes, so that a value
// can keep blanks at its ends. Nothing when the key is absent.
std::optional<std::wstring> IniValue(const std::string& content, const std::wstring& section, const std::wstring& key);

}  // namespace libranto
