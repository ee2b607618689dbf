// The migration phase: both migrations, always both and in this order, before any library.
#include "app/MigrationPhase.h"

#include "app/ResultCodes.h"
#include "common/Text.h"
#include "ui/StringTable.h"

namespace libranto {

namespace {

struct Migration {
    const wchar_t* operation;
    const wchar_t* logFile;
    bool passDbCredentials;
    int errorFormat;  // the string table's id of its error box's text
    bool fatalOnOtherAnswers;
};

const Migration MIGRATIONS[] = {
    {L"b2bmigrate", L"B2Bmigration_Log.log", false, IDS_B2B_ERROR, false},
    {L"migratearkivemaster", L"KAM_MigrationLog.log", true, IDS_KAM_ERROR, true},
};

}  // namespace

PhaseOutcome RunMigrationPhase(ConsoleSession& session, Messages& messages, RunLog& log)
{
    for (const Migration& migration : MIGRATIONS) {
        const std::wstring operation = migration.operation;
        const RecoveredAnswer recovered = session.CallWithSignOnRecovery([&] {
            // A fresh copy for every attempt carries what recovery changed since the last one.
            ConsoleRequest request = session.Credentials();
            request.operation = operation;
            request.logFile = migration.logFile;
            request.passDbCredentials = migration.passDbCredentials;
            log.Write(FormatText(L"Migration %s", {operation}));
            return session.RunMigration(request);
        });
        // The call ended the run (its time limit, an unsafe console): no warning, no prompt, no
        // second migration.
        if (recovered.last.runEnd)
            return recovered.last.runEnd;
        if (recovered.stopped) {
            const Recovery& recovery = *recovered.stopped;
            log.Write(L"Migration phase gives up: " + recovery.reason + L".");
            return RunEnd{MIGRATION_FAILED_RESULT, recovery.EndCauseWhenStopped(),
                          FormatText(L"%s during %s", {recovery.reason, operation})};
        }

        const std::int32_t answer = recovered.last.code;
        if (IsMigrationSuccess(answer))
            continue;
        const std::wstring answered = FormatText(L"%s answered %d", {operation, answer});
        if (answer == SUBSCRIBING_WORKGROUP) {
            messages.Show(messages.Text(IDS_SUBSCRIBING_WORKGROUP), messages.Text(IDS_ERROR), MSGBOX_ICONWARNING);
            return RunEnd{MIGRATION_FAILED_RESULT, EndCause::Failed, answered};
        }
        messages.Show(FormatText(messages.Text(migration.errorFormat), {answer}), messages.Text(IDS_ERROR),
                      MSGBOX_ICONWARNING);
        if (migration.fatalOnOtherAnswers)
            return RunEnd{MIGRATION_FAILED_RESULT, EndCause::Failed, answered};
    }
    return std::nullopt;
}

}  // namespace libranto
