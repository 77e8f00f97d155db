// The health records file as another version or another program may leave it: its version, values no setter
// would write, and a file that is no database.
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/HealthLog.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/store/SqliteDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

using namespace vyra;

namespace {

// In seconds, the unit Date counts in; seven of these bound how far back the start of a week may
// lie.
constexpr double kDay = 86400;
// 2026-03-10T00:00:00Z, a Tuesday.
const Date kMidnight = Date::fromUnixTime(1773100800);

// Builds an unsaved active-energy sample in which only the times and the value vary. Start and end
// go into Date unchecked, so a test can hand the store NaN, an infinity or an end before its start
// and see what the store itself makes of it.
std::shared_ptr<QuantitySample> sample(double start, double end, double value)
{
    auto made = std::make_shared<QuantitySample>();
    made->sampleType = HealthType::kActiveEnergy;
    made->startDate = Date { start };
    made->endDate = Date { end };
    made->value = value;
    made->unit = "kcal";
    made->sourceName = "Watch";
    return made;
}

// The store objects share one engine, so state could leak from one test to the next. The fixture
// therefore drops the engine at both ends, and gives each test a root of its own for the database
// file.
class HealthStoreFileTest : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so the engine is reset with the test's
    // own root already in place. The log is emptied because one test counts its lines exactly.
    HealthStoreFileTest()
    {
        HealthRecordStore::resetSharedEngine();
        HealthLog::clearRecentLines();
    }
    // A destructor's body runs before its members are destroyed, so the engine is let go while the
    // root and the task environment still stand.
    ~HealthStoreFileTest() override { HealthRecordStore::resetSharedEngine(); }

    // The file as the store leaves it, then changed behind its back by `sql`; the next store object reads it anew.
    void changeFile(const std::string& sql)
    {
        // Work still queued must reach the file before the SQL changes it. Any store object will
        // do for the wait, as the engine behind them is shared.
        HealthRecordStore::create()->waitUntilIdle();
        (void)HealthRecordStore::create()->firstWeekdayForWeeklyGoals();
        // The engine must be gone before the file is opened directly. Otherwise the SQL would
        // share the file with a live store, and values held in memory could hide the change.
        HealthRecordStore::resetSharedEngine();
        auto database = SqliteDatabase::open(HealthRecordStore::databasePath());
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(database) << database.error();
        ASSERT_TRUE((*database)->execute(sql).ok()) << sql;
    }

