/*
 * Counts nested waits, so the outermost begin saves the cursor and its matching end restores it.
 */
#include "winapp/WaitCursor_win32.h"

#include <windows.h>

namespace libranto {

namespace {
int g_waitCount = 0;
HCURSOR g_restore = nullptr;
}  // namespace

void DoWaitCursor(int code)
{
    if (code > 0) {
        if (g_waitCount++ == 0)
            g_restore = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return;
    }
    if (code < 0) {
        // An end without a begin is ignored, keeping the count from going negative.
        if (g_waitCount > 0 && --g_waitCount == 0) {
            SetCursor(g_restore ? g_restore : LoadCursorW(nullptr, IDC_ARROW));
            g_restore = nullptr;
        }
        return;
    }
    if (g_waitCount > 0)
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

}  // namespace libranto
