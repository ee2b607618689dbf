/*
 * Reads UTF-8 JSON text into a tree of values and writes JSON text piece by piece. The parser
 * descends recursively over one shared position, and the first failure ends it with a message. The
 * writer keeps a stack with one flag for each open object or array, from which it decides where
 * commas go. Both sides hold text as UTF-16 code units, so a surrogate pair passes through as two
 * units.
 */
#include "Json_win32.h"

#include <cstdio>
#include <cstdlib>

namespace uidriver {

// Gives null both for a missing key and for a value that is not an object, so callers need not
// check the kind first. The pointer leads into this value's own members and lasts only as long as
// that entry.
const JsonValue* JsonValue::Find(const std::wstring& key) const
{
    if (kind != Kind::Object)
        return nullptr;
    auto it = members.find(key);
    return it == members.end() ? nullptr : &it->second;
}

namespace {

// Code points above 0xFFFF become a surrogate pair. U+1F600 leaves 0xF600 after the subtraction;
// its upper bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
void AppendCodePoint(std::wstring& out, uint32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(cp));
    }
}

// Each value method starts with m_pos on the first character of its item and on success leaves it
// just behind the last. After a failure the position means nothing, and callers return at once.
class Parser {
public:
    explicit Parser(const std::string& s) : m_s(s) {}

    bool Document(JsonValue& out, std::wstring& error)
    {
        SkipBlanks();
        if (!Value(out, 0)) {
            error = m_error.empty() ? L"malformed JSON" : m_error;
            return false;
        }
        SkipBlanks();
        // Exactly one value is allowed, so "{} x" is refused even though the object itself is
        // sound.
        if (m_pos != m_s.size()) {
            error = L"trailing characters after JSON value";
            return false;
        }
        return true;
    }

private:
    // Returns false so that callers can fail and return in one statement. The first reason is
    // kept.
    bool Fail(const wchar_t* why)
    {
        if (m_error.empty())
            m_error = why;
        return false;
    }
    void SkipBlanks()
    {
        while (m_pos < m_s.size() &&
               (m_s[m_pos] == ' ' || m_s[m_pos] == '\t' || m_s[m_pos] == '\r' || m_s[m_pos] == '\n'))
            ++m_pos;
    }
    bool Literal(const char* word)
    {
        size_t n = std::char_traits<char>::length(word);
        // Near the end of the text compare takes only what is left, so a cut "tru" simply does not
        // match.
        if (m_s.compare(m_pos, n, word) != 0)
            return Fail(L"unknown literal");
        m_pos += n;
        return true;
    }

    // Chooses the reader from the first character alone. The kind is set before the content is
    // read, so a failure can leave a partly filled value.
    bool Value(JsonValue& out, int depth)
    {
        // Bounds the recursion, and with it the stack. The outermost value has depth 0, so 65
        // nested arrays pass if the innermost is empty; one more level fails.
        if (depth > 64)
            return Fail(L"nesting too deep");
        if (m_pos >= m_s.size())
            return Fail(L"unexpected end of input");
        char c = m_s[m_pos];
        if (c == '{')
            return Object(out, depth);
        if (c == '[')
            return Array(out, depth);
        if (c == '"') {
            out.kind = JsonValue::Kind::String;
            return String(out.text);
        }
        if (c == 't') {
            out.kind = JsonValue::Kind::Bool;
            out.b = true;
            return Literal("true");
        }
        if (c == 'f') {
            out.kind = JsonValue::Kind::Bool;
            out.b = false;
            return Literal("false");
        }
        if (c == 'n') {
            out.kind = JsonValue::Kind::Null;
            return Literal("null");
        }
        // Whatever starts no other value ends here too, and Number reports it as an unexpected
        // character.
        return Number(out);
    }

