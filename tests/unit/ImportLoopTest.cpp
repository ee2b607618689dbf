/*
 * Runs the whole program on the fakes, with a console that answers by script for each library, and
 * checks how the import loop proceeds and what it leaves behind. A test builds a LoopRun from a
 * command line, fills in its script, calls Go and then reads the stored result, the exit status,
 * the machine's record, the log and the events of the fake user interface. The script must be in
 * place before Go, since the hooks look it up at each console call. Scripts and expectations name
 * a job by its index in g_catalog, whatever its place in the run's own list.
 */
#include <gtest/gtest.h>

#include "Fakes.h"
#include "app/CancelMark.h"
#include "app/LibrantoApp.h"
#include "app/RunRecord.h"
#include "deployment/DeploymentData.h"

using namespace libranto;
using namespace libranto::testing;

namespace {

// The console's answers in the import loop: per job index (taken from the library name), for
// the existence check and for the imports in turn (the last one repeats).
struct LoopScript {
    // True makes the check answer 16, which the program takes as "exists"; a job set to false or
    // not named answers 0.
    std::map<int, bool> exists;
    // A job not named here answers 0 to every import.
    std::map<int, std::vector<int>> imports;
    int cancelDuringImportOf = -1;        // press Cancel while this job's import runs
    int cancelDuringWarningOf = -1;       // press Cancel while this job's warning box is up
    std::map<int, int> existenceAnswers;  // answers of the existence check other than 0 and 16
    // LoopRun does not act on this one: the Scenarios test passes it on to the fake console as a
    // refused folder.
    bool consoleFolderUnenterable = false;
    int importHangsOf = -1;  // this job's import runs until the time limit ends it
    int checkHangsOf = -1;   // this job's existence check runs until the time limit ends it
};

// Where each console call is expected to run, and the folder a test makes the console refuse.
const std::wstring FAKE_CONSOLE_FOLDER = std::wstring(FakePlatform::INSTALL_FOLDER) + L"\\ORVIS Console";

// Tells which library a console call is about, from the name or the GUID on its command line. The
// closing quote after the name and the space after the GUID make the match a whole one, so a name
// that only begins another cannot match. The result is the catalog index: with INSTALLSTANDARD=DIN
// alone, DIN is job 0 to the program but 1 here.
int JobOf(const ConsoleCall& call)
{
    for (std::size_t i = 0; i < g_catalog.size(); ++i) {
        if (call.arguments.find(std::wstring(L"-N\"") + g_catalog[i].libraryName + L"\"") != std::wstring::npos ||
            call.arguments.find(std::wstring(L"-G") + g_catalog[i].libraryGuid + L" ") != std::wstring::npos)
            return static_cast<int>(i);
    }
    // The call names no library of the catalog.
    return -1;
}

// A run whose console answers from a LoopScript and records each import.
struct LoopRun : AppRun {
    LoopScript script;
    // Imports answered so far for each job that has scripted answers; the index into those
    // answers.
    std::map<int, int> importsSeen;
    // One element for each import call, so a repeated import shows its job again.
    std::vector<int> importedJobs;
    // How many dialogs were open as each import began, in step with importedJobs.
    std::vector<int> dialogsAtImport;
    // The job of the latest import, by which a message box that follows is matched to its job.
    int currentJob = -1;

