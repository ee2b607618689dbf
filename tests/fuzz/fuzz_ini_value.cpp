// Reading the deployment settings file: IniValue on arbitrary content. Input: the file's bytes.
//
// Properties: a value never holds a line break; section and key names match without regard
// to ASCII letter case; a UTF-8 byte-order mark changes nothing; valid UTF-8 content read as
// UTF-16LE with its mark gives the same values; a matching line put in front wins (the first
// one counts), and one appended at the end only fills in a value that was missing.
#include <optional>

#include "FuzzSupport.h"
#include "common/IniFile.h"

using namespace libranto;
using libranto::fuzz::Show;

namespace {

std::string ShowValue(const std::optional<std::wstring>& value)
{
    return value ? Show(*value) : std::string("(none)");
}

// UTF-16LE with its byte-order mark, when the bytes are well-formed UTF-8 (shortest forms, no
// surrogates, nothing beyond U+10FFFF); nothing otherwise.
std::optional<std::string> Utf16FromValidUtf8(const std::string& s)
{
    std::string out = "\xFF\xFE";
    auto unit = [&out](std::uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return std::nullopt;
        std::uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        static const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
        i += n;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string context = std::to_string(size) + " bytes";

    const auto value = IniValue(content, L"Database", L"DefaultPassword");
    const auto fallback = IniValue(content, L"Database", L"FallbackPassword");
    for (const auto* v : {&value, &fallback})
        if (*v)
            FUZZ_CHECK((*v)->find_first_of(L"\r\n") == std::wstring::npos, context + ": value " + Show(**v));

    const auto folded = IniValue(content, L"dataBASE", L"DEFAULTpassword");
    FUZZ_CHECK(folded == value, context + ": " + ShowValue(value) + " but with other letter case " + ShowValue(folded));

    const bool utf16 = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    const bool utf8Mark = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
    if (!utf16 && !utf8Mark) {
        const auto marked = IniValue("\xEF\xBB\xBF" + content, L"Database", L"DefaultPassword");
        FUZZ_CHECK(marked == value,
                   context + ": " + ShowValue(value) + " but behind a UTF-8 mark " + ShowValue(marked));
        if (const auto wide = Utf16FromValidUtf8(content)) {
            const auto fromWide = IniValue(*wide, L"Database", L"DefaultPassword");
            FUZZ_CHECK(fromWide == value, context + ": " + ShowValue(value) + " but as UTF-16 " + ShowValue(fromWide));
        }
    }

    const auto front = IniValue("[Database]\r\nDefaultPassword=probe\r\n" + content, L"Database", L"DefaultPassword");
    FUZZ_CHECK(front == std::wstring(L"probe"), context + ": a first matching line gave " + ShowValue(front));

    if (!utf16) {
        const auto back = IniValue(content + "\n[Database]\nDefaultPassword=late\n", L"Database", L"DefaultPassword");
        const std::optional<std::wstring> expected = value ? value : std::wstring(L"late");
        FUZZ_CHECK(back == expected,
                   context + ": " + ShowValue(value) + " with a last matching line became " + ShowValue(back));
    }
    return 0;
}
