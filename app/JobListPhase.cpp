// The job list phase: the requested standards become the jobs of the import loop.
#include "app/LibrantoApp.h"

#include "catalog/JobList.h"
#include "common/Text.h"

namespace libranto {

void CLibrantoApp::BuildJobList(const std::wstring& standards)
{
    const JobListBuild build =
        BuildJobs(standards, TempFolder(), RemoveFileSpec(m_platform.host.ModulePath()), m_strConsoleCommand);
    for (const LibraryJob& job : build.jobs) {
        m_jobs.push_back(job);
        m_log.Write(FormatText(L"Job %d: %s, archive %s, log %s, identifier %s",
                               {static_cast<std::int32_t>(m_jobs.size() - 1), job.libraryName, job.archivePath,
                                job.logPath, job.libraryGuid}));
    }
    if (build.stoppedAtUnknown) {
        m_log.Write(L"Unknown standard [" + MaskArgument(build.unknownToken) + L"]; the rest of the list is not read.");
        for (const std::wstring& code : build.unmetCodes)
            m_strUnmetStandards += (m_strUnmetStandards.empty() ? L"[" : L", [") + MaskArgument(code) + L"]";
        if (!m_strUnmetStandards.empty())
            m_log.Write(L"Requested standards that will not be installed: " + m_strUnmetStandards);
        ShowMessage(FixedTextShown(FixedText::NoStandardName), FixedTextShown(FixedText::ErrorCaption), MSGBOX_OK);
    }
    m_log.Write(FormatText(L"Job list holds %d job(s).", {static_cast<std::int32_t>(m_jobs.size())}));
}

}  // namespace libranto
