// "city": a city saved in the phone's weather app, which the weather pane of the watch's settings offers.
#include "platform/launcher/LauncherCommands.h"
#include "platform/prefs/ForecastCityPrefs.h"

namespace vyra::launcher {

namespace {

LauncherCommands::Registration cityCommand("city",
    "city \"NAME\" [local] - saves a city in the phone's weather app; local: the local-weather city (first, with "
    "local weather on and allowed)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        bool local = line.arguments.size() == 2 && line.arguments[1] == "local";
        // The empty list is tested first, so arguments[0] is read only when it exists. A second
        // word other than "local" is refused rather than ignored.
        if (line.arguments.empty() || line.arguments[0].empty() || (line.arguments.size() == 2 && !local)
            || line.arguments.size() > 2)
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "\"city\" takes a name and optionally local");
        auto& prefs = ForecastCityPrefs::sharedPreferences();
        // The complete list of cities is written back below, so the state on disk is taken in
        // first; otherwise cities saved there since would be lost.
        prefs.synchronizeStateWithDisk();
        auto cities = prefs.cities();
        if (local) {
            // The local city goes to the front and the others move back by one; a plain city is
            // added at the end.
            cities.insert(cities.begin(), { line.arguments[0], true });
            prefs.setLocalWeatherEnabled(true);
            prefs.setLocalWeatherAuthorized(true);
        } else {
            cities.push_back({ line.arguments[0], false });
        }
        prefs.setCities(cities);
        // Nothing is saved until here, and the notification lets other readers of these
        // preferences know of the change.
        prefs.synchronizeToDiskWithNotification();
        context.print("city \"" + line.arguments[0] + "\"" + (local ? " (local weather)" : ""));
        return Status::success();
    });

}

}
