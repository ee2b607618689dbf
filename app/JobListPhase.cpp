// The job list phase: the requested standards become the jobs of the import loop.
#include "app/JobListPhase.h"

#include "app/ResultCodes.h"

#include "catalog/JobList.h"
#include "common/Paths.h"
#include "common/Text.h"
#include "ui/StringTable.h"

namespace libranto {

namespace {

// "[XYZ], [DIN]", as the log and the run's end name them.
std::wstring CodeList(const std::vector<std::wstring>& codes)
{
    // An empty list gives an empty text. The separator depends on whether text is still empty,
    // which works even for an empty code, since that already adds its brackets.
    std::wstring text;
    for (const std::wstring& code : codes)
        text += (text.empty() ? L"[" : L", [") + MaskArgument(code) + L"]";
    return text;
}

}  // namespace

// Builds the line from three parts: the jobs, the CONTINUE= choice and the INSTALLCHECK= choice.
// Jobs A and B with CONTINUE=1 give "Plan: 2 job(s) in this order: 0 A, 1 B; CONTINUE=1: job 1 (B)
// alone", then the INSTALLCHECK= part.
std::wstring PlanLine(const std::vector<LibraryJob>& jobs, std::optional<std::int32_t> continueJob, bool installCheck)
{
    const auto count = static_cast<std::int32_t>(jobs.size());
    std::wstring line;
    if (jobs.empty()) {
        line = L"Plan: no jobs, nothing to import";
    } else {
        line = FormatText(L"Plan: %d job(s) in this order:", {count});
        for (std::size_t index = 0; index < jobs.size(); ++index)
            line += FormatText(L"%s %d %s", {std::wstring(index == 0 ? L"" : L","), static_cast<std::int32_t>(index),
                                             jobs[index].code});
    }
    // The range is tested before the job is indexed. With no jobs even CONTINUE=0 falls to the
    // last branch, because 0 is not below a count of 0.
    if (!continueJob)
        line += L"; CONTINUE=-1: each job in turn";
    else if (*continueJob >= 0 && *continueJob < count)
        line += FormatText(L"; CONTINUE=%d: job %d (%s) alone",
                           {*continueJob, *continueJob, jobs[static_cast<std::size_t>(*continueJob)].code});
    else
        line += FormatText(L"; CONTINUE=%d: names no job, so none runs", {*continueJob});
    line += installCheck ? L"; INSTALLCHECK=1: a library the server already has is not imported again"
                         : L"; INSTALLCHECK=0: each library is imported without asking whether the server has it";
    return line;
}

// Only a completed run with a success code is overruled. A failure, a cancel or an end without a
// result code passes through unchanged, so its own cause is what gets reported.
RunEnd JudgeAgainstTheRequest(RunEnd importEnd, const std::vector<std::wstring>& unmetStandards)
{
    // The setup asked for libraries that are not there: whatever was installed, that is no success.
    if (unmetStandards.empty() || importEnd.cause != EndCause::Completed || !importEnd.resultCode ||
        !IsImportSuccess(*importEnd.resultCode))
        return importEnd;
    // The cause matters as much as the code: ExitStatusFor turns InvalidArgument into 1639, where
    // Completed with a success code would give 0.
    return {INVALID_ARGUMENT_RESULT, EndCause::InvalidArgument,
            L"the standards list names codes that got no job: " + CodeList(unmetStandards)};
}

JobListPhaseResult BuildJobList(const RunSettings& settings, const std::wstring& consoleLogFolder,
                                const std::wstring& consoleCommand, Platform& platform, RunLog& log, Messages& messages)
{
    const JobListBuild build =
        BuildJobs(settings.standards, consoleLogFolder, FolderOf(platform.host.ModulePath()), consoleCommand);
    JobListPhaseResult result;
    // The number logged is the job's index after it is added, so the first is job 0, the same
    // numbering that CONTINUE= uses.
    for (const LibraryJob& job : build.jobs) {
        result.jobs.push_back(job);
        log.Write(FormatText(L"Job %d: %s, archive %s, log %s, identifier %s",
                             {static_cast<std::int32_t>(result.jobs.size() - 1), job.libraryName, job.archivePath,
                              job.logPath, job.libraryGuid}));
    }
    // unmetStandards is filled only here. When the whole list was understood it stays empty, and
    // JudgeAgainstTheRequest then leaves the import's end alone.
    if (build.stoppedAtUnknown) {
        log.Write(L"Unknown standard [" + MaskArgument(build.unknownToken) + L"]; the rest of the list is not read.");
        result.unmetStandards = build.unmetCodes;
        if (!result.unmetStandards.empty())
            log.Write(L"Requested standards that will not be installed: " + CodeList(result.unmetStandards));
        messages.Show(messages.Text(IDS_NO_STANDARD), messages.Text(IDS_ERROR), MSGBOX_OK);
    }
    log.Write(FormatText(L"Job list holds %d job(s).", {static_cast<std::int32_t>(result.jobs.size())}));
    // An out-of-range CONTINUE= is only described here; ImportLoop::Run is what refuses it, and
    // only when there are jobs.
    log.Write(PlanLine(result.jobs, settings.continueJob, settings.installCheck));
    return result;
}

}  // namespace libranto
