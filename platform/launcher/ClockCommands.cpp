// "world-clock-city": a city added to the phone's world clock, which the clock pane's city list offers.
#include "platform/launcher/LauncherCommands.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/store/WorldClockStore.h"

#include <charconv>

namespace vyra::launcher {

namespace {

// The whole city list is read, extended by one entry and stored back, so cities already there
// stay. Nothing looks for an existing identifier: the same line run twice lists the city twice.
LauncherCommands::Registration worldClockCityCommand("world-clock-city",
    "world-clock-city \"NAME\" \"ABBREVIATION\" ID - adds a city to the phone's world clock (ID: its number)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        int64_t identifier = 0;
        const auto& args = line.arguments;
        // The third argument counts as a number when parsing stops at its very end: "12" does,
        // "12a" stops at the "a" and is refused. The size test comes first and guards the reads of
        // args[2] here and of args[0] below.
        bool numeric = args.size() == 3
            && std::from_chars(args[2].data(), args[2].data() + args[2].size(), identifier).ptr
                == args[2].data() + args[2].size();
        if (!numeric || args[0].empty())
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
                "\"world-clock-city\" takes a name, an abbreviation and a number");
        auto domain = PrefsDomainStore::forDomain(WorldClockStore::kClockAppIdentifier);
        (void)domain->synchronize();
        Array cities = domain->arrayForKey(WorldClockStore::kCitiesKey).value_or(Array {});
        cities.emplace_back(Dictionary {
            { "name", Value(args[0]) }, { "abbreviation", Value(args[1]) }, { "identifier", Value(identifier) } });
        if (Status stored = domain->setObjectForKey(Value(std::move(cities)), WorldClockStore::kCitiesKey);
            !stored.ok())
            return stored;
        // The change is posted after this write succeeds, so a failed write returns its status and
        // no listener is told to read a list that was not stored.
        if (Status written = domain->synchronize(); !written.ok())
            return written;
        (void)CrossProcessNotify::post(WorldClockStore::kUserPreferencesChangedNotification);
        context.print("world-clock-city \"" + args[0] + "\"");
        return Status::success();
    });

}

}
