// Waiting on the program's one thread without freezing its windows: every queued message is
// dispatched while the wait lasts.
#pragma once

#include "winapp/Windows_win32.h"

namespace libranto {

enum class PumpEnd {
    Signalled,  // the object was signalled
    TimedOut,   // the time ran out
    Quit,       // a WM_QUIT was taken; it is consumed, so no later loop sees it
    Failed,     // the wait itself failed
};

// Dispatches the thread's messages (untranslated) until the object is signalled, the time
// runs out (INFINITE: never) or a WM_QUIT arrives. object may be null: then only time or
// WM_QUIT ends the wait. The wait cursor, when on, is set again after each dispatch.
PumpEnd PumpMessagesUntil(HANDLE object, DWORD timeoutMs);

}  // namespace libranto
