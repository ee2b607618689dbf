// The console's command line: splitting by the Windows argument rules, the switches of the
// console contract, and the redacted forms that are the only ones ever written anywhere.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace devserver {

// One argument and the range [begin, end) of the raw command line it was read from.
struct ArgumentSpan {
    std::wstring text;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Splits a whole command line (program name first) exactly as CommandLineToArgvW does: the
// program name ends at the next quote when it starts with one, else at the next blank; then
// 2n backslashes before a quote give n backslashes and the quote toggles quoting, 2n+1 give n
// backslashes and a literal quote; inside quotes "" gives a literal quote and ends quoting;
// blanks are spaces and tabs.
std::vector<ArgumentSpan> SplitCommandLineSpans(const std::wstring& commandLine);
std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine);

// What one console call asks for. Switches that are absent leave their field empty/false.
struct ConsoleCall {
    std::wstring operation;  // -O
    bool silent = false;     // -S
    std::wstring logPath;    // -L
    bool hasLogPath = false;
    bool windowsAuth = false;  // -WA
    std::wstring serverUser;   // -VU
    bool hasServerUser = false;
    std::wstring serverPassword;  // -VP
    bool hasServerPassword = false;
    std::wstring dbUser;  // -DBU
    bool hasDbUser = false;
    std::wstring dbPassword;  // -DBP
    bool hasDbPassword = false;
    std::wstring libraryName;  // -N
    bool hasLibraryName = false;
    bool zip = false;          // -ZIP
    std::wstring archivePath;  // -DF
    bool hasArchivePath = false;
    std::wstring libraryGuid;  // -G
    bool hasLibraryGuid = false;
    bool productId = false;  // -PIDQX2015
};

// Reads the switches from the arguments after the program name. A switch is matched by its
// longest name first (-DBU before -D..., -PIDQX2015 before -P...), by exact case; its value
// stands directly behind it in the same argument. Returns an empty text on success, else what
// is wrong: an argument that is no switch, a flag with a value, a switch given twice.
std::wstring ParseSwitches(const std::vector<std::wstring>& arguments, ConsoleCall& call);

// Checks the switches against the operation they are given with: the known operations, the
// switches each requires and allows, and one sign-on (-WA or -VU with -VP). Empty when valid.
std::wstring ValidateCall(const ConsoleCall& call);

// True for the four operations of the contract.
bool IsKnownOperation(const std::wstring& operation);

inline constexpr const wchar_t* MASK = L"****";

// The arguments with every password value (-VP, -DBP, and any stray argument right after
// one, which is the rest of a password that held a blank) replaced by "****". An empty
// password stays empty so that a bare switch is still visible.
std::vector<std::wstring> RedactArguments(const std::vector<std::wstring>& arguments);
// The raw command line with the same values replaced in place; quotes around them are kept.
std::wstring RedactCommandLine(const std::wstring& commandLine);

}  // namespace devserver
