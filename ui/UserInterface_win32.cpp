/*
 * Carries requests for prompts, messages and progress to Win32 and hands back plain results that
 * hold no window handles. The language set through SetLanguage is the state the methods share: it
 * selects the numbered texts and is passed to a dialog before its window is made, so it has to be
 * set before anything it should affect. A credential prompt blocks until it is answered, while the
 * progress window is modeless and lives as long as the view handed back.
 */
#include "ui/UserInterface_win32.h"

#include "ui/CredentialDialogs_win32.h"
#include "ui/ProgressDialog_win32.h"
#include "winapp/Windows_win32.h"

namespace libranto {

namespace {

class Win32ProgressView : public ProgressView {
public:
    explicit Win32ProgressView(std::unique_ptr<CProgressDialog> dialog) : m_dialog(std::move(dialog)) {}
    // Takes the window down while the dialog object is still whole; the member itself is freed
    // only after this body.
    ~Win32ProgressView() override { m_dialog->DestroyWindow(); }
    Win32ProgressView(const Win32ProgressView&) = delete;
    Win32ProgressView& operator=(const Win32ProgressView&) = delete;
    bool Cancelled() const override { return m_dialog->m_bCancelled; }

private:
    std::unique_ptr<CProgressDialog> m_dialog;
};

// user and password go in as the dialog's starting values and are written back only on DIALOG_OK,
// so a cancelled or failed prompt leaves the caller's strings as they were.
PromptOutcome RunPrompt(CCredentialDialog& dialog, std::wstring& user, std::wstring& password)
{
    dialog.m_strUser = user;
    dialog.m_strPassword = password;
    const int result = static_cast<int>(dialog.DoModal());
    if (result == DIALOG_OK) {
        user = dialog.m_strUser;
        password = dialog.m_strPassword;
    }
    return {result, result == DIALOG_FAILED ? dialog.CreateFailure() : SystemFailure{}};
}

}  // namespace

void Win32UserInterface::PrepareFramework()
{
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES;
    ::InitCommonControlsEx(&controls);
}

std::optional<bool> Win32UserInterface::IsDesktopVisible()
{
    // Not to be closed: the process's own window station.
    HWINSTA station = ::GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    // "Unknown" is kept apart from "not visible": nullopt means the station could not be queried,
    // false that its flag was read and is clear.
    if (station == nullptr || !::GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr))
        return std::nullopt;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void Win32UserInterface::SetLanguage(UiLanguage language)
{
    m_language = LanguageResourceId(language);
}

std::optional<std::wstring> Win32UserInterface::LoadNumberedText(int id)
{
    return LoadProgramString(id, m_language);
}

int Win32UserInterface::ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned style)
{
    return ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), style);
}

void Win32UserInterface::PostQuit(int exitCode)
{
    ::PostQuitMessage(exitCode);
}

PromptOutcome Win32UserInterface::RunCredentialDialog(CredentialDialogKind kind, std::wstring& user,
                                                      std::wstring& password)
{
    if (kind == CredentialDialogKind::Server) {
        CArkiveUserPasswordDialog dialog;
        dialog.SetLanguage(m_language);
        return RunPrompt(dialog, user, password);
    }
    CSaUserPasswordDialog dialog;
    dialog.SetLanguage(m_language);
    return RunPrompt(dialog, user, password);
}

ShownProgress Win32UserInterface::ShowProgress(const ProgressContent& content)
{
    auto dialog = std::make_unique<CProgressDialog>();
    dialog->SetLanguage(m_language);
    // The content is in place before Create, because creation sends WM_INITDIALOG before it
    // returns.
    dialog->SetHeading(content.heading);
    dialog->m_strArchive = content.archive;
    dialog->m_strCount = content.count;
    dialog->m_nRange = content.range;
    dialog->m_nStep = content.step;
    dialog->m_onCancelClicked = content.onCancelClicked;
    if (!dialog->Create(nullptr))
        return {nullptr, dialog->CreateFailure()};
    ::ShowWindow(dialog->Window(), SW_SHOW);
    return {std::make_unique<Win32ProgressView>(std::move(dialog)), {}};
}

}  // namespace libranto
