// The clock app's cities: read from its domain, malformed entries skipped, the watch face's own abbreviations
// in place of the cities' where the user set one.
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/store/WorldClockStore.h"
#include "platform/watch/WatchFaceSettings.h"

#include "platform/foundation/ContainerPaths.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// The identifier is passed as a Value so that a test can give it the wrong type.
Value city(const char* name, const char* abbreviation, Value identifier)
{
    return Value(Dictionary { { "name", Value(std::string(name)) },
        { "abbreviation", Value(std::string(abbreviation)) }, { "identifier", std::move(identifier) } });
}

TEST(WorldClockStoreTest, CitiesInOrderWithMalformedEntriesSkipped)
{
    vyra::testing::ScopedRoot root;
    auto domain = PrefsDomainStore::forDomain(WorldClockStore::kClockAppIdentifier);
    // Three of the five entries must drop out: the bare string, the city with an empty name, and
    // Oslo, whose identifier is text and not a number. Paris and Lima remain in their original
    // order.
    Array cities { city("Paris", "PAR", Value(int64_t(44))), Value(std::string("not a city")),
        city("", "X", Value(int64_t(1))), city("Oslo", "OSL", Value(std::string("12"))),
        city("Lima", "LIM", Value(int64_t(7))) };
    ASSERT_TRUE(domain->setObjectForKey(Value(cities), WorldClockStore::kCitiesKey).ok());
    ASSERT_TRUE(domain->synchronize().ok());

    // The manager is a shared instance that may already hold a list, so the test loads explicitly
    // after each write.
    auto& store = WorldClockStore::sharedManager();
    store.loadCities();
    EXPECT_EQ(store.cities(), (std::vector<WorldClockCity> { { "Paris", "PAR", 44 }, { "Lima", "LIM", 7 } }));

    ASSERT_TRUE(domain->setObjectForKey(Value(Array {}), WorldClockStore::kCitiesKey).ok());
    ASSERT_TRUE(domain->synchronize().ok());
    store.loadCities();
    EXPECT_TRUE(store.cities().empty()) << "a reload replaces the list";
}

}
