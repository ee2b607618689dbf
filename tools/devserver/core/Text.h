// Text helpers of the development console: UTF-8 at the file boundary, ASCII case folding,
// a small INI reader, JSON string escaping and UTC time stamps. Identical in both builds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Text.h"

namespace devserver {

// UTF-8 conversion and ASCII case folding are the program's own.
using libranto::EqualsNoCase;
using libranto::FromUtf8;
using libranto::ToUtf8;

std::wstring ToLowerAscii(std::wstring text);
std::wstring Trim(const std::wstring& text);
// Parses a whole decimal number with optional sign; nothing else may stand in the text.
std::optional<long long> ParseInteger(const std::wstring& text);
std::vector<std::wstring> SplitList(const std::wstring& text, wchar_t separator);

// An INI file: "[section]" lines, "key=value" lines, ';' or '#' comment lines. Sections and
// keys are matched without regard to case; values are trimmed. A key present with an empty
// value is distinct from a missing key.
class IniFile {
public:
    static IniFile Parse(const std::string& utf8);
    std::optional<std::wstring> Get(const std::wstring& section, const std::wstring& key) const;

private:
    struct Entry {
        std::wstring section;
        std::wstring key;
        std::wstring value;
    };
    std::vector<Entry> m_entries;
};

// A JSON string literal, quotes included.
std::string JsonString(const std::wstring& text);

// "YYYY-MM-DDTHH:MM:SSZ" for seconds since 1970-01-01 UTC.
std::wstring FormatUtcTime(std::int64_t secondsSinceEpoch);

}  // namespace devserver
