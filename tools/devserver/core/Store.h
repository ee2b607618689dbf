// The development server's store: the libraries it holds and the migrations that ran.
// Serialized as UTF-8 text, one record per line, fields separated by tabs (no field may hold
// a control character, which the console guarantees before it records anything).
#pragma once

#include <string>
#include <vector>

namespace devserver {

struct LibraryRecord {
    std::wstring identifier;
    std::wstring name;
    std::wstring archive;
    std::wstring time;
};

struct MigrationRecord {
    std::wstring operation;
    long long runs = 0;
    std::wstring lastTime;
};

struct Store {
    std::vector<LibraryRecord> libraries;
    std::vector<MigrationRecord> migrations;

    // Identifiers are compared without regard to the case of their hexadecimal digits.
    const LibraryRecord* FindLibrary(const std::wstring& identifier) const;
    // Adds the library, or replaces the one with the same identifier in its place.
    void PutLibrary(const LibraryRecord& record);
    void RecordMigration(const std::wstring& operation, const std::wstring& time);
};

inline constexpr const char* STORE_HEADER = "devserver-store 1";

std::string SerializeStore(const Store& store);
// Empty text on success; otherwise the line that is wrong. The store is left empty then.
std::wstring ParseStore(const std::string& text, Store& store);

}  // namespace devserver