    // The raw bytes, for comparing a file before and after. A file that cannot be opened gives an
    // empty string.
    static std::string fileBytes()
    {
        std::ifstream in(HealthRecordStore::databasePath(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Opened read-only and without creation, so that asking for the version neither alters the
    // file nor makes one. Tests reset the shared engine before calling this.
    static int64_t fileVersion()
    {
        auto database = SqliteDatabase::open(HealthRecordStore::databasePath(), { .readOnly = true, .create = false });
        EXPECT_TRUE(database);
        // user_version is an integer SQLite keeps in the database header for the application; it
        // is 0 until something sets it.
        auto statement = (*database)->prepare("PRAGMA user_version");
        EXPECT_TRUE(statement && *statement->step());
        return statement->columnInteger(0);
    }

    // The values of every active-energy sample, in start order, and the sum of the day's quarter hours.
    std::pair<std::vector<double>, double> samplesAndSum(HealthRecordStore& store)
    {
        std::vector<double> values;
        // If the callback never runs, -1 remains, which matches none of the sums the tests expect.
        double sum = -1;
        store.executeQuery(SampleQuery::create(HealthType::kActiveEnergy, nullptr, SampleQuery::kNoLimit,
            SampleQuery::Sort::StartDateAscending, [&](auto&, auto result) {
                ASSERT_TRUE(result) << result.error();
                // The cast holds because the query asks for active energy only, and the samples of
                // that type in these tests are made by sample(), as QuantitySample.
                for (auto& object : *result)
                    values.push_back(static_cast<const QuantitySample&>(*object).value);
            }));
        // Buckets of 900 seconds are counted from kMidnight, and totalSum() adds them up again, so
        // a sample lost between the buckets would show as a smaller sum.
        store.executeQuery(StatisticsCollectionQuery::create(HealthType::kActiveEnergy, nullptr,
            StatisticsOption::CumulativeSum, kMidnight, 900, [&](auto&, auto result) {
                ASSERT_TRUE(result) << result.error();
                sum = result->totalSum();
            }));
        // Both callbacks write to locals captured by reference, so they must have run before this
        // function returns.
        store.waitUntilIdle();
        return { values, sum };
    }

    // Declared first and so destroyed last: the root goes away while the task environment still
    // exists.
    vyra::testing::TaskEnvironment m_environment;
    vyra::testing::ScopedRoot m_root;
};

// SQLite reports 0 for a file whose version was never set, so writing 0 back imitates a file from
// before versions. Its rows must still read, and after the next save the file must be of version 1
// again.
TEST_F(HealthStoreFileTest, ANewFileAndOneFromBeforeVersionsAreOfTheCurrentVersion)
{
    auto store = HealthRecordStore::create();
    ASSERT_TRUE(store->saveObjectsAndWait({ sample(kMidnight.seconds, kMidnight.seconds + 60, 5) }).ok());
    HealthRecordStore::resetSharedEngine();
    EXPECT_EQ(fileVersion(), 1);

    changeFile("PRAGMA user_version = 0");
    auto reopened = HealthRecordStore::create();
    EXPECT_EQ(samplesAndSum(*reopened).first, std::vector<double> { 5 }) << "the rows are kept";
    ASSERT_TRUE(reopened->saveObjectsAndWait({ sample(kMidnight.seconds + 60, kMidnight.seconds + 120, 6) }).ok());
    HealthRecordStore::resetSharedEngine();
    EXPECT_EQ(fileVersion(), 1);
}

// Version 2 is one above the version the store writes. Reads must still answer, each way of
// writing must fail or change nothing, and the file must stay the same byte for byte.
TEST_F(HealthStoreFileTest, AFileOfANewerVersionIsReadButNeverWrittenAndLoggedOnce)
{
    auto writer = HealthRecordStore::create();
    ASSERT_TRUE(writer->saveObjectsAndWait({ sample(kMidnight.seconds, kMidnight.seconds + 60, 5) }).ok());
    writer.reset();
    changeFile("PRAGMA user_version = 2");
    // Emptied here so that the count at the end covers only what the newer file caused.
    HealthLog::clearRecentLines();
    // Taken after changeFile, so the write of the new version number is not mistaken for one by
    // the store.
    const std::string before = fileBytes();

    auto store = HealthRecordStore::create();
    EXPECT_EQ(samplesAndSum(*store), std::make_pair(std::vector<double> { 5 }, 5.0));
    auto saved = store->saveObjectsAndWait({ sample(kMidnight.seconds + 60, kMidnight.seconds + 120, 6) });
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().is(HealthRecordStore::kErrorDomain, HealthRecordStore::kErrorDatabase)) << saved.error();
    // The call gives the test no result to check, so its refusal shows only in the getter below,
    // which still answers the default of 2 and not 4.
    store->setFirstWeekdayForWeeklyGoals(4);
    EXPECT_FALSE(store->setHeightCharacteristic(LengthQuantity(180, LengthUnit::Centimetre)).ok());
    EXPECT_EQ(store->firstWeekdayForWeeklyGoals(), 2);
    EXPECT_FALSE(store->deleteObjectsAndWait({ sample(0, 0, 0) }).ok());
    EXPECT_EQ(samplesAndSum(*store).first, std::vector<double> { 5 });
    // Reset before the bytes are compared, so that anything written while the engine closes would
    // be caught too.
    HealthRecordStore::resetSharedEngine();

    EXPECT_EQ(fileBytes(), before);
    auto lines = HealthLog::recentLines();
    // Several reads and refused writes went before, yet one line is expected; it must name both
    // the version and the path.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("version 2"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(HealthRecordStore::databasePath().string()), std::string::npos) << lines[0];
}

TEST_F(HealthStoreFileTest, AFileThatIsNoDatabaseIsNeverReplaced)
{
    // No store has run yet in this test, so the directory for the file has to be made by hand.
    std::filesystem::create_directories(HealthRecordStore::databasePath().parent_path());
    const std::string garbage(8192, 'x');
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before the store opens it.
    std::ofstream(HealthRecordStore::databasePath(), std::ios::binary) << garbage;

    auto store = HealthRecordStore::create();
    EXPECT_FALSE(store->saveObjectsAndWait({ sample(kMidnight.seconds, kMidnight.seconds + 60, 5) }).ok());
    store->setFirstWeekdayForWeeklyGoals(4);
    EXPECT_EQ(store->firstWeekdayForWeeklyGoals(), 2);
    EXPECT_FALSE(store->heightCharacteristic().ok());
    // Starts empty to tell two failures apart: false means the callback ran and reported an error,
    // while a callback that never ran would leave it empty and fail the comparison.
    std::optional<bool> answered;
    store->executeQuery(SampleQuery::create(HealthType::kActiveEnergy, nullptr, SampleQuery::kNoLimit,
        SampleQuery::Sort::None, [&](auto&, auto result) { answered = result.ok(); }));
    store->waitUntilIdle();
    EXPECT_EQ(answered, false);
    HealthRecordStore::resetSharedEngine();
    EXPECT_EQ(fileBytes(), garbage);
}

// Each case stores a whole profile, spoils one setting through SQL and then reads everything. The
// checks are shared by all cases, so they accept either the value that was stored or the one that
// means missing.
TEST_F(HealthStoreFileTest, StoredSettingsNoSetterWouldWriteReadAsMissing)
{
    // Found by fuzzing: each of these overflowed, or put the start of the fitness week after the day.
    struct Case {
        const char* name;
        const char* sql;
    };
    // A birth date is stored as year * 10000 + month * 100 + day: 19900230 is 30 February 1990,
    // and -21474836480000 gives the year -2147483648. Weekdays 0 and 8 lie just outside 1 to 7,
    // and 9e999 is too large for a double, so SQLite stores infinity.
    const Case cases[] = {
        { "weekday INT_MIN", "INSERT OR REPLACE INTO settings VALUES ('firstWeekdayForWeeklyGoals', -2147483648)" },
        { "weekday 99991231", "INSERT OR REPLACE INTO settings VALUES ('firstWeekdayForWeeklyGoals', 99991231)" },
        { "weekday 0", "INSERT OR REPLACE INTO settings VALUES ('firstWeekdayForWeeklyGoals', 0)" },
        { "weekday 8", "INSERT OR REPLACE INTO settings VALUES ('firstWeekdayForWeeklyGoals', 8)" },
        { "birth year INT_MIN", "INSERT OR REPLACE INTO settings VALUES ('profile.birthDate', -21474836480000)" },
        { "birth on 30 February", "INSERT OR REPLACE INTO settings VALUES ('profile.birthDate', 19900230)" },
        { "birth in month 13", "INSERT OR REPLACE INTO settings VALUES ('profile.birthDate', 19901301)" },
        { "birth in year 10000", "INSERT OR REPLACE INTO settings VALUES ('profile.birthDate', 100000101)" },
        { "infinite height", "INSERT OR REPLACE INTO settings VALUES ('profile.height', 9e999)" },
        { "negative mass", "INSERT OR REPLACE INTO settings VALUES ('profile.mass', -70)" },
        { "sex 99", "INSERT OR REPLACE INTO settings VALUES ('profile.sex', 99)" },
    };
    // A fixed zone keeps the week's start independent of the machine's own time zone.
    Calendar utc(CalendarIdentifier::Gregorian, TimeZone::gmt());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A whole profile first, so that each case spoils one value of it.
        {
            auto store = HealthRecordStore::create();
            DateComponents birth;
            birth.year = 1990;
            birth.month = 2;
            birth.day = 28;
            store->setProfile({ HealthRecordStore::BiologicalSex::Female, birth, 170, 60 });
        }
        changeFile(c.sql);
        auto store = HealthRecordStore::create();
        int weekday = store->firstWeekdayForWeeklyGoals();
        // This holds for the profile cases as well, since they never store a weekday and the
        // default applies.
        EXPECT_TRUE(weekday == 2) << weekday;
        Date day { kMidnight.seconds + 5000 };
        auto weekStart = store->startOfFitnessWeekBeforeDate(day, utc);
        // The start must lie in the seven days that end at the given moment: not after it, and
        // less than a full week before it.
        EXPECT_LE(weekStart.seconds, day.seconds);
        EXPECT_GT(weekStart.seconds, day.seconds - 7 * kDay);
        auto profile = store->profile();
        // The profile and the single getter must agree: both give the stored date or both give
        // none.
        if (profile.birthDate) {
            EXPECT_EQ(profile.birthDate->year, 1990);
            EXPECT_EQ(store->dateOfBirthCharacteristic().value(), profile.birthDate);
        } else {
            EXPECT_EQ(store->dateOfBirthCharacteristic().value(), std::nullopt);
        }
        EXPECT_TRUE(profile.heightCentimetres == 170 || profile.heightCentimetres == 0);
        EXPECT_TRUE(profile.massKilograms == 60 || profile.massKilograms == 0);
        EXPECT_TRUE(profile.sex == HealthRecordStore::BiologicalSex::Female
            || profile.sex == HealthRecordStore::BiologicalSex::NotSet);
        // The outer optional tells whether the callback ran, the inner Result whether there was a
        // rate. An error is accepted for a spoiled profile, but a rate that is given must be
        // finite.
        std::optional<Result<double>> rate;
        store->basalMetabolicRateForDate(kMidnight, utc, [&](auto result) { rate = result; });
        store->waitUntilIdle();
        ASSERT_TRUE(rate);
        if (*rate) {
            EXPECT_TRUE(std::isfinite(**rate));
        }
        // The engine is dropped before its file is removed, so the next case starts from a new
        // database.
        HealthRecordStore::resetSharedEngine();
        std::filesystem::remove(HealthRecordStore::databasePath());
    }
}

TEST_F(HealthStoreFileTest, SamplesWithDatesNoSaveStoresReadAsMissingAndAreNotSaved)
{
    auto store = HealthRecordStore::create();
    // One sample in each of three quarter hours, with values 1, 2 and 4, so that every possible
    // subset has a different sum.
    ASSERT_TRUE(store
                    ->saveObjectsAndWait({ sample(kMidnight.seconds, kMidnight.seconds + 60, 1),
                        sample(kMidnight.seconds + 900, kMidnight.seconds + 960, 2),
                        sample(kMidnight.seconds + 1800, kMidnight.seconds + 1860, 4) })
                    .ok());
    store.reset();
    // Found by fuzzing: a start of 1e300 or an infinite one overflowed the interval's index.
    changeFile("UPDATE samples SET start_date = 1e300 WHERE value = 2; UPDATE samples SET start_date = -9e999, "
               "end_date = 9e999 WHERE value = 4");
    store = HealthRecordStore::create();
    EXPECT_EQ(samplesAndSum(*store), std::make_pair(std::vector<double> { 1 }, 1.0));

    // Each bad pair is saved together with a good sample of value 8. The save must refuse both,
    // which the later read proves by finding neither 8 nor 9.
    const double infinity = std::numeric_limits<double>::infinity();
    for (auto [start, end] : { std::pair { infinity, 0.0 }, std::pair { 0.0, -infinity },
             std::pair { std::nan(""), 0.0 }, std::pair { 1e300, 1e300 } }) {
        SCOPED_TRACE(start);
        auto saved
            = store->saveObjectsAndWait({ sample(kMidnight.seconds, kMidnight.seconds + 1, 8), sample(start, end, 9) });
        ASSERT_FALSE(saved.ok());
        EXPECT_TRUE(saved.error().is(HealthRecordStore::kErrorDomain, HealthRecordStore::kErrorInvalidArgument));
    }
    EXPECT_EQ(samplesAndSum(*store).first, std::vector<double> { 1 }) << "a refused save keeps nothing of itself";
    // An interval so small that no integer counts the buckets to the samples: nothing is counted, nothing breaks.
    std::optional<size_t> buckets;
    // Even one second divided by 1e-300 is 1e300, far above the 9.2e18 or so that a signed 64-bit
    // integer can hold.
    store->executeQuery(
        StatisticsCollectionQuery::create(HealthType::kActiveEnergy, nullptr, StatisticsOption::CumulativeSum,
            Date { 0 }, 1e-300, [&](auto&, auto result) { buckets = result->statistics().size(); }));
    store->waitUntilIdle();
    EXPECT_EQ(buckets, 0u);
}

// Besides zero parts and a huge year, this covers the century rule: 1900 divides by 100 but not by
// 400, so it had no 29 February, while 2000 divides by 400 and had one.
TEST_F(HealthStoreFileTest, TheDateOfBirthSetterRefusesADayThatIsNone)
{
    auto store = HealthRecordStore::create();
    for (auto [year, month, day] : { std::tuple { 1990, 2, 30 }, std::tuple { 1990, 0, 1 }, std::tuple { 1990, 1, 0 },
             std::tuple { 0, 1, 1 }, std::tuple { 2147483647, 12, 31 }, std::tuple { 1900, 2, 29 } }) {
        SCOPED_TRACE(::testing::Message() << year << "-" << month << "-" << day);
        DateComponents birth;
        birth.year = year;
        birth.month = month;
        birth.day = day;
        auto set = store->setDateOfBirthCharacteristic(birth);
        ASSERT_FALSE(set.ok());
        EXPECT_TRUE(set.error().is(HealthRecordStore::kErrorDomain, HealthRecordStore::kErrorInvalidArgument));
    }
    // No refused date left a trace. A missing date of birth is a successful answer without a
    // value, not an error.
    EXPECT_EQ(store->dateOfBirthCharacteristic().value(), std::nullopt);
    DateComponents leap;
    leap.year = 2000;
    leap.month = 2;
    leap.day = 29;
    ASSERT_TRUE(store->setDateOfBirthCharacteristic(leap).ok());
    EXPECT_EQ(store->dateOfBirthCharacteristic().value(), leap);
}

}
