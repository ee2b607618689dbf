// Who besides the administrators may change what the run hands to the server with the setup's
// rights: the console (with both passwords on its command line), the folders it loads from, the
// program's own folder with its archives, and who may read the deployment settings' passwords.
#include "app/Trust.h"

#include "app/ResultCodes.h"

#include "common/Paths.h"
#include "common/SystemError.h"
#include "common/SystemFailure.h"
#include "common/Text.h"
#include "env/FolderTree.h"
#include "ui/Language.h"

namespace libranto {

// Judges the permissions the platform has read and turns what it finds into log warnings or, for
// the console alone, into the run's end. FindUntrustedPlaces keeps the objects that have a
// finding; CheckProgramFolder and JudgeConsoleFile build on it, while WarnAboutSettingsReaders
// asks who can read one file. The trusted accounts come from Accounts, which reads them once, and
// findings are worded by Words. Naming an account can itself write to the log, so such a line
// comes before the one that uses the name.
std::vector<UntrustedPlace> FindUntrustedPlaces(const std::vector<SecuredObject>& objects,
                                                const TrustedAccounts& trusted)
{
    std::vector<UntrustedPlace> places;
    for (const SecuredObject& object : objects) {
        if (const std::optional<AccessFinding> finding = FindUntrustedAccess(object.security, object.level, trusted))
            places.push_back({object.path, *finding});
    }
    return places;
}

const TrustedAccounts& Trust::Accounts()
{
    // A result with failures is kept as well: the read is not repeated and its failures are logged
    // once. The reference returned stays good as long as this Trust, since m_accounts is not
    // assigned again.
    if (m_accounts)
        return *m_accounts;
    m_accounts = m_platform.security.ReadTrustedAccounts();
    if (m_accounts->runAccountFailure.Failed())
        m_log.Write(L"The run's own account could not be read (" + SystemFailureWords(m_accounts->runAccountFailure) +
                    L"); only SYSTEM, the administrators and TrustedInstaller are trusted.");
    if (m_accounts->administratorsFailure.Failed())
        m_log.Write(L"The members of the local Administrators group could not be listed (" +
                    SystemFailureWords(m_accounts->administratorsFailure) +
                    L"); no member left out is trusted as an owner.");
    return *m_accounts;
}

std::wstring Trust::AccountWords(const std::wstring& sid)
{
    // Nothing is remembered between calls: a SID met in several findings is looked up, and a
    // failure logged, each time.
    const AccountName account = m_platform.security.NameOfAccount(sid);
    if (account.failure.Failed())
        m_log.Write(L"The account " + sid + L" could not be named (" + SystemFailureWords(account.failure) +
                    L"); it is given by its SID.");
    return account.name.empty() ? sid : sid + L" (" + account.name + L")";
}

std::wstring Trust::Words(const AccessFinding& finding, FindingDetail detail)
{
    // Only Named asks the platform for account names; Bare puts in the SID as it stands and so
    // adds no lines to the log.
    const bool named = detail == FindingDetail::Named;
    switch (finding.cause) {
    case AccessFinding::Cause::NoDescriptor:
        return named ? L"its permissions cannot be read (" + UnreadDescriptorWords(finding) + L")"
                     : L"its access list cannot be read: " + UnreadDescriptorWords(finding);
    case AccessFinding::Cause::NullDacl:
        return named ? L"it has no access control list (a FAT or exFAT volume?), so every account may change it"
                     : L"it has no access list";
    case AccessFinding::Cause::Owner:
        return named
                   ? L"its owner " + AccountWords(finding.sid) + L" is no administrator and may change its permissions"
                   : L"it belongs to " + finding.sid;
    case AccessFinding::Cause::Entry: break;
    }
    return (named ? AccountWords(finding.sid) : finding.sid) + L" may " + AccessRightsText(finding.rights);
}

PhaseOutcome Trust::CheckProgramFolder()
{
    const std::wstring folder = FolderOf(m_platform.host.ModulePath());
    // The warning spells out the first place only and counts the others: three places give the
    // first one and "(and 2 more places)".
    const std::vector<UntrustedPlace> places =
        FindUntrustedPlaces(m_platform.security.ReadFolderSecurity(folder), Accounts());
    if (places.empty())
        return std::nullopt;
    // The archives and the settings go to the server with the setup's rights; whoever can change
    // them decides what the server receives. The run cannot tell a change apart, so it warns.
    m_log.Write(FormatText(L"Warning: accounts other than the administrators can change the program's folder or "
                           L"the files in it, which the console imports into the server with this run's rights: "
                           L"%s: %s%s",
                           {places.front().path, Words(places.front().finding),
                            places.size() > 1
                                ? FormatText(L" (and %d more places)", {static_cast<std::int32_t>(places.size() - 1)})
                                : std::wstring()}));
    // Empty after a warning too: what is found here does not end the run.
    return std::nullopt;
}

void Trust::WarnAboutSettingsReaders(const std::wstring& path)
{
    // A file whose permissions cannot be read, that has no access list or that has an untrusted
    // owner counts as a finding too, since each leaves open who can read it.
    const std::optional<AccessFinding> reader =
        FindUntrustedReader(m_platform.security.ReadFileSecurity(path), Accounts());
    if (!reader)
        return;
    m_log.Write(L"Warning: the deployment settings in " + path +
                L" hold a database password that accounts other than the administrators can read: " + Words(*reader));
}

namespace {

std::wstring FolderTreeWalkLine(const FolderTreeWalk& walk)
{
    const auto entries = static_cast<std::int32_t>(walk.entries);
    const auto milliseconds = static_cast<std::int32_t>(walk.milliseconds);
    // The two texts take their numbers in opposite order, entries first in the one and
    // milliseconds first in the other, so each argument list must be kept in step with its own
    // text.
    return walk.limit == FolderTreeLimit::None
               ? FormatText(L"Console trust: the console's folder and its subfolders hold %d entries, read in %d ms.",
                            {entries, milliseconds})
               : FormatText(L"Console trust: the console's folder tree was read in %d ms up to its bound (%d "
                            L"entries).",
                            {milliseconds, entries});
}

std::wstring FolderTreeBoundWords(const ConsoleFileFacts& facts)
{
    // Empty words mean that the walk met no bound, and JudgeConsoleFile then adds no line. The
    // Entries case names the folder of the console, the Levels case the place given in limitPath.
    switch (facts.tree.limit) {
    case FolderTreeLimit::None: break;
    case FolderTreeLimit::Entries:
        return FormatText(L"%s: its folder tree holds more than %d entries, more than are read, so what the rest "
                          L"allows is not known",
                          {FolderOf(facts.finalPath), static_cast<std::int32_t>(FOLDER_TREE_MOST_ENTRIES)});
    case FolderTreeLimit::Levels:
        return FormatText(L"%s: it lies more than %d folders below the console's folder, deeper than are read, so "
                          L"what it allows is not known",
                          {facts.tree.limitPath, static_cast<std::int32_t>(FOLDER_TREE_MOST_LEVELS)});
    }
    return {};
}

}  // namespace

PhaseOutcome Trust::JudgeConsoleFile(const std::wstring& console, const ConsoleFileFacts& facts, bool allowUnsafe)
{
    std::vector<UntrustedPlace> places;
    // A console that could not be opened has no objects to judge. The error becomes a single place
    // under the name the console was asked for, and so counts against the start like any other
    // finding.
    if (facts.openError != SYSTEM_ERROR_NONE) {
        AccessFinding finding;
        finding.error = facts.openError;
        places.push_back({console, finding});
    } else {
        places = FindUntrustedPlaces(facts.objects, Accounts());
        m_log.Write(FolderTreeWalkLine(facts.tree));
    }
    // Each reason against the console becomes one line, and a single line is enough to refuse it.
    // The two extra slots are for the bound and the share: two places plus both make four lines.
    std::vector<std::wstring> lines;
    lines.reserve(places.size() + 2);
    for (const UntrustedPlace& place : places)
        lines.push_back(place.path + L": " + Words(place.finding));
    // What lies past the walk's bound was not read, so it cannot be called safe.
    if (const std::wstring bound = FolderTreeBoundWords(facts); !bound.empty())
        lines.push_back(bound);
    // A share's own descriptor speaks of the file server's Administrators and SYSTEM, not ours.
    if (facts.openError == SYSTEM_ERROR_NONE && (IsSharePath(facts.finalPath) || IsSharePath(console)))
        lines.push_back(facts.finalPath +
                        L": it is on a share, whose permissions name the file server's administrators, not this "
                        L"machine's");
    // Judged on the lines, not on the places: a tree cut off at its bound, or a share, may have no
    // finding of its own and still must not pass.
    if (lines.empty()) {
        m_log.Write(FormatText(L"Console trust: only administrators can change %s, its folders and the files beside "
                               L"it (%d places read); it is held open until the run ends.",
                               {facts.finalPath, static_cast<std::int32_t>(facts.objects.size())}));
        return std::nullopt;
    }
    // Logged before allowUnsafe is looked at, so a run that accepts the console still leaves every
    // reason in the log.
    for (const std::wstring& line : lines)
        m_log.Write(L"Console trust: other accounts can change the server console: " + line);
    if (allowUnsafe) {
        m_log.Write(L"ALLOWUNSAFECONSOLE=1 accepts it: the console is started all the same.");
        return std::nullopt;
    }
    return RunEnd{UNUSABLE_CONSOLE_RESULT, EndCause::Failed,
                  L"accounts other than the administrators can change the server console, so it was not started: " +
                      lines.front()};
}

}  // namespace libranto
