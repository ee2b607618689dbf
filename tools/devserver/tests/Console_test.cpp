/*
 * Tests the console at two depths. One fixture parses and validates a list of switches and hands
 * the call straight to PerformOperation, with a store file in a temporary folder and a fixed time.
 * The other puts a whole command line into a FakeHost, calls RunConsole and judges the run by its
 * outcome, the journal, the logs and the sleeps the host recorded. Within a test the store, the
 * journal and the settings carry over from one call to the next, so the order of the calls is part
 * of what is checked.
 */
#include "tools/devserver/core/Console.h"

#include <gtest/gtest.h>

#include "tools/devserver/core/Store.h"
#include "tools/devserver/core/Text.h"
#include "tools/devserver/tests/TestSupport.h"

namespace devserver {
namespace {

using testing::FakeHost;
using testing::MakeLibraryZip;
using testing::PosixFileSystem;
using testing::TempFolder;
using testing::Utf8;

// Written in capitals, so that a lookup through ToLowerAscii really changes the case.
constexpr const wchar_t* ANSI_ID = L"{9D4EC6D2-ECD3-41F6-AFE1-9F23AEEFB1C7}";
constexpr const wchar_t* DIN_ID = L"{46E8D4D2-44F0-436A-978B-D1F8D4AC9715}";

// Builds a call from switches that are meant to be good. It uses EXPECT because ASSERT needs a
// function returning void, so a bad switch marks the test as failed but the call is still
// returned.
ConsoleCall Call(std::vector<std::wstring> arguments)
{
    ConsoleCall call;
    // Both steps report a problem as text; an empty text means success.
    EXPECT_EQ(ParseSwitches(arguments, call), L"");
    EXPECT_EQ(ValidateCall(call), L"");
    return call;
}

class PerformOperationTest : public ::testing::Test {
protected:
    // Empties the notes first, so that notes.back() speaks of this run alone. The store file is
    // left as the last run wrote it, and config is passed anew, so a test may change it between
    // runs.
    int Run(const ConsoleCall& call)
    {
        notes.clear();
        return PerformOperation(call, config, files, temp.Path(L"store.txt"), L"2024-05-01T10:00:00Z", notes);
    }
    ConsoleCall Import(const std::wstring& name, const std::wstring& archive, const std::wstring& dbPassword)
    {
        return Call({L"-Oimportlibrary", L"-N" + name, L"-S", L"-ZIP", L"-DF" + archive, L"-L" + temp.Path(L"i.log"),
                     L"-WA", L"-DBUsa", L"-DBP" + dbPassword});
    }
    // Asks whether the store holds the identifier. ANSWER_LIBRARY_EXISTS is the yes and ANSWER_OK
    // is the no.
    ConsoleCall Exists(const std::wstring& id)
    {
        return Call({L"-Odoeslibraryexist", L"-G" + id, L"-S", L"-WA", L"-PIDQX2015"});
    }

