// Quarrendel: the file-system statistics daemon, run by the service launcher.
#include "fs-stats/Quarrendel.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/SystemConsoleLog.h"

int main()
{
    // A service's lines go to its standard error too, where its supervisor (or a shell) reads them.
    vyra::SystemConsoleLog::setEchoToStandardError(true);
    vyra::SystemConsoleLog::log(vyra::LogLevel::Notice, "Quarrendel", "Started");
    auto activity = vyra::ServiceIpcActivity::registerActivity(quarrendel::kActivityIdentifier,
        [](vyra::ServiceIpcActivity& current) { quarrendel::runStatisticsActivity(current); });
    if (!activity.ok()) {
        vyra::SystemConsoleLog::log(vyra::LogLevel::Error, "Quarrendel", activity.error().description());
        return 1;
    }
    vyra::RunLoop::main().run();
    return 0;
}
