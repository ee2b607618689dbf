/*
 * Alternates between emptying the thread's queue and sleeping until the object, new input or the
 * deadline ends the sleep. The queue goes first in each round, so a WM_QUIT already waiting wins
 * over a signalled object.
 */
#include "winapp/MessagePump_win32.h"

#include "winapp/WaitCursor_win32.h"

namespace libranto {

PumpEnd PumpMessagesUntil(HANDLE object, DWORD timeoutMs)
{
    const ULONGLONG deadline = timeoutMs == INFINITE ? 0 : GetTickCount64() + timeoutMs;
    const DWORD count = object != nullptr ? 1 : 0;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return PumpEnd::Quit;
            DispatchMessageW(&msg);
        }
        // A dispatched message may have changed the cursor.
        DoWaitCursor(0);
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline)
                return PumpEnd::TimedOut;
            // now is below deadline here, so the subtraction cannot wrap.
            remaining = static_cast<DWORD>(deadline - now);
        }
        const DWORD wait =
            MsgWaitForMultipleObjects(count, count != 0 ? &object : nullptr, FALSE, remaining, QS_ALLINPUT);
        if (count != 0 && wait == WAIT_OBJECT_0)
            return PumpEnd::Signalled;
        if (wait == WAIT_TIMEOUT)
            return PumpEnd::TimedOut;
        // Input wakes the wait as WAIT_OBJECT_0 + 1 with an object, as WAIT_OBJECT_0 without.
        if (wait != WAIT_OBJECT_0 + count)
            return PumpEnd::Failed;
    }
}

}  // namespace libranto
