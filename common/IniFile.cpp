/*
 * Turns the whole content into wide text first, then walks it line by line. The only states
 * carried between lines are whether the wanted section is open and the first value found. A
 * section may appear more than once: its keys count wherever it is open.
 */
#include "common/IniFile.h"

#include "common/Text.h"

namespace libranto {

namespace {

// The leading bytes choose the decoding; content without a mark is read as UTF-8.
std::wstring Decode(const std::string& content)
{
    if (content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0xFF &&
        static_cast<unsigned char>(content[1]) == 0xFE) {
        std::u16string units;
        // Starts behind the mark and puts the low byte first: 41 00 gives "A". An odd last byte is
        // dropped.
        for (std::size_t i = 2; i + 1 < content.size(); i += 2)
            units += static_cast<char16_t>(static_cast<unsigned char>(content[i]) |
                                           (static_cast<unsigned char>(content[i + 1]) << 8));
        return FromUtf16(units);
    }
    if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return FromUtf8(content.substr(3));
    return FromUtf8(content);
}

}  // namespace

std::optional<std::wstring> IniValue(const std::string& content, const std::wstring& section, const std::wstring& key)
{
    const std::wstring text = Decode(content);
    bool inSection = false;
    std::optional<std::wstring> found;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find_first_of(L"\r\n", pos);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = TrimWideSpace(text.substr(pos, end - pos));
        // CR LF yields an empty line in between, which is skipped. On the last line this passes
        // text.size() and ends the loop.
        pos = end + 1;
        if (line.empty() || line[0] == L';' || line[0] == L'#')
            continue;
        if (line.front() == L'[') {
            const std::size_t close = line.find(L']');
            // A header without its closing bracket also ends the section before it.
            inSection = close != std::wstring::npos && EqualsNoCase(TrimWideSpace(line.substr(1, close - 1)), section);
            continue;
        }
        // The first equals sign splits the line, so a value may contain more of them.
        const std::size_t eq = line.find(L'=');
        if (!inSection || eq == std::wstring::npos || !EqualsNoCase(TrimWideSpace(line.substr(0, eq)), key))
            continue;
        std::wstring value = TrimWideSpace(line.substr(eq + 1));
        // One pair of quotes only, unlike the command line's -DBP (StripEnclosingQuotes): a
        // password in the ini may itself begin and end with a quote, written inside a pair.
        if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"')
            value = value.substr(1, value.size() - 2);
        if (!found)
            found = value;  // the first one counts, as the platform's own reader does
    }
    return found;
}

}  // namespace libranto
