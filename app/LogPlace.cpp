// Where the run's log and the console's logs are written. A name in a folder that other
// accounts may write to can be a link to any file; so every place is checked before it is
// used, the run log is written through the one handle that was checked, and the console's logs
// move to a folder of the run's own where the temporary folder is shared.
#include "app/LibrantoApp.h"
#include "common/PathIdentity.h"
#include "common/SystemError.h"
#include "common/Text.h"

namespace libranto {

namespace {

// Why an opened log file may not be written; nothing when it may.
std::optional<std::wstring> LogFileRejection(const LogFileFacts& facts, const TrustedAccounts& trusted)
{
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

std::wstring FolderOf(const std::wstring& path)
{
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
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

}  // namespace

CLibrantoApp::LogPlaceResult CLibrantoApp::OpenLogAt(const std::wstring& path, bool makeFolders)
{
    const std::wstring folder = FolderOf(path);
    const FolderFacts place = m_platform.host.InspectLogFolder(folder, makeFolders);
    if (place.error != SYSTEM_ERROR_NONE)
        return {false, SystemErrorWords(place.error)};
    if (!SamePath(place.finalPath, place.asked))
        return {false, FormatText(L"the folder %s leads to %s", {place.folder, ComparablePath(place.finalPath)})};

    const TrustedAccounts trusted = m_platform.host.RunTrustedAccounts();
    const LogFileFacts usual = m_platform.host.OpenLogFile(path, false);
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
        if (const std::uint32_t error = m_log.Attach(path, {}); error != SYSTEM_ERROR_NONE) {
            m_platform.host.CloseLogFile();
            return {false, SystemErrorWords(error)};
        }
        return {true, {}};
    }

    // The usual name is left alone; a new name beside it cannot be one that was planted.
    const std::wstring beside =
        FormatText(L"%s\\Libranto-%s-%d.log", {folder, CompactUtc(m_platform.host.UtcTimestamp()),
                                               static_cast<std::int32_t>(m_platform.host.OwnProcess().id)});
    const LogFileFacts fresh = m_platform.host.OpenLogFile(beside, true);
    if (fresh.opened != LogFileFacts::Opened::Created)
        return {false, why + L"; no new file could be made beside it (" + SystemErrorWords(fresh.error) + L")"};
    if (const std::optional<std::wstring> rejection = LogFileRejection(fresh, trusted)) {
        m_platform.host.CloseLogFile();
        return {false, why + L"; the new file beside it is not usable either: " + *rejection};
    }
    const std::wstring first =
        FormatText(L"The run log is not written to %s: %s; it is written here instead.", {MaskArgument(path), why});
    if (const std::uint32_t error = m_log.Attach(beside, first); error != SYSTEM_ERROR_NONE) {
        m_platform.host.CloseLogFile();
        return {false, why + L"; " + SystemErrorWords(error)};
    }
    return {true, {}};
}

std::wstring CLibrantoApp::ConsoleLogFolder()
{
    if (m_consoleLogFolder)
        return *m_consoleLogFolder;
    std::wstring temp = TempFolder();
    m_consoleLogFolder = temp;
    // No folder to judge, and none to make a folder in: the console's logs stay as they were.
    if (temp.empty())
        return temp;
    const ObjectSecurity security = m_platform.host.FolderSecurity(temp);
    const std::optional<AccessFinding> finding =
        FindUntrustedAccess(security, ObjectLevel::Folder, m_platform.host.RunTrustedAccounts());
    if (!finding)
        return temp;
    std::wstring who;
    switch (finding->cause) {
    case AccessFinding::Cause::NoDescriptor:
        who = L"its access list cannot be read: " + SystemErrorWords(finding->error);
        break;
    case AccessFinding::Cause::NullDacl: who = L"it has no access list"; break;
    case AccessFinding::Cause::Owner: who = L"it belongs to " + finding->sid; break;
    case AccessFinding::Cause::Entry: who = finding->sid + L" may " + AccessRightsText(finding->rights); break;
    }
    const PrivateFolder own = m_platform.host.CreatePrivateFolder(temp);
    if (own.error != SYSTEM_ERROR_NONE) {
        m_log.Write(
            FormatText(L"The temporary folder %s is open to other accounts (%s), and a folder of this run's own "
                       L"could not be made there (%s); the console's logs go to the temporary folder.",
                       {temp, who, SystemErrorWords(own.error)}));
        return temp;
    }
    m_log.Write(FormatText(L"The temporary folder %s is open to other accounts (%s); the console's logs go to %s, a "
                           L"folder of this run's own.",
                           {temp, who, own.path}));
    m_consoleLogFolder = own.path;
    return own.path;
}

}  // namespace libranto
