// The health store's script command: "health seed 30" writes a deterministic history of 30 days ending today
// before "launch"; "health none" leaves the store empty. Both start from an empty store: a root that ran before
// keeps its database, and seeding on top of it would add every record again (each run one more copy).
#include "platform/foundation/Clock.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/Calendar.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

namespace vyra::launcher {

namespace {

// Makes one sample that starts at the given date and lasts the given number of seconds; the end
// date is worked out from the two.
std::shared_ptr<QuantitySample> sample(const char* type, Date start, double seconds, double value, const char* unit)
{
    auto made = std::make_shared<QuantitySample>();
    made->sampleType = type;
    made->startDate = start;
    made->endDate = Date { start.seconds + seconds };
    made->value = value;
    made->unit = unit;
    made->sourceName = "Watch";
    return made;
}

// Day d (0 = today, 1 = yesterday ...): a pattern that varies by day but never by run.
std::vector<HealthObjectPtr> dayOfHistory(const Calendar& calendar, Date day, int d)
{
    std::vector<HealthObjectPtr> objects;
    double energyGoal = 400;
    double energy = 0, minutes = 0, hours = 0;
    // The day has thirteen active hours, starting at 8 through 20. The values come from d and hour
    // alone, without a random source, which is what makes two runs agree.
    for (int hour = 8; hour < 21; ++hour) {
        Date start { day.seconds + hour * 3600.0 };
        // The remainder runs from 0 to 10, so an hour burns 10 to 40 kcal in steps of 3. For today
        // at hour 8 it is 24 % 11 = 2, which gives 10 + 2 * 3 = 16.
        double kcal = 10 + ((d * 7 + hour * 3) % 11) * 3;
        energy += kcal;
        objects.push_back(sample(HealthType::kActiveEnergy, start, 3000, kcal, "kcal"));
        objects.push_back(sample(HealthType::kStepCount, start, 3000, 300 + (d * 13 + hour * 17) % 400, "count"));
        objects.push_back(sample(HealthType::kDistance, start, 3000, 200 + (d * 11 + hour * 5) % 300, "m"));
        // About every fourth hour is one without standing, shifted by the day. Today misses hours
        // 8, 12, 16 and 20 and counts 9 of 13; yesterday misses 11, 15 and 19 and counts 10.
        bool stood = (hour + d) % 4 != 0;
        hours += stood ? 1 : 0;
        objects.push_back(sample(HealthType::kStandHour, start, 3600, stood ? 1 : 0, "count"));
        // Today hours 9, 12, 15 and 18 match, so the day has 40 brisk minutes. Hours that do not
        // match get no sample at all, unlike the stand hours, which are also recorded with 0.
        if ((hour + d) % 3 == 0) {
            minutes += 10;
            objects.push_back(sample(HealthType::kBriskMinutes, start, 600, 10, "min"));
        }
    }
    objects.push_back(sample(HealthType::kBasalEnergy, day, 86400, 1650, "kcal"));
    auto c = calendar.components(day);
    auto summary = std::make_shared<DailyActivitySummary>();
    summary->era = c.era;
    summary->year = c.year;
    summary->month = c.month;
    summary->day = c.day;
    // The summary's totals were added up in the loop above from the very samples stored beside it,
    // so the two agree. A sample changed there must go through the same sums. Basal energy is left
    // out of the burned energy.
    summary->energyBurned = energy;
    summary->energyBurnedGoal = energyGoal;
    summary->briskMinutes = minutes;
    summary->briskMinutesGoal = HealthRecordStore::kDefaultBriskMinutesGoal;
    summary->activeHours = hours;
    summary->activeHoursGoal = HealthRecordStore::kDefaultStandHoursGoal;
    summary->sourceName = "Watch";
    objects.push_back(summary);
    // Days 1, 4, 7 and so on have a run, so "health seed 30" gives ten, and today never has one.
    // The run lies from 7:00 to 7:30, before the first hourly sample, and is not added to the
    // summary. Its distance of 5000 stays short of the goal of 6000.
    if (d % 3 == 1) {
        auto workout = std::make_shared<Workout>();
        workout->activityType = WorkoutActivityType::kRunning;
        workout->goalType = WorkoutGoalType::kDistance;
        workout->goal = 6000;
        workout->startDate = Date { day.seconds + 7 * 3600.0 };
        workout->endDate = Date { day.seconds + 7.5 * 3600 };
        workout->duration = 1800;
        workout->totalEnergyBurned = 240;
        workout->totalDistance = 5000;
        workout->metadata[Workout::kMetadataIndoor] = Value(false);
        workout->metadata[Workout::kMetadataWeather] = Value("Clear");
        workout->activePeriods = { { workout->startDate, workout->endDate } };
        workout->sourceName = "Watch";
        objects.push_back(workout);
    }
    return objects;
}

// Removes the root's health database (and SQLite's files beside it) before any store of this process opens it.
Status emptyHealthStore()
{
    // The shared engine is reset before the files go, so that they are not deleted beneath an
    // engine still in use.
    HealthRecordStore::resetSharedEngine();
    auto path = HealthRecordStore::databasePath();
    for (const char* suffix : { "", "-wal", "-shm", "-journal" }) {
        std::filesystem::path file = path.string() + suffix;
        std::error_code error;
        // A file that does not exist is no error for this overload, so a root without a database
        // passes. A real failure ends the loop at once and names the file; files removed before it
        // stay removed.
        std::filesystem::remove(file, error);
        if (error)
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "cannot remove " + file.string() + ": " + error.message());
    }
    return Status::success();
}

// Accepts 0 up to most and gives nullopt for anything else, including empty text and trailing
// characters. A number too large for long is refused as well, since strtol then returns the
// largest long, which is above most.
std::optional<long> wholeNumber(const std::string& text, long most)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end || value < 0 || value > most)
        return std::nullopt;
    return value;
}

