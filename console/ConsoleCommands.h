// The console's command lines. Every value reaches the console as exactly one argument with
// exactly its text: a value holding a blank, a tab or a double quote is quoted and escaped by
// the Windows argument rules; any other value stands as it is, so ordinary values give the
// console the very command line it has always received. Each line is built twice: the real
// one, and one with every password masked, which is the only one ever logged.
#pragma once

#include <string>
#include <vector>

#include "console/ConsoleRequest.h"

namespace libranto {

struct ConsoleCommandLine {
    std::wstring arguments;  // what the console receives after the program and one blank
    std::wstring redacted;   // the same with every password masked
};

// What an import's command line names of its library.
struct LibraryImport {
    std::wstring libraryName;  // the library's name in the server
    std::wstring archivePath;  // full path of its zip archive
    std::wstring logPath;      // full path of the console's import log
};

// A value in a slot that the command line writes without quotes (behind -VU, -VP, -DBU, -G, -O).
std::wstring BareArgumentValue(const std::wstring& value);
// A value in a slot that the command line encloses in double quotes (-L, -DBP, -N, -DF).
std::wstring QuotedArgumentValue(const std::wstring& value);

// The console command without its enclosing quotes, less its last path element.
std::wstring ConsoleFolderOf(const std::wstring& consoleCommand);

ConsoleCommandLine MigrationArguments(const ConsoleRequest& request, const std::wstring& tempFolder);
ConsoleCommandLine LibraryExistsArguments(const ConsoleRequest& credentials, const std::wstring& libraryGuid);
ConsoleCommandLine ImportLibraryArguments(const ConsoleRequest& credentials, const LibraryImport& library);

}  // namespace libranto
