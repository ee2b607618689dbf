// The library import loop: each job checked, shown, imported and answered.
#include "app/ImportLoop.h"
#include "app/CancelMark.h"
#include "app/ResultCodes.h"
#include "common/SystemError.h"
#include "common/SystemFailure.h"
#include "common/Text.h"
#include "ui/StringTable.h"

namespace libranto {

void ImportLoop::ShowImportWarning(std::int32_t answer)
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
    m_messages.Show(m_messages.Text(id), m_messages.Text(IDS_ERROR), MSGBOX_ICONWARNING);
}

std::size_t ImportLoop::ChooseJob(std::size_t nextIndex)
{
    // CONTINUE= names the one job to process (Run checked that it names one); otherwise the jobs
    // go in their order.
    const std::size_t index = m_settings.continueJob ? static_cast<std::size_t>(*m_settings.continueJob) : nextIndex;
    m_log.Write(FormatText(L"Job %d of %d selected: %s",
                           {static_cast<std::int32_t>(index), JobCount(), m_jobs[index].libraryName}));
    return index;
}

LibraryPresence ImportLoop::AskWhetherInstalled(const LibraryJob& job)
{
    if (!m_settings.installCheck)
        return {};
    LibraryPresence presence = m_session.LibraryExists(job);
    if (!presence.runEnd)
        m_log.Write(FormatText(L"Library %s %s",
                               {job.libraryName, std::wstring(presence.exists ? L"exists" : L"does not exist")}));
    return presence;
}

std::unique_ptr<ProgressView> ImportLoop::ShowJobProgress(const LibraryJob& job, std::size_t jobIndex, bool installed)
{
    const auto index = static_cast<std::int32_t>(jobIndex);
    const std::int32_t jobCount = JobCount();
    ProgressContent content;
    content.heading = FormatText(m_messages.Text(installed ? IDS_ALREADY_INSTALLED : IDS_IMPORTING), {job.libraryName});
    // The count names the job's index, not its number: "0 of 13" for the first job. Kept as it
    // is on purpose: the setup's own dialogs count the same way.
    content.count = FormatText(m_messages.Text(jobCount == 1 ? IDS_COUNT_ONE : IDS_COUNT_MANY), {index, jobCount});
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
    if (m_settings.quiet) {
        m_log.Write(L"Progress dialog not shown (quiet).");
        return nullptr;
    }
    ShownProgress shown = m_platform.ui.ShowProgress(content);
    if (!shown.view)
        m_log.Write(L"The progress dialog could not be created (" + SystemFailureWords(shown.failure) +
                    L"); the job goes on without it.");
    return std::move(shown.view);
}

LibraryState ImportLoop::StateOfRunEnd(const RunEnd& end)
{
    return end.resultCode == CONSOLE_TIMEOUT_RESULT ? LibraryState::TimeLimit : LibraryState::ImportFailed;
}

ImportLoop::JobImport ImportLoop::ImportWithRecovery(const LibraryJob& job)
{
    const RecoveredAnswer recovered = m_session.CallWithSignOnRecovery([&] {
        ConsoleAnswer answer = m_session.ImportLibrary(job);
        if (!answer.runEnd)
            m_log.Write(FormatText(L"Import of %s answered %d", {job.libraryName, answer.code}));
        return answer;
    });
    const std::int32_t answer = recovered.last.code;
    // No warning for a call that ended the run: the run ends with it once the job's dialog is
    // closed.
    if (recovered.last.runEnd)
        return {answer, std::nullopt, recovered.last.runEnd, StateOfRunEnd(*recovered.last.runEnd)};
    if (recovered.stopped) {
        // A person's Cancel in a prompt ends the run like any refusal, but is told apart at its end.
        const Recovery& recovery = *recovered.stopped;
        const EndCause cause = recovery.EndCauseWhenStopped();
        return {answer,
                RunEnd{answer, cause, FormatText(L"%s during the import of %s", {recovery.reason, job.libraryName})},
                std::nullopt, cause == EndCause::UserCancelled ? LibraryState::Cancelled : LibraryState::ImportFailed};
    }
    if (IsImportSuccess(answer))
        return {answer, std::nullopt, std::nullopt, LibraryState::Imported};
    ShowImportWarning(answer);
    return {answer,
            RunEnd{answer, EndCause::Failed, FormatText(L"the import of %s answered %d", {job.libraryName, answer})},
            std::nullopt, LibraryState::ImportFailed};
}

