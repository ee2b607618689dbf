// Trust in what the run hands to the server with the setup's rights: the accounts trusted, read
// once per run, and one wording of what another account may do, for every line that names a
// finding (the console, the program's folder, the deployment settings, the log's places).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/ExitStatus.h"
#include "app/Platform.h"
#include "app/RunLog.h"
#include "common/AccessRules.h"
#include "env/FileSecurity.h"

namespace libranto {

// One place that other accounts could change, and why; the whole list decides.
struct UntrustedPlace {
    std::wstring path;
    AccessFinding finding;
};
// Each object that an account other than the trusted ones may change, with its first finding,
// in the objects' order.
std::vector<UntrustedPlace> FindUntrustedPlaces(const std::vector<SecuredObject>& objects,
                                                const TrustedAccounts& trusted);

// How much a finding's words say: accounts by name and why it matters, or the bare SIDs, as
// the console-log folder's lines have always said it.
enum class FindingDetail { Named, Bare };

class Trust {
public:
    Trust(Platform& platform, RunLog& log) : m_platform(platform), m_log(log) {}

    // The accounts trusted, read at the first question; the log says why a part came back empty.
    const TrustedAccounts& Accounts();
    // "S-1-1-0 (Everyone) may write data", "its permissions cannot be read (...)".
    std::wstring Words(const AccessFinding& finding, FindingDetail detail = FindingDetail::Named);

    // The program's folder and the files in it that other accounts may change: a warning.
    [[nodiscard]] PhaseOutcome CheckProgramFolder();
    // Libranto.ini at path holds a password that other accounts may read: a warning.
    void WarnAboutSettingsReaders(const std::wstring& path);
    // Judges the held console file (console: as named) and logs what was found. The run's end
    // when it may not be started, unless allowUnsafe accepts it; no box is shown here.
    [[nodiscard]] PhaseOutcome JudgeConsoleFile(const std::wstring& console, const ConsoleFileFacts& facts,
                                                bool allowUnsafe);

private:
    // "S-1-1-0 (Everyone)": the SID text, and the name where it is known.
    std::wstring AccountWords(const std::wstring& sid);

    Platform& m_platform;
    RunLog& m_log;
    std::optional<TrustedAccounts> m_accounts;
};

}  // namespace libranto
