// The dialog base of our application layer: a window made from a dialog template of the
// program's resources, shown modeless or modal, whose messages reach virtual members.
#pragma once

#include "winapp/Module_win32.h"

#include <string>

namespace libranto {

class Dialog {
public:
    explicit Dialog(int templateId);
    // Destroys a window that is still there.
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Modeless: creates the window from the template, owned by parent (may be null). True
    // when the window exists; OnInitDialog has run by then. The window shows only when the
    // template says it is visible or when the caller shows it.
    bool Create(HWND parent);
    // Modal: runs the dialog until EndDialog. Its owner is the thread's active window, if
    // any, which is disabled while the dialog is up and enabled again afterwards. Returns the
    // code given to EndDialog, or -1 when the dialog cannot be created.
    INT_PTR DoModal();
    // Destroys a modeless window; true when there was one and it is gone.
    bool DestroyWindow();

    HWND Window() const { return m_hWnd; }
    // Why the last Create or DoModal could not make the window: the call that failed, with its
    // error; none when it was made.
    const SystemFailure& CreateFailure() const { return m_createFailure; }
    // The language whose template Create and DoModal use (the base language when the
    // template has no translation); set before either.
    void SetLanguage(LANGID language) { m_language = language; }
    LANGID Language() const { return m_language; }

    // The whole text of a control (no length limit); empty when the control is missing.
    std::wstring ControlText(int controlId) const;
    bool SetControlText(int controlId, const std::wstring& text);
    HWND Control(int controlId) const;

protected:
    // After the controls exist and before the dialog shows. Return true to let the system
    // give the focus to the first tab stop, false when the dialog has set the focus itself.
    virtual bool OnInitDialog();
    // A WM_COMMAND. True when handled. The default ends the dialog on IDOK and IDCANCEL.
    virtual bool OnCommand(int id, int notifyCode, HWND control);

    // A modal dialog ends with result; a modeless one is only hidden, as it has no modal
    // loop to end, and its owner destroys it.
    void EndDialog(int result);
    // Centres the dialog over its owner when that is visible and not minimised, kept within
    // the owner's monitor's work area; otherwise in the primary monitor's work area.
    void CenterWindow();

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    int m_nTemplateId;
    LANGID m_language = PROGRAM_BASE_LANGUAGE;
    HWND m_hWnd = nullptr;
    bool m_bModal = false;
    SystemFailure m_createFailure;
};

}  // namespace libranto
