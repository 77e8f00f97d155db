// The health records file: any file is read by every query, characteristic and setting without a crash, each value
// read is one its setter or a save could have stored (or none), and a file that is no database, or one of a later
// version, is never written.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/store/HealthStoreEngine.h"

#include <cmath>
#include <cstring>

using namespace vyra;

namespace {

// What a later version's file or a file that is no database holds: nothing of it may change.
bool mustStayAsItIs(std::string_view file)
{
    // The length is given because the header's sixteenth byte is a zero, at which a plain literal
    // would end.
    static constexpr std::string_view kHeader("SQLite format 3\0", 16);
    // SQLite takes an empty file as a new database, so the store may fill it.
    if (file.empty())
        return false;
    // SQLite's file header takes 100 bytes; anything shorter, or with another start, is no
    // database.
    if (file.size() < 100 || !file.starts_with(kHeader))
        return true;
    int64_t version = 0;
    // Bytes 60 to 63 hold the user version, highest byte first: 0, 0, 1, 2 gives 258. The cast to
    // uint8_t keeps a byte above 127 from being sign-extended over the others.
    for (size_t i = 60; i < 64; ++i)
        version = version << 8 | static_cast<uint8_t>(file[i]);
    // The version is a signed 32-bit number: four FF bytes read as -1, not 4294967295, and so do
    // not count as a later version.
    return int32_t(version) > detail::kSchemaVersion;
}

bool isStorable(Date date)
{
    return detail::isStorableDate(date.seconds);
}

std::shared_ptr<QuantitySample> sample(const char* type, double start, double end, double value)
{
    auto made = std::make_shared<QuantitySample>();
    made->sampleType = type;
    made->startDate = Date { start };
    made->endDate = Date { end };
    made->value = value;
    made->unit = "kcal";
    made->sourceName = "Watch";
    return made;
}

// Asks for each kind of data and checks what comes back. Failures are accepted, since the file may
// be damaged; only a value reported as read has to be valid. Waits for the store at the end, so
// that no query is left running when the caller goes on.
void readEverything(HealthRecordStore& store)
{
    for (const char* type :
        { HealthType::kActiveEnergy, HealthType::kActivitySummary, HealthType::kWorkout, HealthType::kAchievement }) {
        store.executeQuery(SampleQuery::create(type, nullptr, 64, SampleQuery::Sort::StartDateAscending,
            [](auto&, Result<std::vector<HealthObjectPtr>> result) {
                if (!result)
                    return;
                for (auto& object : *result) {
                    VYRA_FUZZ_CHECK(object);
                    // The casts below rely on kind() naming the real class. Objects of other kinds
                    // are only checked for being there.
                    if (object->kind() == HealthObject::Kind::Sample) {
                        auto& read = static_cast<const QuantitySample&>(*object);
                        VYRA_FUZZ_CHECK(isStorable(read.startDate) && isStorable(read.endDate));
                    } else if (object->kind() == HealthObject::Kind::Workout) {
                        auto& read = static_cast<const Workout&>(*object);
                        VYRA_FUZZ_CHECK(isStorable(read.startDate) && isStorable(read.endDate));
                        // The periods carry dates of their own, which valid workout dates say
                        // nothing about.
                        for (auto& [start, end] : read.activePeriods)
                            VYRA_FUZZ_CHECK(isStorable(start) && isStorable(end));
                    }
                }
            }));
    }
    // The second interval is an extreme one: 900 seconds hold 9e302 of them, far more than a
    // 64-bit integer can count.
    for (double interval : { 900.0, 1e-300 })
        store.executeQuery(StatisticsCollectionQuery::create(HealthType::kActiveEnergy, nullptr,
            StatisticsOption::CumulativeSum, Date { 0 }, interval, [](auto&, auto) {}));
    store.executeQuery(StatisticsQuery::create(
        HealthType::kActiveEnergy, nullptr, StatisticsOption::DiscreteAverage, [](auto&, auto) {}));
    store.allAchievements([](auto) {});
    auto calendar = Calendar::current();
    // Twelve hours after the start of the basal energy sample in the seeds, which begins at day
    // 400.
    store.basalMetabolicRateForDate(Date { 86400 * 400.5 }, calendar, [](auto) {});

    // The outer test is for a successful read, the inner one for a value being set.
    if (auto birth = store.dateOfBirthCharacteristic(); birth && *birth) {
        VYRA_FUZZ_CHECK((*birth)->year >= 1 && (*birth)->year <= 9999);
        // Each part is checked by itself, so 31 February would pass here.
        VYRA_FUZZ_CHECK((*birth)->month >= 1 && (*birth)->month <= 12 && (*birth)->day >= 1 && (*birth)->day <= 31);
    }
    if (auto height = store.heightCharacteristic(); height && *height) {
        double centimetres = (*height)->valueInUnit(LengthUnit::Centimetre);
        VYRA_FUZZ_CHECK(centimetres > 0 && std::isfinite(centimetres));
    }
    if (auto mass = store.bodyMassCharacteristic(); mass && *mass) {
        double kilograms = (*mass)->valueInUnit(MassUnit::Kilogram);
        VYRA_FUZZ_CHECK(kilograms > 0 && std::isfinite(kilograms));
    }
    (void)store.biologicalSexCharacteristic();
    auto profile = store.profile();
    // Zero is allowed in the profile's plain numbers, while a height or mass characteristic that
    // is present has to be above zero.
    VYRA_FUZZ_CHECK(profile.heightCentimetres >= 0 && std::isfinite(profile.heightCentimetres));
    VYRA_FUZZ_CHECK(profile.massKilograms >= 0 && std::isfinite(profile.massKilograms));
    int weekday = store.firstWeekdayForWeeklyGoals();
    VYRA_FUZZ_CHECK(weekday >= 1 && weekday <= 7);
    Date now { 86400 * 9000.25 };
    Date weekStart = store.startOfFitnessWeekBeforeDate(now, calendar);
    // A week reaches back at most seven days; the eighth leaves room for a clock change within it.
    VYRA_FUZZ_CHECK(weekStart.seconds <= now.seconds && weekStart.seconds > now.seconds - 8 * 86400);
    store.waitUntilIdle();
}

}

