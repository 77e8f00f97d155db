// "glance" and "glance-limit": the paired watch's glances as it reports them (after "watch pair").
#include "platform/launcher/LauncherCommands.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/ui/GlanceSettingsManager.h"

#include <cstdlib>

namespace vyra::launcher {

namespace {

// Runs one change to the watch's glance settings between two synchronizations and then posts the
// notification. The order matters: the post comes after the second synchronize has succeeded, so
// whoever listens is not told of a change that failed to be written.
Status answer(const std::function<void(WatchPrefsDomainAccessor&)>& change)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(GlanceSettingsManager::kDomain);
    // Without a bound watch the function leaves before the change is called, so nothing is stored.
    if (!accessor->isBound())
        return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "no watch is paired");
    (void)accessor->synchronize();
    change(*accessor);
    if (auto synced = accessor->synchronize(); !synced.ok())
        return synced;
    return CrossProcessNotify::post(GlanceSettingsManager::kGlancesChangedNotification);
}

LauncherCommands::Registration glanceCommand("glance",
    "glance ID \"NAME\" [active] [fixed] - the paired watch reports one more glance (fixed: it cannot be disabled)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.size() < 2 || line.arguments.size() > 4 || line.arguments[0].empty())
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
                "\"glance\" takes an identifier, a name, and active or fixed");
        bool active = false;
        bool fixed = false;
        // The flags may come in either order, and a repeated one changes nothing: "active active"
        // is the same as "active". With neither, the glance is reported as inactive and free to be
        // disabled.
        for (size_t i = 2; i < line.arguments.size(); ++i) {
            if (line.arguments[i] == "active")
                active = true;
            else if (line.arguments[i] == "fixed")
                fixed = true;
            else
                return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
                    "\"" + line.arguments[i] + "\" is neither active nor fixed");
        }
        // The list is copied, extended and stored whole, and a missing list starts empty.
        // Identifiers are not compared, so a repeated line appends a second entry with the same
        // one. Capturing the locals by reference works because answer calls the change before it
        // returns.
        auto status = answer([&](WatchPrefsDomainAccessor& accessor) {
            Array list = accessor.arrayForKey(GlanceSettingsManager::kDefinitionsKey).value_or(Array {});
            list.push_back(Dictionary { { GlanceSettingsManager::kIdentifierKey, Value(line.arguments[0]) },
                { GlanceSettingsManager::kNameKey, Value(line.arguments[1]) },
                { GlanceSettingsManager::kActiveKey, Value(active) },
                { GlanceSettingsManager::kCannotBeDisabledKey, Value(fixed) } });
            (void)accessor.setObjectForKey(Value(list), GlanceSettingsManager::kDefinitionsKey);
        });
        if (status.ok())
            context.print("glance " + line.arguments[0]);
        return status;
    });

LauncherCommands::Registration glanceLimitCommand("glance-limit",
    "glance-limit N - the most glances the paired watch shows",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        char* end = nullptr;
        // strtol runs when there is exactly one argument; otherwise end stays null and limit is
        // -1. Empty text needs no test of its own here: it parses as 0, which is below the least
        // limit of 1. "12x" fails because end stops at the "x".
        long limit = line.arguments.size() == 1 ? std::strtol(line.arguments[0].c_str(), &end, 10) : -1;
        if (line.arguments.size() != 1 || !end || *end || limit < 1 || limit > 100)
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "\"glance-limit\" takes a number from 1 to 100");
        auto status = answer([limit](WatchPrefsDomainAccessor& accessor) {
            (void)accessor.setIntegerForKey(limit, GlanceSettingsManager::kMaximumActiveKey);
        });
        if (status.ok())
            context.print("glance limit " + line.arguments[0]);
        return status;
    });

}

}
