// uidriver_demo.exe: a tiny program for the harness self-test. It shows a message box,
// then a dialog, and ends with a code that tells what was done to it:
//   42  Accept pressed with the edit box holding exactly the first argument
//   43  Accept pressed with any other text
//   44  Cancel pressed or the dialog closed
// `uidriver_demo.exe /exit N` ends at once with code N (for exit-status checks).

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

#include "DemoIds_win32.h"

namespace {

constexpr int kAcceptedExpected = 42;
constexpr int kAcceptedOther = 43;
constexpr int kCancelled = 44;

struct DemoState {
    std::wstring strExpected;
};

std::wstring EditText(HWND edit)
{
    int length = GetWindowTextLengthW(edit);
    std::vector<wchar_t> buf(static_cast<size_t>(length) + 1);
    int n = GetWindowTextW(edit, buf.data(), length + 1);
    return std::wstring(buf.data(), static_cast<size_t>(n > 0 ? n : 0));
}

INT_PTR CALLBACK DemoProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        HWND progress = GetDlgItem(dlg, IDC_DEMO_PROGRESS);
        SendMessageW(progress, PBM_SETRANGE32, 0, 13);
        SendMessageW(progress, PBM_SETPOS, 5, 0);
        SendMessageW(dlg, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(LoadIconW(nullptr, IDI_APPLICATION)));
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_DEMO_ACCEPT && HIWORD(wParam) == BN_CLICKED) {
            auto* state = reinterpret_cast<DemoState*>(GetWindowLongPtrW(dlg, DWLP_USER));
            std::wstring text = EditText(GetDlgItem(dlg, IDC_DEMO_EDIT));
            EndDialog(dlg, text == state->strExpected ? kAcceptedExpected : kAcceptedOther);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dlg, kCancelled);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    DemoState state;
    if (argv && argc >= 3 && std::wcscmp(argv[1], L"/exit") == 0) {
        int code = _wtoi(argv[2]);
        LocalFree(argv);
        return code;
    }
    if (argv && argc >= 2)
        state.strExpected = argv[1];
    if (argv)
        LocalFree(argv);

    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&icc);
    MessageBoxW(nullptr, L"Hello from the demo \u2013 Gr\u00fc\u00dfe \u2713\nSecond line", L"UiDriver Demo",
                MB_OK | MB_ICONINFORMATION);
    INT_PTR result =
        DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_DEMO), nullptr, DemoProc, reinterpret_cast<LPARAM>(&state));
    return result < 0 ? 1 : static_cast<int>(result);
}
