// The library import loop: each job checked, shown, imported and answered.
#include "app/CancelMark.h"
#include "app/LibrantoApp.h"
#include "common/SystemError.h"
#include "common/SystemFailure.h"
#include "common/Text.h"
#include "ui/StringTable.h"

namespace libranto {

void CLibrantoApp::ShowImportWarning(std::int32_t answer)
{
    int id = IDS_IMPORT_UNKNOWN_ERROR;
    switch (answer) {
    case IMPORT_CANNOT_STOP_IIS: id = IDS_CANNOT_STOP_IIS; break;
    case IMPORT_MASTER_NOT_MIGRATED: id = IDS_MASTER_NOT_MIGRATED; break;
    case IMPORT_FAILED: id = IDS_IMPORT_FAILED; break;
    case IMPORT_MASTER_OUT_OF_DATE: id = IDS_MASTER_OUT_OF_DATE; break;
    case SUBSCRIBING_WORKGROUP: id = IDS_SUBSCRIBING_WORKGROUP; break;
    default: break;
    }
    ShowMessage(LoadText(id), LoadText(IDS_ERROR), MSGBOX_ICONWARNING);
}

std::int32_t CLibrantoApp::ChooseJob(std::int32_t nextIndex, std::int32_t jobCount)
{
    // CONTINUE= names the one job to process; otherwise the jobs go in their order.
    const std::int32_t index = m_nContinue != -1 ? m_nContinue : nextIndex;
    m_log.Write(FormatText(L"Job %d of %d selected: %s",
                           {index, jobCount, m_jobs[static_cast<std::size_t>(index)].libraryName}));
    return index;
}

LibraryPresence CLibrantoApp::AskWhetherInstalled(const LibraryJob& job)
{
    if (m_bInstallCheck == 0)
        return {};
    LibraryPresence presence = LibraryExists(job);
    if (!presence.runEnd)
        m_log.Write(FormatText(L"Library %s %s",
                               {job.libraryName, std::wstring(presence.exists ? L"exists" : L"does not exist")}));
    return presence;
}

std::unique_ptr<ProgressView> CLibrantoApp::ShowJobProgress(const LibraryJob& job, std::int32_t index,
                                                            std::int32_t jobCount, bool installed)
{
    ProgressContent content;
    content.heading = FormatText(LoadText(installed ? IDS_ALREADY_INSTALLED : IDS_IMPORTING), {job.libraryName});
    // The count names the job's index, not its number: "0 of 13" for the first job. Kept as it
    // is on purpose: the setup's own dialogs count the same way.
    content.count = FormatText(LoadText(jobCount == 1 ? IDS_COUNT_ONE : IDS_COUNT_MANY), {index, jobCount});
    content.archive = job.archivePath;
    content.range = jobCount + 1;
    content.step = index + 1;
    content.onCancelClicked = [this] {
        const std::uint32_t markError = WriteCancelMark(m_platform.registry);
        m_log.Write(L"Cancel clicked in the progress dialog.");
        if (markError != SYSTEM_ERROR_NONE)
            m_log.Write(L"The Cancel mark for the setup could not be written (" + SystemErrorWords(markError) +
                        L"); the exit status still says that Cancel was pressed.");
    };
    m_log.Write(FormatText(L"Progress dialog: [%s] [%s] bar %d of %d",
                           {content.heading, content.count, content.step, content.range}));
    if (m_bQuiet) {
        m_log.Write(L"Progress dialog not shown (quiet).");
        return nullptr;
    }
    ShownProgress shown = m_platform.ui.ShowProgress(content);
    if (!shown.view)
        m_log.Write(L"The progress dialog could not be created (" + SystemFailureWords(shown.failure) +
                    L"); the job goes on without it.");
    return std::move(shown.view);
}

CLibrantoApp::JobImport CLibrantoApp::ImportWithRecovery(const LibraryJob& job)
{
    const RecoveredAnswer recovered = CallWithSignOnRecovery([&] {
        ConsoleAnswer answer = ImportLibrary(job);
        if (!answer.runEnd)
            m_log.Write(FormatText(L"Import of %s answered %d", {job.libraryName, answer.code}));
        return answer;
    });
    const std::int32_t answer = recovered.last.code;
    // No warning for a call that ended the run: the run ends with it once the job's dialog is
    // closed.
    if (recovered.last.runEnd)
        return {answer, std::nullopt, recovered.last.runEnd};
    if (recovered.stopped) {
        // A person's Cancel in a prompt ends the run like any refusal, but is told apart at its end.
        const Recovery& recovery = *recovered.stopped;
        m_nContinue = 0;
        return {answer,
                RunEnd{answer, recovery.EndCauseWhenStopped(),
                       FormatText(L"%s during the import of %s", {recovery.reason, job.libraryName})},
                std::nullopt};
    }
    if (IsImportSuccess(answer))
        return {answer, std::nullopt, std::nullopt};
    ShowImportWarning(answer);
    m_nContinue = 0;
    return {answer,
            RunEnd{answer, EndCause::Failed, FormatText(L"the import of %s answered %d", {job.libraryName, answer})},
            std::nullopt};
}

bool CLibrantoApp::CloseJobProgress(std::unique_ptr<ProgressView> dialog)
{
    const bool cancelled = dialog && dialog->Cancelled();
    dialog.reset();
    m_log.Write(FormatText(L"Progress dialog closed%s", {std::wstring(cancelled ? L"; Cancel was pressed" : L"")}));
    return cancelled;
}

RunEnd CLibrantoApp::RunImportLoop()
{
    const auto jobCount = static_cast<std::int32_t>(m_jobs.size());
    if (jobCount == 0) {
        m_log.Write(L"No jobs: nothing to import.");
        return {SUCCESS_RESULT, EndCause::Completed, L"the job list is empty: nothing to import"};
    }
    // Any index but -1 must name a job; anything else would read past the list.
    if (m_nContinue != -1 && (m_nContinue < 0 || m_nContinue >= jobCount)) {
        ShowMessage(FormatText(FixedTextShown(FixedText::InvalidContinue), {m_nContinue}),
                    FixedTextShown(FixedText::ErrorCaption), MSGBOX_ICONWARNING);
        return {INVALID_ARGUMENT_RESULT, EndCause::InvalidArgument,
                FormatText(L"CONTINUE=%d names no job (the list holds %d)", {m_nContinue, jobCount})};
    }

    // The result code is the answer of the last import that ran: a later job whose library was
    // already installed leaves it as it was.
    std::int32_t lastImportAnswer = SUCCESS_RESULT;
    const auto everyJobProcessed = [&lastImportAnswer]() -> RunEnd {
        return {lastImportAnswer, EndCause::Completed, L"every library processed is installed"};
    };
    std::int32_t nextIndex = 0;
    for (;;) {
        const std::int32_t index = ChooseJob(nextIndex, jobCount);
        const LibraryJob& job = m_jobs[static_cast<std::size_t>(index)];

        const LibraryPresence presence = AskWhetherInstalled(job);
        if (presence.runEnd)
            return *presence.runEnd;
        if (presence.exists && jobCount == 1) {
            m_log.Write(L"The only library is already installed: nothing to import.");
            return {SUCCESS_RESULT, EndCause::Completed, L"the only library is already installed"};
        }

        std::unique_ptr<ProgressView> dialog = ShowJobProgress(job, index, jobCount, presence.exists);
        JobImport imported;
        if (!presence.exists) {
            imported = ImportWithRecovery(job);
            lastImportAnswer = imported.answer;
        }
        // A Cancel takes effect once the job is over, and overrides whatever its import answered.
        if (CloseJobProgress(std::move(dialog)))
            return {CANCELLED_RESULT, EndCause::UserCancelled, L"Cancel was pressed in the progress dialog"};
        if (imported.runEnd)
            return *imported.runEnd;
        // CONTINUE= asked for this job alone, or a failed import set m_nContinue to 0: either
        // way the loop ends with this job.
        if (m_nContinue != -1)
            return imported.failure ? *imported.failure : everyJobProcessed();
        nextIndex = index + 1;
        if (nextIndex >= jobCount)
            return everyJobProcessed();
    }
}

}  // namespace libranto
