// Where the run's log and the console's logs are written. A name in a folder that other
// accounts may write to can be a link to any file; so every place is checked before it is
// used, the run log is written through the one handle that was checked, and the console's logs
// move to a folder of the run's own where the temporary folder is shared.
#include "app/LogPlace.h"

#include "common/Paths.h"
#include "common/SystemError.h"
#include "common/SystemFailure.h"
#include "common/Text.h"

namespace libranto {

namespace {

// Why an opened log file may not be written; nothing when it may.
std::optional<std::wstring> LogFileRejection(const LogFileFacts& facts, const TrustedAccounts& trusted)
{
    if (facts.informationFailure.Failed())
        return L"what it is cannot be read (" + SystemFailureWords(facts.informationFailure) + L")";
    if (facts.reparsePoint)
        return L"it is a link (a reparse point)";
    if (facts.links != 1)
        return FormatText(L"it has %d names (a hard link)", {static_cast<std::int32_t>(facts.links)});
    if (!SamePath(facts.finalPath, facts.asked))
        return L"it leads to " + ComparablePath(facts.finalPath);
    if (facts.ownerError != SYSTEM_ERROR_NONE)
        return L"its owner cannot be read (" + SystemErrorWords(facts.ownerError) + L")";
    if (!IsTrustedOwner(facts.ownerSid, trusted))
        return L"it belongs to another account (" + facts.ownerSid + L")";
    return std::nullopt;
}

// "20261215T090000Z" from "2026-12-15T09:00:00Z".
std::wstring CompactUtc(const std::wstring& utc)
{
    std::wstring compact;
    for (const wchar_t c : utc) {
        if (c != L'-' && c != L':')
            compact += c;
    }
    return compact;
}

std::wstring EightHexDigits(std::uint32_t value)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text(8, L'0');
    for (std::size_t i = 8; i-- > 0; value >>= 4)
        text[i] = digits[value & 0xF];
    return text;
}

constexpr const wchar_t* LOG_FILE_NAME = L"Libranto.log";

// A new name beside a refused log is tried this often: each has a random part, so a name that
// exists was most likely made to stop the run's log.
constexpr int NEW_NAME_ATTEMPTS = 5;

}  // namespace

std::wstring TempFolder(HostEnvironment& host)
{
    return RemoveBackslash(host.TempPath());
}

void LogPlace::OpenRunLog(const std::wstring& logFile)
{
    const std::wstring fallback = TempFolder(m_platform.host) + L"\\" + LOG_FILE_NAME;
    std::wstring note;
    if (!logFile.empty()) {
        // Made absolute now: the working directory changes around every console call.
        const std::wstring path = AbsolutePath(logFile, m_platform.host.CurrentDirectory());
        const Result result = OpenAt(path, true, {});
        if (result.opened)
            return;
        note = L"The run log cannot be written to " + MaskArgument(path) + L" (" + result.why + L"); it goes to " +
               fallback + L" instead.";
    }
    const Result result = OpenAt(fallback, false, note);
    // Nowhere left to say so but the record: without a log the run goes on unchanged.
    if (!result.opened)
        m_log.Nowhere(result.why);
}

