/*
 * Carries one console run from the raw command line to an answer code and records it. RunConsole
 * loads the settings, parses and validates the switches, counts the call, may hold it at the gate,
 * and then takes the answer from a script or from PerformOperation, which checks the sign-ons and
 * works on the store. What lasts between runs lives in files, such as the store and the call
 * counts. The steps share one list of notes, which ends up in the log; a counter that cannot be
 * written, for example, is told there and leaves the answer alone.
 */
#include "tools/devserver/core/Console.h"

#include "tools/devserver/core/Store.h"
#include "tools/devserver/core/Text.h"
#include "tools/devserver/core/ZipArchive.h"

namespace devserver {

namespace {

// b2bmigrate signs on to the server only. The two operations here must agree with wantsDb in
// ValidateCall, which demands -DBU and -DBP for the same ones.
bool NeedsDatabase(const std::wstring& operation)
{
    return operation == L"migratearkivemaster" || operation == L"importlibrary";
}

enum class StoreLoad { Loaded, Unusable };

// A missing file is a valid empty store, while one that exists but cannot be read or parsed is
// Unusable. The difference matters because the store is saved whole: a damaged file taken for an
// empty one would lose its records at the next save.
StoreLoad LoadStore(FileSystem& files, const std::wstring& path, Store& store, std::vector<std::wstring>& notes)
{
    store = Store{};
    if (!files.Exists(path))
        return StoreLoad::Loaded;  // a new server holds nothing yet
    const std::optional<std::string> content = files.ReadAll(path);
    if (!content) {
        notes.push_back(L"the store cannot be read: " + path);
        return StoreLoad::Unusable;
    }
    if (std::wstring error = ParseStore(*content, store); !error.empty()) {
        notes.push_back(L"the store is damaged (" + error + L"): " + path);
        return StoreLoad::Unusable;
    }
    return StoreLoad::Loaded;
}

bool SaveStore(FileSystem& files, const std::wstring& path, const Store& store, std::vector<std::wstring>& notes)
{
    if (files.ReplaceAtomically(path, SerializeStore(store)))
        return true;
    notes.push_back(L"the store cannot be written: " + path);
    return false;
}

std::wstring ResolvePath(FileSystem& files, const std::wstring& folder, const std::wstring& path)
{
    // An empty path means that the setting is not in use and must stay empty. Joined to the folder
    // it would look configured, and RunConsole would try to write a journal there.
    if (path.empty() || files.IsAbsolute(path))
        return path;
    return files.Join(folder, path);
}

bool Contains(const std::vector<std::wstring>& list, const std::wstring& item)
{
    for (const std::wstring& entry : list) {
        // An entry of * stands for any operation.
        if (entry == L"*" || EqualsNoCase(entry, item))
            return true;
    }
    return false;
}

// Counts this call, overall and for its operation, in the data folder's calls file.
void CountCall(FileSystem& files, const std::wstring& path, const std::wstring& operation, long long& call,
               long long& operationCall, std::vector<std::wstring>& notes)
{
    // A missing or unreadable file counts as empty and a number that does not parse as 0, so the
    // numbering starts again instead of stopping the call.
    const IniFile counts = IniFile::Parse(files.ReadAll(path).value_or(""));
    call = ParseInteger(counts.Get(L"", L"total").value_or(L"0")).value_or(0) + 1;
    std::wstring text = L"total=" + std::to_wstring(call) + L"\n";
    operationCall = 0;
    // The file is rebuilt from these names alone, so other keys do not survive. With total=7 and
    // importlibrary=2, an importlibrary call writes total=8 and importlibrary=3 and gets call 8,
    // operationCall 3. An empty operation, which RunConsole passes for a malformed line, raises
    // only the total and leaves operationCall at 0.
    for (const wchar_t* known : {L"b2bmigrate", L"migratearkivemaster", L"doeslibraryexist", L"importlibrary"}) {
        long long n = ParseInteger(counts.Get(L"", known).value_or(L"0")).value_or(0);
        if (operation == known)
            operationCall = ++n;
        text += std::wstring(known) + L"=" + std::to_wstring(n) + L"\n";
    }
    if (!files.ReplaceAtomically(path, ToUtf8(text)))
        notes.push_back(L"the call counter cannot be written: " + path);
}

// Holds the call at the gate: while the gate file exists (or the operation is listed), until a
// release file appears. Each release file lets one call through and is consumed by it.
void PassGate(Host& host, const TestSettings& test, const std::wstring& operation, long long call,
              std::vector<std::wstring>& notes)
{
    // The names of the release and waiting files are built from this path, so without it even a
    // listed operation is not held.
    if (test.gatePath.empty())
        return;
    FileSystem& files = host.Files();
    const bool byOperation = Contains(test.gateOperations, operation);
    const bool byFile = files.Exists(test.gatePath);
    if (!byOperation && !byFile)
        return;
    const std::wstring release = test.gatePath + L".release";
    const std::wstring waiting = test.gatePath + L".waiting";
    // Shows from outside that a call has arrived and which one it is, for example "importlibrary
    // 8".
    files.ReplaceAtomically(waiting, ToUtf8(operation + L" " + std::to_wstring(call) + L"\n"));
    const std::uint64_t start = host.TickMs();
    while (true) {
        // Looked at first, so a release file laid out in advance lets the call through without a
        // sleep, and is consumed even if the gate file is gone as well.
        if (files.Exists(release)) {
            files.Remove(release);
            notes.push_back(L"held at the gate, released");
            break;
        }
        // A call held because its operation is listed ignores the gate file, which may not have
        // existed at all. Only a release or the time limit ends that wait.
        if (!byOperation && !files.Exists(test.gatePath)) {
            notes.push_back(L"held at the gate, gate removed");
            break;
        }
        if (host.TickMs() - start >= static_cast<std::uint64_t>(test.gateTimeoutMs)) {
            notes.push_back(L"held at the gate, time limit reached");
            break;
        }
        host.SleepMs(50);
    }
    files.Remove(waiting);
}

std::string JournalLine(long long call, const std::wstring& operation, long long operationCall,
                        const std::wstring& commandLine, const std::vector<std::wstring>& argv, const std::wstring& cwd,
                        const ConsoleOutcome& outcome, bool forced, const std::wstring& time, bool unmaskedArguments,
                        std::optional<int> show)
{
    std::string line = "{\"call\":" + std::to_string(call) + ",\"operation\":" + JsonString(operation) +
                       ",\"operationCall\":" + std::to_string(operationCall) +
                       ",\"commandLine\":" + JsonString(RedactCommandLine(commandLine)) + ",\"argv\":[";
    // The choice affects the argv field only; the commandLine field is redacted in either case.
    const std::vector<std::wstring> redacted = unmaskedArguments ? argv : RedactArguments(argv);
    for (std::size_t i = 0; i < redacted.size(); ++i) {
        if (i > 0)
            line += ",";
        // The program name is not a switch, and redaction never looks at it.
        line += JsonString(i == 0 ? argv[0] : redacted[i]);
    }
    // show becomes null when the host reported no code, which keeps that case apart from code 0.
    line += "],\"cwd\":" + JsonString(cwd) + ",\"answer\":" + std::to_string(outcome.answer) +
            ",\"forced\":" + (forced ? "true" : "false") + ",\"crash\":" + (outcome.crash ? "true" : "false") +
            ",\"time\":" + JsonString(time) + ",\"show\":" + (show ? std::to_string(*show) : std::string("null")) +
            "}\n";
    return line;
}

}  // namespace

// Expects a call that ValidateCall has accepted: the operation is not checked again, and one that
// is neither of the two library operations is recorded as a migration. Both sign-ons come before
// the store is opened, so a refused call neither reads nor changes it.
int PerformOperation(const ConsoleCall& call, const ServerConfig& config, FileSystem& files,
                     const std::wstring& storePath, const std::wstring& now, std::vector<std::wstring>& notes)
{
    // Without a configured administrator password the sign-on by user and password is refused,
    // even for an empty -VP. User names are compared without regard to case, passwords exactly.
    if (call.windowsAuth) {
        if (!config.allowWindowsSignOn) {
            notes.push_back(L"server sign-on refused: Windows sign-on is not allowed");
            return ANSWER_SIGN_ON_REFUSED;
        }
    } else if (!EqualsNoCase(call.serverUser, config.adminUser) || !config.adminPassword ||
               call.serverPassword != *config.adminPassword) {
        notes.push_back(L"server sign-on refused for user \"" + call.serverUser + L"\"");
        return ANSWER_SIGN_ON_REFUSED;
    }
    if (NeedsDatabase(call.operation) &&
        (!EqualsNoCase(call.dbUser, config.dbUser) || call.dbPassword != config.dbPassword)) {
        notes.push_back(L"database sign-on refused for user \"" + call.dbUser + L"\"");
        return ANSWER_DB_SIGN_ON_REFUSED;
    }

    Store store;
    if (LoadStore(files, storePath, store, notes) != StoreLoad::Loaded) {
        // An import answers 15 for trouble with the store, as for its other failures after the
        // sign-ons; the remaining operations answer 4.
        return call.operation == L"importlibrary" ? ANSWER_IMPORT_FAILED : ANSWER_STORE_UNUSABLE;
    }

    if (call.operation == L"doeslibraryexist") {
        const LibraryRecord* found = store.FindLibrary(call.libraryGuid);
        notes.push_back(found ? L"library " + call.libraryGuid + L" exists: " + found->name
                              : L"library " + call.libraryGuid + L" does not exist");
        // Here the nonzero code 16 is the positive result and 0 means that the library is absent.
        return found ? ANSWER_LIBRARY_EXISTS : ANSWER_OK;
    }

    if (call.operation == L"importlibrary") {
        const std::optional<std::string> archive = files.ReadAll(call.archivePath);
        if (!archive) {
            notes.push_back(L"import failed: the archive cannot be read: " + call.archivePath);
            return ANSWER_IMPORT_FAILED;
        }
        LibraryManifest manifest;
        if (std::wstring error = ReadLibraryManifest(*archive, manifest); !error.empty()) {
            notes.push_back(L"import failed: " + error + L": " + call.archivePath);
            return ANSWER_IMPORT_FAILED;
        }
        // An exact comparison, case included: an archive that holds "Abc" is refused for -Nabc.
        if (manifest.name != call.libraryName) {
            notes.push_back(L"import failed: the archive holds \"" + manifest.name + L"\", not \"" + call.libraryName +
                            L"\"");
            return ANSWER_IMPORT_FAILED;
        }
        // Asked before PutLibrary, because afterwards the identifier would be found either way.
        // The identifier decides whether this is a replacement, not the name.
        const bool replacing = store.FindLibrary(manifest.identifier) != nullptr;
        store.PutLibrary({manifest.identifier, manifest.name, call.archivePath, now});
        if (!SaveStore(files, storePath, store, notes))
            return ANSWER_IMPORT_FAILED;
        notes.push_back((replacing ? L"library replaced: " : L"library imported: ") + manifest.identifier + L" " +
                        manifest.name);
        return ANSWER_OK;
    }

    // The two migrations: nothing to migrate here but the record that they ran.
    store.RecordMigration(call.operation, now);
    // Until this succeeds the record exists in memory only, so the call may not report the
    // migration as done.
    if (!SaveStore(files, storePath, store, notes))
        return ANSWER_STORE_UNUSABLE;
    notes.push_back(L"migration done: " + call.operation);
    return ANSWER_OK;
}

ConsoleOutcome RunConsole(Host& host)
{
    FileSystem& files = host.Files();
    const std::wstring commandLine = host.CommandLine();
    const std::vector<std::wstring> argv = SplitCommandLine(commandLine);
    const std::wstring programFolder = host.ProgramFolder();
    // Taken once, so the log lines, the journal entry and the store record of a run share one
    // time, even when the gate holds the call for long.
    const std::wstring now = FormatUtcTime(host.NowSeconds());
    std::vector<std::wstring> notes;

    const ServerConfig config =
        ParseServerConfig(files.ReadAll(files.Join(programFolder, CONFIG_FILE_NAME)).value_or(""));
    const std::wstring dataFolder =
        config.dataFolder.empty() ? host.DefaultDataFolder() : ResolvePath(files, programFolder, config.dataFolder);
    // Only noted: the run goes on, since a scripted answer, for instance, does not need the
    // folder.
    if (!files.EnsureFolder(dataFolder))
        notes.push_back(L"the data folder cannot be created: " + dataFolder);

    TestSettings test =
        ResolveTestSettings([&](const std::wstring& name) { return host.Environment(name); },
                            files.ReadAll(files.Join(programFolder, TEST_CONFIG_FILE_NAME)).value_or(""), notes);
    // Relative test paths are taken from the program folder, so they do not depend on the
    // directory the caller started the console in.
    test.answersPath = ResolvePath(files, programFolder, test.answersPath);
    test.gatePath = ResolvePath(files, programFolder, test.gatePath);
    test.journalPath = ResolvePath(files, programFolder, test.journalPath);

    ConsoleCall call;
    // Stepping over the first element is valid because the split yields at least the program name.
    std::wstring problem = ParseSwitches(std::vector<std::wstring>(argv.begin() + 1, argv.end()), call);
    if (problem.empty())
        problem = ValidateCall(call);

    long long callNumber = 0;
    long long operationCall = 0;
    // Counted ahead of the gate and the script, because the waiting file shows the call number and
    // scripted answers are looked up by both numbers. A malformed call takes a number too.
    CountCall(files, files.Join(dataFolder, CALLS_FILE_NAME), problem.empty() ? call.operation : L"", callNumber,
              operationCall, notes);

    ConsoleOutcome outcome;
    bool forced = false;
    if (!problem.empty()) {
        notes.push_back(L"malformed command line: " + problem);
        outcome.answer = ANSWER_BAD_COMMAND_LINE;
    } else {
        if (!test.setEventHandle.empty())
            notes.push_back(
                L"handle " + test.setEventHandle +
                (host.SetEventByHandle(test.setEventHandle) ? L": an event here, set" : L": no event here"));
        // The child is started before the gate and waited for after it, so that it can be running
        // while the call is held. Its lifetime is the gate's time limit, which bounds the wait.
        const bool withChild = Contains(test.childOperations, call.operation);
        if (withChild)
            notes.push_back(host.StartWaitingChild(static_cast<unsigned>(test.gateTimeoutMs))
                                ? L"started a child process"
                                : L"the child process could not be started");
        PassGate(host, test, call.operation, callNumber, notes);
        if (withChild)
            host.WaitForChild();
        if (test.delayMs > 0)
            host.SleepMs(static_cast<unsigned>(test.delayMs));
        std::optional<ForcedAnswer> scripted;
        std::wstring answersProblem;
        if (!test.answersPath.empty()) {
            ForcedAnswers answers;
            // Read only after the gate and the delay, so a test can put the answers in place while
            // the call is held. If the file parses but has no answer for this call, the real
            // operation runs.
            const std::optional<std::string> text = files.ReadAll(test.answersPath);
            answersProblem = text ? answers.Parse(*text) : L"the answers file cannot be read: " + test.answersPath;
            if (answersProblem.empty())
                scripted = answers.Find(call.operation, operationCall, callNumber);
        }
        if (!answersProblem.empty()) {
            // A test that scripts answers must not silently get real ones.
            notes.push_back(answersProblem);
            outcome.answer = ANSWER_BAD_COMMAND_LINE;
        } else if (scripted) {
            forced = true;
            // The crash is only passed on as data, so the log and the journal are still written
            // before the caller raises it.
            outcome.crash = scripted->crash;
            outcome.answer = scripted->crash ? ANSWER_CRASH : scripted->code;
            notes.push_back(scripted->crash ? L"scripted crash" : L"scripted answer");
        } else {
            // The store is loaded in here, behind the gate, so a held call sees what other calls
            // saved in the meantime.
            outcome.answer = PerformOperation(call, config, files, files.Join(dataFolder, STORE_FILE_NAME), now, notes);
        }
    }

    // A malformed line still logs to its own -L path if that switch was read before the error.
    // doeslibraryexist may not carry -L and so uses the default log. A relative -L is used as
    // given, not resolved against the program folder.
    const std::wstring logPath = call.logPath.empty() ? files.Join(dataFolder, DEFAULT_LOG_NAME) : call.logPath;
    std::wstring log = now + L" " + (call.operation.empty() ? L"(no operation)" : call.operation) + L", call " +
                       std::to_wstring(callNumber) + L"\r\n";
    log += now + L" command line: " + RedactCommandLine(commandLine) + L"\r\n";
    for (const std::wstring& note : notes)
        log += now + L" " + note + L"\r\n";
    log += now + L" answer " + std::to_wstring(outcome.answer) + L"\r\n";
    files.Append(logPath, ToUtf8(log));  // a log that cannot be written changes nothing

    // Comes last, when the answer is final. Malformed calls are entered too, with operationCall 0.
    if (!test.journalPath.empty()) {
        files.Append(test.journalPath,
                     JournalLine(callNumber, call.operation, operationCall, commandLine, argv, host.CurrentDirectory(),
                                 outcome, forced, now, test.journalPasswords, host.ShowWindowCode()));
    }
    return outcome;
}

}  // namespace devserver