    // Declared first and so destroyed last, after the members that work inside it. GoogleTest
    // makes a new fixture for each test, so a test starts without a store file.
    TempFolder temp;
    PosixFileSystem files;
    ServerConfig config;
    std::vector<std::wstring> notes;
};

// The steps build on one config: no password, then a password, then Windows sign-on switched off.
// The user name is matched without regard to case, the password exactly: "Administrator" with "Pw
// 1" gets in, "administrator" with "pw 1" does not.
TEST_F(PerformOperationTest, RefusesServerSignOn)
{
    const std::wstring b2b = L"-Ob2bmigrate";
    const std::wstring log = L"-L" + temp.Path(L"b.log");
    // No administrator password is configured: password sign-on never gets in, -WA does.
    EXPECT_EQ(Run(Call({b2b, L"-S", log, L"-VUadministrator", L"-VP"})), ANSWER_SIGN_ON_REFUSED);
    EXPECT_EQ(notes.back(), L"server sign-on refused for user \"administrator\"");
    EXPECT_EQ(Run(Call({b2b, L"-S", log, L"-WA"})), ANSWER_OK);

    config.adminPassword = L"Pw 1";
    EXPECT_EQ(Run(Call({b2b, L"-S", log, L"-VUAdministrator", L"-VPPw 1"})), ANSWER_OK);
    EXPECT_EQ(Run(Call({b2b, L"-S", log, L"-VUadministrator", L"-VPpw 1"})), ANSWER_SIGN_ON_REFUSED);
    EXPECT_EQ(Run(Call({b2b, L"-S", log, L"-VUroot", L"-VPPw 1"})), ANSWER_SIGN_ON_REFUSED);

    // The same -WA switches were accepted at the start, so this flag alone turns the answer.
    config.allowWindowsSignOn = false;
    EXPECT_EQ(Run(Call({b2b, L"-S", log, L"-WA"})), ANSWER_SIGN_ON_REFUSED);
    EXPECT_EQ(notes.back(), L"server sign-on refused: Windows sign-on is not allowed");
}

// Both migratearkivemaster and importlibrary look at the database user and password. The user name
// may be written as sa or SA; the first password is a shortened form of the right one and is
// refused.
TEST_F(PerformOperationTest, RefusesDatabaseSignOnWhereItIsChecked)
{
    const std::wstring log = L"-L" + temp.Path(L"k.log");
    EXPECT_EQ(Run(Call({L"-Omigratearkivemaster", L"-S", log, L"-WA", L"-DBUsa", L"-DBPHarborLightsX"})),
              ANSWER_DB_SIGN_ON_REFUSED);
    EXPECT_EQ(notes.back(), L"database sign-on refused for user \"sa\"");
    EXPECT_EQ(Run(Call({L"-Omigratearkivemaster", L"-S", log, L"-WA", L"-DBUSA", L"-DBPHarborLightsX@73914"})),
              ANSWER_OK);
    // The archive does not exist, yet the answer is about the database: a refused sign-on comes
    // before any trouble with the archive.
    EXPECT_EQ(Run(Import(L"QX2020_Kintra ANSI", temp.Path(L"none.zip"), L"wrong")), ANSWER_DB_SIGN_ON_REFUSED);
}

TEST_F(PerformOperationTest, ImportsLibrariesThatThenExist)
{
    const std::wstring archive = temp.Path(L"KintraANSI.zip");
    // Without the archive nothing below has a meaning, so a failure here ends the test.
    ASSERT_TRUE(files.ReplaceAtomically(archive, MakeLibraryZip(Utf8(ANSI_ID), "QX2020_Kintra ANSI")));
    const std::wstring db = L"HarborLightsX@73914";

    // No store file has been written yet, so this also shows that a missing store counts as an
    // empty one.
    EXPECT_EQ(Run(Exists(ANSI_ID)), ANSWER_OK);
    EXPECT_EQ(Run(Import(L"QX2020_Kintra ANSI", archive, db)), ANSWER_OK);
    EXPECT_EQ(notes.back(), std::wstring(L"library imported: ") + ANSI_ID + L" QX2020_Kintra ANSI");
    EXPECT_EQ(Run(Exists(ANSI_ID)), ANSWER_LIBRARY_EXISTS);
    // Identifiers are compared without regard to case.
    EXPECT_EQ(Run(Exists(ToLowerAscii(ANSI_ID))), ANSWER_LIBRARY_EXISTS);
    // An identifier that was not imported is still answered with no, so the yes above belongs to
    // the one library.
    EXPECT_EQ(Run(Exists(DIN_ID)), ANSWER_OK);

    // Importing it again replaces it.
    EXPECT_EQ(Run(Import(L"QX2020_Kintra ANSI", archive, db)), ANSWER_OK);
    EXPECT_EQ(notes.back(), std::wstring(L"library replaced: ") + ANSI_ID + L" QX2020_Kintra ANSI");
    Store store;
    // A missing file becomes an empty text, which ParseStore refuses, so the assertion covers that
    // case too.
    ASSERT_EQ(ParseStore(files.ReadAll(temp.Path(L"store.txt")).value_or(""), store), L"");
    // One entry after two imports shows that the second took the place of the first.
    ASSERT_EQ(store.libraries.size(), 1u);
    EXPECT_EQ(store.libraries[0].archive, archive);
    EXPECT_EQ(store.libraries[0].time, L"2024-05-01T10:00:00Z");
}

// Three archives fail for different reasons: one is missing, one is no zip, and one is a proper
// zip of another library. The note tells them apart, since the answer is the same.
TEST_F(PerformOperationTest, AnswersImportFailedForBadArchives)
{
    const std::wstring db = L"HarborLightsX@73914";
    const std::wstring text = temp.Path(L"text.zip");
    // The text has 42 characters, more than the 22 bytes of the smallest end record, so its length
    // alone does not rule it out.
    ASSERT_TRUE(files.ReplaceAtomically(text, "not a zip at all, just some text in a file"));
    const std::wstring other = temp.Path(L"KintraDIN.zip");
    ASSERT_TRUE(files.ReplaceAtomically(other, MakeLibraryZip(Utf8(DIN_ID), "QX2020_Kintra DIN")));

    EXPECT_EQ(Run(Import(L"QX2020_Kintra ANSI", temp.Path(L"missing.zip"), db)), ANSWER_IMPORT_FAILED);
    EXPECT_EQ(notes.back(), L"import failed: the archive cannot be read: " + temp.Path(L"missing.zip"));
    EXPECT_EQ(Run(Import(L"QX2020_Kintra ANSI", text, db)), ANSWER_IMPORT_FAILED);
    EXPECT_EQ(notes.back(), L"import failed: no end-of-central-directory record: " + text);
    // The archive can be read, but the Name in its library.ini differs from the one given with -N.
    EXPECT_EQ(Run(Import(L"QX2020_Kintra ANSI", other, db)), ANSWER_IMPORT_FAILED);
    EXPECT_EQ(notes.back(), L"import failed: the archive holds \"QX2020_Kintra DIN\", not \"QX2020_Kintra ANSI\"");
    EXPECT_EQ(Run(Exists(DIN_ID)), ANSWER_OK);  // nothing was recorded
}

// The whole run, with the host's files in a temporary folder.
class RunConsoleTest : public ::testing::Test {
protected:
    // The program folder is made here because tests put devserver-test.ini into it. The data
    // folder is only named. The journal path goes into the environment, where a test can replace
    // or clear it.
    RunConsoleTest()
    {
        host.programFolder = temp.Path(L"program");
        host.dataFolder = temp.Path(L"data");
        host.files.EnsureFolder(host.programFolder);
        host.environment[L"DEVSERVER_JOURNAL"] = temp.Path(L"journal.jsonl");
    }
    // Puts the quoted program path in front, as Windows does, and appends the arguments untouched,
    // so a test decides on its own quotes and spaces. The host is kept between runs, with its
    // files, environment and recorded sleeps.
    ConsoleOutcome Run(const std::wstring& arguments)
    {
        host.commandLine = L"\"C:\\Program Files\\Velmora\\Lattice.ORVISConsole.exe\" " + arguments;
        return RunConsole(host);
    }
    // Splits the journal at its newlines. For "a\nb\n" the start moves from 0 to 2 to 4, the size
    // of the text, which gives "a" and "b" and no empty entry at the end. A missing journal gives
    // an empty list.
    std::vector<std::string> JournalLines()
    {
        std::vector<std::string> lines;
        const std::string text = host.files.ReadAll(temp.Path(L"journal.jsonl")).value_or("");
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    std::string Log(const std::wstring& name) { return host.files.ReadAll(temp.Path(name)).value_or(""); }
    // A call that succeeds with no password at all, used where a test is about something other
    // than the operation.
    std::wstring Migration() { return L"-Ob2bmigrate -S -L\"" + temp.Path(L"B2B.log") + L"\" -WA"; }

    TempFolder temp;
    FakeHost host;
};

TEST_F(RunConsoleTest, JournalsEachCallWithPasswordsHidden)
{
    // The quotes inside the password disappear when the line is split into arguments: the raw line
    // holds se"cr"et, the argument holds secret. Both spellings have to stay out of the log.
    EXPECT_EQ(Run(L"-Ob2bmigrate -S -L\"" + temp.Path(L"B2B.log") + L"\" -VUadministrator -VPse\"cr\"et").answer,
              ANSWER_SIGN_ON_REFUSED);
    EXPECT_EQ(Run(Migration()).answer, ANSWER_OK);
    const auto lines = JournalLines();
    ASSERT_EQ(lines.size(), 2u);
    const std::string log = Utf8(temp.Path(L"B2B.log"));
    // The entry is compared whole, which also fixes the order of its fields. The log path stands
    // in escaped quotes in commandLine but without quotes in argv. It can be inserted as it is
    // because the temporary path holds no character that JSON escapes.
    EXPECT_EQ(lines[0], "{\"call\":1,\"operation\":\"b2bmigrate\",\"operationCall\":1,\"commandLine\":"
                        "\"\\\"C:\\\\Program Files\\\\Velmora\\\\Lattice.ORVISConsole.exe\\\" -Ob2bmigrate -S -L\\\"" +
                            log +
                            "\\\" -VUadministrator -VP****\",\"argv\":[\"C:\\\\Program Files\\\\Velmora\\\\"
                            "Lattice.ORVISConsole.exe\",\"-Ob2bmigrate\",\"-S\",\"-L" +
                            log +
                            "\",\"-VUadministrator\",\"-VP****\"],\"cwd\":\"C:\\\\Work\",\"answer\":1,\"forced\":false,"
                            "\"crash\":false,\"time\":\"2023-11-14T22:13:20Z\",\"show\":null}");
    // The refused call was counted as well, so this one is number 2 both overall and for its
    // operation.
    EXPECT_NE(lines[1].find("\"call\":2,\"operation\":\"b2bmigrate\",\"operationCall\":2,"), std::string::npos);
    EXPECT_NE(lines[1].find("\"answer\":0,"), std::string::npos);

    const std::string written = Log(L"B2B.log");
    EXPECT_EQ(written.find("secret"), std::string::npos);
    EXPECT_EQ(written.find("se\"cr\"et"), std::string::npos);
    EXPECT_NE(written.find("server sign-on refused for user \"administrator\"\r\n"), std::string::npos);
    EXPECT_NE(written.find("answer 1\r\n"), std::string::npos);
    EXPECT_NE(written.find("migration done: b2bmigrate\r\n"), std::string::npos);
}

// Test runs may ask for the passwords in the journal's argv; the log and commandLine stay masked.
TEST_F(RunConsoleTest, JournalPasswordsSwitchUnmasksOnlyTheJournalArguments)
{
    // The raw line holds -DBP"p a\"ss", which splits into the single argument -DBPp a"ss. In the
    // journal's JSON its inner quote is escaped again.
    const std::wstring arguments =
        L"-Omigratearkivemaster -S -L\"" + temp.Path(L"KAM.log") + L"\" -WA -DBUsa -DBP\"p a\\\"ss\"";
    // Each row names the place that turns the switch on and gives the value written to the test
    // file. The first row leaves the file's value empty, so the environment alone decides there.
    for (const auto& [where, value] :
         std::vector<std::pair<std::wstring, std::string>>{{L"environment", ""}, {L"test file", "1"}, {L"off", "0"}}) {
        SCOPED_TRACE(Utf8(where));
        // In the first round there is no journal and Remove returns false, hence the second
        // condition. Starting without one leaves exactly one line to look at.
        ASSERT_TRUE(host.files.Remove(temp.Path(L"journal.jsonl")) || !host.files.Exists(temp.Path(L"journal.jsonl")));
        // Erased in every round, or the value set in the first would still hold in the others.
        host.environment.erase(L"DEVSERVER_JOURNAL_PASSWORDS");
        if (where == L"environment")
            host.environment[L"DEVSERVER_JOURNAL_PASSWORDS"] = L"1";
        ASSERT_TRUE(host.files.ReplaceAtomically(temp.Path(L"program/devserver-test.ini"),
                                                 "[Test]\nJournalPasswords=" + value + "\n"));
        // The password is a wrong one, and the refused call is journaled all the same.
        EXPECT_EQ(Run(arguments).answer, ANSWER_DB_SIGN_ON_REFUSED);
        const auto lines = JournalLines();
        ASSERT_EQ(lines.size(), 1u);
        const bool unmasked = where != L"off";
        // The closing bracket ties the match to the last element of argv, so text from commandLine
        // cannot satisfy it.
        EXPECT_EQ(lines[0].find("\"-DBPp a\\\"ss\"]") != std::string::npos, unmasked) << lines[0];
        EXPECT_EQ(lines[0].find("\"-DBP****\"]") != std::string::npos, !unmasked) << lines[0];
        EXPECT_NE(lines[0].find("-DBP\\\"****\\\""), std::string::npos) << "commandLine stays masked: " << lines[0];
    }
    EXPECT_EQ(Log(L"KAM.log").find("p a"), std::string::npos);
}

// A handle value named in the settings is set as an event by every call, and the log says
// whether it named one; the call answers as it would without it.
TEST_F(RunConsoleTest, SetEventProbesAHandleValueOnEveryCall)
{
    EXPECT_EQ(Run(Migration()).answer, ANSWER_OK);
    EXPECT_TRUE(host.setEvents.empty()) << "not without the setting";
    host.environment[L"DEVSERVER_SET_EVENT"] = L"124";
    // Tells the fake host which handle value is to count as an event.
    host.eventHere = L"124";
    EXPECT_EQ(Run(Migration()).answer, ANSWER_OK);
    host.eventHere.clear();
    ASSERT_TRUE(host.files.ReplaceAtomically(temp.Path(L"program/devserver-test.ini"), "[Test]\nSetEvent=88\n"));
    // The environment wins over the test file, so its value has to go before the file's 88 can
    // take effect.
    host.environment.erase(L"DEVSERVER_SET_EVENT");
    EXPECT_EQ(Run(Migration()).answer, ANSWER_OK);
    // The value 88 is listed although no event was there: the host records the attempt, not the
    // success. The first run adds nothing.
    EXPECT_EQ(host.setEvents, (std::vector<std::wstring>{L"124", L"88"}));
    const std::string log = Log(L"B2B.log");
    EXPECT_NE(log.find("handle 124: an event here, set\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("handle 88: no event here\r\n"), std::string::npos) << log;
}

TEST_F(RunConsoleTest, MalformedLinesAnswerThreeAndAreLogged)
{
    // Without -L the complaint goes to the default log in the data folder.
    EXPECT_EQ(Run(L"-Orestore -S -WA").answer, ANSWER_BAD_COMMAND_LINE);
    // The space is not quoted, so the password breaks in two. Counting the program as 0, the
    // arguments are -O 1, -S 2, -L 3, -VU 4, -VPmy 5 and the stray pass 6.
    EXPECT_EQ(Run(L"-Ob2bmigrate -S -L\"" + temp.Path(L"B2B.log") + L"\" -VUa -VPmy pass").answer,
              ANSWER_BAD_COMMAND_LINE);
    const std::string defaultLog = host.files.ReadAll(temp.Path(L"data/devserver.log")).value_or("");
    EXPECT_NE(defaultLog.find("malformed command line: unknown operation: restore\r\n"), std::string::npos);
    // The log named with -L is used even though the line as a whole is refused.
    const std::string named = Log(L"B2B.log");
    // The stray word is given by its position and not quoted, since it may be part of a password.
    EXPECT_NE(named.find("malformed command line: not a switch: argument 6\r\n"), std::string::npos);
    EXPECT_NE(named.find("-VUa -VP**** ****\r\n"), std::string::npos);
    EXPECT_EQ(named.find("pass"), std::string::npos);
}

TEST_F(RunConsoleTest, ScriptedAnswersFollowOperationAndCallNumber)
{
    const std::wstring answers = temp.Path(L"answers.txt");
    // A name alone covers every call of that operation, name#n its nth call, and *#n the nth call
    // of the whole run. The numbered rule for an operation beats both others.
    ASSERT_TRUE(host.files.ReplaceAtomically(answers, "# scripted\nb2bmigrate#2=-2\ndoeslibraryexist=16\n"
                                                      "doeslibraryexist#3=0\n*#5=crash\n"));
    host.environment[L"DEVSERVER_ANSWERS"] = answers;
    const std::wstring exists = std::wstring(L"-Odoeslibraryexist -G") + ANSI_ID + L" -S -WA -PIDQX2015";

    EXPECT_EQ(Run(Migration()).answer, ANSWER_OK);         // call 1, b2bmigrate #1: real
    EXPECT_EQ(Run(Migration()).answer, -2);                // call 2, b2bmigrate #2
    // No library was ever imported, so a real answer would be ANSWER_OK; the 16 can only come from
    // the file.
    EXPECT_EQ(Run(exists).answer, ANSWER_LIBRARY_EXISTS);  // call 3, doeslibraryexist #1
    EXPECT_EQ(Run(exists).answer, ANSWER_LIBRARY_EXISTS);  // call 4, #2
    const ConsoleOutcome crash = Run(exists);              // call 5, #3: "*#5" loses to "doeslibraryexist#3"
    EXPECT_FALSE(crash.crash);
    EXPECT_EQ(crash.answer, ANSWER_OK);
    // Call 6 is the third b2bmigrate, which matches neither b2bmigrate#2 nor *#5, so no rule
    // applies.
    const ConsoleOutcome sixth = Run(Migration());
    EXPECT_FALSE(sixth.crash);

    // The new rules hold from the next call on without any restart.
    ASSERT_TRUE(host.files.ReplaceAtomically(answers, "*#7=crash\n"));
    const ConsoleOutcome seventh = Run(Migration());
    EXPECT_TRUE(seventh.crash);
    EXPECT_EQ(seventh.answer, ANSWER_CRASH);
    const auto lines = JournalLines();
    // Seven runs give seven lines: scripted answers and the crash are journaled like real ones and
    // marked as forced.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[1].find("\"answer\":-2,\"forced\":true"), std::string::npos);
    EXPECT_NE(lines[6].find("\"answer\":-1073741819,\"forced\":true,\"crash\":true"), std::string::npos);

    // A scripted run whose answers file is broken must not quietly get real answers.
    ASSERT_TRUE(host.files.ReplaceAtomically(answers, "b2bmigrate=one\n"));
    EXPECT_EQ(Run(Migration()).answer, ANSWER_BAD_COMMAND_LINE);
}

TEST_F(RunConsoleTest, SettingsComeFromTheTestFileWhenTheEnvironmentIsSilent)
{
    // Also drops the journal path set by the fixture, so the test file is the only source left.
    host.environment.clear();
    const std::wstring journal = temp.Path(L"from-ini.jsonl");
    ASSERT_TRUE(host.files.ReplaceAtomically(temp.Path(L"program/devserver-test.ini"),
                                             "[Test]\nJournal=" + Utf8(journal) + "\nDelayMs=250\n"));
    EXPECT_EQ(Run(Migration()).answer, ANSWER_OK);
    // The whole delay is asked for as one sleep.
    EXPECT_EQ(host.sleeps, std::vector<unsigned>{250});
    EXPECT_NE(host.files.ReadAll(journal).value_or("").find("\"call\":1,"), std::string::npos);

    // The file still says 250, so a sleep of 40 shows which source comes first.
    host.environment[L"DEVSERVER_DELAY_MS"] = L"40";  // the environment wins
    EXPECT_EQ(Run(Migration()).answer, ANSWER_OK);
    EXPECT_EQ(host.sleeps, (std::vector<unsigned>{250, 40}));
}

TEST_F(RunConsoleTest, GateHoldsACallUntilItIsReleased)
{
    const std::wstring gate = temp.Path(L"gate");
    host.environment[L"DEVSERVER_GATE"] = gate;
    // The gate file only has to exist; its content is empty.
    ASSERT_TRUE(host.files.ReplaceAtomically(gate, ""));
    std::vector<std::string> waiting;
    // FakeHost calls this from inside SleepMs, in the middle of Run. That lets one thread play
    // both the held call and the one watching it.
    host.onSleep = [&] {
        // The "test" looks at the held call a few times, then releases it.
        waiting.push_back(host.files.ReadAll(gate + L".waiting").value_or("(none)"));
        if (waiting.size() == 3)
            host.files.ReplaceAtomically(gate + L".release", "");
    };
    EXPECT_EQ(Run(Migration()).answer, ANSWER_OK);
    EXPECT_EQ(waiting, (std::vector<std::string>{"b2bmigrate 1\n", "b2bmigrate 1\n", "b2bmigrate 1\n"}));
    // The release file appears during the third sleep and is noticed right after it, so there is
    // no fourth.
    EXPECT_EQ(host.sleeps, (std::vector<unsigned>{50, 50, 50}));
    EXPECT_FALSE(host.files.Exists(gate + L".release"));  // consumed: the next call waits again
    EXPECT_FALSE(host.files.Exists(gate + L".waiting"));

    // Removing the gate file lets a held call go on.
    waiting.clear();
    // The gate file is still in place, because the release used up only its two companion files.
    host.onSleep = [&] { host.files.Remove(gate); };
    EXPECT_EQ(Run(Migration()).answer, ANSWER_OK);
    EXPECT_NE(Log(L"B2B.log").find("held at the gate, gate removed"), std::string::npos);

    // Without the gate file only the listed operations are held; the time limit ends the wait.
    host.onSleep = nullptr;
    // DEVSERVER_GATE still names the path, but the file was removed above. The space after the
    // comma is no part of the second name.
    host.environment[L"DEVSERVER_GATE_OPS"] = L"importlibrary, b2bmigrate";
    host.environment[L"DEVSERVER_GATE_TIMEOUT_MS"] = L"200";
    host.sleeps.clear();
    EXPECT_EQ(Run(Migration()).answer, ANSWER_OK);
    // A limit of 200 ms in steps of 50 ms makes four sleeps.
    EXPECT_EQ(host.sleeps.size(), 4u);
    EXPECT_NE(Log(L"B2B.log").find("held at the gate, time limit reached"), std::string::npos);
    host.sleeps.clear();
    EXPECT_EQ(Run(std::wstring(L"-Odoeslibraryexist -G") + ANSI_ID + L" -S -WA -PIDQX2015").answer, ANSWER_OK);
    // This operation is not in the list, so it passes without a single sleep.
    EXPECT_TRUE(host.sleeps.empty());
}

}  // namespace
}  // namespace devserver