Status saveAchievement(
    ScriptContext& context, const std::string& typeText, const std::string& daysText, const Error& usage)
{
    auto type = wholeNumber(typeText, 1000);
    auto daysAgo = wholeNumber(daysText, 3650);
    if (!type || !daysAgo)
        return usage;
    auto calendar = Calendar::current();
    // The date is counted in calendar days back from the start of today, so 0 means today and 3
    // the day three days before it. The record is completed 18 hours after that day's start.
    auto day = calendar.dateByAddingDays(calendar.startOfDay(Clock::currentDate()), -static_cast<int>(*daysAgo));
    auto record = std::make_shared<AchievementRecord>();
    record->achievementType = static_cast<uint32_t>(*type);
    record->completionDate = Date { day.seconds + 18 * 3600.0 };
    // Built from the arguments as typed, so achievement 5 earned 2 days ago becomes
    // "launcher-achievement-5-2", and the same line gives the same identifier again.
    record->identifier = "launcher-achievement-" + typeText + "-" + daysText;
    record->sourceName = "Watch";
    auto status = HealthRecordStore::create()->saveObjectsAndWait({ record });
    if (status.ok())
        context.print("health: achievement " + typeText + " earned " + daysText + " days ago");
    return status;
}

LauncherCommands::Registration healthCommand("health",
    "health seed DAYS | health achievement TYPE DAYS_AGO | health none - before \"launch\": a deterministic history "
    "of DAYS days ending today (from an empty store), an achievement of kind TYPE earned DAYS_AGO days before today "
    "(not yet viewed; after the seed), or "
    "an empty health store",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        auto usage = Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
            "\"health\" takes \"seed DAYS\", \"achievement TYPE DAYS_AGO\" or \"none\"");
        if (line.arguments.size() == 1 && line.arguments[0] == "none")
            return emptyHealthStore();
        // Unlike the other two forms, this one does not empty the store. It has to come after a
        // seed line, because seeding removes the database together with achievements saved
        // earlier.
        if (line.arguments.size() == 3 && line.arguments[0] == "achievement")
            return saveAchievement(context, line.arguments[1], line.arguments[2], usage);
        if (line.arguments.size() != 2 || line.arguments[0] != "seed")
            return usage;
        // The number is checked before the store is emptied, so a malformed line leaves an
        // existing database as it was.
        auto parsed = wholeNumber(line.arguments[1], 3650);
        if (!parsed)
            return usage;
        long days = *parsed;
        if (auto emptied = emptyHealthStore(); !emptied.ok())
            return emptied;
        auto store = HealthRecordStore::create();
        auto calendar = Calendar::current();
        auto today = calendar.startOfDay(Clock::currentDate());
        std::vector<HealthObjectPtr> objects;
        // Goes from the oldest day to today: 30 days run from d = 29 down to 0. With 0 days the
        // loop does not run, and an empty list is saved to the emptied store.
        for (int d = static_cast<int>(days) - 1; d >= 0; --d) {
            auto day = calendar.dateByAddingDays(today, -d);
            // The move goal is recorded once, on the oldest day. Its 400 kcal match energyGoal in
            // dayOfHistory, so change the two together.
            if (d == static_cast<int>(days) - 1)
                objects.push_back(sample(HealthType::kMoveGoal, day, 1, 400, "kcal"));
            auto more = dayOfHistory(calendar, day, d);
            objects.insert(objects.end(), more.begin(), more.end());
        }
        auto status = store->saveObjectsAndWait(objects);
        if (status.ok())
            context.print("health: " + std::to_string(days) + " days seeded");
        return status;
    });

}

}