    // The serverProduct option installs another product than the default of RunOptions; the other
    // options keep their defaults.
    explicit LoopRun(std::vector<std::wstring> args)
        : AppRun(std::move(args), {.serverProduct = g_serverProductCodes[3]})
    {
        // Replaces the answer hook that AppRun's constructor set. For a LoopRun the members
        // answers, answerOf and duringCall therefore have no effect, and storedAtConsoleCalls
        // stays empty. The hook holds this, which is sound because AppRun cannot be copied.
        p.console.answer = [this](const ConsoleCall& call) {
            const std::wstring op = FakeConsole::Operation(call);
            const int job = JobOf(call);
            if (op == L"doeslibraryexist") {
                // An answer given outright wins over exists, so a test can have the check answer
                // something other than 0 or 16.
                if (script.existenceAnswers.count(job))
                    return script.existenceAnswers[job];
                return script.exists.count(job) && script.exists[job] ? 16 : 0;
            }
            if (op != L"importlibrary")
                return 0;
            // Noted before the answer is given, because the warning about a failed import comes up
            // only after this call has returned.
            currentJob = job;
            importedJobs.push_back(job);
            dialogsAtImport.push_back(call.openDialogs);
            // The click comes while the import runs, yet the import still ends with its scripted
            // answer. That is how a case can have both a Cancel and an import that failed with 15.
            if (job == script.cancelDuringImportOf)
                p.ui.PressCancel();
            // Looking up a job without a script adds an empty list for it, which answers 0 below.
            auto& inTurn = script.imports[job];
            if (inTurn.empty())
                return 0;
            // With {1, 1, 0} the first two imports answer 1 and the third 0; the minimum keeps
            // every later one at the last answer, 0.
            const auto n = static_cast<std::size_t>(importsSeen[job]++);
            return inTurn[std::min<std::size_t>(n, inTurn.size() - 1)];
        };
        // Runs while a message box is up. The box itself does not say which job it belongs to, so
        // the latest import decides.
        p.ui.onMessage = [this] {
            if (currentJob == script.cancelDuringWarningOf)
                p.ui.PressCancel();
        };
        // Also replaces AppRun's hook, so the member hangs has no effect here. A hanging import
        // must still reach the answer hook, since the time limit case expects it in importedJobs.
        p.console.hangs = [this](const ConsoleCall& call) {
            const std::wstring op = FakeConsole::Operation(call);
            const int job = JobOf(call);
            return (op == L"importlibrary" && job == script.importHangsOf) ||
                   (op == L"doeslibraryexist" && job == script.checkHangsOf);
        };
    }
    // What the machine's record says became of each library, in catalog order: "ANSI imported".
    std::vector<std::wstring> Libraries() const
    {
        std::vector<std::wstring> out;
        for (const CatalogEntry& entry : g_catalog) {
            // A library without a value is left out, so a run of two jobs gives two lines and not
            // thirteen.
            if (const auto state = Record(LibraryValueName(entry.code).c_str()))
                out.push_back(std::wstring(entry.code) + L" " + *state);
        }
        return out;
    }
    // The content of each progress dialog as it was created, in order.
    std::vector<ProgressContent> Dialogs() const
    {
        std::vector<ProgressContent> out;
        for (const auto& e : p.ui.events)
            if (e.kind == "progress+")
                out.push_back(e.progress);
        return out;
    }
    // Counts the calls that ask for a library's existence; each comparison adds 0 or 1.
    int ExistenceChecks() const
    {
        int n = 0;
        for (const auto& op : p.console.Operations())
            n += op == L"doeslibraryexist";
        return n;
    }
};

// The record of a run of all thirteen jobs: the states given by job, the rest as `others`.
std::vector<std::wstring> Thirteen(const std::map<int, std::wstring>& states, const std::wstring& others)
{
    // One line for each catalog entry, in the same form and order as Libraries() gives, so the two
    // can be compared as they are.
    std::vector<std::wstring> out;
    for (std::size_t i = 0; i < g_catalog.size(); ++i) {
        const auto given = states.find(static_cast<int>(i));
        out.push_back(std::wstring(g_catalog[i].code) + L" " + (given == states.end() ? others : given->second));
    }
    return out;
}

// The upper end is left out: Range(0, 13) gives 0 to 12.
std::vector<int> Range(int from, int to)
{
    std::vector<int> out;
    for (int i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

}  // namespace

TEST(ImportLoop, Scenarios)
{
    // One run and all that is expected of it. A case sets only the fields that matter to it; lists
    // it leaves out are empty and so expect no import, box, prompt or record.
    struct Case {
        const char* name;
        // Without INSTALLSTANDARD= the run takes all thirteen libraries of the catalog.
        std::vector<std::wstring> args;
        LoopScript script;
        // The ReturnCode the run leaves in the registry.
        std::int32_t result;
        // The exit status. It tells apart runs with the same result: -2 goes with 1602 after a
        // Cancel, but with 1603 when the console itself answered -2. In these cases 1639 goes with
        // a CONTINUE value that names no job.
        int status;
        // Import calls and not libraries: an import repeated because of a sign-on answer is listed
        // again.
        std::vector<int> imported;
        // Dialogs created, one for each job the run gets to, whether it is imported or already
        // there. The exceptions are a quiet run and a list whose single library exists already,
        // which show none.
        int dialogs;
        int checks;
        // The texts of the message boxes, in order.
        std::vector<std::wstring> warnings;
        // The captions of the credential prompts, in order.
        std::vector<std::string> prompts = {};
        // What the user does in those prompts, used up in turn.
        std::vector<FakeUi::PromptAnswer> answers = {};
        // What the machine's record says became of each library ("ANSI imported"), catalog order.
        std::vector<std::wstring> libraries = {};
    };
    // Answers 1 and 14 ask for a sign-on, and the import is tried once more before the user is
    // asked. Trace {1, 1, 0}: the first import answers 1, the second answers 1, the server prompt
    // comes up and is confirmed, and the third answers 0, which makes three imports, one prompt
    // and one dialog. Answer 24 counts as a success but stays the run's result, even when the next
    // library exists already. A Cancel replaces the result with -2, while the record keeps what
    // the console answered for each library.
    const Case cases[] = {
        {.name = "empty list",
         .args = {L"INSTALLSTANDARD=;"},
         .result = 0,
         .status = 0,
         .dialogs = 0,
         .checks = 0,
         .warnings = {L"no standard name found"}},
        {.name = "one job that exists",
         .args = {L"INSTALLSTANDARD=ISO"},
         .script = {.exists = {{2, true}}},
         .result = 0,
         .status = 0,
         .dialogs = 0,
         .checks = 1,
         .libraries = {L"ISO already installed"}},
        {.name = "all exist",
         .args = {L"INSTALLSTANDARD=ANSI;DIN;ISO"},
         .script = {.exists = {{0, true}, {1, true}, {2, true}}},
         .result = 0,
         .status = 0,
         .dialogs = 3,
         .checks = 3,
         .libraries = {L"ANSI already installed", L"DIN already installed", L"ISO already installed"}},
        {.name = "every library imported",
         .result = 0,
         .status = 0,
         .imported = Range(0, 13),
         .dialogs = 13,
         .checks = 13,
         .libraries = Thirteen({}, L"imported")},
        {.name = "INSTALLCHECK=0: no query, 24 succeeds",
         .args = {L"INSTALLCHECK=0", L"INSTALLSTANDARD=ANSI;DIN"},
         .script = {.exists = {{0, true}}, .imports = {{0, {24}}, {1, {24}}}},
         .result = 24,
         .status = 0,
         .imported = {0, 1},
         .dialogs = 2,
         .checks = 0,
         .libraries = {L"ANSI imported", L"DIN imported"}},
        {.name = "CONTINUE=2 of 13",
         .args = {L"CONTINUE=2"},
         .result = 0,
         .status = 0,
         .imported = {2},
         .dialogs = 1,
         .checks = 1,
         .libraries = Thirteen({{2, L"imported"}}, L"not reached")},
        {.name = "fourth of thirteen answers 15",
         .script = {.imports = {{3, {15}}}},
         .result = 15,
         .status = 1603,
         .imported = {0, 1, 2, 3},
         .dialogs = 4,
         .checks = 4,
         .warnings = {L"Importing library failed."},
         .libraries = Thirteen({{0, L"imported"}, {1, L"imported"}, {2, L"imported"}, {3, L"import failed (15)"}},
                               L"not reached")},
        {.name = "16 is an unknown error",
         .args = {L"INSTALLSTANDARD=ANSI;DIN"},
         .script = {.imports = {{0, {16}}}},
         .result = 16,
         .status = 1603,
         .imported = {0},
         .dialogs = 1,
         .checks = 1,
         .warnings = {L"Importing library failed due to the unknown error."},
         .libraries = {L"ANSI import failed (16)", L"DIN not reached"}},
        {.name = "2 cannot stop IIS",
         .args = {L"INSTALLSTANDARD=ANSI"},
         .script = {.imports = {{0, {2}}}},
         .result = 2,
         .status = 1603,
         .imported = {0},
         .dialogs = 1,
         .checks = 1,
         .warnings = {L"Unable to stop IIS."},
         .libraries = {L"ANSI import failed (2)"}},
        {.name = "12 master not migrated",
         .args = {L"INSTALLSTANDARD=ANSI"},
         .script = {.imports = {{0, {12}}}},
         .result = 12,
         .status = 1603,
         .imported = {0},
         .dialogs = 1,
         .checks = 1,
         .warnings = {L"The Master Arkive has not been migrated.\nPlease open Velmora Arkive Manager to complete the "
                      L"migration\n"
                      L"before installing Velmora Content Libraries."},
         .libraries = {L"ANSI import failed (12)"}},
        {.name = "28 out of date",
         .args = {L"INSTALLSTANDARD=ANSI"},
         .script = {.imports = {{0, {28}}}},
         .result = 28,
         .status = 1603,
         .imported = {0},
         .dialogs = 1,
         .checks = 1,
         .warnings = {L"Knowledge Arkive Master is out of date."},
         .libraries = {L"ANSI import failed (28)"}},
        {.name = "-2 workgroup",
         .args = {L"INSTALLSTANDARD=ANSI"},
         .script = {.imports = {{0, {-2}}}},
         .result = -2,
         .status = 1603,
         .imported = {0},
         .dialogs = 1,
         .checks = 1,
         .warnings = {L"The operation  cannot be performed on a subscribing workgroup"},
         .libraries = {L"ANSI import failed (-2)"}},
        {.name = "-3 console not started",
         .args = {L"INSTALLSTANDARD=ANSI"},
         .script = {.imports = {{0, {-3}}}},
         .result = -3,
         .status = 1603,
         .imported = {0},
         .dialogs = 1,
         .checks = 1,
         .warnings = {L"Importing library failed due to the unknown error."},
         .libraries = {L"ANSI import failed (-3)"}},
        {.name = "Cancel during the second import",
         .script = {.cancelDuringImportOf = 1},
         .result = -2,
         .status = 1602,
         .imported = {0, 1},
         .dialogs = 2,
         .checks = 2,
         .libraries = Thirteen({{0, L"imported"}, {1, L"imported"}}, L"not reached")},
        {.name = "Cancel while a warning is up",
         .script = {.imports = {{1, {15}}}, .cancelDuringWarningOf = 1},
         .result = -2,
         .status = 1602,
         .imported = {0, 1},
         .dialogs = 2,
         .checks = 2,
         .warnings = {L"Importing library failed."},
         .libraries = Thirteen({{0, L"imported"}, {1, L"import failed (15)"}}, L"not reached")},
        {.name = "Cancel during the last import of a failing job still -2",
         .args = {L"INSTALLSTANDARD=ANSI"},
         .script = {.imports = {{0, {15}}}, .cancelDuringImportOf = 0},
         .result = -2,
         .status = 1602,
         .imported = {0},
         .dialogs = 1,
         .checks = 1,
         .warnings = {L"Importing library failed."},
         .libraries = {L"ANSI import failed (15)"}},
        {.name = "two jobs: 24 then existing",
         .args = {L"INSTALLSTANDARD=ANSI;DIN"},
         .script = {.exists = {{1, true}}, .imports = {{0, {24}}}},
         .result = 24,
         .status = 0,
         .imported = {0},
         .dialogs = 2,
         .checks = 2,
         .libraries = {L"ANSI imported", L"DIN already installed"}},
        {.name = "server prompt cancelled during an import",
         .args = {L"INSTALLSTANDARD=ANSI;DIN"},
         .script = {.imports = {{0, {1}}}},
         .result = 1,
         .status = 1602,
         .imported = {0, 0},
         .dialogs = 1,
         .checks = 1,
         .prompts = {"server"},
         .answers = {{DIALOG_CANCEL}},
         .libraries = {L"ANSI cancelled", L"DIN not reached"}},
        {.name = "database prompt cancelled during an import",
         .args = {L"INSTALLSTANDARD=ANSI;DIN"},
         .script = {.imports = {{0, {14}}}},
         .result = 14,
         .status = 1602,
         .imported = {0, 0},
         .dialogs = 1,
         .checks = 1,
         .prompts = {"database"},
         .answers = {{DIALOG_CANCEL}},
         .libraries = {L"ANSI cancelled", L"DIN not reached"}},
        {.name = "Retry in the prompt repeats the import with the same dialog",
         .args = {L"INSTALLSTANDARD=ANSI"},
         .script = {.imports = {{0, {1, 1, 0}}}},
         .result = 0,
         .status = 0,
         .imported = {0, 0, 0},
         .dialogs = 1,
         .checks = 1,
         .prompts = {"server"},
         .answers = {{DIALOG_OK, L"u", L"p"}},
         .libraries = {L"ANSI imported"}},
        {.name = "a quiet run's sign-on prompt that nobody answers",
         .args = {L"QUIET=1", L"INSTALLSTANDARD=ANSI;DIN"},
         .script = {.imports = {{0, {1}}}},
         .result = 1,
         .status = 1603,
         .imported = {0, 0},
         .dialogs = 0,
         .checks = 1,
         .libraries = {L"ANSI import failed (1)", L"DIN not reached"}},
        {.name = "an import ended at the time limit",
         .args = {L"CONSOLETIMEOUT=3", L"INSTALLSTANDARD=ANSI;DIN"},
         .script = {.importHangsOf = 0},
         .result = 1460,
         .status = 1603,
         .imported = {0},
         .dialogs = 1,
         .checks = 1,
         .libraries = {L"ANSI ended at the time limit", L"DIN not reached"}},
        {.name = "an existence check ended at the time limit",
         .args = {L"CONSOLETIMEOUT=3", L"INSTALLSTANDARD=ANSI;DIN"},
         .script = {.checkHangsOf = 1},
         .result = 1460,
         .status = 1603,
         .imported = {0},
         .dialogs = 1,
         .checks = 2,
         .libraries = {L"ANSI imported", L"DIN ended at the time limit"}},
        {.name = "CONTINUE out of range",
         .args = {L"CONTINUE=13"},
         .result = 87,
         .status = 1639,
         .dialogs = 0,
         .checks = 0,
         .warnings = {L"Invalid CONTINUE value 13"},
         .libraries = Thirteen({}, L"not reached")},
        {.name = "CONTINUE negative",
         .args = {L"CONTINUE=-5"},
         .result = 87,
         .status = 1639,
         .dialogs = 0,
         .checks = 0,
         .warnings = {L"Invalid CONTINUE value -5"},
         .libraries = Thirteen({}, L"not reached")},
        {.name = "CONTINUE with no jobs still 0",
         .args = {L"CONTINUE=40", L"INSTALLSTANDARD=;"},
         .result = 0,
         .status = 0,
         .dialogs = 0,
         .checks = 0,
         .warnings = {L"no standard name found"}},
        {.name = "only 16 means the library exists",
         .args = {L"INSTALLSTANDARD=ANSI;DIN;ISO;GOST"},
         .script = {.existenceAnswers = {{0, 1}, {1, -3}, {2, 15}, {7, 24}}},
         .result = 0,
         .status = 0,
         .imported = {0, 1, 2, 7},
         .dialogs = 4,
         .checks = 4,
         .libraries = {L"ANSI imported", L"DIN imported", L"ISO imported", L"GOST imported"}},
        {.name = "a console folder that cannot be entered",
         .args = {L"INSTALLSTANDARD=ANSI;DIN"},
         .script = {.imports = {{1, {15}}}, .consoleFolderUnenterable = true},
         .result = 15,
         .status = 1603,
         .imported = {0, 1},
         .dialogs = 2,
         .checks = 2,
         .warnings = {L"Importing library failed."},
         .libraries = {L"ANSI imported", L"DIN import failed (15)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRun run(c.args);
        // Set after construction, which is early enough: the hooks read the script only when they
        // are called.
        run.script = c.script;
        for (const auto& a : c.answers)
            run.p.ui.promptAnswers.push_back(a);
        // The refusal concerns only the folder the console starts in. The imports go on and their
        // answers count as usual, which this case shows with a 0 and a 15.
        if (c.script.consoleFolderUnenterable)
            run.p.console.refusedFolders.insert(FAKE_CONSOLE_FOLDER);
        run.Go();
        // StoredResult is empty when no ReturnCode was written, so this fails as well for a run
        // that left none.
        EXPECT_EQ(run.p.StoredResult(), c.result);
        EXPECT_EQ(run.app->ExitStatus(), c.status);
        EXPECT_EQ(run.importedJobs, c.imported);
        EXPECT_EQ(run.p.ui.dialogsShown, c.dialogs);
        EXPECT_EQ(run.ExistenceChecks(), c.checks);
        // Compares the whole record, so a library that does not belong to the run must not appear
        // in it.
        EXPECT_EQ(run.Libraries(), c.libraries);
        std::vector<std::wstring> warnings;
        for (const auto& m : run.p.ui.Messages()) {
            warnings.push_back(m.text);
            EXPECT_EQ(m.caption, L"Error");
        }
        EXPECT_EQ(warnings, c.warnings);
        std::vector<std::string> prompts;
        for (const auto& e : run.p.ui.events)
            if (e.kind == "prompt")
                prompts.push_back(ToUtf8(e.caption));
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(run.p.ui.openDialogs, 0) << "every dialog destroyed";
        // A case without dialogs that still imports is the quiet one; there no dialog may be open.
        // Otherwise exactly one may be, so the previous job's dialog must be gone by then.
        for (int open : run.dialogsAtImport)
            EXPECT_EQ(open, c.dialogs == 0 ? 0 : 1) << "the job's dialog is up during its import";
        // Whatever the console answered, each call ran in its folder (or, when the start refuses
        // it, where the run is), and the run's own current directory never changed.
        for (const auto& call : run.p.console.calls)
            EXPECT_EQ(call.directory, c.script.consoleFolderUnenterable ? L"C:\\Setup" : FAKE_CONSOLE_FOLDER);
        EXPECT_EQ(run.p.host.currentDirectory, L"C:\\Setup");
    }
}

TEST(ImportLoop, DialogTextsAndBar)
{
    {
        // Job 2 alone out of thirteen. The count shows the job's place in the list and not what
        // this run imported, hence "2 of 13" though nothing came before it. The bar has one step
        // more than there are jobs, 13 + 1 = 14, and stands at the job's place plus one, 2 + 1 =
        // 3.
        LoopRun run({L"CONTINUE=2"});
        run.Go();
        const auto dialogs = run.Dialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].heading, L"Importing QX2020_Kintra ISO library...");
        EXPECT_EQ(dialogs[0].count, L"2 of 13 libraries imported.");
        EXPECT_EQ(dialogs[0].archive, L"C:\\Setup\\Libs\\KintraISO.zip");
        EXPECT_EQ(dialogs[0].range, 14);
        EXPECT_EQ(dialogs[0].step, 3);
    }
    {
        // A list of one: DIN is at place 0 here though its catalog index is 1, and the text uses
        // the singular "library". The bar stands at 1 of 2.
        LoopRun run({L"INSTALLSTANDARD=DIN"});
        run.Go();
        const auto dialogs = run.Dialogs();
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].count, L"0 of 1 library imported.");
        EXPECT_EQ(dialogs[0].range, 2);
        EXPECT_EQ(dialogs[0].step, 1);
    }
    {
        LoopRun run({L"INSTALLSTANDARD=ANSI;DIN;ISO"});
        // DIN, the middle one of the three, exists already.
        run.script.exists[1] = true;
        run.Go();
        const auto dialogs = run.Dialogs();
        ASSERT_EQ(dialogs.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const ProgressContent& dialog = dialogs[static_cast<std::size_t>(i)];
            // A library that exists counts like an imported one: the third dialog says "2 of 3"
            // although only ANSI was imported before it.
            EXPECT_EQ(dialog.count, FormatText(L"%d of %d libraries imported.", {i, 3}));
            EXPECT_EQ(dialog.range, 4);
            EXPECT_EQ(dialog.step, i + 1);
        }
        // This dialog announces no import, only that there is nothing to do for the library.
        EXPECT_EQ(dialogs[1].heading, L"QX2020_Kintra DIN library already installed.");
        // The existing library's dialog is created and destroyed with nothing in between.
        std::vector<std::string> kinds;
        for (const auto& e : run.p.ui.events)
            kinds.push_back(e.kind);
        EXPECT_EQ(kinds, (std::vector<std::string>{"progress+", "progress-", "progress+", "progress-", "progress+",
                                                   "progress-"}));
        // Catalog indexes: DIN, index 1, got its dialog but no import.
        EXPECT_EQ(run.importedJobs, (std::vector<int>{0, 2}));
    }
}

