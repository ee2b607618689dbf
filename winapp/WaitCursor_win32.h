// The wait cursor of the application layer, counted like the framework's: 1 begins a wait,
// -1 ends one, 0 asserts the cursor again after something may have changed it.
#pragma once

namespace libranto {

void DoWaitCursor(int code);

}  // namespace libranto
