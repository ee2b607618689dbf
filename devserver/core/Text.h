// Text helpers of the development console: UTF-8 at the file boundary, ASCII case folding,
// a small INI reader, JSON string escaping and UTC time stamps. Identical in both builds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace devserver {

// UTF-16 (Windows) or UTF-32 (Linux) wide text to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(const std::wstring& text);
// UTF-8 to wide text; malformed sequences become U+FFFD. A leading byte-order mark is kept.
std::wstring FromUtf8(const std::string& bytes);

// Compares ASCII letters without regard to case; every other character must be equal.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b);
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
