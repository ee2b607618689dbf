/*
 * Turns a raw console command line into a checked call, and makes copies of it with the password
 * values masked. Text flows from SplitCommandLineSpans through ParseSwitches, which fills a
 * ConsoleCall, to ValidateCall, which judges the switches as a set and relies on the presence
 * flags set by the parser. Parser and validator both report a problem as text, with empty text
 * meaning success. The two redaction functions start from the arguments or the raw line instead of
 * the parsed call, so they also serve lines that fail to parse, and they recognise switches
 * through the same table.
 */
#include "tools/devserver/core/CommandLine.h"

#include <array>

namespace devserver {

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

enum class Kind { Flag, Value };

// The name is held without its dash, so code that cuts an argument behind its switch adds 1 to the
// name's length.
struct SwitchInfo {
    const wchar_t* name;
    Kind kind;
};

// Longest names first, so that a shorter name never captures a longer one's argument.
constexpr std::array<SwitchInfo, 13> SWITCHES = {{
    {L"PIDQX2015", Kind::Flag},
    {L"ZIP", Kind::Flag},
    {L"DBU", Kind::Value},
    {L"DBP", Kind::Value},
    {L"WA", Kind::Flag},
    {L"VU", Kind::Value},
    {L"VP", Kind::Value},
    {L"DF", Kind::Value},
    {L"O", Kind::Value},
    {L"S", Kind::Flag},
    {L"L", Kind::Value},
    {L"N", Kind::Value},
    {L"G", Kind::Value},
}};

// The switch that an argument starts with, or nullptr.
const SwitchInfo* MatchSwitch(const std::wstring& argument)
{
    if (argument.size() < 2 || argument[0] != L'-')
        return nullptr;
    for (const SwitchInfo& info : SWITCHES) {
        // compare clips its range at the end of the argument, so an argument shorter than the name
        // simply differs. Only the start has to match: -Sfoo is found as S, and ParseSwitches then
        // refuses the rest as a value on a flag.
        if (argument.compare(1, std::wstring(info.name).size(), info.name) == 0)
            return &info;
    }
    return nullptr;
}

// Both redaction functions ask here which values to mask, so a new switch that carries a secret
// has to be named here as well as in SWITCHES.
bool IsPasswordSwitch(const SwitchInfo* info)
{
    return info != nullptr && (std::wstring(info->name) == L"VP" || std::wstring(info->name) == L"DBP");
}

}  // namespace

