// The migration phase: both migrations, always both and in this order, before any library.
#pragma once

#include "app/ConsoleSession.h"
#include "app/ExitStatus.h"
#include "app/Messages.h"
#include "app/RunLog.h"

namespace libranto {

[[nodiscard]] PhaseOutcome RunMigrationPhase(ConsoleSession& session, Messages& messages, RunLog& log);

}  // namespace libranto
