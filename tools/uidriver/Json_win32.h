// The driver's wire format: one JSON object per line. Only what the protocol needs: objects,
// arrays, strings, numbers, true/false/null. Text is UTF-16 inside, UTF-8 on the wire.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace uidriver {

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool b = false;
    double number = 0;
    std::wstring text;
    std::vector<JsonValue> items;
    std::map<std::wstring, JsonValue> members;

    // Member lookup; nullptr when this is no object or the member is missing.
    const JsonValue* Find(const std::wstring& key) const;
};

// Parses one JSON document from UTF-8 bytes. Returns false (and a reason) on malformed input.
bool ParseJson(const std::string& utf8, JsonValue& out, std::wstring& error);

// Builds one JSON object; every value is escaped so that the output is pure ASCII (any
// UTF-16 code unit outside ASCII becomes \uXXXX, which keeps even lone surrogates exact).
class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    JsonWriter& Key(const std::wstring& key);
    JsonWriter& String(const std::wstring& value);
    JsonWriter& Int(int64_t value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    const std::string& Text() const { return m_strOut; }

private:
    void Separator();
    std::string m_strOut;
    std::vector<bool> m_firstInScope;  // one flag per open object/array
    bool m_bAfterKey = false;
};

std::string EscapeJsonString(const std::wstring& value);

}  // namespace uidriver
