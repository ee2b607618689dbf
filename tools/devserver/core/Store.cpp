/*
 * Keeps libraries and migration counts in two vectors and converts them to and from tab-separated
 * text. Changes are made in memory only; the caller serializes the store and writes the bytes.
 * Writing and parsing share one header and one field order per record kind, so a change to either
 * side must be made in both. Parsing is strict: the first line that does not fit ends it with a
 * message.
 */
#include "tools/devserver/core/Store.h"

#include "tools/devserver/core/Text.h"

namespace devserver {

namespace {

// Empty fields are kept: n tabs give n + 1 fields, and an empty line gives one empty field, so
// reading the first field needs no size check.
std::vector<std::wstring> SplitTabs(const std::wstring& line)
{
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find(L'\t', start);
        fields.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
        if (tab == std::wstring::npos)
            return fields;
        start = tab + 1;
    }
}

}  // namespace

// The pointer refers into the vector, so adding a library can invalidate it. Null means no match.
const LibraryRecord* Store::FindLibrary(const std::wstring& identifier) const
{
    for (const LibraryRecord& record : libraries) {
        if (EqualsNoCase(record.identifier, identifier))
            return &record;
    }
    return nullptr;
}

void Store::PutLibrary(const LibraryRecord& record)
{
    for (LibraryRecord& existing : libraries) {
        if (EqualsNoCase(existing.identifier, record.identifier)) {
            existing = record;
            return;
        }
    }
    libraries.push_back(record);
}

void Store::RecordMigration(const std::wstring& operation, const std::wstring& time)
{
    for (MigrationRecord& existing : migrations) {
        // Operations are compared exactly here, unlike library identifiers, so a different case
        // starts a record of its own.
        if (existing.operation == operation) {
            ++existing.runs;
            existing.lastTime = time;
            return;
        }
    }
    migrations.push_back({operation, 1, time});
}

std::string SerializeStore(const Store& store)
{
    // Fields are written without escaping; a tab or line feed inside one would change how the line
    // is split on reading.
    std::wstring text = FromUtf8(STORE_HEADER) + L"\n";
    for (const MigrationRecord& m : store.migrations) {
        text += L"migration\t" + m.operation + L"\t" + std::to_wstring(m.runs) + L"\t" + m.lastTime + L"\n";
    }
    for (const LibraryRecord& l : store.libraries) {
        text += L"library\t" + l.identifier + L"\t" + l.name + L"\t" + l.archive + L"\t" + l.time + L"\n";
    }
    return ToUtf8(text);
}

std::wstring ParseStore(const std::string& bytes, Store& store)
{
    // The caller's store is emptied at once and filled only after the last line has passed, so no
    // failure leaves half a store.
    store = Store{};
    const std::wstring text = FromUtf8(bytes);
    std::size_t start = 0;
    int number = 0;
    Store read;
    while (start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        // Every record is written with a line feed, so a last line without one is taken as a sign
        // of truncated content.
        if (end == std::wstring::npos)
            return L"line " + std::to_wstring(number + 1) + L" is cut short";
        std::wstring line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // Tolerates CRLF line ends; otherwise the carriage return would stay in the last field or
        // spoil the header comparison.
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (number == 1) {
            if (line != FromUtf8(STORE_HEADER))
                return L"line 1 is not the store header";
            continue;
        }
        const std::vector<std::wstring> f = SplitTabs(line);
        // The field count is part of the match: a migration line with three fields, or a blank
        // line, ends up as "not a record".
        if (f[0] == L"migration" && f.size() == 4) {
            const auto runs = ParseInteger(f[2]);
            if (!runs || *runs < 1 || f[1].empty())
                return L"line " + std::to_wstring(number) + L" is a bad migration";
            read.migrations.push_back({f[1], *runs, f[3]});
        } else if (f[0] == L"library" && f.size() == 5) {
            if (f[1].empty())
                return L"line " + std::to_wstring(number) + L" has no identifier";
            read.libraries.push_back({f[1], f[2], f[3], f[4]});
        } else {
            return L"line " + std::to_wstring(number) + L" is not a record";
        }
    }
    if (number == 0)
        return L"empty store";
    store = std::move(read);
    return {};
}

}  // namespace devserver