TEST(ImportLoop, GoesOnWithoutADialogThatCannotBeCreated)
{
    LoopRun run({L"INSTALLSTANDARD=ANSI;DIN"});
    // Every attempt to create a progress dialog fails, with the call and error code given next.
    run.p.ui.failProgress = true;
    run.p.ui.dialogFailure = {L"FindResourceExW", 1813};
    run.Go();
    // The dialog only informs, so its failure must neither stop the imports nor change the result.
    EXPECT_EQ(run.importedJobs, (std::vector<int>{0, 1}));
    EXPECT_EQ(run.p.StoredResult(), 0);
    // The log names the call that failed.
    EXPECT_NE(run.p.Log().find("The progress dialog could not be created (FindResourceExW failed: "), std::string::npos)
        << run.p.Log();
}

TEST(ImportLoop, RunLogRecordsEveryJob)
{
    LoopRun run({L"INSTALLSTANDARD=ANSI;DIN"});
    // ANSI exists and DIN fails with 15 while Cancel is pressed, so that one run passes through
    // the check, the import, the warning and the Cancel, each with its log line.
    run.script.exists[0] = true;
    run.script.imports[1] = {15};
    run.script.cancelDuringImportOf = 1;
    run.Go();
    const std::string log = run.p.Log();
    // Each text is looked for on its own, so their order does not matter here. The answer 15 and
    // the final result -2 both have to be in the log: the Cancel replaces the result but not the
    // account of the import.
    for (const char* expected :
         {"Job 0 of 2 selected: QX2020_Kintra ANSI", "Library QX2020_Kintra ANSI exists",
          "Library QX2020_Kintra DIN does not exist",
          "Progress dialog: [Importing QX2020_Kintra DIN library...] [1 of 2 libraries imported.] bar 2 of 3",
          "Import of QX2020_Kintra DIN answered 15", "Message box [Error] style 0x30: Importing library failed.",
          "Cancel clicked in the progress dialog.", "Progress dialog closed; Cancel was pressed", "result code -2"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
}

// One line says what the run will do with its jobs, right after the job list and before the
// first job; an unknown code's box comes before it.
TEST(ImportLoop, ThePlanIsOneLineAfterTheJobList)
{
    // The end of the plan line when INSTALLCHECK is not given, which counts as 1. Only the
    // INSTALLCHECK=0 case spells out another end.
    const std::string STANDARD_TAIL = "; INSTALLCHECK=1: a library the server already has is not imported again";
    // The numbers in a plan are places in the run's own list, so GOST alone is job 0 although its
    // catalog index is 7. Codes appear as the catalog writes them, "ansi" as ANSI. An unknown code
    // ends the list: of ISO;XYZ;DIN only ISO is left, and DIN is not taken up again.
    const struct {
        const char* name;
        std::vector<std::wstring> args;
        std::string plan;
    } cases[] = {
        {"each job in turn",
         {L"INSTALLSTANDARD=ANSI;DIN;ISO"},
         "Plan: 3 job(s) in this order: 0 ANSI, 1 DIN, 2 ISO; CONTINUE=-1: each job in turn" + STANDARD_TAIL},
        {"CONTINUE= names one job",
         {L"INSTALLSTANDARD=ansi;DIN", L"CONTINUE=1"},
         "Plan: 2 job(s) in this order: 0 ANSI, 1 DIN; CONTINUE=1: job 1 (DIN) alone" + STANDARD_TAIL},
        {"CONTINUE= names no job",
         {L"INSTALLSTANDARD=ANSI", L"CONTINUE=4"},
         "Plan: 1 job(s) in this order: 0 ANSI; CONTINUE=4: names no job, so none runs" + STANDARD_TAIL},
        {"INSTALLCHECK=0",
         {L"INSTALLSTANDARD=GOST", L"INSTALLCHECK=0"},
         "Plan: 1 job(s) in this order: 0 GOST; CONTINUE=-1: each job in turn; INSTALLCHECK=0: each library is "
         "imported without asking whether the server has it"},
        {"the jobs before an unknown code",
         {L"INSTALLSTANDARD=ISO;XYZ;DIN"},
         "Plan: 1 job(s) in this order: 0 ISO; CONTINUE=-1: each job in turn" + STANDARD_TAIL},
        {"no jobs",
         {L"INSTALLSTANDARD=;"},
         "Plan: no jobs, nothing to import; CONTINUE=-1: each job in turn" + STANDARD_TAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRun run(c.args);
        run.Go();
        const std::string log = run.p.Log();
        const std::size_t plan = log.find("Plan: ");
        ASSERT_NE(plan, std::string::npos) << log;
        // Takes the line from "Plan: " up to its line break and compares it whole, so added or
        // missing text fails too.
        EXPECT_EQ(log.substr(plan, log.find('\n', plan) - plan), c.plan);
        EXPECT_EQ(log.find("Plan: ", plan + 1), std::string::npos) << "one plan line";
        // If the text were missing, find would give npos, the largest value, and the comparison
        // would fail; it checks presence and order at once.
        EXPECT_LT(log.find("Job list holds"), plan);
        // The phase line marks the start of the first job's work.
        const std::size_t imports = log.find("Phase: imports");
        ASSERT_NE(imports, std::string::npos);
        EXPECT_LT(plan, imports);
    }
}

// The record shows how far a run got while it works, so that one killed or crashed still does.
TEST(ImportLoop, TheRecordShowsTheJobUnderWayWhileItsImportRuns)
{
    LoopRun run({});
    std::vector<std::wstring> duringFourth;
    // A copy of LoopRun's own hook, so that the wrapper below can look at the record first and
    // then answer as the script says.
    auto answer = run.p.console.answer;
    run.p.console.answer = [&](const ConsoleCall& call) {
        // Job 3 is the fourth of the thirteen. Its import has been started but not answered, so
        // the record must already say "under way" for it.
        if (FakeConsole::Operation(call) == L"importlibrary" && JobOf(call) == 3)
            duringFourth = run.Libraries();
        return answer(call);
    };
    run.Go();
    EXPECT_EQ(duringFourth,
              Thirteen({{0, L"imported"}, {1, L"imported"}, {2, L"imported"}, {3, L"under way"}}, L"not reached"));
    // After the run no trace of "under way" may be left.
    EXPECT_EQ(run.Libraries(), Thirteen({}, L"imported"));
}

// What became of an earlier run's libraries never shows as this run's, not even while it runs.
TEST(ImportLoop, AnEarlierRunsLibrariesLeaveTheRecordWhenThisRunStarts)
{
    LoopRun run({L"INSTALLSTANDARD=ANSI"});
    // Two leftovers of different kinds: ISO is not in this run's list, so nothing would write over
    // it, while ANSI is and ends with the very same text. Only a look during the run shows that
    // ANSI's old value was removed.
    run.p.registry.SetString(RegRoot::LocalMachine, AppRun::RECORD_KEY, LibraryValueName(L"ISO"), L"imported");
    run.p.registry.SetString(RegRoot::LocalMachine, AppRun::RECORD_KEY, LibraryValueName(L"ANSI"), L"imported");
    std::vector<std::wstring> atFirstCall;
    auto answer = run.p.console.answer;
    run.p.console.answer = [&](const ConsoleCall& call) {
        // The fake lists a call before it asks for the answer, so a size of 1 means the first
        // console call of the run.
        if (run.p.console.calls.size() == 1)
            atFirstCall = run.Libraries();
        return answer(call);
    };
    run.Go();
    // Empty even for ANSI: by the first console call the old values are gone, and this run has not
    // yet written a state for its own library.
    EXPECT_EQ(atFirstCall, std::vector<std::wstring>{});
    EXPECT_EQ(run.Libraries(), std::vector<std::wstring>{L"ANSI imported"});
}

// The setup reads the mark, so it must be there, once per click, by the time the run logs the
// click; a run that is not cancelled leaves none.
TEST(ImportLoop, EachCancelClickLeavesTheSetupItsMarkBeforeTheLogLine)
{
    // Where Cancel is pressed and which values of the mark should have been written, one for each
    // click. The defaults of -1 name no job.
    struct Case {
        const char* name;
        std::vector<std::wstring> args;
        int cancelDuringImportOf = -1;
        int cancelDuringWarningOf = -1;
        std::vector<std::int32_t> marks;
    };
    const Case cases[] = {
        {.name = "no Cancel", .args = {L"INSTALLSTANDARD=ANSI;DIN"}, .marks = {}},
        {.name = "Cancel during an import",
         .args = {L"INSTALLSTANDARD=ANSI;DIN"},
         .cancelDuringImportOf = 1,
         .marks = {1}},
        {.name = "Cancel during the import and again at its warning",
         .args = {L"INSTALLSTANDARD=ANSI;DIN"},
         .cancelDuringImportOf = 1,
         .cancelDuringWarningOf = 1,
         .marks = {1, 1}},
        {.name = "quiet: no dialog to press",
         .args = {L"INSTALLSTANDARD=ANSI;DIN", L"QUIET=1"},
         .cancelDuringImportOf = 1,
         .marks = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRun run(c.args);
        // In every case DIN fails with 15. That brings up the warning box, which gives the second
        // click its moment.
        run.script.imports[1] = {15};
        run.script.cancelDuringImportOf = c.cancelDuringImportOf;
        run.script.cancelDuringWarningOf = c.cancelDuringWarningOf;
        // The run's registry, which also shows the log as it stood at each write of the mark.
        struct WatchedRegistry : MemoryRegistry {
            // Called with the name of each DWORD about to be written; unset until the test
            // installs its hook.
            std::function<void(const std::wstring&)> onDword;
            std::uint32_t WriteDword(RegHandle key, const std::wstring& name, std::uint32_t value) override
            {
                // Before the write is passed on, so the hook sees the log as it stands just ahead
                // of the mark.
                if (onDword)
                    onDword(name);
                return MemoryRegistry::WriteDword(key, name, value);
            }
        } registry;
        // Assigns only the base part: the values AppRun planted, such as the installed server, go
        // over into the watched registry. From here on the two are separate, and the run's results
        // must be read from registry and not from run.p.registry.
        static_cast<MemoryRegistry&>(registry) = run.p.registry;
        std::vector<std::string> logAtMark;
        registry.onDword = [&](const std::wstring& name) {
            // The run writes other DWORDs as well, such as its result code; only the mark is of
            // interest.
            if (name == REGVAL_LIBRARY_PROCESS_CANCELED)
                logAtMark.push_back(run.p.Log());
        };
        // The platform in run.p refers to its own registry, so a second one is put together with
        // the watched registry in its place. The other fakes are shared, and LoopRun's hooks and
        // script go on working. Go is not used, because it would run on the first platform.
        Platform platform{registry, run.p.installer, run.p.host, run.p.ui, run.p.console, run.p.security};
        CLibrantoApp app(platform);
        app.InitInstance();

        EXPECT_EQ(registry.DwordsWritten(REGVAL_LIBRARY_PROCESS_CANCELED), c.marks);
        // A second click writes the same value again, so 1 is expected after one click or two, and
        // no value at all without a click.
        EXPECT_EQ(registry.GetDword(RegRoot::CurrentUser, REGKEY_INSTALL_STATUS, REGVAL_LIBRARY_PROCESS_CANCELED),
                  c.marks.empty() ? std::nullopt : std::optional<std::uint32_t>(1));
        // In the quiet case the script presses Cancel during the import, but with no dialog open
        // it does not count as a click.
        EXPECT_EQ(run.p.ui.cancelClicks, static_cast<int>(c.marks.size()));
        const std::string clicked = "Cancel clicked in the progress dialog.";
        // With two clicks the log at the first mark holds no click line and at the second just
        // one, that of the first click. If a line were logged ahead of its mark, the counts would
        // be 1 and 2 instead.
        for (std::size_t i = 0; i < logAtMark.size(); ++i) {
            SCOPED_TRACE(i);
            const std::string& log = logAtMark[i];
            EXPECT_NE(log.find("Progress dialog: [Importing QX2020_Kintra DIN library...]"), std::string::npos)
                << "the log is written as the run goes";
            std::size_t logged = 0;
            // Each search starts one character after the last find, until nothing more turns up.
            for (std::size_t at = log.find(clicked); at != std::string::npos; at = log.find(clicked, at + 1))
                ++logged;
            EXPECT_EQ(logged, i) << "each click's mark comes before its log line";
        }
    }
}

// The mark lives in the user's hive, as the result code does: a hive that refuses one refuses both,
// and only the exit status still tells the setup of the Cancel.
TEST(ImportLoop, ACancelMarkThatCannotBeWrittenIsSaidAndTheCancelStillCounts)
{
    LoopRun run({L"INSTALLSTANDARD=ANSI;DIN"});
    run.script.cancelDuringImportOf = 1;
    // Makes the creation of keys in the user's hive fail, so neither the mark nor the result code
    // can be stored there.
    run.p.registry.failCreateUser = true;
    run.Go();
    EXPECT_EQ(run.p.ui.cancelClicks, 1);
    const std::string log = run.p.Log();
    const std::size_t clicked = log.find("Cancel clicked in the progress dialog.");
    const std::size_t unwritten = log.find("The Cancel mark for the setup could not be written (");
    ASSERT_NE(clicked, std::string::npos);
    ASSERT_NE(unwritten, std::string::npos);
    // The failure is logged after the click it belongs to, unlike the mark itself, which is
    // written before the click's line.
    EXPECT_LT(clicked, unwritten);
    // The stored result is no help here, so the Cancel has to show in the exit status.
    EXPECT_EQ(run.app->ExitStatus(), 1602);
}
