// The world-city pages on a paired watch: the model reloading on the clock app's notifications and on the
// face's abbreviation changes, the city list rebuilt from it, and the abbreviation page that stores a valid
// entry under the city's identifier and shows the stored text again for a refused one.
#include "plugins/VeskClockBridgeSettings/VCBSCityAbbreviationEntryViewController.h"
#include "plugins/VeskClockBridgeSettings/VCBSCityAbbreviationsListViewController.h"
#include "plugins/VeskClockBridgeSettings/VCBSWorldCityDisplayListModel.h"

#include "platform/foundation/LocaleServices.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"
#include "platform/watch/WatchFaceSettings.h"
#include "plugins/VeskClockBridgeSettings/tests/ClockTest.h"

using namespace vyra;

namespace {

// Gives each test Paris (44) and Lima (7) and a model of its own in place of the shared instance,
// so a reload in one test does not reach the next. The counter follows posts from that model only.
class CityAbbreviationsTest : public ClockTest {
protected:
    void SetUp() override
    {
        ClockTest::SetUp();
        // Entries are upper-cased by the current locale, so it is fixed for the expected texts to
        // hold.
        LocaleServices::setCurrentLocaleIdentifier("en_US");
        // Stored before the model is made, because its constructor does the first load.
        setCities({ { "Paris", "PAR", 44 }, { "Lima", "LIM", 7 } });
        model = std::make_shared<VCBSWorldCityDisplayListModel>();
        model->didCreate();
        changeToken = EventCenter::defaultCenter().observe(
            VCBSWorldCityDisplayListChangedNotification, [this](const Notification&) { ++listChanges; }, model.get());
    }
    void TearDown() override
    {
        // The token goes before the model it watches, and its callback uses the fixture, so it
        // must not outlive the test.
        changeToken.reset();
        model.reset();
        LocaleServices::resetToDefaults();
        ClockTest::TearDown();
    }

    // Replaces the whole stored city list but does not tell the model; a test has to post a
    // notification or call a handler before the new cities show.
    static void setCities(const std::vector<WorldClockCity>& cities)
    {
        Array entries;
        for (const auto& city : cities)
            entries.emplace_back(Dictionary { { "name", Value(city.name) },
                { "abbreviation", Value(city.abbreviation) }, { "identifier", Value(city.identifier) } });
        auto domain = PrefsDomainStore::forDomain(WorldClockStore::kClockAppIdentifier);
        ASSERT_TRUE(domain->setObjectForKey(Value(entries), WorldClockStore::kCitiesKey).ok());
        ASSERT_TRUE(domain->synchronize().ok());
    }

