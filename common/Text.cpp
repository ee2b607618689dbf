/*
 * Formats, converts, compares, trims and parses text with fixed rules of its own, so no locale
 * setting changes a result. The encoding conversions work one code point at a time: the reading
 * side replaces an invalid one with REPLACEMENT, then AppendUtf8 or AppendWide writes it without
 * checking again. No state is kept between calls, and malformed input gives a substitute character
 * or a capped number rather than an error.
 */
#include "common/Text.h"

#include <limits>

namespace libranto {

std::wstring FormatText(const std::wstring& format, std::initializer_list<FormatArg> args)
{
    std::wstring out;
    // Moves on only when a directive takes an argument, so "%%" and unknown directives use none
    // up.
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const wchar_t c = format[i];
        // A percent sign at the very end is copied as text; the same test keeps the read of
        // format[i + 1] within the text.
        if (c != L'%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        const wchar_t d = format[i + 1];
        if (d == L'%') {
            out += L'%';
            ++i;
        } else if ((d == L's' || d == L'd') && next != args.end()) {
            // The type the argument holds decides how it is written, so "%d" given a text writes
            // that text and std::get does not throw on a mismatch.
            if (d == L's' && std::holds_alternative<std::wstring>(*next))
                out += std::get<std::wstring>(*next);
            else if (d == L'd' && std::holds_alternative<std::int32_t>(*next))
                out += std::to_wstring(std::get<std::int32_t>(*next));
            else
                out += std::holds_alternative<std::wstring>(*next) ? std::get<std::wstring>(*next)
                                                                   : std::to_wstring(std::get<std::int32_t>(*next));
            ++next;
            ++i;
        } else {
            // Only the percent sign is copied here; the character after it is read on the next
            // turn.
            out += c;
        }
    }
    return out;
}

namespace {

// The caller must pass a valid code point, no surrogate and at most 0x10FFFF. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendWide(std::wstring& out, char32_t cp)
{
    if constexpr (sizeof(wchar_t) == 2) {
        // Code points from 0x10000 need a surrogate pair where wchar_t has 16 bits: 0x1F600 less
        // 0x10000 is 0xF600, which splits into D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (cp >> 10));
            out += static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(cp);
}

constexpr char32_t REPLACEMENT = 0xFFFD;

}  // namespace

std::string ToUtf8(const std::wstring& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = static_cast<char32_t>(text[i]);
        // Keeps the low 16 bits, so that a sign-extended unit still matches the surrogate ranges
        // below.
        if constexpr (sizeof(wchar_t) == 2)
            cp &= 0xFFFF;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // Pairs exist only where wchar_t is UTF-16; elsewhere a surrogate stands alone.
            const bool paired = sizeof(wchar_t) == 2 && i + 1 < text.size();
            // Zero stands for "no partner": it is outside the low surrogate range, so the test
            // below fails.
            const char32_t low = paired ? (static_cast<char32_t>(text[i + 1]) & 0xFFFF) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // Only the lone high surrogate is used up; the unit after it is read on its own
                // next turn.
                cp = REPLACEMENT;
            }
        } else if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            cp = REPLACEMENT;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        // The smallest code point that a sequence of this length may carry; anything below it is
        // an overlong form and is rejected.
        char32_t min = 0;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F;
            extra = 1;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F;
            extra = 2;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07;
            extra = 3;
            min = 0x10000;
        } else {
            // A continuation byte with no lead byte, or a byte from F8 up, costs one replacement
            // and one byte.
            AppendWide(out, REPLACEMENT);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++j) {
            // A sequence cut off by the end of the text fails just like one with a wrong byte in
            // it.
            if (j >= text.size() || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            AppendWide(out, REPLACEMENT);
            // A complete sequence with a forbidden value is skipped whole, so C0 80 gives one
            // U+FFFD. After a broken one only the lead byte is skipped and the rest is read again:
            // E2 41 gives U+FFFD, then "A".
            i = ok ? j : i + 1;
            continue;
        }
        AppendWide(out, cp);
        i = j;
    }
    return out;
}

std::wstring FromUtf16(const std::u16string& units)
{
    std::wstring out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = REPLACEMENT;
        }
        AppendWide(out, cp);
    }
    return out;
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b)
{
    // Folding maps one unit to one unit, so texts of different length can never be equal.
    if (a.size() != b.size())
        return false;
    auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

std::wstring RemoveAll(const std::wstring& text, const std::wstring& what)
{
    // An empty search text is found at pos without moving it, so the loop below would never end.
    if (what.empty())
        return text;
    std::wstring out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(what, pos);
        if (hit == std::wstring::npos)
            break;
        out.append(text, pos, hit - pos);
        // The search goes on in the source, not in the result, so a match formed by a removal
        // stays: "ab" taken out of "aabb" leaves "ab".
        pos = hit + what.size();
    }
    out.append(text, pos, std::wstring::npos);
    return out;
}

bool IsWideSpace(wchar_t c)
{
    const auto u = static_cast<char32_t>(c);
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000;
}

std::wstring TrimWideSpace(const std::wstring& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsWideSpace(text[begin]))
        ++begin;
    // In a text of nothing but white space begin has already reached end, so this loop does not
    // run and the result is empty.
    while (end > begin && IsWideSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::int32_t ParseDecimal(const std::wstring& text)
{
    std::size_t i = 0;
    while (i < text.size() && IsWideSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Accumulate the magnitude with a cap, so no digit string can overflow.
    constexpr std::int64_t cap = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - L'0');
        // Capping on each turn keeps the next multiplication by ten far inside 64 bits, while the
        // remaining digits are still read.
        if (magnitude > cap)
            magnitude = cap;
    }
    if (negative)
        return static_cast<std::int32_t>(-magnitude);  // -cap is INT32_MIN exactly
    // The cap is one above the largest positive value: "2147483648" gives 2147483647, and with a
    // minus sign -2147483648.
    return static_cast<std::int32_t>(magnitude >= cap ? cap - 1 : magnitude);
}

std::wstring HexText(std::uint32_t value, int minimumDigits)
{
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring hex;
    // Runs at least once, so that zero gives "0" and not an empty text.
    do {
        hex.insert(hex.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    // Only pads, never cuts: 0x1A with a minimum of four gives "001A", with one "1A".
    while (static_cast<int>(hex.size()) < minimumDigits)
        hex.insert(hex.begin(), L'0');
    return hex;
}

std::wstring StripEnclosingQuotes(const std::wstring& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && text[begin] == L'"')
        ++begin;
    // Stops at begin, so a text made only of quotes, even a single one, gives an empty text.
    while (end > begin && text[end - 1] == L'"')
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace libranto