std::vector<ArgumentSpan> SplitCommandLineSpans(const std::wstring& line)
{
    std::vector<ArgumentSpan> result;
    std::size_t i = 0;
    const std::size_t n = line.size();

    // The program name: no escapes, no doubled quotes.
    ArgumentSpan program;
    if (n > 0 && line[0] == L'"') {
        ++i;
        while (i < n && line[i] != L'"')
            program.text += line[i++];
        if (i < n)
            ++i;  // the closing quote
    } else {
        while (i < n && !IsBlank(line[i]))
            program.text += line[i++];
    }
    program.end = i;
    // Pushed even for an empty line, so the result has at least one element and callers may step
    // over the program name without a check.
    result.push_back(program);

    // No blank is needed behind a closed program name: "a.exe"-S gives a.exe and then -S.
    while (true) {
        while (i < n && IsBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        ArgumentSpan arg;
        arg.begin = i;
        int quotes = 0;  // 1 while inside quotes
        // Length of the current run of backslashes. They are copied to the text as they come,
        // because only a quote right behind them gives them a special meaning; the quote branch
        // then cuts the surplus.
        std::size_t backslashes = 0;
        while (i < n) {
            const wchar_t c = line[i];
            if (IsBlank(c) && quotes == 0)
                break;
            if (c == L'\\') {
                arg.text += c;
                ++backslashes;
                ++i;
            } else if (c == L'"') {
                // With two backslashes before the quote, 2 / 2 = 1 is cut, one stays and the quote
                // counts as a delimiter. With three, 3 / 2 + 1 = 2 are cut, one stays and a
                // literal quote follows.
                if (backslashes % 2 == 0) {
                    arg.text.resize(arg.text.size() - backslashes / 2);
                    ++quotes;
                } else {
                    arg.text.resize(arg.text.size() - backslashes / 2 - 1);
                    arg.text += L'"';
                }
                ++i;
                backslashes = 0;
                // A run of quotes: every third one is a literal quote.
                while (i < n && line[i] == L'"') {
                    if (++quotes == 3) {
                        arg.text += L'"';
                        quotes = 0;
                    }
                    ++i;
                }
                // Two means opened and closed again, so a following blank ends the argument. For
                // "" outside quotes the count goes 1, 2, 0: no text is added, yet an empty
                // argument results. For "a"" it goes 1, then 2 and 3, which leaves a" and quoting
                // off.
                if (quotes == 2)
                    quotes = 0;
            } else {
                arg.text += c;
                backslashes = 0;
                ++i;
            }
        }
        // The range covers the raw form, with its quotes and backslashes, which may be longer than
        // text. RedactCommandLine cuts the original line by it.
        arg.end = i;
        result.push_back(std::move(arg));
    }
    return result;
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& commandLine)
{
    std::vector<std::wstring> args;
    for (ArgumentSpan& span : SplitCommandLineSpans(commandLine))
        args.push_back(std::move(span.text));
    return args;
}

std::wstring ParseSwitches(const std::vector<std::wstring>& arguments, ConsoleCall& call)
{
    // Nothing of an earlier parse may survive. After an error the switches read so far stay in
    // call, and RunConsole still takes the operation and the log path from them.
    call = ConsoleCall{};
    bool hasOperation = false;
    for (const std::wstring& argument : arguments) {
        const SwitchInfo* info = MatchSwitch(argument);
        // The loop variable refers into the vector, so the pointer difference gives the position.
        // It counts from 1, the first argument behind the program name.
        if (info == nullptr)
            return L"not a switch: argument " + std::to_wstring(&argument - arguments.data() + 1);
        const std::wstring name = info->name;
        const std::wstring value = argument.substr(1 + name.size());
        if (info->kind == Kind::Flag && !value.empty())
            return L"switch -" + name + L" takes no value";

        auto setFlag = [&](bool& flag) {
            if (flag)
                return false;
            flag = true;
            return true;
        };
        // Presence is kept apart from the text, so a bare -VP counts as given and a second one is
        // a repeat, although the field is still empty.
        auto setValue = [&](std::wstring& field, bool& present) {
            if (present)
                return false;
            present = true;
            field = value;
            return true;
        };
        bool first = true;
        // An empty -O is refused at once, so after a successful parse an empty operation can only
        // mean that the switch was absent. That is why ConsoleCall needs no presence flag for it.
        if (name == L"O") {
            first = setValue(call.operation, hasOperation);
            if (first && value.empty())
                return L"switch -O needs an operation";
        } else if (name == L"S") {
            first = setFlag(call.silent);
        } else if (name == L"L") {
            first = setValue(call.logPath, call.hasLogPath);
        } else if (name == L"WA") {
            first = setFlag(call.windowsAuth);
        } else if (name == L"VU") {
            first = setValue(call.serverUser, call.hasServerUser);
        } else if (name == L"VP") {
            first = setValue(call.serverPassword, call.hasServerPassword);
        } else if (name == L"DBU") {
            first = setValue(call.dbUser, call.hasDbUser);
        } else if (name == L"DBP") {
            first = setValue(call.dbPassword, call.hasDbPassword);
        } else if (name == L"N") {
            first = setValue(call.libraryName, call.hasLibraryName);
        } else if (name == L"ZIP") {
            first = setFlag(call.zip);
        } else if (name == L"DF") {
            first = setValue(call.archivePath, call.hasArchivePath);
        } else if (name == L"G") {
            first = setValue(call.libraryGuid, call.hasLibraryGuid);
        } else if (name == L"PIDQX2015") {
            first = setFlag(call.productId);
        }
        if (!first)
            return L"switch -" + name + L" given twice";
    }
    return {};
}

bool IsKnownOperation(const std::wstring& operation)
{
    return operation == L"b2bmigrate" || operation == L"migratearkivemaster" || operation == L"doeslibraryexist" ||
           operation == L"importlibrary";
}

std::wstring ValidateCall(const ConsoleCall& call)
{
    if (call.operation.empty())
        return L"no operation (-O)";
    if (!IsKnownOperation(call.operation))
        return L"unknown operation: " + call.operation;
    if (!call.silent)
        return L"-S missing";

    if (call.windowsAuth && (call.hasServerUser || call.hasServerPassword))
        return L"-WA given with -VU/-VP";
    // Only presence counts here; an empty user or password passes and is left to the sign-on in
    // PerformOperation.
    if (!call.windowsAuth && !(call.hasServerUser && call.hasServerPassword))
        return L"no sign-on: -WA or -VU with -VP";

    const bool migration = call.operation == L"b2bmigrate" || call.operation == L"migratearkivemaster";
    const bool exists = call.operation == L"doeslibraryexist";
    const bool import = call.operation == L"importlibrary";
    const bool wantsDb = call.operation == L"migratearkivemaster" || import;

    struct Rule {
        bool present;
        bool wanted;
        const wchar_t* name;
    };
    // A switch in this table is either required or refused, never optional: doeslibraryexist with
    // -L fails, and b2bmigrate needs -L but may not carry -DBU. The order of the rows decides
    // which problem is reported first.
    const Rule rules[] = {
        {call.hasLogPath, migration || import, L"-L"},
        {call.hasDbUser, wantsDb, L"-DBU"},
        {call.hasDbPassword, wantsDb, L"-DBP"},
        {call.hasLibraryName, import, L"-N"},
        {call.zip, import, L"-ZIP"},
        {call.hasArchivePath, import, L"-DF"},
        {call.hasLibraryGuid, exists, L"-G"},
        {call.productId, exists, L"-PIDQX2015"},
    };
    for (const Rule& rule : rules) {
        if (rule.present && !rule.wanted)
            return std::wstring(rule.name) + L" not expected with " + call.operation;
        if (!rule.present && rule.wanted)
            return std::wstring(rule.name) + L" missing for " + call.operation;
    }
    if (call.hasLogPath && call.logPath.empty())
        return L"-L without a path";
    if (import && (call.libraryName.empty() || call.archivePath.empty()))
        return L"-N or -DF without a value";
    if (exists && call.libraryGuid.empty())
        return L"-G without an identifier";
    return {};
}

std::vector<std::wstring> RedactArguments(const std::vector<std::wstring>& arguments)
{
    std::vector<std::wstring> result;
    bool afterPassword = false;
    for (const std::wstring& argument : arguments) {
        const SwitchInfo* info = MatchSwitch(argument);
        if (IsPasswordSwitch(info)) {
            const std::size_t nameLength = 1 + std::wstring(info->name).size();
            result.push_back(argument.size() > nameLength ? argument.substr(0, nameLength) + MASK : argument);
            // Set for an empty password too, so in -VP secret the second argument is masked. It
            // holds until the next known switch: -VPa b c becomes -VP****, **** and ****.
            afterPassword = true;
        } else if (info == nullptr && afterPassword) {
            result.push_back(MASK);
        } else {
            result.push_back(argument);
            afterPassword = false;
        }
    }
    return result;
}

std::wstring RedactCommandLine(const std::wstring& commandLine)
{
    const std::vector<ArgumentSpan> spans = SplitCommandLineSpans(commandLine);
    std::wstring result;
    // End of the raw text dealt with so far. Spans come in rising order, so whatever lies between
    // two masks is copied unchanged, blanks included.
    std::size_t copied = 0;
    bool afterPassword = false;
    for (std::size_t k = 1; k < spans.size(); ++k) {
        const ArgumentSpan& span = spans[k];
        const SwitchInfo* info = MatchSwitch(span.text);
        std::size_t hideBegin = span.begin;
        std::size_t hideEnd = span.begin;  // nothing to hide
        if (IsPasswordSwitch(info)) {
            const std::size_t nameLength = 1 + std::wstring(info->name).size();
            // The raw switch name has no quotes in any command line we produce; when it does, hide
            // the whole argument rather than guess where the value starts.
            if (commandLine.compare(span.begin, nameLength, span.text, 0, nameLength) == 0) {
                hideBegin = span.begin + nameLength;
            }
            hideEnd = span.end;
            // The unquoted text decides, so -VP"" counts as empty and is copied as it stands.
            if (span.text.size() == nameLength)
                hideEnd = hideBegin;  // empty password: nothing to hide
            afterPassword = true;
        } else if (info == nullptr && afterPassword) {
            hideEnd = span.end;
        } else {
            afterPassword = false;
        }
        if (hideEnd > hideBegin) {
            // Keep the quotes that enclose the value, so the shape of the line stays visible.
            std::size_t valueBegin = hideBegin;
            std::size_t valueEnd = hideEnd;
            // -VP"a b" comes out as -VP"****". If the quotes enclose the whole argument, as in
            // "-VPa b", the range starts at the first quote and the result is "****". The length
            // test keeps a single quote from passing as both the opening and the closing one.
            if (valueEnd - valueBegin >= 2 && commandLine[valueBegin] == L'"' && commandLine[valueEnd - 1] == L'"') {
                ++valueBegin;
                --valueEnd;
            }
            result += commandLine.substr(copied, valueBegin - copied);
            result += MASK;
            copied = valueEnd;
        }
    }
    result += commandLine.substr(copied);
    return result;
}

}  // namespace devserver