    std::shared_ptr<VCBSCityAbbreviationsListViewController> openList()
    {
        // The list gets the fixture's model, not the default shared one, so that the counter and
        // the rows follow the same data.
        auto list = std::make_shared<VCBSCityAbbreviationsListViewController>(model);
        list->didCreate();
        show(list);
        return list;
    }
    // The page of the city at `index`, opened from its row.
    std::shared_ptr<VCBSCityAbbreviationEntryViewController> openCity(size_t index)
    {
        auto list = openList();
        auto row = list->specifiers().at(index);
        auto page
            = std::dynamic_pointer_cast<VCBSCityAbbreviationEntryViewController>(list->controllerForSpecifier(row));
        // A fatal assertion cannot be used in a function that returns a value, so a failed cast is
        // recorded and null returned; callers assert on the page themselves.
        EXPECT_TRUE(page);
        if (page)
            navigation->pushViewController(page, false);
        driver->settle();
        return page;
    }
    // Puts in the whole text at once and then ends editing, which is what normalises it and calls
    // the setter. Running until idle lets the notifications that follow arrive before the test
    // looks at the results.
    void enter(VCBSCityAbbreviationEntryViewController& page, const std::string& text)
    {
        auto field = page.abbrevEntry();
        ASSERT_TRUE(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        field->setText(text);
        ASSERT_TRUE(field->resignFirstResponder());
        environment.runUntilIdle();
    }

    std::shared_ptr<VCBSWorldCityDisplayListModel> model;
    EventCenter::TokenPtr changeToken;
    int listChanges = 0;
};

TEST_F(CityAbbreviationsTest, TheModelAnswersByIndexAndEmptyTextsPastTheEnd)
{
    EXPECT_EQ(model->count(), 2u);
    EXPECT_EQ(model->cityDisplayNameForIndex(0), "Paris");
    EXPECT_EQ(model->cityDisplayAbbreviationForIndex(1), "LIM");
    EXPECT_EQ(model->cityForIndex(1), (WorldClockCity { "Lima", "LIM", 7 }));
    // With two cities, 2 is the first index past the end.
    EXPECT_FALSE(model->cityForIndex(2));
    EXPECT_EQ(model->cityDisplayNameForIndex(2), "");
    EXPECT_EQ(model->cityDisplayAbbreviationForIndex(2), "");
    EXPECT_EQ(listChanges, 0) << "the first load is not announced";
}

TEST_F(CityAbbreviationsTest, TheClockAppsNotificationsReloadTheModelAndRebuildTheList)
{
    auto list = openList();
    ASSERT_EQ(list->specifiers().size(), 2u);
    EXPECT_TRUE(driver->isShowing("PAR")) << driver->screenText();
    const char* notifications[] = { WorldClockStore::kUserPreferencesChangedNotification,
        WorldClockStore::kUserPreferencesAndLocalNotificationsChangedNotification };
    std::vector<WorldClockCity> cities { { "Paris", "PAR", 44 }, { "Lima", "LIM", 7 } };
    for (const char* name : notifications) {
        SCOPED_TRACE(name);
        // Each pass adds a city with its own name and identifier, Oslo2 with 102 and then Oslo3
        // with 103, so the last row proves that this pass's reload arrived and not the one before.
        cities.push_back({ "Oslo" + std::to_string(cities.size()), "OSL", int64_t(100 + cities.size()) });
        setCities(cities);
        // Read after the cities are stored, so the difference is due to the posted notification
        // alone.
        int before = listChanges;
        ASSERT_TRUE(CrossProcessNotify::post(name).ok());
        environment.runUntilIdle();
        driver->settle();
        EXPECT_EQ(listChanges, before + 1);
        EXPECT_EQ(model->count(), cities.size());
        auto rows = list->specifiers();
        ASSERT_EQ(rows.size(), cities.size());
        EXPECT_EQ(rows.back()->name(), cities.back().name);
        EXPECT_EQ(rows.back()->cellType(), CellType::Link);
    }
}

TEST_F(CityAbbreviationsTest, AValidEntryIsStoredUnderTheCityAndARefusedOneShowsTheStoredText)
{
    // The shown text is what the field holds after editing; when stored is true it is also the
    // abbreviation expected under the city's identifier.
    struct Case {
        const char* name;
        const char* typed;
        const char* shown;
        bool stored;
    };
    // Each case starts from Lima's own abbreviation.
    const Case cases[] = {
        { "three letters upper-cased", "lma", "LMA", true },
        { "four letters keep three", "limx", "LIM", false },
        { "one letter", "l", "L", true },
        { "cleared field", "", "LIM", false },
        { "grown past three by upper-casing", "\xC3\x9F\xC3\x9F", "LIM", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = openCity(1);
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->worldCity());
        EXPECT_EQ(page->worldCity()->identifier, 7);
        // Cleared after the page is open, so that only pushes caused by the entry are counted.
        WatchPrefsSync::clearPushLog();
        int before = listChanges;
        enter(*page, c.typed);
        EXPECT_EQ(page->abbrevEntry()->text(), c.shown) << "the field shows what is stored";
        EXPECT_EQ(WatchFaceSettings::shared().customAbbreviationForCityIdentifier("7").value_or("<none>"),
            c.stored ? c.shown : "<none>");
        EXPECT_EQ(WatchPrefsSync::pushLog().size(), c.stored ? 1u : 0u) << "one push per stored entry";
        EXPECT_EQ(listChanges, before + (c.stored ? 1 : 0)) << "the model reloads on the face's change";
        EXPECT_EQ(model->cityDisplayAbbreviationForIndex(1), c.stored ? c.shown : "LIM");
        // Back to the city's own abbreviation for the next case.
        if (c.stored) {
            auto face = WatchPrefsDomainAccessor::createForActiveWatch(WatchFaceSettings::kDomain);
            ASSERT_TRUE(face->removeObjectForKey(WatchFaceSettings::kCustomWorldCityAbbreviationsKey).ok());
            ASSERT_TRUE(face->synchronize().ok());
            // The key was removed directly in the preference domain, so the model is told by hand.
            // The next pass reads the counter afresh, and this reload does not disturb its count.
            model->handleAbbreviationStoreChange();
        }
    }
}

TEST_F(CityAbbreviationsTest, TheFieldRefusesEmojiAndACityGoneMeanwhileStoresNothing)
{
    auto page = openCity(0);
    ASSERT_TRUE(page);
    auto field = page->abbrevEntry();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->clearButtonMode(), TextFieldViewMode::Always);
    EXPECT_EQ(field->inputTraits().autocorrectionType, TextAutocorrectionType::No);
    // The delegate method is called directly with an empty range, since the answer depends only on
    // the replacement text.
    EXPECT_TRUE(page->textFieldShouldChangeCharactersInRangeReplacementString(*field, {}, "Q"));
    EXPECT_FALSE(page->textFieldShouldChangeCharactersInRangeReplacementString(*field, {}, "\xF0\x9F\x98\x80"));

    // The row's index no longer names a city: nothing is stored and the field shows "".
    setCities({});
    model->handleWorldCitiesChanged();
    // Built by hand, because the emptied list has no row left to open it from.
    auto orphan = std::make_shared<VCBSCityAbbreviationEntryViewController>(model);
    auto row = Specifier::create("Paris", nullptr, {}, {}, {}, CellType::Link);
    // Index 0 was Paris before the list was emptied; now cityForIndex(0) gives nothing, as for a
    // page opened on an outdated row.
    row->setUserInfo(Value(int64_t(0)));
    orphan->setSpecifier(row);
    navigation->pushViewController(orphan, false);
    driver->settle();
    EXPECT_FALSE(orphan->worldCity());
    WatchPrefsSync::clearPushLog();
    enter(*orphan, "par");
    EXPECT_EQ(orphan->abbrevEntry()->text(), "");
    // 44 was Paris's identifier, so this shows that the entry was not stored under the city that
    // had held the index.
    EXPECT_FALSE(WatchFaceSettings::shared().customAbbreviationForCityIdentifier("44"));
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
}

}