// Puts the input in place as the database file, reads it through a store, then tries to write to
// it. A file that must stay as it is has to refuse the save and be the same byte for byte
// afterwards.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both are made for the first input and kept for the whole process, so each later input
    // overwrites the same database path.
    static auto* environment = new vyra::testing::TaskEnvironment;
    static auto* root = new vyra::testing::ScopedRoot;
    (void)environment;
    (void)root;
    auto path = HealthRecordStore::databasePath();
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    // SQLite would roll a journal left by an earlier input back into the new file, and the result
    // would then depend on the order of inputs.
    std::filesystem::remove(path.string() + "-journal", ignored);
    std::string before(fuzz::textOf(data, size));
    if (!fuzz::writeFile(path, before))
        return 0;
    {
        auto store = HealthRecordStore::create();
        readEverything(*store);
        auto saved = store->saveObjectsAndWait({ sample(HealthType::kActiveEnergy, 10, 20, 1) });
        if (mustStayAsItIs(before))
            VYRA_FUZZ_CHECK(!saved.ok());
        // The results of these two writes are not looked at; the comparison at the end shows
        // whether they touched a file that must not change.
        store->setFirstWeekdayForWeeklyGoals(3);
        (void)store->setHeightCharacteristic(LengthQuantity(180, LengthUnit::Centimetre));
        store->waitUntilIdle();
    }
    // Comes after the store's scope has ended and before the file is compared, so that the next
    // input does not meet an engine opened on this one.
    HealthRecordStore::resetSharedEngine();
    if (mustStayAsItIs(before))
        VYRA_FUZZ_CHECK(fuzz::fileText(path) == before);
    return 0;
}

// Builds one database with every kind of record the reads above ask for, and derives two variants
// from it. Inputs grown from these get past the header checks far sooner than random bytes would.
std::vector<std::string> vyra::fuzz::seeds()
{
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    HealthRecordStore::resetSharedEngine();
    {
        auto store = HealthRecordStore::create();
        std::vector<HealthObjectPtr> objects;
        // Starts at 0, 900 and so on up to 4500, one sample for each 900-second interval of the
        // statistics query, with values from 0.5 to 5.5.
        for (int i = 0; i < 6; ++i)
            objects.push_back(sample(HealthType::kActiveEnergy, 900.0 * i, 900.0 * i + 60, i + 0.5));
        objects.push_back(sample(HealthType::kBasalEnergy, 86400 * 400, 86400 * 400 + 3600, 70));
        auto summary = std::make_shared<DailyActivitySummary>();
        summary->year = 2026;
        summary->month = 12;
        summary->day = 27;
        summary->energyBurned = 420;
        summary->energyBurnedGoal = 500;
        summary->sourceName = "Watch";
        objects.push_back(summary);
        auto workout = std::make_shared<Workout>();
        workout->activityType = WorkoutActivityType::kRunning;
        workout->startDate = Date { 3600 };
        workout->endDate = Date { 5400 };
        workout->duration = 1800;
        // Two periods with a pause from 4000 to 4100, so that a workout with more than one period
        // is stored.
        workout->activePeriods = { { Date { 3600 }, Date { 4000 } }, { Date { 4100 }, Date { 5400 } } };
        workout->metadata[Workout::kMetadataIndoor] = Value(true);
        workout->sourceName = "Watch";
        objects.push_back(workout);
        auto achievement = std::make_shared<AchievementRecord>();
        achievement->identifier = "MoveGoal200";
        achievement->completionDate = Date { 7200 };
        achievement->value = 2;
        achievement->sourceName = "Watch";
        objects.push_back(achievement);
        (void)store->saveObjectsAndWait(objects);
        (void)store->setBiologicalSexCharacteristic(1);
        DateComponents birth;
        birth.year = 1990;
        birth.month = 2;
        birth.day = 28;
        (void)store->setDateOfBirthCharacteristic(birth);
        (void)store->setHeightCharacteristic(LengthQuantity(172, LengthUnit::Centimetre));
        (void)store->setBodyMassCharacteristic(MassQuantity(68, MassUnit::Kilogram));
        store->setFirstWeekdayForWeeklyGoals(1);
        store->waitUntilIdle();
    }
    // The store is gone by now; dropping the engine before the file is read lets its contents be
    // complete.
    HealthRecordStore::resetSharedEngine();
    std::string full = fuzz::fileText(HealthRecordStore::databasePath());
    std::vector<std::string> result { full };
    // The same file as a later version would mark it, and one cut short.
    if (full.size() >= 100) {
        std::string newer = full;
        // Byte 63 is the lowest of the version's four, so this raises the version by one as long
        // as the result fits in a byte.
        newer[63] = static_cast<char>(detail::kSchemaVersion + 1);
        result.push_back(newer);
        // SQLite's smallest page is 512 bytes, so half a database still has its whole header: it
        // counts as a database of the current version whose pages are missing, and the store may
        // write to it.
        result.push_back(full.substr(0, full.size() / 2));
    }
    return result;
}
