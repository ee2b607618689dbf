// Turns the requested standards into the ordered list of library jobs.
#pragma once

#include <string>
#include <vector>

#include "catalog/LibraryJob.h"

namespace libranto {

struct JobListBuild {
    std::vector<LibraryJob> jobs;   // one per code read, in list order
    bool stoppedAtUnknown = false;  // a token was not a code; the rest was not read
    std::wstring unknownToken;
    // The codes that got no job: the unknown token and every one after it, in list order.
    // Empty tokens name no library and are not among them.
    std::vector<std::wstring> unmetCodes;
};

// Splits the ";"-separated list and builds a job for each code until the first token that is
// not one. tempFolder and programFolder come without a trailing backslash.
JobListBuild BuildJobs(const std::wstring& standards, const std::wstring& tempFolder, const std::wstring& programFolder,
                       const std::wstring& consoleCommand);

}  // namespace libranto
