// The job list on arbitrary standards lists. Input: lines; the first is the list, the
// optional second, third and fourth are the temporary folder, the program folder and the
// console command.
//
// Properties: the jobs are exactly the recognised leading tokens, in order, each built from its
// catalog row with the folders and the console command copied in verbatim; the build stops at
// the first token that is not a code and says so; the application's BuildJobList appends the
// same jobs and shows the message box exactly when the build stopped early.
#include "FuzzSupport.h"
#include "app/ConsoleSession.h"
#include "app/JobListPhase.h"
#include "catalog/Catalog.h"
#include "catalog/JobList.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "tests/unit/Fakes.h"

using namespace libranto;
using libranto::fuzz::Show;

namespace {

std::wstring AsciiUpper(std::wstring s)
{
    for (auto& c : s)
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - (L'a' - L'A'));
    return s;
}

// Catalog position of a token by a plain scan of the code table; -1 for none.
int Position(const std::wstring& token)
{
    for (std::size_t i = 0; i < CATALOG_SIZE; ++i)
        if (AsciiUpper(token) == g_catalog[i].code)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::wstring> Tokens(const std::wstring& list)
{
    std::vector<std::wstring> tokens(1);
    for (wchar_t c : list) {
        if (c == L';')
            tokens.emplace_back();
        else
            tokens.back() += c;
    }
    return tokens;
}

void CheckBuild(const JobListBuild& build, const std::wstring& list, const std::wstring& temp,
                const std::wstring& program, const std::wstring& console)
{
    const std::vector<std::wstring> tokens = Tokens(list);
    const std::string context = "list " + Show(list) + " tokens " + Show(tokens);
    std::size_t recognised = 0;
    while (recognised < tokens.size() && Position(tokens[recognised]) >= 0)
        ++recognised;

    FUZZ_CHECK(build.jobs.size() == recognised, context + ": " + std::to_string(build.jobs.size()) + " jobs, " +
                                                    std::to_string(recognised) + " recognised leading tokens");
    FUZZ_CHECK(build.stoppedAtUnknown == (recognised < tokens.size()), context);
    if (build.stoppedAtUnknown)
        FUZZ_CHECK(build.unknownToken == tokens[recognised], context + " unknown " + Show(build.unknownToken));

    for (std::size_t i = 0; i < build.jobs.size(); ++i) {
        const auto at = static_cast<std::size_t>(Position(tokens[i]));  // recognised: never -1
        const LibraryJob& job = build.jobs[i];
        const std::string where = context + " job " + std::to_string(i);
        FUZZ_CHECK(job.libraryName == g_catalog[at].libraryName, where + " name " + Show(job.libraryName));
        FUZZ_CHECK(job.archivePath == program + L"\\" + g_catalog[at].archiveName,
                   where + " archive " + Show(job.archivePath));
        FUZZ_CHECK(job.logPath == temp + L"\\Import_" + g_catalog[at].archiveName + L".log",
                   where + " log " + Show(job.logPath));
        FUZZ_CHECK(job.libraryGuid == g_catalog[at].libraryGuid, where + " guid " + Show(job.libraryGuid));
        FUZZ_CHECK(job.consoleCommand == console, where + " console " + Show(job.consoleCommand));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::wstring> fields = fuzz::Fields(data, size);
    const std::wstring list = fields[0];
    const std::wstring temp = fields.size() > 1 ? fields[1] : L"C:\\Temp";
    const std::wstring program = fields.size() > 2 ? fields[2] : L"C:\\Setup\\Libs";
    const std::wstring console =
        fields.size() > 3 ? fields[3] : L"\"C:\\Server\\ORVIS Console\\Lattice.ORVISConsole.exe\"";

    const JobListBuild build = BuildJobs(list, temp, program, console);
    CheckBuild(build, list, temp, program, console);

    // Through the application object: the folders as the host reports them.
    testing::FakePlatform fakes;
    fakes.host.tempPath = temp + L"\\";
    fakes.host.modulePath = program + L"\\Libranto.exe";
    RunLog log(fakes.host);
    RunSettings settings;
    settings.standards = list;
    Messages shown(fakes.platform, log, settings);
    Trust trust(fakes.platform, log);
    ConsoleSession session(fakes.platform, log, settings, shown, trust);
    const JobListPhaseResult built = BuildJobList(settings, session.LogFolder(), console, fakes.platform, log, shown);
    const JobListBuild expected =
        BuildJobs(list, RemoveBackslash(fakes.host.tempPath), FolderOf(fakes.host.modulePath), console);
    FUZZ_CHECK(built.jobs == expected.jobs, "BuildJobList differs from BuildJobs for " + Show(list));
    const auto messages = fakes.ui.Messages();
    FUZZ_CHECK(messages.size() == (expected.stoppedAtUnknown ? 1u : 0u),
               std::to_string(messages.size()) + " message boxes for " + Show(list));
    if (!messages.empty())
        FUZZ_CHECK(messages[0].text == L"no standard name found" && messages[0].caption == L"Error",
                   "message " + Show(messages[0].text) + " caption " + Show(messages[0].caption));
    return 0;
}
