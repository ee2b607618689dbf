// The application object: the run, which builds the settings and wires the run's parts together
// in their fixed order. Each part owns its own state, in a file named after it.
#pragma once

#include <cstdint>
#include <optional>

#include "app/ExitStatus.h"
#include "app/Messages.h"
#include "app/Platform.h"
#include "app/RunLock.h"
#include "app/RunLog.h"
#include "app/RunRecord.h"
#include "app/Settings.h"
#include "app/Trust.h"
#include "ui/Language.h"

namespace libranto {

// The error mode of an unattended run: SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
// SEM_NOOPENFILEERRORBOX, so that no system box waits for a person.
inline constexpr std::uint32_t UNATTENDED_ERROR_MODE = 0x8003;

class CLibrantoApp {
public:
    explicit CLibrantoApp(Platform& platform);
    ~CLibrantoApp() = default;
    CLibrantoApp(const CLibrantoApp&) = delete;
    CLibrantoApp& operator=(const CLibrantoApp&) = delete;

    // The whole job. Always false: no message loop follows.
    bool InitInstance();
    // The process exit status after InitInstance, by the Windows Installer conventions.
    int ExitStatus() const;

    RunLog& Log() { return m_log; }

private:
    // Every phase from the settings' checks to the imports, in their fixed order; how the run
    // ended.
    RunEnd RunPhases(const RunSettings& settings);
    // The settings once the log is open: the user interface's mode, the error mode, the server's
    // language and the defaults, logged; const from here on.
    RunSettings CompleteSettings(SettingsReader& reader);
    // In quiet and passive runs, no system box may wait for a person: not in this program and
    // not in the consoles, which inherit the error mode.
    void ApplyUnattendedErrorMode(const RunSettings& settings);
    // Records the end, lets go of the machine and writes the log's last line.
    void Finish(const RunEnd& end);
    // CHECK=: the check run in place of the phases, or the end of an invalid value; its record
    // and its last line.
    void RunCheck(SettingsReader& reader);

    Platform& m_platform;
    RunLog m_log;
    Trust m_trust;
    RunRecord m_record;
    RunLock m_runLock;
    // How the run ended; meaningful after InitInstance.
    RunEnd m_end;
    // A check's exit status, which no result code gives.
    std::optional<int> m_checkExitStatus;
};

}  // namespace libranto
