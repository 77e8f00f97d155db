#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/ContactsStore.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/testing/PluginBundleHarness.h"
#include "plugins/QJSettings/QJBlockListController.h"
#include "plugins/QJSettings/QJSettingsController.h"

#include <gtest/gtest.h>

extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

using namespace vyra;

namespace {

class TouchFriendsPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        harness = std::make_unique<vyra::testing::PluginBundleHarness>(environment);
        ASSERT_TRUE(
            harness
                ->installBundle(VYRA_BUNDLE_UNDER_TEST_DIR,
                    "/System/Library/VeskPreferenceBundles/Applications/QJSettings.bundle", VyraBundleClassFactory())
                .ok());
        ASSERT_TRUE(harness->pairWatch().ok());
    }
    void TearDown() override { harness.reset(); }

    std::shared_ptr<QJSettingsController> openFriends()
    {
        auto page = std::dynamic_pointer_cast<QJSettingsController>(harness->makePage("QJSettingsController"));
        EXPECT_TRUE(page);
        if (page)
            harness->show(page);
        return page;
    }
    std::shared_ptr<QJBlockListController> openBlockList()
    {
        auto page = std::dynamic_pointer_cast<QJBlockListController>(harness->makePage("QJBlockListController"));
        EXPECT_TRUE(page);
        if (page)
            harness->show(page);
        return page;
    }
    static void addFriends(size_t count)
    {
        auto friends = TouchFriendListManager::create();
        for (size_t i = 0; i < count; ++i)
            ASSERT_TRUE(friends->setFriendAtPosition(
                { "Friend " + std::to_string(i), int64_t(i), "friend" + std::to_string(i) + "@example.com" }, i));
        ASSERT_TRUE(friends->save().ok());
    }
    std::string rightButtonTitle(ViewController& page)
    {
        auto item = page.navigationItem()->rightBarButtonItem();
        return item ? item->title() : std::string("<none>");
    }
    std::vector<std::string> slotTitles(QJSettingsController& page)
    {
        std::vector<std::string> titles;
        for (size_t i = 0; i < 12; ++i)
            titles.push_back(page.specifierAtIndex(i + 1)->name());
        return titles;
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::unique_ptr<vyra::testing::PluginBundleHarness> harness;
};

TEST_F(TouchFriendsPagesTest, NoFriendsShowTwelveEmptySlotsAndNoEditButton)
{
    auto page = openFriends();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->localizedPaneTitle(), "Touch Friends");
    for (const auto& title : slotTitles(*page))
        EXPECT_EQ(title, page->localizedString("ADD_NEW_PERSON", "QJSettings"));
    EXPECT_EQ(page->specifierAtIndex(0)->footerText(), page->localizedString("FRIENDS_LIST_EXPLANATION", "QJSettings"));
    EXPECT_EQ(rightButtonTitle(*page), "<none>");
    EXPECT_TRUE(harness->driver().scrollTo(page->localizedString("BLOCKED", "QJSettings")).ok());
}

TEST_F(TouchFriendsPagesTest, AFullListSaysSoAndFillingTheLastSlotChangesTheFooter)
{
    addFriends(11);
    auto page = openFriends();
    ASSERT_TRUE(page);
    EXPECT_EQ(rightButtonTitle(*page), page->localizedString("PEOPLE_EDIT", "QJSettings"));
    ASSERT_TRUE(page->manager()->setFriendAtPosition({ "Last", 11, "last@example.com" }, 11));
    EXPECT_EQ(page->specifierAtIndex(0)->footerText(), page->localizedString("FRIENDS_FULL", "QJSettings"));
    EXPECT_EQ(page->specifierAtIndex(12)->name(), "Last");
}