LogPlace::Result LogPlace::OpenAt(const std::wstring& path, bool askedFor, const std::wstring& note)
{
    const std::wstring folder = FolderOf(path);
    const TrustedAccounts& trusted = m_trust.Accounts();
    // Only folders on a LOGFILE= path are made, and only SYSTEM, the administrators and this
    // run's account may change them.
    const FolderFacts place =
        m_platform.host.HoldLogFolder(folder, askedFor ? ProtectedFolderSddl(trusted.runAccountSid) : std::wstring());
    if (place.error != SYSTEM_ERROR_NONE)
        return {false, SystemErrorWords(place.error)};
    if (!SamePath(place.finalPath, place.asked))
        return {false, FormatText(L"the folder %s leads to %s", {place.folder, ComparablePath(place.finalPath)})};

    // Lines that say why this file and no other: first what befell its usual name, then the rest.
    std::vector<std::wstring> firstLines;
    // Whoever may delete, rename or change the permissions of the folder may swap it, or what it
    // lets a new file inherit, once the run lets go; adding files to it is what the file's own
    // checks are for.
    if (const std::optional<AccessFinding> finding =
            FindUntrustedAccess(place.security, ObjectLevel::FolderAbove, trusted)) {
        if (askedFor)
            return {false, FormatText(L"the folder %s is open to other accounts: %s",
                                      {place.folder, m_trust.Words(*finding)})};
        firstLines.push_back(FormatText(L"The temporary folder %s is open to other accounts (%s); the run log is "
                                        L"written there all the same, as no other place is left.",
                                        {place.folder, m_trust.Words(*finding)}));
    }
    if (!note.empty())
        firstLines.push_back(note);

    const LogFileFacts usual = m_platform.host.OpenLogFile(FileNameOf(path), false);
    std::wstring why;
    switch (usual.opened) {
    case LogFileFacts::Opened::NotCreated: return {false, SystemErrorWords(usual.error)};
    case LogFileFacts::Opened::Refused: why = L"it cannot be opened (" + SystemErrorWords(usual.error) + L")"; break;
    case LogFileFacts::Opened::Existing:
    case LogFileFacts::Opened::Created:
        if (const std::optional<std::wstring> rejection = LogFileRejection(usual, trusted)) {
            m_platform.host.CloseLogFile();
            why = *rejection;
            break;
        }
        if (const std::uint32_t error = m_log.Attach(path, firstLines); error != SYSTEM_ERROR_NONE) {
            m_platform.host.CloseLogFile();
            return {false, SystemErrorWords(error)};
        }
        return {true, {}};
    }

    // The usual name is left alone; a new name beside it, with a part nobody can know in
    // advance, cannot be one that was planted.
    const std::wstring stem =
        FormatText(L"Libranto-%s-%d-", {CompactUtc(m_platform.host.UtcTimestamp()),
                                        static_cast<std::int32_t>(m_platform.host.OwnProcess().mark.id)});
    std::wstring beside;
    LogFileFacts fresh;
    for (int attempt = 0; attempt < NEW_NAME_ATTEMPTS; ++attempt) {
        const std::optional<std::uint32_t> random = m_platform.host.RandomNumber();
        if (!random)
            return {false, why + L"; no new file could be made beside it (no random name could be made)"};
        beside = InFolder(folder, stem + EightHexDigits(*random) + L".log");
        fresh = m_platform.host.OpenLogFile(FileNameOf(beside), true);
        if (fresh.opened != LogFileFacts::Opened::NotCreated || fresh.error != SYSTEM_ERROR_FILE_EXISTS)
            break;
    }
    if (fresh.opened != LogFileFacts::Opened::Created)
        return {false, why + L"; no new file could be made beside it (" + SystemErrorWords(fresh.error) + L")"};
    if (const std::optional<std::wstring> rejection = LogFileRejection(fresh, trusted)) {
        m_platform.host.CloseLogFile();
        return {false, why + L"; the new file beside it is not usable either: " + *rejection};
    }
    firstLines.insert(
        firstLines.begin(),
        FormatText(L"The run log is not written to %s: %s; it is written here instead.", {MaskArgument(path), why}));
    if (const std::uint32_t error = m_log.Attach(beside, firstLines); error != SYSTEM_ERROR_NONE) {
        m_platform.host.CloseLogFile();
        return {false, why + L"; " + SystemErrorWords(error)};
    }
    return {true, {}};
}

std::wstring LogPlace::ConsoleLogFolderWithoutMaking()
{
    std::wstring temp = TempFolder(m_platform.host);
    if (temp.empty())
        return temp;
    const ObjectSecurity security = m_platform.host.FolderSecurity(temp);
    if (const std::optional<AccessFinding> finding =
            FindUntrustedAccess(security, ObjectLevel::Folder, m_trust.Accounts()))
        m_log.Write(FormatText(L"The temporary folder %s is open to other accounts (%s); a real run gives the "
                               L"console's logs a folder of its own there, which a check does not make: its job "
                               L"lines name the temporary folder.",
                               {temp, m_trust.Words(*finding, FindingDetail::Bare)}));
    return temp;
}

std::wstring LogPlace::ChooseConsoleLogFolder()
{
    std::wstring temp = TempFolder(m_platform.host);
    // No folder to judge, and none to make a folder in: the console's logs stay as they were.
    if (temp.empty())
        return temp;
    const ObjectSecurity security = m_platform.host.FolderSecurity(temp);
    const std::optional<AccessFinding> finding = FindUntrustedAccess(security, ObjectLevel::Folder, m_trust.Accounts());
    if (!finding)
        return temp;
    const std::wstring who = m_trust.Words(*finding, FindingDetail::Bare);
    const PrivateFolder own = m_platform.host.CreatePrivateFolder(temp, m_trust.Accounts().runAccountSid);
    if (own.failure.Failed()) {
        m_log.Write(
            FormatText(L"The temporary folder %s is open to other accounts (%s), and a folder of this run's own "
                       L"could not be made there (%s); the console's logs go to the temporary folder.",
                       {temp, who, SystemFailureWords(own.failure)}));
        return temp;
    }
    m_log.Write(FormatText(L"The temporary folder %s is open to other accounts (%s); the console's logs go to %s, a "
                           L"folder of this run's own.",
                           {temp, who, own.path}));
    return own.path;
}

}  // namespace libranto
