#include "ui/ProgressDialog_win32.h"

#include "ui/StringTable.h"

namespace libranto {

CProgressDialog::CProgressDialog()
    : Dialog(IDD_PROGRESS),
      m_hIcon(::LoadIconW(ProgramModule(), MAKEINTRESOURCEW(IDI_LIBRANTO)))
{
}

// The window (and with it the bar and the font's last user) goes first, then the font.
CProgressDialog::~CProgressDialog()
{
    DestroyWindow();
}

bool CProgressDialog::OnInitDialog()
{
    Dialog::OnInitDialog();
    ShowIconAndCaption();
    MakeHeadingBold();
    ShowTexts();
    DrawBarAtTemplatePlace();
    return true;
}

void CProgressDialog::ShowIconAndCaption()
{
    HWND window = Window();
    ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    // The product name from the string table; the template's caption is only a placeholder.
    if (auto caption = LoadProgramString(IDS_PRODUCT_NAME, Language()))
        ::SetWindowTextW(window, caption->c_str());
}

// The heading in a bold copy of the dialog's own font.
void CProgressDialog::MakeHeadingBold()
{
    HWND window = Window();
    auto dialogFont = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
    LOGFONTW description{};
    if (!dialogFont || ::GetObjectW(dialogFont, sizeof description, &description) != sizeof description)
        return;
    description.lfWeight = FW_BOLD;
    m_hBoldFont.Reset(::CreateFontIndirectW(&description));
    if (m_hBoldFont)
        ::SendDlgItemMessageW(window, IDC_PROGRESS_HEADING, WM_SETFONT, reinterpret_cast<WPARAM>(m_hBoldFont.Get()),
                              TRUE);
}

void CProgressDialog::ShowTexts()
{
    // Library names ("JIS & GB") and paths may hold '&', which a static control would take
    // for a mnemonic and hide.
    for (int id : {IDC_PROGRESS_HEADING, IDC_PROGRESS_ARCHIVE}) {
        if (HWND control = Control(id))
            ::SetWindowLongPtrW(control, GWL_STYLE, ::GetWindowLongPtrW(control, GWL_STYLE) | SS_NOPREFIX);
    }
    SetControlText(IDC_PROGRESS_HEADING, m_strHeading);
    SetControlText(IDC_PROGRESS_ARCHIVE, m_strArchive);
    SetControlText(IDC_PROGRESS_COUNT, m_strCount);
}

// A fresh, borderless bar over the template's one, which stays in place undriven. Kept as it
// is on purpose: the setup's own progress dialogs draw their bar the same way.
void CProgressDialog::DrawBarAtTemplatePlace()
{
    HWND window = Window();
    HWND placeholder = Control(IDC_PROGRESS_BAR);
    RECT place{};
    if (placeholder) {
        ::GetWindowRect(placeholder, &place);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    }
    m_hProgress =
        ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, place.left, place.top,
                          place.right - place.left, place.bottom - place.top, window,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PROGRESS_BAR)), ProgramModule(), nullptr);
    if (!m_hProgress)
        return;
    // The bar goes above the placeholder it covers, and the placeholder, which would otherwise
    // paint over its overlapping siblings, leaves the bar's area alone.
    ::SetWindowPos(m_hProgress, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (placeholder)
        ::SetWindowLongW(placeholder, GWL_STYLE, ::GetWindowLongW(placeholder, GWL_STYLE) | WS_CLIPSIBLINGS);
    ::SendMessageW(m_hProgress, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(m_nRange)));
    ::SendMessageW(m_hProgress, PBM_SETSTEP, static_cast<WPARAM>(m_nStep), 0);
    ::SendMessageW(m_hProgress, PBM_STEPIT, 0, 0);
}

bool CProgressDialog::OnCommand(int id, int notifyCode, HWND control)
{
    if (id == IDC_PROGRESS_CANCEL && notifyCode == BN_CLICKED) {
        OnBnClickedCancel();
        return true;
    }
    // IDCANCEL (close box, system menu, Esc) only hides the window: the job goes on.
    return Dialog::OnCommand(id, notifyCode, control);
}

void CProgressDialog::OnBnClickedCancel()
{
    m_bCancelled = true;
    if (m_onCancelClicked)
        m_onCancelClicked();
}

}  // namespace libranto
