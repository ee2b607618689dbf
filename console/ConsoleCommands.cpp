/*
 * Builds each command line as an ordered list of pieces, which Render turns into the real text and
 * the logged text in one pass, so both keep the same switches in the same order. The public
 * builders choose the switches and share the sign-on helpers. A value follows its switch with no
 * blank between them. A password must be marked secret when its piece is added, because Render
 * replaces the whole value only then; other values just go through MaskArgument.
 */
#include "console/ConsoleCommands.h"

#include "common/PasswordMask.h"
#include "common/Paths.h"
#include "common/Text.h"

namespace libranto {

namespace {

// Text between a pair of double quotes: backslashes are doubled where they precede a quote or
// the closing quote, and quotes are escaped.
std::wstring EscapeInsideQuotes(const std::wstring& value)
{
    std::wstring out;
    // Backslashes are counted and held back until the next character shows whether they must be
    // doubled.
    std::size_t backslashes = 0;
    for (wchar_t c : value) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // One backslash before a quote becomes three: two that stand for it and one that
            // escapes the quote.
            out.append(backslashes * 2 + 1, L'\\');
            out += L'"';
        } else {
            out.append(backslashes, L'\\');
            out += c;
        }
        backslashes = 0;
    }
    // Backslashes at the end meet the closing quote; left single, the last one would escape it and
    // the argument would run on.
    out.append(backslashes * 2, L'\\');
    return out;
}

bool NeedsQuotes(const std::wstring& value)
{
    // An empty value needs none, so behind a bare slot the switch then stands alone.
    return value.find_first_of(L" \t\"") != std::wstring::npos;
}

// One switch with its value, rendered for the console and for the log.
struct Piece {
    const wchar_t* switchText;
    std::wstring value;
    // A Flag piece is its switch alone; Render ignores its value.
    enum Kind { Flag, Bare, Quoted } kind;
    bool secret = false;
};

ConsoleCommandLine Render(const std::vector<Piece>& pieces)
{
    ConsoleCommandLine line;
    for (const Piece& piece : pieces) {
        if (!line.arguments.empty()) {
            line.arguments += L' ';
            line.redacted += L' ';
        }
        std::wstring real = piece.switchText;
        std::wstring shown = piece.switchText;
        // A value that is no password may still carry one ("-VU-VPsecret" gives that user name).
        const std::wstring logged = piece.secret ? std::wstring(PASSWORD_MASK) : MaskArgument(piece.value);
        if (piece.kind == Piece::Bare) {
            real += BareArgumentValue(piece.value);
            // The mask goes in as it stands, even where the real password had to be quoted. Other
            // values are quoted by what is left after masking.
            shown += piece.secret ? logged : BareArgumentValue(logged);
        } else if (piece.kind == Piece::Quoted) {
            real += QuotedArgumentValue(piece.value);
            shown += QuotedArgumentValue(logged);
        }
        line.arguments += real;
        line.redacted += shown;
    }
    return line;
}

void AddServerSignOn(std::vector<Piece>& pieces, const ConsoleRequest& request)
{
    // Under Windows sign-on the request's server user and password are left out, even when they
    // are filled in.
    if (request.windowsAuth) {
        pieces.push_back({L"-WA", {}, Piece::Flag});
    } else {
        pieces.push_back({L"-VU", request.serverUser, Piece::Bare});
        pieces.push_back({L"-VP", request.serverPassword, Piece::Bare, true});
    }
}

void AddDbSignOn(std::vector<Piece>& pieces, const ConsoleRequest& request)
{
    pieces.push_back({L"-DBU", request.dbUser, Piece::Bare});
    // Quoted even when empty: the console then gets -DBP"" in the raw command line.
    pieces.push_back({L"-DBP", request.dbPassword, Piece::Quoted, true});
}

}  // namespace

std::wstring BareArgumentValue(const std::wstring& value)
{
    if (!NeedsQuotes(value))
        return value;
    return QuotedArgumentValue(value);
}

std::wstring QuotedArgumentValue(const std::wstring& value)
{
    return L"\"" + EscapeInsideQuotes(value) + L"\"";
}

std::wstring ConsoleFolderOf(const std::wstring& consoleCommand)
{
    // The quotes come off first, so that an opening one does not stay on the folder.
    return FolderOf(StripEnclosingQuotes(consoleCommand));
}

ConsoleCommandLine MigrationArguments(const ConsoleRequest& request, const std::wstring& tempFolder)
{
    std::vector<Piece> pieces = {
        {L"-O", request.operation, Piece::Bare},
        {L"-S", {}, Piece::Flag},
        {L"-L", FormatText(L"%s\\%s", {tempFolder, request.logFile}), Piece::Quoted},
    };
    AddServerSignOn(pieces, request);
    // Without passDbCredentials the database user and password are ignored, even when set.
    if (request.passDbCredentials)
        AddDbSignOn(pieces, request);
    return Render(pieces);
}

// Only the server sign-on is taken from the credentials; their operation, log file and database
// fields play no part.
ConsoleCommandLine LibraryExistsArguments(const ConsoleRequest& credentials, const std::wstring& libraryGuid)
{
    std::vector<Piece> pieces = {
        {L"-Odoeslibraryexist", {}, Piece::Flag},
        {L"-G", libraryGuid, Piece::Bare},
        {L"-S", {}, Piece::Flag},
    };
    AddServerSignOn(pieces, credentials);
    // The fixed argument the server's console expects on its library-existence question: the
    // content product the libraries belong to. It never varies with the job.
    pieces.push_back({L"-PIDQX2015", {}, Piece::Flag});
    return Render(pieces);
}

ConsoleCommandLine ImportLibraryArguments(const ConsoleRequest& credentials, const LibraryImport& library)
{
    std::vector<Piece> pieces = {
        {L"-Oimportlibrary", {}, Piece::Flag},
        {L"-N", library.libraryName, Piece::Quoted},
        {L"-S", {}, Piece::Flag},
        {L"-ZIP", {}, Piece::Flag},
        {L"-DF", library.archivePath, Piece::Quoted},
        {L"-L", library.logPath, Piece::Quoted},
    };
    AddServerSignOn(pieces, credentials);
    // An import gets the database sign-on whatever passDbCredentials says, unlike a migration.
    AddDbSignOn(pieces, credentials);
    return Render(pieces);
}

}  // namespace libranto
