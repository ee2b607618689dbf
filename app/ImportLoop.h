// The import loop: the jobs, each checked, shown in its progress dialog, imported and answered;
// Cancel in the dialog ends the run once the job is over.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/ConsoleSession.h"
#include "app/ExitStatus.h"
#include "app/Messages.h"
#include "app/Platform.h"
#include "app/ResultCodes.h"
#include "app/RunLog.h"
#include "app/RunRecord.h"
#include "app/Settings.h"
#include "catalog/LibraryJob.h"

namespace libranto {

class ImportLoop {
public:
    ImportLoop(Platform& platform, RunLog& log, const RunSettings& settings, Messages& messages,
               ConsoleSession& session, RunRecord& record, std::vector<LibraryJob> jobs)
        : m_platform(platform),
          m_log(log),
          m_settings(settings),
          m_messages(messages),
          m_session(session),
          m_record(record),
          m_jobs(std::move(jobs))
    {
    }

    // Every job in turn, or the CONTINUE= job alone; always the run's end. The result code is
    // the answer of the last import that ran. What became of each library goes into the run's
    // record as the loop goes.
    [[nodiscard]] RunEnd Run();

private:
    // An import, made again after a refused sign-on as recovery decides.
    struct JobImport {
        std::int32_t answer = SUCCESS_RESULT;  // the last import call's
        // It failed, or no prompt was answered: how the run ends, after this job.
        PhaseOutcome failure;
        // The call ended the run (CONSOLETIMEOUT=, an unsafe console).
        PhaseOutcome runEnd;
        LibraryState state = LibraryState::Imported;
    };
    // What a console call that ended the run made of its job's library.
    static LibraryState StateOfRunEnd(const RunEnd& end);
    // The job to process: the CONTINUE= job, or the next in the list.
    std::size_t ChooseJob(std::size_t nextIndex);
    // Whether the library is already in the server; never asked with INSTALLCHECK=0.
    LibraryPresence AskWhetherInstalled(const LibraryJob& job);
    // The job's progress dialog; none in quiet runs or when it cannot be created.
    std::unique_ptr<ProgressView> ShowJobProgress(const LibraryJob& job, std::size_t index, bool installed);
    // A failed import shows its warning.
    JobImport ImportWithRecovery(const LibraryJob& job);
    void ShowImportWarning(std::int32_t answer);
    // Closes the dialog; whether Cancel was pressed while it was up.
    bool CloseJobProgress(std::unique_ptr<ProgressView> dialog);
    std::int32_t JobCount() const { return static_cast<std::int32_t>(m_jobs.size()); }

    Platform& m_platform;
    RunLog& m_log;
    const RunSettings& m_settings;
    Messages& m_messages;
    ConsoleSession& m_session;
    RunRecord& m_record;
    const std::vector<LibraryJob> m_jobs;
};

}  // namespace libranto
