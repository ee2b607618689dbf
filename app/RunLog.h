// The run log: one timestamped UTF-8 line per event, appended to the one file the platform
// keeps open for the whole run. Lines written before the log's place is known are kept and
// written first. A log that cannot be written never
// changes the run. Passwords never reach it: callers mask them where they stand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/PasswordMask.h"
#include "env/HostEnvironment.h"

namespace libranto {

class RunLog {
public:
    explicit RunLog(HostEnvironment& host) : m_host(host) {}

    // Starts writing to the file the platform keeps open (HostEnvironment::OpenLogFile), which
    // path names: firstLines, then the lines kept so far. The platform's error when the file
    // cannot be written (the lines stay kept for another place).
    [[nodiscard]] std::uint32_t Attach(const std::wstring& path, const std::vector<std::wstring>& firstLines);
    // No place could take the log: why, for the run's record.
    void Nowhere(const std::wstring& why) { m_nowhere = why; }
    void Write(const std::wstring& text);
    // Forgets the lines kept so far, before the log has a place.
    void DiscardPending() { m_pending.clear(); }
    const std::wstring& Path() const { return m_path; }
    // The file written, or why there is none, for the run's record.
    std::wstring RecordName() const
    {
        return m_open ? m_path : L"(none could be written" + (m_nowhere.empty() ? L"" : L": " + m_nowhere) + L")";
    }

private:
    HostEnvironment& m_host;
    std::wstring m_path;
    std::wstring m_nowhere;
    bool m_open = false;
    std::string m_pending;

    std::string Line(const std::wstring& text);
};

}  // namespace libranto
