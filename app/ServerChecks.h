// The installed server: whether a product of it is installed.
#pragma once

#include "app/ExitStatus.h"
#include "app/Messages.h"
#include "app/Platform.h"
#include "app/RunLog.h"
#include "app/Settings.h"

namespace libranto {

// Shows its own message box when it ends the run; skipped when a target product code was given.
[[nodiscard]] PhaseOutcome CheckServerInstalled(const RunSettings& settings, Platform& platform, RunLog& log,
                                                Messages& messages);

}  // namespace libranto
