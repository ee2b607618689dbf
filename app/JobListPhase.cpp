// The job list phase: the requested standards become the jobs of the import loop.
#include "app/LibrantoApp.h"

#include "catalog/JobList.h"
#include "common/Paths.h"
#include "common/Text.h"

namespace libranto {

namespace {

// "[XYZ], [DIN]", as the log and the run's end name them.
std::wstring CodeList(const std::vector<std::wstring>& codes)
{
    std::wstring text;
    for (const std::wstring& code : codes)
        text += (text.empty() ? L"[" : L", [") + MaskArgument(code) + L"]";
    return text;
}

}  // namespace

RunEnd CLibrantoApp::JudgeAgainstTheRequest(RunEnd importEnd) const
{
    // The setup asked for libraries that are not there: whatever was installed, that is no success.
    if (m_unmetStandards.empty() || importEnd.cause != EndCause::Completed || !importEnd.resultCode ||
        !IsImportSuccess(*importEnd.resultCode))
        return importEnd;
    return {INVALID_ARGUMENT_RESULT, EndCause::InvalidArgument,
            L"the standards list names codes that got no job: " + CodeList(m_unmetStandards)};
}

void CLibrantoApp::BuildJobList(const std::wstring& standards)
{
    const JobListBuild build =
        BuildJobs(standards, ConsoleLogFolder(), FolderOf(m_platform.host.ModulePath()), m_strConsoleCommand);
    for (const LibraryJob& job : build.jobs) {
        m_jobs.push_back(job);
        m_log.Write(FormatText(L"Job %d: %s, archive %s, log %s, identifier %s",
                               {static_cast<std::int32_t>(m_jobs.size() - 1), job.libraryName, job.archivePath,
                                job.logPath, job.libraryGuid}));
    }
    if (build.stoppedAtUnknown) {
        m_log.Write(L"Unknown standard [" + MaskArgument(build.unknownToken) + L"]; the rest of the list is not read.");
        m_unmetStandards = build.unmetCodes;
        if (!m_unmetStandards.empty())
            m_log.Write(L"Requested standards that will not be installed: " + CodeList(m_unmetStandards));
        ShowMessage(FixedTextShown(FixedText::NoStandardName), FixedTextShown(FixedText::ErrorCaption), MSGBOX_OK);
    }
    m_log.Write(FormatText(L"Job list holds %d job(s).", {static_cast<std::int32_t>(m_jobs.size())}));
}

}  // namespace libranto
