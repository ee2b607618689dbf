// The job list phase: the requested standards become the jobs of the import loop.
#pragma once

#include <string>
#include <vector>

#include "app/ExitStatus.h"
#include "app/Messages.h"
#include "app/Platform.h"
#include "app/RunLog.h"
#include "catalog/LibraryJob.h"

namespace libranto {

struct JobListPhaseResult {
    std::vector<LibraryJob> jobs;
    // Codes of the standards list that got no job; a run that installed the rest is no success.
    std::vector<std::wstring> unmetStandards;
};

// The jobs of the standards list, each logged; an unknown code shows its message, and the jobs
// built before it run. Never ends the run.
JobListPhaseResult BuildJobList(const std::wstring& standards, const std::wstring& consoleLogFolder,
                                const std::wstring& consoleCommand, Platform& platform, RunLog& log,
                                Messages& messages);
// An import loop that succeeded is no success when the standards list named codes that got
// no job: it ends with INVALID_ARGUMENT_RESULT.
RunEnd JudgeAgainstTheRequest(RunEnd importEnd, const std::vector<std::wstring>& unmetStandards);

}  // namespace libranto
