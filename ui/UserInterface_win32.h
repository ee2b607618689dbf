// The user-interface seam over user32 and the common controls: the program's own string
// table, message boxes, the credential prompts and the progress dialog.
#pragma once

#include "ui/UserInterface.h"
#include "winapp/Module_win32.h"

namespace libranto {

class Win32UserInterface : public UserInterface {
public:
    // The progress-bar class and the standard controls.
    void PrepareFramework() override;
    // From the process's window station's WSF_VISIBLE flag.
    std::optional<bool> IsDesktopVisible() override;
    // Texts and dialog templates are then loaded by that language's resource id.
    void SetLanguage(UiLanguage language) override;
    // From the program's own module, read whole; nothing when the id has no text.
    std::optional<std::wstring> LoadNumberedText(int id) override;
    int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned style) override;
    void PostQuit(int exitCode) override;
    PromptOutcome RunCredentialDialog(CredentialDialogKind kind, std::wstring& user, std::wstring& password) override;
    // Modeless, without parent, shown at once; null when the window cannot be created.
    ShownProgress ShowProgress(const ProgressContent& content) override;

private:
    LANGID m_language = PROGRAM_BASE_LANGUAGE;
};

}  // namespace libranto
