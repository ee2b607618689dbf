/*
 * Supplies the small text operations that the settings, store and archive code build on. Input is
 * decoded from UTF-8 once and then handled as wide text; output for JSON goes back to UTF-8. The
 * INI reader first collects all entries in file order and resolves duplicates only at lookup.
 * Parsers here signal unusable input by an empty optional or by skipping it, and do not report
 * where it stood.
 */
#include "tools/devserver/core/Text.h"

#include <cstdio>

namespace devserver {

namespace {

// Letters outside A to Z pass unchanged, so the result does not depend on the locale.
wchar_t LowerAscii(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

}  // namespace

std::wstring ToLowerAscii(std::wstring text)
{
    for (wchar_t& c : text)
        c = LowerAscii(c);
    return text;
}

// Text made only of blanks moves begin up to the end and yields an empty string; the second loop
// then has nothing to do.
std::wstring Trim(const std::wstring& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::optional<long long> ParseInteger(const std::wstring& text)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    // A sign alone, or empty text, is not a number.
    if (i == text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return std::nullopt;
        // Tested before the multiplication, so the largest result is 1,000,000,000,000 * 10 + 9,
        // far inside a long long. Longer digit strings are refused instead of overflowing.
        if (value > 1'000'000'000'000LL)
            return std::nullopt;
        value = value * 10 + (text[i] - L'0');
    }
    return negative ? -value : value;
}

std::vector<std::wstring> SplitList(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    // Start may equal the size after a trailing separator; that last part is empty and dropped.
    // "a,, b," gives "a" and "b".
    while (start <= text.size()) {
        const std::size_t next = text.find(separator, start);
        const std::wstring part =
            Trim(text.substr(start, next == std::wstring::npos ? std::wstring::npos : next - start));
        if (!part.empty())
            parts.push_back(part);
        if (next == std::wstring::npos)
            break;
        start = next + 1;
    }
    return parts;
}

IniFile IniFile::Parse(const std::string& utf8)
{
    IniFile ini;
    std::wstring text = FromUtf8(utf8);
    // A byte order mark would otherwise become part of the first line, and a "[section]" there
    // would not be recognized.
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    std::wstring section;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == L';' || line[0] == L'#')
            continue;
        // A lone "[" fails the second test, so the line has at least two characters and the
        // subtraction below cannot wrap.
        if (line.front() == L'[' && line.back() == L']') {
            section = Trim(line.substr(1, line.size() - 2));
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them. A ';' after the value
        // is not a comment but part of it.
        const std::size_t eq = line.find(L'=');
        if (eq == std::wstring::npos)
            continue;
        ini.m_entries.push_back({section, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))});
    }
    return ini;
}

std::optional<std::wstring> IniFile::Get(const std::wstring& section, const std::wstring& key) const
{
    // The last occurrence wins, as a person editing the file by hand would expect.
    std::optional<std::wstring> found;
    for (const Entry& entry : m_entries) {
        if (EqualsNoCase(entry.section, section) && EqualsNoCase(entry.key, key))
            found = entry.value;
    }
    return found;
}

std::string JsonString(const std::wstring& text)
{
    const std::string utf8 = ToUtf8(text);
    std::string out = "\"";
    for (const char ch : utf8) {
        // Where char is signed, bytes of multi-byte characters are negative and would pass for
        // control characters below; as unsigned they are 0x80 or more and are copied as they are.
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::wstring FormatUtcTime(std::int64_t seconds)
{
    // Days to civil date (proleptic Gregorian), valid for any day count.
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 are moved to the day before: -1 becomes
    // day -1 with 86399 seconds left, giving 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Shifts day 0 to 0000-03-01. With years starting in March the leap day comes last, and each
    // era of 400 years has 146097 days.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March = 0. For 1970-01-01 the day of the year is 306, so mp is 10, the day
    // is 1 and the month is 10 - 9 = 1; the year is then raised by one.
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return FromUtf8(buffer);
}

}  // namespace devserver
