// The weather pane loaded from its bundle: the default city chooser's rows, tick and stored selection for
// local weather on and off, updates from other programs, and the watch app woken after a choice.
#include "platform/prefs/ForecastCityPrefs.h"
#include "platform/runtime/DistributedNotificationCenter.h"
#include "platform/ui/ListController.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vyra;

namespace {

using City = ForecastCityPrefs::City;

// Gives the tests a known set of preferences, a way to the chooser through the real pane, and a
// compact text form of its rows.
class WeatherPaneTest : public vyra::testing::PlugInPaneTest {
public:
    // Sets the enabled flag and the authorization to the same value, so opening the chooser finds
    // no mismatch and leaves the selection d alone. A test of the mismatch has to change the
    // authorization afterwards.
    static void store(std::vector<City> cities, bool localWeather, int64_t d)
    {
        auto& prefs = ForecastCityPrefs::sharedPreferences();
        prefs.setCities(cities);
        prefs.setLocalWeatherEnabled(localWeather);
        prefs.setLocalWeatherAuthorized(localWeather);
        prefs.setDefaultSelectedCity(d);
        prefs.synchronizeStateWithDisk();
    }

    // Reaches the chooser through the pane's own link, which also checks that the link's class
    // name resolves. Returns null after a failed expectation, so callers assert on the result.
    std::shared_ptr<ListController> openChooser()
    {
        auto pane = openBundle<ListController>("Solvane");
        EXPECT_TRUE(pane);
        if (!pane)
            return nullptr;
        // Keeps the parent pane alive while the test works with the chooser.
        m_pane = pane;
        auto link = pane->specifierForID("DEFAULT_CITY_ID");
        EXPECT_TRUE(link);
        return link ? std::dynamic_pointer_cast<ListController>(pane->controllerForSpecifier(link)) : nullptr;
    }

    // "title=value", the ticked row marked with a star.
    static std::vector<std::string> rows(const std::shared_ptr<ListController>& chooser)
    {
        std::vector<std::string> shown;
        auto group = chooser->specifierForID("DEFAULT_CITY_GROUP_ID");
        // An empty chooser has no group row, so there is no getter to ask.
        Value checked = group ? group->performGetter() : Value();
        for (auto& row : chooser->loadedSpecifiers()) {
            if (row->cellType() != CellType::ListItem)
                continue;
            shown.push_back(
                row->name() + "=" + std::to_string(row->value().toInteger()) + (row->value() == checked ? "*" : ""));
        }
        return shown;
    }

    // Counts the wake messages seen so far; tests compare two counts because the log may already
    // hold earlier ones.
    size_t wakes() const
    {
        auto messages = watch->setupMessages();
        return std::count(messages.begin(), messages.end(), std::string("extension-wake com.quelm.weather.watchapp"));
    }

