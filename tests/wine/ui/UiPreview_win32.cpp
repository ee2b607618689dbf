// Shows one job's progress dialog and, over it, a credential prompt, for a person (or a
// screenshot) to look at. Closes itself after the number of seconds given (default 30).
#include "winapp/Windows_win32.h"

#include <cwchar>
#include <string>

#include "ui/UserInterface_win32.h"

namespace {

// Cancels the prompt by its class and caption, which ends its modal loop and lets wmain return.
// Without a prompt this does nothing, and the loop in wmain ends by its own clock.
void CALLBACK CloseEverything(HWND, UINT, UINT_PTR, DWORD)
{
    if (HWND prompt = FindWindowW(L"#32770", L"Installation"))
        PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const int seconds = argc > 1 ? std::wcstol(argv[1], nullptr, 10) : 30;
    const bool prompt = !(argc > 2 && std::wcscmp(argv[2], L"noprompt") == 0);
    libranto::Win32UserInterface ui;
    ui.PrepareFramework();

    libranto::ProgressContent content;
    content.heading = L"Importing Kintra DIN Standard library...";
    content.archive = L"C:\\Program Files\\Velmora\\Libranto\\Kintra_DIN_Standard.zip";
    content.count = L"1 of 3 libraries imported.";
    content.range = 4;
    content.step = 2;
    // The view owns the window, so it must stay alive until the end for the dialog to stay on
    // screen.
    auto view = ui.ShowProgress(content).view;
    if (!view)
        return 1;
    // A timer without a window fires only while this thread dispatches messages, which the
    // prompt's modal loop does.
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, &CloseEverything);
    if (prompt) {
        std::wstring user = L"administrator", password = L"secret";
        ui.RunCredentialDialog(libranto::CredentialDialogKind::Server, user, password);
    } else {
        MSG msg;
        const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
        while (GetTickCount64() < end) {
            // Wakes at least every 100 ms, so the end time is noticed without any input.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&msg);
        }
    }
    return 0;
}
