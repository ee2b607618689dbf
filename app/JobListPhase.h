// The job list phase: the requested standards become the jobs of the import loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ExitStatus.h"
#include "app/Messages.h"
#include "app/Platform.h"
#include "app/RunLog.h"
#include "app/Settings.h"
#include "catalog/LibraryJob.h"

namespace libranto {

struct JobListPhaseResult {
    std::vector<LibraryJob> jobs;
    // Codes of the standards list that got no job; a run that installed the rest is no success.
    std::vector<std::wstring> unmetStandards;
};

// The jobs of the standards list, each logged, then the run's plan in one line; an unknown code
// shows its message, and the jobs built before it run. Never ends the run.
JobListPhaseResult BuildJobList(const RunSettings& settings, const std::wstring& consoleLogFolder,
                                const std::wstring& consoleCommand, Platform& platform, RunLog& log,
                                Messages& messages);
// "Plan: ..." for the log: the jobs in their order, and what CONTINUE= and INSTALLCHECK= make of
// them.
std::wstring PlanLine(const std::vector<LibraryJob>& jobs, std::optional<std::int32_t> continueJob, bool installCheck);
// An import loop that succeeded is no success when the standards list named codes that got
// no job: it ends with INVALID_ARGUMENT_RESULT.
RunEnd JudgeAgainstTheRequest(RunEnd importEnd, const std::vector<std::wstring>& unmetStandards);

}  // namespace libranto
