// One library to check and import.
#pragma once

#include <string>

namespace libranto {

struct LibraryJob {
    std::wstring code;            // the catalog's code for it ("ANSI"), as the catalog spells it
    std::wstring libraryName;     // the library's name in the server
    std::wstring archivePath;     // full path of its zip archive, beside the program
    std::wstring logPath;         // full path of the console's import log
    std::wstring libraryGuid;     // the library's identifier
    std::wstring consoleCommand;  // quoted full path of the server console
};

inline bool operator==(const LibraryJob& a, const LibraryJob& b)
{
    return a.code == b.code && a.libraryName == b.libraryName && a.archivePath == b.archivePath &&
           a.logPath == b.logPath && a.libraryGuid == b.libraryGuid && a.consoleCommand == b.consoleCommand;
}

}  // namespace libranto
