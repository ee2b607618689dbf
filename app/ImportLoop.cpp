// The library import loop: each job checked, shown, imported and answered.
#include "app/CancelMark.h"
#include "app/LibrantoApp.h"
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

RunEnd CLibrantoApp::RunImportLoop()
{
    const auto n = static_cast<std::int32_t>(m_jobs.size());
    if (n == 0) {
        m_log.Write(L"No jobs: nothing to import.");
        return {0, EndCause::Completed, L"the job list is empty: nothing to import"};
    }
    // Any index but -1 must name a job; anything else would read past the list.
    if (m_nContinue != -1 && (m_nContinue < 0 || m_nContinue >= n)) {
        ShowMessage(FormatText(FixedTextShown(FixedText::InvalidContinue), {m_nContinue}),
                    FixedTextShown(FixedText::ErrorCaption), MSGBOX_ICONWARNING);
        return {INVALID_ARGUMENT_RESULT, EndCause::InvalidArgument,
                FormatText(L"CONTINUE=%d names no job (the list holds %d)", {m_nContinue, n})};
    }

    std::int32_t next = 0;
    std::int32_t r = 0;
    // A person's Cancel in a prompt ends the loop like any refusal, but is told apart at the end.
    EndCause cause = EndCause::Completed;
    std::wstring reason = L"every library processed is installed";
    for (;;) {
        const std::int32_t i = m_nContinue != -1 ? m_nContinue : next;
        const LibraryJob& job = m_jobs[static_cast<std::size_t>(i)];
        m_log.Write(FormatText(L"Job %d of %d selected: %s", {i, n, job.libraryName}));

        bool exists = false;
        if (m_bInstallCheck != 0) {
            exists = LibraryExists(job);
            if (m_consoleTimedOut)
                return *m_consoleTimedOut;
            m_log.Write(
                FormatText(L"Library %s %s", {job.libraryName, std::wstring(exists ? L"exists" : L"does not exist")}));
        }
        if (exists && n == 1) {
            m_log.Write(L"The only library is already installed: nothing to import.");
            return {0, EndCause::Completed, L"the only library is already installed"};
        }

        ProgressContent content;
        content.heading = FormatText(LoadText(exists ? IDS_ALREADY_INSTALLED : IDS_IMPORTING), {job.libraryName});
        content.count = FormatText(LoadText(n == 1 ? IDS_COUNT_ONE : IDS_COUNT_MANY), {i, n});
        content.archive = job.archivePath;
        content.range = n + 1;
        content.step = i + 1;
        content.onCancelClicked = [this] {
            WriteCancelMark(m_platform.registry);
            m_log.Write(L"Cancel clicked in the progress dialog.");
        };
        m_log.Write(FormatText(L"Progress dialog: [%s] [%s] bar %d of %d",
                               {content.heading, content.count, content.step, content.range}));
        std::unique_ptr<ProgressView> dialog;
        if (m_bQuiet)
            m_log.Write(L"Progress dialog not shown (quiet).");
        else if (!(dialog = m_platform.ui.ShowProgress(content)))
            m_log.Write(L"The progress dialog could not be created; the job goes on without it.");

        if (!exists) {
            for (;;) {
                r = ImportLibrary(job);
                if (m_consoleTimedOut)
                    break;
                m_log.Write(FormatText(L"Import of %s answered %d", {job.libraryName, r}));
                if (IsImportSuccess(r))
                    break;
                if (IsRefusedSignOn(r)) {
                    const Recovery recovery = RecoverCredentials(r);
                    if (recovery.action == Recovery::Action::Retry)
                        continue;
                    if (recovery.action == Recovery::Action::UserCancelled)
                        cause = EndCause::UserCancelled;
                    reason = FormatText(L"%s during the import of %s", {recovery.reason, job.libraryName});
                    m_nContinue = 0;
                    break;
                }
                ShowImportWarning(r);
                reason = FormatText(L"the import of %s answered %d", {job.libraryName, r});
                m_nContinue = 0;
                break;
            }
        }

        const bool cancelled = dialog && dialog->Cancelled();
        dialog.reset();
        m_log.Write(FormatText(L"Progress dialog closed%s", {std::wstring(cancelled ? L"; Cancel was pressed" : L"")}));
        if (cancelled)
            return {-2, EndCause::UserCancelled, L"Cancel was pressed in the progress dialog"};
        if (m_consoleTimedOut)
            return *m_consoleTimedOut;
        if (m_nContinue != -1)
            return {r, cause, reason};
        next = i + 1;
        if (next >= n)
            return {r, cause, reason};
    }
}

}  // namespace libranto