bool ImportLoop::CloseJobProgress(std::unique_ptr<ProgressView> dialog)
{
    const bool cancelled = dialog && dialog->Cancelled();
    dialog.reset();
    m_log.Write(FormatText(L"Progress dialog closed%s", {std::wstring(cancelled ? L"; Cancel was pressed" : L"")}));
    return cancelled;
}

RunEnd ImportLoop::Run()
{
    const std::int32_t jobCount = JobCount();
    if (jobCount == 0) {
        m_log.Write(L"No jobs: nothing to import.");
        return {SUCCESS_RESULT, EndCause::Completed, L"the job list is empty: nothing to import"};
    }
    m_record.RecordJobs(m_jobs);
    // CONTINUE= must name a job; anything else would read past the list.
    if (const std::optional<std::int32_t> only = m_settings.continueJob; only && (*only < 0 || *only >= jobCount)) {
        m_messages.Show(FormatText(m_messages.Text(IDS_INVALID_CONTINUE), {*only}), m_messages.Text(IDS_ERROR),
                        MSGBOX_ICONWARNING);
        return {INVALID_ARGUMENT_RESULT, EndCause::InvalidArgument,
                FormatText(L"CONTINUE=%d names no job (the list holds %d)", {*only, jobCount})};
    }

    // The result code is the answer of the last import that ran: a later job whose library was
    // already installed leaves it as it was.
    std::int32_t lastImportAnswer = SUCCESS_RESULT;
    const auto everyJobProcessed = [&lastImportAnswer]() -> RunEnd {
        return {lastImportAnswer, EndCause::Completed, L"every library processed is installed"};
    };
    std::size_t nextIndex = 0;
    for (;;) {
        const std::size_t index = ChooseJob(nextIndex);
        const LibraryJob& job = m_jobs[index];
        m_record.RecordLibraryState(job, LibraryState::UnderWay);

        const LibraryPresence presence = AskWhetherInstalled(job);
        if (presence.runEnd) {
            m_record.RecordLibraryState(job, StateOfRunEnd(*presence.runEnd), presence.runEnd->resultCode.value_or(0));
            return *presence.runEnd;
        }
        if (presence.exists)
            m_record.RecordLibraryState(job, LibraryState::AlreadyInstalled);
        if (presence.exists && jobCount == 1) {
            m_log.Write(L"The only library is already installed: nothing to import.");
            return {SUCCESS_RESULT, EndCause::Completed, L"the only library is already installed"};
        }

        std::unique_ptr<ProgressView> dialog = ShowJobProgress(job, index, presence.exists);
        JobImport imported;
        if (!presence.exists) {
            imported = ImportWithRecovery(job);
            lastImportAnswer = imported.answer;
            m_record.RecordLibraryState(job, imported.state, imported.answer);
        }
        // A Cancel takes effect once the job is over, and overrides whatever its import answered.
        if (CloseJobProgress(std::move(dialog)))
            return {CANCELLED_RESULT, EndCause::UserCancelled, L"Cancel was pressed in the progress dialog"};
        if (imported.runEnd)
            return *imported.runEnd;
        // A failed import, or a prompt nobody answered, ends the loop after its job.
        if (imported.failure)
            return *imported.failure;
        // CONTINUE= asked for this job alone.
        if (m_settings.continueJob)
            return everyJobProcessed();
        nextIndex = index + 1;
        if (nextIndex >= m_jobs.size())
            return everyJobProcessed();
    }
}

}  // namespace libranto