    // Gathers the longest run of characters that can occur in a number and leaves the grammar to
    // strtod, which must use up the whole run: "1-2" is gathered in full, strtod stops after the
    // 1, and it is malformed.
    bool Number(JsonValue& out)
    {
        size_t start = m_pos;
        while (m_pos < m_s.size() && std::string("+-0123456789.eE").find(m_s[m_pos]) != std::string::npos)
            ++m_pos;
        if (start == m_pos)
            return Fail(L"unexpected character");
        std::string text = m_s.substr(start, m_pos - start);
        char* end = nullptr;
        out.number = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size())
            return Fail(L"malformed number");
        out.kind = JsonValue::Kind::Number;
        return true;
    }

    bool Hex4(uint32_t& v)
    {
        // Checked once for all four digits, so the loop can read without looking for the end.
        if (m_pos + 4 > m_s.size())
            return Fail(L"short \\u escape");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = m_s[m_pos++];
            // Each digit moves the earlier ones up by four bits: 00e9 grows through 0, 0 and 0xE
            // to 0xE9.
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return Fail(L"bad \\u escape");
        }
        return true;
    }

    // Decodes one UTF-8 sequence starting at m_pos.
    bool Utf8(std::wstring& out)
    {
        unsigned char c = static_cast<unsigned char>(m_s[m_pos++]);
        int extra = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            out.push_back(c);
            return true;
        }
        // The lead byte tells how many bytes follow and gives the top bits. A stray continuation
        // byte, such as 0x80, matches none of the patterns and fails.
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else
            return Fail(L"invalid UTF-8");
        for (int i = 0; i < extra; ++i) {
            if (m_pos >= m_s.size())
                return Fail(L"truncated UTF-8");
            unsigned char d = static_cast<unsigned char>(m_s[m_pos++]);
            if ((d & 0xC0) != 0x80)
                return Fail(L"invalid UTF-8");
            // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 shifted by
            // six with 0x29 gives 0xE9.
            cp = (cp << 6) | (d & 0x3F);
        }
        // The four-byte form can carry values up to 0x1FFFFF, beyond the end of Unicode.
        if (cp > 0x10FFFF)
            return Fail(L"invalid UTF-8");
        AppendCodePoint(out, cp);
        return true;
    }

    // Reads member names as well as string values. It appends to out, so callers pass an empty
    // string.
    bool String(std::wstring& out)
    {
        ++m_pos;  // opening quote
        while (true) {
            if (m_pos >= m_s.size())
                return Fail(L"unterminated string");
            char c = m_s[m_pos];
            if (c == '"') {
                ++m_pos;
                return true;
            }
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail(L"control character in string");
            if (c != '\\') {
                if (!Utf8(out))
                    return false;
                continue;
            }
            ++m_pos;
            if (m_pos >= m_s.size())
                return Fail(L"unterminated escape");
            char e = m_s[m_pos++];
            switch (e) {
            case '"': out.push_back(L'"'); break;
            case '\\': out.push_back(L'\\'); break;
            case '/': out.push_back(L'/'); break;
            case 'b': out.push_back(L'\b'); break;
            case 'f': out.push_back(L'\f'); break;
            case 'n': out.push_back(L'\n'); break;
            case 'r': out.push_back(L'\r'); break;
            case 't': out.push_back(L'\t'); break;
            case 'u': {
                // Code units go through as they are: a surrogate pair stays a pair.
                uint32_t v = 0;
                if (!Hex4(v))
                    return false;
                out.push_back(static_cast<wchar_t>(v));
                break;
            }
            default: return Fail(L"unknown escape");
            }
        }
    }

    bool Array(JsonValue& out, int depth)
    {
        out.kind = JsonValue::Kind::Array;
        ++m_pos;
        SkipBlanks();
        // The empty array is settled before the loop, because the loop demands a value each time
        // round. That is also why "[1,]" fails after the comma.
        if (m_pos < m_s.size() && m_s[m_pos] == ']') {
            ++m_pos;
            return true;
        }
        while (true) {
            JsonValue item;
            SkipBlanks();
            if (!Value(item, depth + 1))
                return false;
            out.items.push_back(std::move(item));
            SkipBlanks();
            if (m_pos >= m_s.size())
                return Fail(L"unterminated array");
            if (m_s[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_s[m_pos] == ']') {
                ++m_pos;
                return true;
            }
            return Fail(L"expected , or ] in array");
        }
    }

    bool Object(JsonValue& out, int depth)
    {
        out.kind = JsonValue::Kind::Object;
        ++m_pos;
        SkipBlanks();
        if (m_pos < m_s.size() && m_s[m_pos] == '}') {
            ++m_pos;
            return true;
        }
        while (true) {
            SkipBlanks();
            // This also refuses a comma before the closing brace, since a name must follow it.
            if (m_pos >= m_s.size() || m_s[m_pos] != '"')
                return Fail(L"expected member name");
            std::wstring key;
            if (!String(key))
                return false;
            SkipBlanks();
            if (m_pos >= m_s.size() || m_s[m_pos] != ':')
                return Fail(L"expected :");
            ++m_pos;
            SkipBlanks();
            JsonValue value;
            if (!Value(value, depth + 1))
                return false;
            // When a name occurs twice the later value replaces the earlier: {"a":1,"a":2} keeps
            // 2.
            out.members[key] = std::move(value);
            SkipBlanks();
            if (m_pos >= m_s.size())
                return Fail(L"unterminated object");
            if (m_s[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_s[m_pos] == '}') {
                ++m_pos;
                return true;
            }
            return Fail(L"expected , or } in object");
        }
    }

    // Only a reference: the text must outlive the parser, as it does within ParseJson.
    const std::string& m_s;
    size_t m_pos = 0;
    std::wstring m_error;
};

}  // namespace

