/*
 * Ties a window made from a resource template to a C++ object. Create and DoModal load the
 * template in the language set beforehand and pass this along to DialogProc, which stores it in
 * the window at WM_INITDIALOG and sends later WM_COMMAND messages to OnCommand. m_hWnd is set at
 * WM_INITDIALOG and cleared at WM_NCDESTROY, so the methods test it to learn whether there is a
 * window. m_bModal decides how EndDialog closes it.
 */
#include "winapp/Dialog_win32.h"

#include <algorithm>

namespace libranto {

Dialog::Dialog(int templateId) : m_nTemplateId(templateId) {}

Dialog::~Dialog()
{
    // A modal window is left alone here, as DialogBoxIndirectParamW destroys it itself.
    if (m_hWnd && !m_bModal)
        DestroyWindow();
}

bool Dialog::Create(HWND parent)
{
    m_createFailure = {};
    // One object holds one window at a time. Refusing a second leaves CreateFailure empty, since
    // no system call has failed.
    if (m_hWnd)
        return false;
    m_bModal = false;
    // WM_INITDIALOG stores the window in m_hWnd; the returned handle is the same one.
    const DLGTEMPLATE* dialogTemplate = LoadProgramDialog(m_nTemplateId, m_language, &m_createFailure);
    if (!dialogTemplate)
        return false;
    HWND window = ::CreateDialogIndirectParamW(ProgramModule(), dialogTemplate, parent, &Dialog::DialogProc,
                                               reinterpret_cast<LPARAM>(this));
    if (!window)
        m_createFailure = {L"CreateDialogIndirectParamW", ::GetLastError()};
    return window != nullptr;
}

INT_PTR Dialog::DoModal()
{
    m_createFailure = {};
    if (m_hWnd)
        return -1;
    const DLGTEMPLATE* dialogTemplate = LoadProgramDialog(m_nTemplateId, m_language, &m_createFailure);
    if (!dialogTemplate)
        return -1;
    // Set before the call, because OnInitDialog already runs inside it and may call EndDialog,
    // which chooses its way by this flag.
    m_bModal = true;
    INT_PTR result = ::DialogBoxIndirectParamW(ProgramModule(), dialogTemplate, ::GetActiveWindow(),
                                               &Dialog::DialogProc, reinterpret_cast<LPARAM>(this));
    m_bModal = false;
    if (result == -1)
        m_createFailure = {L"DialogBoxIndirectParamW", ::GetLastError()};
    return result;
}

bool Dialog::DestroyWindow()
{
    if (!m_hWnd)
        return false;
    // m_hWnd is not cleared here: WM_NCDESTROY arrives during the call and does it. Windows lets
    // only the thread that created the window destroy it.
    return ::DestroyWindow(m_hWnd) != FALSE;
}

HWND Dialog::Control(int controlId) const
{
    return m_hWnd ? ::GetDlgItem(m_hWnd, controlId) : nullptr;
}

std::wstring Dialog::ControlText(int controlId) const
{
    HWND control = Control(controlId);
    if (!control)
        return {};
    // The length can only be an upper bound (it may count a DBCS pair twice); cut to what
    // was copied.
    int length = ::GetWindowTextLengthW(control);
    // One place more than the length, for the terminating null: "abc" gives length 3, a buffer of
    // 4, 3 copied and a final size of 3.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int copied = ::GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(copied, 0)));
    return text;
}

bool Dialog::SetControlText(int controlId, const std::wstring& text)
{
    return m_hWnd && ::SetDlgItemTextW(m_hWnd, controlId, text.c_str()) != FALSE;
}

bool Dialog::OnInitDialog()
{
    return true;
}

bool Dialog::OnCommand(int id, int /*notifyCode*/, HWND /*control*/)
{
    // Enter and Esc also arrive here, as the dialog manager turns them into these two ids.
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(id);
        return true;
    }
    return false;
}

void Dialog::EndDialog(int result)
{
    if (!m_hWnd)
        return;
    if (m_bModal)
        ::EndDialog(m_hWnd, result);
    else
        ::ShowWindow(m_hWnd, SW_HIDE);
}

void Dialog::CenterWindow()
{
    if (!m_hWnd)
        return;
    RECT area{};
    RECT over{};
    HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
    // A minimised window's rectangle lies off the screen, so centring over it would be
    // meaningless.
    if (owner && ::IsWindowVisible(owner) && !::IsIconic(owner)) {
        ::GetWindowRect(owner, &over);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (::GetMonitorInfoW(::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &monitor))
            area = monitor.rcWork;
        else
            ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    } else {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        over = area;
    }
    RECT self{};
    ::GetWindowRect(m_hWnd, &self);
    const LONG width = self.right - self.left;
    const LONG height = self.bottom - self.top;
    // With over from 100 to 900 and a width of 300, x is 100 + (800 - 300) / 2 = 350.
    LONG x = over.left + ((over.right - over.left) - width) / 2;
    LONG y = over.top + ((over.bottom - over.top) - height) / 2;
    // Keep it inside the work area; a dialog larger than the area keeps its top-left corner in.
    x = std::max(area.left, std::min(x, area.right - width));
    // The lower bound is applied last and so wins: in an area from 0 to 1040, a height of 1200
    // gives -160 from min and 0 from max.
    y = std::max(area.top, std::min(y, area.bottom - height));
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK Dialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<Dialog*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        // Set before OnInitDialog, so that Control and SetControlText already work there.
        self->m_hWnd = window;
        return self->OnInitDialog() ? TRUE : FALSE;
    }
    auto* self = reinterpret_cast<Dialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    // Messages before WM_INITDIALOG (WM_SETFONT and the like) have no object yet.
    if (!self)
        return FALSE;
    switch (message) {
    case WM_COMMAND:
        return self->OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(window, DWLP_USER, 0);
        // This is the window's last message; with the handle cleared, the object can make a new
        // window.
        self->m_hWnd = nullptr;
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace libranto
