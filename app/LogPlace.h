// Where the run's log and the console's logs are written, each place checked before it is used.
#pragma once

#include <string>

#include "app/Platform.h"
#include "app/RunLog.h"
#include "app/Trust.h"

namespace libranto {

// The temporary folder without its trailing backslash.
std::wstring TempFolder(HostEnvironment& host);

class LogPlace {
public:
    LogPlace(Platform& platform, RunLog& log, Trust& trust) : m_platform(platform), m_log(log), m_trust(trust) {}

    // The run log at logFile (LOGFILE=, made absolute) when given and usable, otherwise in the
    // temporary folder; with no usable place the run goes on without a log.
    void OpenRunLog(const std::wstring& logFile);
    // Where the console writes its logs (-L): the temporary folder, or a folder of this run's
    // own when other accounts may add files to the temporary folder.
    std::wstring ChooseConsoleLogFolder();
    // For a check, which makes nothing: the temporary folder, and a line saying when a real run
    // would give the console's logs a folder of its own there.
    std::wstring ConsoleLogFolderWithoutMaking();

private:
    struct Result {
        bool opened = false;
        std::wstring why;  // why the place was not used
    };
    // askedFor: a LOGFILE= path, whose missing folders are made and whose folder is refused when
    // other accounts may change it; note goes first into the log.
    Result OpenAt(const std::wstring& path, bool askedFor, const std::wstring& note);

    Platform& m_platform;
    RunLog& m_log;
    Trust& m_trust;
};

}  // namespace libranto