TEST_F(TouchFriendsPagesTest, MovesIntoTheBlockedGroupOrPastTheMaximumAreRefused)
{
    addFriends(2);
    auto page = openFriends();
    ASSERT_TRUE(page);
    auto& table = *page->table();
    struct Case {
        const char* name;
        IndexPath proposed;
        IndexPath taken;
    };
    const Case cases[] = {
        { "inside the slots", { 0, 5 }, { 0, 5 } },
        { "the last slot", { 0, 11 }, { 0, 11 } },
        { "into the blocked group", { 1, 0 }, { 0, 1 } },
        { "past the maximum", { 0, 12 }, { 0, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            page->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(table, { 0, 1 }, c.proposed),
            c.taken);
    }
}

// A drop on the row's own place still ends the drag: a later change of the list reloads the page.
TEST_F(TouchFriendsPagesTest, AfterADropInPlaceALaterChangeReloads)
{
    addFriends(2);
    auto page = openFriends();
    ASSERT_TRUE(page);
    auto& table = *page->table();
    (void)page->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(table, { 0, 1 }, { 0, 1 });
    // A change arriving during the drag waits for the drop...
    ASSERT_TRUE(page->manager()->setFriendAtPosition({ "During", 20, "during@example.com" }, 4));
    EXPECT_NE(page->specifierAtIndex(5)->name(), "During");
    page->tableViewMoveRowAtIndexPathToIndexPath(table, { 0, 1 }, { 0, 1 });
    // ...and is applied by it.
    EXPECT_FALSE(page->postponesTableReload());
    EXPECT_FALSE(page->needsTableReload());
    EXPECT_EQ(page->specifierAtIndex(5)->name(), "During");
    ASSERT_TRUE(page->manager()->setFriendAtPosition({ "After", 21, "after@example.com" }, 7));
    EXPECT_EQ(page->specifierAtIndex(8)->name(), "After") << "the page is not left stale";
}

TEST_F(TouchFriendsPagesTest, ADropElsewhereMovesTheFriend)
{
    addFriends(2);
    auto page = openFriends();
    ASSERT_TRUE(page);
    auto& table = *page->table();
    (void)page->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(table, { 0, 0 }, { 0, 6 });
    page->tableViewMoveRowAtIndexPathToIndexPath(table, { 0, 0 }, { 0, 6 });
    EXPECT_EQ(page->manager()->friendAtPosition(6)->displayName, "Friend 0");
    EXPECT_EQ(page->specifierAtIndex(7)->name(), "Friend 0");
    EXPECT_FALSE(page->postponesTableReload());
}

TEST_F(TouchFriendsPagesTest, DeletingLeavesAnEmptySlotInPlaceAndTheLastOneEndsEditMode)
{
    addFriends(1);
    auto page = openFriends();
    ASSERT_TRUE(page);
    page->editDoneButtonTapped();
    ASSERT_TRUE(page->isEditingFriends());
    EXPECT_EQ(rightButtonTitle(*page), page->localizedString("PEOPLE_DONE", "QJSettings"));
    auto secondSlot = page->specifierAtIndex(2);
    page->tableViewCommitEditingStyleForRowAtIndexPath(*page->table(), TableViewCellEditingStyle::Delete, { 0, 0 });
    harness->driver().settle();
    EXPECT_EQ(page->specifierAtIndex(1)->name(), page->localizedString("ADD_NEW_PERSON", "QJSettings"));
    EXPECT_EQ(page->specifierAtIndex(2), secondSlot) << "the other rows were not rebuilt";
    EXPECT_FALSE(page->isEditingFriends()) << "no friend is left to edit";
    EXPECT_EQ(rightButtonTitle(*page), "<none>");
    EXPECT_EQ(page->manager()->friendCount(), 0u);
}

TEST_F(TouchFriendsPagesTest, EachSlotHasItsClockPositionIndicatorAndADeleteShowsItFully)
{
    EXPECT_EQ(QJSettingsController::positionImageName(0), "position-12");
    EXPECT_EQ(QJSettingsController::positionImageName(1), "position-01");
    EXPECT_EQ(QJSettingsController::positionImageName(11), "position-11");
    addFriends(1);
    auto page = openFriends();
    ASSERT_TRUE(page);
    const auto& indicators = page->positionIndicatorImageViews();
    ASSERT_EQ(indicators.size(), 12u);
    for (const auto& indicator : indicators)
        EXPECT_TRUE(indicator->image()) << "loaded from the bundle";
    auto row = page->table()->rectForRowAtIndexPath({ 0, 3 });
    EXPECT_DOUBLE_EQ(indicators[3]->center().x, 31);
    EXPECT_DOUBLE_EQ(indicators[3]->center().y, row.y() + row.height() / 2);

    indicators[0]->setAlpha(0);
    page->editDoneButtonTapped();
    page->tableViewCommitEditingStyleForRowAtIndexPath(*page->table(), TableViewCellEditingStyle::Delete, { 0, 0 });
    harness->driver().settle();
    EXPECT_DOUBLE_EQ(indicators[0]->alpha(), 1);
}

TEST_F(TouchFriendsPagesTest, LeavingEditModeAndClosingSaveTheListToTheWatch)
{
    addFriends(1);
    auto pairing = WatchPrefsSync::activeWatch();
    ASSERT_TRUE(pairing);
    auto onWatch = [&] {
        return WatchPrefsSync::watchSideValue(
            pairing->pairingID, TouchFriendsDirectory::kWatchDomain, TouchFriendsDirectory::kWatchFriendsKey);
    };
    {
        auto page = openFriends();
        ASSERT_TRUE(page);
        page->editDoneButtonTapped();
        ASSERT_TRUE(page->manager()->moveFriend(0, 3));
        page->editDoneButtonTapped();
        ASSERT_TRUE(onWatch().isArray());
        EXPECT_EQ(onWatch().array()[0].dictionary().at("position"), Value(int64_t(3)));
        ASSERT_TRUE(page->manager()->moveFriend(3, 9));
        harness->show(std::make_shared<ViewController>());
    }
    environment.runUntilIdle();
    ASSERT_TRUE(onWatch().isArray());
    EXPECT_EQ(onWatch().array()[0].dictionary().at("position"), Value(int64_t(9))) << "saved when the page went";
}

TEST_F(TouchFriendsPagesTest, BlockedAddressesAreTitledByTheirFormAndListedWithoutContacts)
{
    auto blocked = TouchBlockListManager::create();
    ASSERT_TRUE(blocked->addEntry("555 123 4567"));
    ASSERT_TRUE(blocked->addEntry("bo@example.com"));
    ASSERT_TRUE(blocked->addEntry("#shortcode"));
    auto page = openBlockList();
    ASSERT_TRUE(page);
    struct Case {
        size_t index;
        const char* title;
    };
    const Case cases[] = { { 1, "+1 (555) 123-4567" }, { 2, "bo@example.com" }, { 3, "#shortcode" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto row = page->specifierAtIndex(c.index);
        EXPECT_EQ(row->name(), c.title);
        EXPECT_EQ(
            row->property(QJBlockListController::kRecordIDProperty), Value(TouchFriendsDirectory::kInvalidRecordID));
    }
    EXPECT_EQ(page->specifierAtIndex(4), page->addNewSpecifier());
    EXPECT_EQ(rightButtonTitle(*page), page->localizedString("PEOPLE_EDIT", "QJSettings"));
}

TEST_F(TouchFriendsPagesTest, BlockedAddressesOfContactsAreTitledWithTheirNames)
{
    auto book = ContactsStore::create();
    ASSERT_TRUE(book);
    auto ada = book->addPerson({ 0, "Ada", "Lovelace", "" });
    ASSERT_TRUE(ada.ok());
    ASSERT_TRUE(book->addValue(ada.value(), { ContactsStore::Property::PhoneNumber, "mobile", "(555) 123-4567" }).ok());
    ASSERT_TRUE(book->addValue(ada.value(), { ContactsStore::Property::PhoneNumber, "", "555 222 3333" }).ok());
    ASSERT_TRUE(book->addValue(ada.value(), { ContactsStore::Property::EmailAddress, "home", "ada@example.com" }).ok());
    auto blocked = TouchBlockListManager::create();
    ASSERT_TRUE(blocked->addEntry("+1 555 123 4567"));
    ASSERT_TRUE(blocked->addEntry("555-222-3333"));
    ASSERT_TRUE(blocked->addEntry("ADA@example.com"));
    auto page = openBlockList();
    ASSERT_TRUE(page);
    struct Case {
        size_t index;
        std::string title;
    };
    const Case cases[] = {
        { 1, "Ada Lovelace (" + page->localizedString("mobile", "QJSettings") + ")" },
        { 2, "Ada Lovelace (+1 (555) 222-3333)" },
        { 3, "Ada Lovelace (ada@example.com)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(page->specifierAtIndex(c.index)->name(), c.title);
        EXPECT_EQ(
            page->specifierAtIndex(c.index)->property(QJBlockListController::kRecordIDProperty), Value(ada.value()));
    }
}

TEST_F(TouchFriendsPagesTest, BlockingAContactAddsOnlyItsNewAddressesAndScrollsToTheEnd)
{
    auto blocked = TouchBlockListManager::create();
    for (int i = 0; i < 14; ++i)
        ASSERT_TRUE(blocked->addEntry("blocked" + std::to_string(i) + "@example.com"));
    ASSERT_TRUE(blocked->addEntry("+15551234567"));
    auto page = openBlockList();
    ASSERT_TRUE(page);
    harness->driver().settle();
    EXPECT_EQ(page->addEntriesFromValues({ "(555) 123-4567", "555-987-6543" }), 1u) << "one is blocked already";
    environment.runUntilIdle();
    harness->driver().settle();
    EXPECT_EQ(page->blocklist()->entries().back(), "+15559876543");
    auto table = page->table();
    EXPECT_GT(table->contentOffset().y, 0);
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->contentSize().height - table->bounds().height());
    EXPECT_EQ(page->addEntriesFromValues({ "+1 555 987 6543" }), 0u) << "no canonical duplicate";
}

TEST_F(TouchFriendsPagesTest, TheLastDeleteEndsEditModeAndTheAddRowIsDisabledWhileEditing)
{
    auto blocked = TouchBlockListManager::create();
    ASSERT_TRUE(blocked->addEntry("bo@example.com"));
    auto page = openBlockList();
    ASSERT_TRUE(page);
    page->editDoneButtonTapped();
    EXPECT_FALSE(page->addNewSpecifier()->enabled());
    EXPECT_FALSE(page->tableViewCanEditRowAtIndexPath(*page->table(), { 0, 1 })) << "the add row";
    page->tableViewCommitEditingStyleForRowAtIndexPath(*page->table(), TableViewCellEditingStyle::Delete, { 0, 0 });
    harness->driver().settle();
    EXPECT_TRUE(page->blocklist()->entries().empty());
    EXPECT_FALSE(page->isEditingEntries());
    EXPECT_EQ(rightButtonTitle(*page), "<none>");
    EXPECT_TRUE(page->addNewSpecifier()->enabled());
}

}
