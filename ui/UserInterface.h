// The user-interface seam: everything the run shows or asks, and the few framework
// services it needs. The Win32 implementation lives in winapp/ and ui/*_win32.cpp.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/SystemFailure.h"
#include "ui/Language.h"

namespace libranto {

// Message box styles, valued as the platform values them.
inline constexpr unsigned MSGBOX_OK = 0x00000000;
inline constexpr unsigned MSGBOX_ICONWARNING = 0x00000030;
inline constexpr unsigned MSGBOX_ICONINFORMATION = 0x00000040;
inline constexpr unsigned MSGBOX_ICONMASK = 0x000000F0;
inline constexpr unsigned MSGBOX_TYPEMASK = 0x0000000F;

// Results of a modal dialog.
inline constexpr int DIALOG_OK = 1;
inline constexpr int DIALOG_CANCEL = 2;
inline constexpr int DIALOG_FAILED = -1;

enum class CredentialDialogKind { Server, Database };

// What one job's progress dialog shows.
struct ProgressContent {
    std::wstring heading;
    std::wstring archive;
    std::wstring count;
    int range = 0;
    int step = 0;
    // Called on every click of Cancel, after the flag is set; may be empty.
    std::function<void()> onCancelClicked;
};

// One job's progress dialog, shown while the object lives; destroyed with it.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    // True once the user has pressed Cancel.
    virtual bool Cancelled() const = 0;
};

// A credential dialog's answer, and why it could not be shown when it answers DIALOG_FAILED.
struct PromptOutcome {
    int result = DIALOG_CANCEL;
    SystemFailure failure;
};

// A progress dialog that shows, or why none could be created.
struct ShownProgress {
    std::unique_ptr<ProgressView> view;
    SystemFailure failure;
};

class UserInterface {
public:
    virtual ~UserInterface() = default;
    // Common controls and whatever else the dialogs need before the first window.
    virtual void PrepareFramework() = 0;
    // Whether a person could see the program's windows at all: false for a window station
    // that is not visible (a service, session 0, a task that runs with nobody logged on);
    // nothing when it cannot be told.
    virtual std::optional<bool> IsDesktopVisible() = 0;
    // The language of every text shown from now on: numbered texts and dialogs. English
    // until it is called.
    virtual void SetLanguage(UiLanguage language) = 0;
    // A numbered text of the program's string table in the language set, the English one
    // when the language has none of its own for the id; nothing when the id has no text.
    virtual std::optional<std::wstring> LoadNumberedText(int id) = 0;
    // A message box with no owner window; returns its answer.
    virtual int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned style) = 0;
    // Places the quit request with the code in the thread's queue.
    virtual void PostQuit(int exitCode) = 0;
    // Shows a credential dialog filled with user and password, modally, owned by the thread's
    // active window. On DIALOG_OK, user and password hold the boxes' texts; otherwise they are
    // left as they came. Answers DIALOG_OK, DIALOG_CANCEL or DIALOG_FAILED.
    virtual PromptOutcome RunCredentialDialog(CredentialDialogKind kind, std::wstring& user,
                                              std::wstring& password) = 0;
    // Creates and shows one job's progress dialog; no view when it cannot be created.
    virtual ShownProgress ShowProgress(const ProgressContent& content) = 0;
};

}  // namespace libranto