    std::shared_ptr<ListController> m_pane;
};

// Runs each state from storing it, through the rows and the tick, to a tap and the stored result.
TEST_F(WeatherPaneTest, RowsTickAndChoiceForEachStateOfTheWeatherApp)
{
    const std::vector<City> withLocal { { "Here", true }, { "Paris", false }, { "Tokyo", false } };
    const std::vector<City> plain { { "Paris", false }, { "Tokyo", false } };
    struct Case {
        const char* name;
        std::vector<City> cities;
        bool localWeather;
        int64_t d;
        std::vector<std::string> rows;
        const char* choose;
        int64_t stored;
    };
    // In the first case a stored 2 less the local city gives visible index 1, which is row 2,
    // Tokyo. Tapping Paris, row 1, gives visible index 0 and stores 1. In the last case the rows
    // start at 0, yet the local city still takes slot 0 in the store, so tapping Tokyo, row 1,
    // stores 2.
    const Case cases[] = {
        { "local weather on, Tokyo selected; choosing Paris", withLocal, true, 2,
            { "Current Location=0", "Paris=1", "Tokyo=2*" }, "Paris", 1 },
        { "local weather on, d = 0: the current location", withLocal, true, 0,
            { "Current Location=0*", "Paris=1", "Tokyo=2" }, "Tokyo", 2 },
        { "local weather on, d = -1: the current location; choosing it", withLocal, true, -1,
            { "Current Location=0*", "Paris=1", "Tokyo=2" }, "Current Location", 0 },
        { "local weather off, Paris selected; choosing Tokyo", plain, false, 0, { "Paris=0*", "Tokyo=1" }, "Tokyo", 1 },
        { "local weather off, the local city still first, d = 0: the first city", withLocal, false, 0,
            { "Paris=0*", "Tokyo=1" }, "Tokyo", 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.cities, c.localWeather, c.d);
        auto chooser = openChooser();
        ASSERT_TRUE(chooser);
        EXPECT_EQ(rows(chooser), c.rows);
        show(chooser);
        // Taken just before the tap so that only the wake caused by this choice is counted.
        size_t before = wakes();
        ASSERT_TRUE(driver->tap(c.choose).ok());
        driver->settle();
        // Reads the disk state again, so the check covers what was written and not just what is in
        // memory.
        ForecastCityPrefs::sharedPreferences().synchronizeStateWithDisk();
        EXPECT_EQ(ForecastCityPrefs::sharedPreferences().defaultSelectedCity(), c.stored);
        EXPECT_EQ(wakes(), before + 1) << "the choice wakes the watch app";
        bool ticked = false;
        // The equals sign in the prefix ties the match to the whole title.
        for (auto& row : rows(chooser))
            ticked = ticked || (row.rfind(std::string(c.choose) + "=", 0) == 0 && row.back() == '*');
        EXPECT_TRUE(ticked) << "the chosen row is ticked after the reload";
    }
}

// The group row is left out too, but the title is still set, because specifiers() sets it before
// it looks at the cities.
TEST_F(WeatherPaneTest, NoSavedCitiesAndNoLocalWeatherGiveAnEmptyChooser)
{
    store({}, false, 0);
    auto chooser = openChooser();
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(chooser->loadedSpecifiers().empty());
    EXPECT_EQ(chooser->title(), "Default City");
}

TEST_F(WeatherPaneTest, OnlyAnotherProgramsUpdateReloadsTheChooser)
{
    store({ { "Paris", false }, { "Tokyo", false } }, false, 0);
    auto chooser = openChooser();
    ASSERT_TRUE(chooser);
    // Row 0 is the group, so this is the Paris row. Its pointer serves as a mark: a rebuild would
    // create a new object.
    auto first = chooser->loadedSpecifiers().at(1);
    auto& center = DistributedNotificationCenter::defaultCenter();

    // Oslo is added behind the chooser's back, so the row count tells whether a reload took place.
    store({ { "Paris", false }, { "Tokyo", false }, { "Oslo", false } }, false, 0);
    center.post(
        ForecastCityPrefs::kAppToSettingsUpdateNotification, DistributedNotificationCenter::processName(), {}, true);
    environment.runUntilIdle();
    EXPECT_EQ(chooser->loadedSpecifiers().at(1), first) << "this program's own update";
    EXPECT_EQ(rows(chooser).size(), 2u);

    // A foreign sender name on the other observed notification makes the chooser read the store
    // again, and Oslo appears.
    center.post(ForecastCityPrefs::kGroupPrefsUpdateNotification, "weatherd", {}, true);
    environment.runUntilIdle();
    EXPECT_EQ(rows(chooser), (std::vector<std::string> { "Paris=0*", "Tokyo=1", "Oslo=2" }));
}

// Covers updateLocationPreferences() when access is granted while local weather is off.
TEST_F(WeatherPaneTest, ALocationAuthorizationThatChangedMovesLocalWeatherAlong)
{
    store({ { "Here", true }, { "Paris", false } }, false, 1);
    // Changed after store(), which had set both flags to false; this creates the mismatch.
    ForecastCityPrefs::sharedPreferences().setLocalWeatherAuthorized(true);
    // Emptied here so that the posts checked below come from opening the chooser.
    DistributedNotificationCenter::clearPostLog();
    auto chooser = openChooser();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(rows(chooser), (std::vector<std::string> { "Current Location=0*", "Paris=1" }));
    // The former selection, Paris at 1, has given way to the current location.
    EXPECT_EQ(ForecastCityPrefs::sharedPreferences().defaultSelectedCity(), -1);
    auto posts = DistributedNotificationCenter::postLog();
    ASSERT_FALSE(posts.empty());
    EXPECT_EQ(posts.back().name, ForecastCityPrefs::kSettingsToAppUpdateNotification);
    EXPECT_EQ(posts.back().object, DistributedNotificationCenter::processName());
}

}