bool ParseJson(const std::string& utf8, JsonValue& out, std::wstring& error)
{
    // Clears what an earlier call left. After a failure out may hold the part read so far, so use
    // it only when the result is true.
    out = JsonValue();
    return Parser(utf8).Document(out, error);
}

std::string EscapeJsonString(const std::wstring& value)
{
    std::string out = "\"";
    for (wchar_t w : value) {
        unsigned v = static_cast<unsigned>(w) & 0xFFFF;
        if (v == '"')
            out += "\\\"";
        else if (v == '\\')
            out += "\\\\";
        else if (v == '\n')
            out += "\\n";
        else if (v == '\r')
            out += "\\r";
        else if (v == '\t')
            out += "\\t";
        else if (v < 0x20 || v >= 0x7F) {
            // Six characters and the terminator fit, because the mask above keeps v to four hex
            // digits.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", v);
            out += buf;
        } else {
            out.push_back(static_cast<char>(v));
        }
    }
    out.push_back('"');
    return out;
}

// Runs before every key and value and writes the comma if one is due. In {"a":1,"b":2} the key a
// finds the flag true and clears it, 1 follows a key and gets none, and b finds the flag false and
// gets the comma. Outside any container nothing is written.
void JsonWriter::Separator()
{
    if (m_bAfterKey) {
        m_bAfterKey = false;
        return;
    }
    if (!m_firstInScope.empty()) {
        if (!m_firstInScope.back())
            m_strOut.push_back(',');
        m_firstInScope.back() = false;
    }
}

JsonWriter& JsonWriter::BeginObject()
{
    Separator();
    m_strOut.push_back('{');
    // Pushed after Separator, which must still see the flag of the enclosing container.
    m_firstInScope.push_back(true);
    return *this;
}
// Needs a matching BeginObject, since it removes the flag pushed there. No Separator here: the
// object was counted in its parent when it began.
JsonWriter& JsonWriter::EndObject()
{
    m_strOut.push_back('}');
    m_firstInScope.pop_back();
    return *this;
}
JsonWriter& JsonWriter::BeginArray()
{
    Separator();
    m_strOut.push_back('[');
    m_firstInScope.push_back(true);
    return *this;
}
JsonWriter& JsonWriter::EndArray()
{
    m_strOut.push_back(']');
    m_firstInScope.pop_back();
    return *this;
}
JsonWriter& JsonWriter::Key(const std::wstring& key)
{
    Separator();
    m_strOut += EscapeJsonString(key);
    m_strOut.push_back(':');
    // Tells the next Separator call that a value follows its key, so each key must be followed by
    // one value or container.
    m_bAfterKey = true;
    return *this;
}
JsonWriter& JsonWriter::String(const std::wstring& value)
{
    Separator();
    m_strOut += EscapeJsonString(value);
    return *this;
}
JsonWriter& JsonWriter::Int(int64_t value)
{
    Separator();
    m_strOut += std::to_string(value);
    return *this;
}
JsonWriter& JsonWriter::Bool(bool value)
{
    Separator();
    m_strOut += value ? "true" : "false";
    return *this;
}
JsonWriter& JsonWriter::Null()
{
    Separator();
    m_strOut += "null";
    return *this;
}

}  // namespace uidriver
