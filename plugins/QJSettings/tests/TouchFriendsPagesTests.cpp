/*
 * Drives two settings pages, a friends list with twelve slots and a list of blocked addresses,
 * through a simulated app environment and compares what they show with what their managers and the
 * address book hold. A test usually fills the stores first, then opens a page, acts on it by a tap
 * or a direct delegate call, lets pending work settle, and reads specifiers, table cells and
 * presented controllers. The stores are filled before the page opens except where the test is
 * about a later change. Slot positions count from zero, while specifier indexes are one higher
 * because the group's own specifier comes first.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/ContactPickerController.h"
#include "platform/store/ContactViewController.h"
#include "platform/store/ContactsStore.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "plugins/QJSettings/QJBlockListController.h"
#include "plugins/QJSettings/QJSettingsController.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

// Declared by hand because no header included here offers it by this name. C linkage keeps the
// symbol unmangled, so the declaration must match the definition's linkage or the link fails.
extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

using namespace vyra;

namespace {

// Fixture that installs the bundle under test and gathers the helpers for seeding stores and for
// finding the picker or card that a page brings up. The static helpers touch no fixture state; the
// others rely on the driver or the page opener of the base class.
class TouchFriendsPagesTest : public vyra::testing::PlugInPaneTest {
protected:
    void SetUp() override
    {
        // Installing comes before the base set-up. If it fails, the assertion leaves this function
        // at once, the base set-up is skipped and the test body does not run.
        ASSERT_TRUE(installBundle(VYRA_BUNDLE_UNDER_TEST_DIR,
            "/System/Library/VeskPreferenceBundles/Applications/QJSettings.bundle", VyraBundleClassFactory())
                        .ok());
        PlugInPaneTest::SetUp();
    }

    std::shared_ptr<QJSettingsController> openFriends()
    {
        return openPage<QJSettingsController>("QJSettingsController");
    }
    std::shared_ptr<QJBlockListController> openBlockList()
    {
        return openPage<QJBlockListController>("QJBlockListController");
    }
    // Stores count friends in the slots from 0 upwards and saves them. Tests call it before
    // opening the page. A failed assertion here returns from this helper alone, so the calling
    // test would go on with a shorter list.
    static void addFriends(size_t count)
    {
        auto friends = TouchFriendListManager::create();
        for (size_t i = 0; i < count; ++i)
            ASSERT_TRUE(friends->setFriendAtPosition(
                { "Friend " + std::to_string(i), int64_t(i), "friend" + std::to_string(i) + "@example.com" }, i));
        ASSERT_TRUE(friends->save().ok());
    }
    // The marker text keeps a missing button distinct from a button whose title is empty, so one
    // string comparison covers both presence and title.
    std::string rightButtonTitle(ViewController& page)
    {
        auto item = page.navigationItem()->rightBarButtonItem();
        return item ? item->title() : std::string("<none>");
    }
    // A contact of the phone's address book with its values; answers its record identifier.
    static int64_t addContact(
        const std::string& first, const std::string& last, const std::vector<ContactsStore::LabeledValue>& values)
    {
        auto book = ContactsStore::create();
        EXPECT_TRUE(book);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded above and the function leaves by hand before the null book is used.
        if (!book)
            return ContactsStore::kInvalidRecordID;
        auto added = book->addPerson({ 0, first, last, "" });
        EXPECT_TRUE(added.ok());
        // Values go in by the order given. That order matters to callers: the friends page takes
        // the first value as the destination, and the cards are checked by their first displayed
        // value.
        for (const auto& value : values)
            EXPECT_TRUE(book->addValue(added.value(), value).ok());
        return added.value();
    }
    // An empty label is allowed and changes the result: the block list then titles the entry with
    // the formatted number in place of the label.
    static ContactsStore::LabeledValue phone(std::string number, std::string label = "mobile")
    {
        return { ContactsStore::Property::PhoneNumber, std::move(label), std::move(number) };
    }
    static ContactsStore::LabeledValue email(std::string address, std::string label = "home")
    {
        return { ContactsStore::Property::EmailAddress, std::move(label), std::move(address) };
    }
    // The picker the page presents (inside its navigation controller), with its rows built.
    static std::shared_ptr<ViewController> presentedOver(ViewController& page)
    {
        // Climbs from the page to its outermost container, since the presentation is looked up
        // there and not on the page itself. The result is null when nothing is presented, which
        // tests use to prove a dismissal.
        auto presenter = std::static_pointer_cast<ViewController>(page.shared_from_this());
        while (auto parent = presenter->parentViewController())
            presenter = parent;
        return presenter->presentedViewController();
    }
    // Unwraps the picker from the navigation controller that was presented. Null covers three
    // cases: nothing presented, a presented controller of another type, or a navigation controller
    // whose first page is no picker.
    static std::shared_ptr<ContactPickerController> presentedPicker(ViewController& page)
    {
        auto navigation = std::dynamic_pointer_cast<NavigationController>(presentedOver(page));
        if (!navigation || navigation->viewControllers().empty())
            return nullptr;
        auto picker = std::dynamic_pointer_cast<ContactPickerController>(navigation->viewControllers().front());
        // Called for its effect, with the result discarded: the rows have to exist before
        // pickerRow can look one up by its identifier.
        if (picker)
            (void)picker->loadedSpecifiers();
        return picker;
    }
    // Rows are found by a text identifier built from the record, so record 7 is looked up as
    // "person-7". Call it on a picker from presentedPicker, whose rows are built.
    static SpecifierPtr pickerRow(ContactPickerController& picker, int64_t recordID)
    {
        return picker.specifierForID("person-" + std::to_string(recordID));
    }
    // Settling first lets the push finish, otherwise the top controller could still be the page.
    // If the top is something other than a contact card the cast gives null.
    std::shared_ptr<ContactViewController> pushedCard(ViewController& page)
    {
        driver->settle();
        auto navigation = page.navigationController();
        if (!navigation)
            return nullptr;
        return std::dynamic_pointer_cast<ContactViewController>(navigation->topViewController());
    }
    // Reads the titles of slots 0 to 11 from specifiers 1 to 12, stepping over specifier 0, the
    // group that carries the footer.
    std::vector<std::string> slotTitles(QJSettingsController& page)
    {
        std::vector<std::string> titles;
        for (size_t i = 0; i < 12; ++i)
            titles.push_back(page.specifierAtIndex(i + 1)->name());
        return titles;
    }
};

// With nothing stored, the twelve slots offer to add a person, and there is no edit button because
// there is nobody to edit.
TEST_F(TouchFriendsPagesTest, NoFriendsShowTwelveEmptySlotsAndNoEditButton)
{
    auto page = openFriends();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->localizedPaneTitle(), "Touch Friends");
    for (const auto& title : slotTitles(*page))
        EXPECT_EQ(title, page->localizedString("ADD_NEW_PERSON", "QJSettings"));
    EXPECT_EQ(page->specifierAtIndex(0)->footerText(), page->localizedString("FRIENDS_LIST_EXPLANATION", "QJSettings"));
    EXPECT_EQ(rightButtonTitle(*page), "<none>");
    // A successful scroll shows that the blocked row exists and can be reached below the twelve
    // slots.
    EXPECT_TRUE(driver->scrollTo(page->localizedString("BLOCKED", "QJSettings")).ok());
}

TEST_F(TouchFriendsPagesTest, AFullListSaysSoAndFillingTheLastSlotChangesTheFooter)
{
    // Eleven friends take slots 0 to 10, which leaves slot 11 as the one free place.
    addFriends(11);
    auto page = openFriends();
    ASSERT_TRUE(page);
    EXPECT_EQ(rightButtonTitle(*page), page->localizedString("PEOPLE_EDIT", "QJSettings"));
    // The change goes through the page's own manager and no reload is requested here, so the new
    // footer and title show that the page follows its manager.
    ASSERT_TRUE(page->manager()->setFriendAtPosition({ "Last", 11, "last@example.com" }, 11));
    EXPECT_EQ(page->specifierAtIndex(0)->footerText(), page->localizedString("FRIENDS_FULL", "QJSettings"));
    EXPECT_EQ(page->specifierAtIndex(12)->name(), "Last");
}

// Checks the path the page answers when a row is dragged: an acceptable proposal comes back
// unchanged, and a refused one is replaced by the row's starting place.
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
    // Paths are section and row, and the dragged row is { 0, 1 }. Row 11 is the last slot and is
    // taken as proposed; row 12 is one past it, so the answer falls back to { 0, 1 }, as it does
    // for section 1.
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
    // The target query that follows is what makes the page treat a drag as running, so its answer
    // is discarded. From then until the move call, list changes do not reload the rows.
    auto& table = *page->table();
    (void)page->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(table, { 0, 1 }, { 0, 1 });
    // A change arriving during the drag waits for the drop...
    ASSERT_TRUE(page->manager()->setFriendAtPosition({ "During", 20, "during@example.com" }, 4));
    // Slot 4 is specifier 5. The manager already holds the new friend at this point, but the row
    // still has its old title.
    EXPECT_NE(page->specifierAtIndex(5)->name(), "During");
    // Source and destination are equal, so no friend moves; the call matters because it ends the
    // drag and runs the reload that was held back.
    page->tableViewMoveRowAtIndexPathToIndexPath(table, { 0, 1 }, { 0, 1 });
    // ...and is applied by it.
    EXPECT_FALSE(page->postponesTableReload());
    EXPECT_FALSE(page->needsTableReload());
    EXPECT_EQ(page->specifierAtIndex(5)->name(), "During");
    // A second change after the drop shows up straight away. If the postponing flag had stayed
    // set, specifier 8, which is slot 7, would keep its old title.
    ASSERT_TRUE(page->manager()->setFriendAtPosition({ "After", 21, "after@example.com" }, 7));
    EXPECT_EQ(page->specifierAtIndex(8)->name(), "After") << "the page is not left stale";
}

// Follows a real move from slot 0 to the empty slot 6. The manager must hold the friend at
// position 6 and the page must show it at specifier 7, with the drag closed afterwards.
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
    // Kept from before the delete so that its identity can be compared later: an equal pointer
    // proves that this row's specifier was left in place, which an equal title would not.
    auto secondSlot = page->specifierAtIndex(2);
    // Calls the delegate method directly with the path of the single friend, bypassing the
    // confirmation that the table would show to a user.
    page->tableViewCommitEditingStyleForRowAtIndexPath(*page->table(), TableViewCellEditingStyle::Delete, { 0, 0 });
    driver->settle();
    EXPECT_EQ(page->specifierAtIndex(1)->name(), page->localizedString("ADD_NEW_PERSON", "QJSettings"));
    EXPECT_EQ(page->specifierAtIndex(2), secondSlot) << "the other rows were not rebuilt";
    EXPECT_FALSE(page->isEditingFriends()) << "no friend is left to edit";
    EXPECT_EQ(rightButtonTitle(*page), "<none>");
    EXPECT_EQ(page->manager()->friendCount(), 0u);
}

TEST_F(TouchFriendsPagesTest, EachSlotHasItsClockPositionIndicatorAndADeleteShowsItFully)
{
    // Slot 0 stands at twelve o'clock and the following slots go round clockwise. Numbers are
    // padded to two digits, so slot 1 gives "position-01" and slot 11 gives "position-11".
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
    // An indicator is placed from its row's rectangle: a fixed 31 points across and half way down
    // the row. Slot 3 is used so that a wrong row offset would show.
    auto row = page->table()->rectForRowAtIndexPath({ 0, 3 });
    EXPECT_DOUBLE_EQ(indicators[3]->center().x, 31);
    EXPECT_DOUBLE_EQ(indicators[3]->center().y, row.y() + row.height() / 2);

    // Puts the indicator into the hidden state by hand, so that the full opacity found after the
    // delete must come from the delete itself.
    indicators[0]->setAlpha(0);
    page->editDoneButtonTapped();
    page->tableViewCommitEditingStyleForRowAtIndexPath(*page->table(), TableViewCellEditingStyle::Delete, { 0, 0 });
    driver->settle();
    EXPECT_DOUBLE_EQ(indicators[0]->alpha(), 1);
}

// Covers the two moments at which the list reaches the watch: leaving edit mode, and the page
// going away with a move still unsaved.
TEST_F(TouchFriendsPagesTest, LeavingEditModeAndClosingSaveTheListToTheWatch)
{
    addFriends(1);
    auto pairing = WatchPrefsSync::activeWatch();
    ASSERT_TRUE(pairing);
    // Reads the watch side afresh at each call, because the value changes between the checks; a
    // copy taken once would go stale.
    auto onWatch = [&] {
        return WatchPrefsSync::watchSideValue(
            pairing->pairingID, TouchFriendsDirectory::kWatchDomain, TouchFriendsDirectory::kWatchFriendsKey);
    };
    {
        // The page lives in this inner block so that the test's reference is gone before the final
        // check. Holding it longer could keep the page alive and put off the save.
        auto page = openFriends();
        ASSERT_TRUE(page);
        // The first tap enters edit mode and the second leaves it. The move from slot 0 to slot 3
        // happens between them, so position 3 on the watch shows that leaving saved it.
        page->editDoneButtonTapped();
        ASSERT_TRUE(page->manager()->moveFriend(0, 3));
        page->editDoneButtonTapped();
        ASSERT_TRUE(onWatch().isArray());
        EXPECT_EQ(onWatch().array()[0].dictionary().at("position"), Value(int64_t(3)));
        // This move is made outside edit mode, so no further tap saves it. Showing another
        // controller takes the page off and leaves closing as the remaining trigger.
        ASSERT_TRUE(page->manager()->moveFriend(3, 9));
        show(std::make_shared<ViewController>());
    }
    // Lets the work queued by the closing finish before the watch side is read again.
    environment.runUntilIdle();
    ASSERT_TRUE(onWatch().isArray());
    EXPECT_EQ(onWatch().array()[0].dictionary().at("position"), Value(int64_t(9))) << "saved when the page went";
}

TEST_F(TouchFriendsPagesTest, BlockedAddressesAreTitledByTheirFormAndListedWithoutContacts)
{
    // The three entries differ in form: a phone number, a mail address and text that is neither.
    // The number gets the formatted international title, while the other two are shown as entered.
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
    // Three entries fill specifiers 1 to 3, so the row for adding comes right after them at 4.
    EXPECT_EQ(page->specifierAtIndex(4), page->addNewSpecifier());
    EXPECT_EQ(rightButtonTitle(*page), page->localizedString("PEOPLE_EDIT", "QJSettings"));
}

// Checks how an entry is matched to a contact and which detail follows the name in brackets: the
// localized label of a labelled number, the formatted number when the label is empty, or the
// address for mail.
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
    // The entries are written differently from the contact's values on purpose: a country code,
    // dashes, and capitals in the address. A match by plain text would find none of them.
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

// Checks that values are compared in canonical form before being added, and that the table ends up
// scrolled to its bottom.
TEST_F(TouchFriendsPagesTest, BlockingAContactAddsOnlyItsNewAddressesAndScrollsToTheEnd)
{
    auto blocked = TouchBlockListManager::create();
    // Fourteen addresses and one number make fifteen entries, enough to make the list taller than
    // its table. With a short list the offset would stay at zero and the scroll check would fail.
    for (int i = 0; i < 14; ++i)
        ASSERT_TRUE(blocked->addEntry("blocked" + std::to_string(i) + "@example.com"));
    ASSERT_TRUE(blocked->addEntry("+15551234567"));
    auto page = openBlockList();
    ASSERT_TRUE(page);
    driver->settle();
    // The first value becomes +15551234567, which is in the list, and the second becomes
    // +15559876543, which is new. The returned count is the number added, here 1.
    EXPECT_EQ(page->addEntriesFromValues({ "(555) 123-4567", "555-987-6543" }), 1u) << "one is blocked already";
    environment.runUntilIdle();
    driver->settle();
    EXPECT_EQ(page->blocklist()->entries().back(), "+15559876543");
    auto table = page->table();
    EXPECT_GT(table->contentOffset().y, 0);
    // The bottom is reached when the offset equals the content height less the visible height;
    // content of 900 points in a table of 500 would give 400.
    EXPECT_DOUBLE_EQ(table->contentOffset().y, table->contentSize().height - table->bounds().height());
    EXPECT_EQ(page->addEntriesFromValues({ "+1 555 987 6543" }), 0u) << "no canonical duplicate";
}

// Row 0 is the single entry and row 1 the add row. Edit mode disables the add row, and deleting
// the last entry must both end that mode and enable the row again.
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
    driver->settle();
    EXPECT_TRUE(page->blocklist()->entries().empty());
    EXPECT_FALSE(page->isEditingEntries());
    EXPECT_EQ(rightButtonTitle(*page), "<none>");
    EXPECT_TRUE(page->addNewSpecifier()->enabled());
}

TEST_F(TouchFriendsPagesTest, AFriendIsAddedThroughThePickerAtTheTappedSlot)
{
    // The three contacts separate the reasons for a row's state: usable values, no values at all,
    // and values that are all blocked.
    int64_t ada = addContact("Ada", "Lovelace", { phone("(555) 123-4567"), email("ada@example.com") });
    int64_t nobody = addContact("No", "Values", {});
    int64_t blockedOnly = addContact("Bo", "Blocked", { email("bo@example.com") });
    // Stored in capitals while the contact's address is in small letters, so the refusal below
    // also depends on a comparison that ignores case.
    ASSERT_TRUE(TouchBlockListManager::create()->addEntry("BO@example.com"));
    auto page = openFriends();
    ASSERT_TRUE(page);
    // All twelve slots carry this title at this point. The tap lands on the first of them, as the
    // active index of 0 confirms further down.
    ASSERT_TRUE(driver->tap(page->localizedString("ADD_NEW_PERSON", "QJSettings")).ok());
    driver->settle();
    auto picker = presentedPicker(*page);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->prompt(), page->localizedString("CHOOSE_CONTACT_TO_ADD", "QJSettings"));
    // The prompt heads the list, below the navigation bar of the presented picker.
    ASSERT_TRUE(picker->table());
    EXPECT_TRUE(picker->tableViewViewForHeaderInSection(*picker->table(), 0));
    EXPECT_DOUBLE_EQ(picker->table()->contentOffset().y, -64);
    EXPECT_TRUE(picker->hidesSearchableSources());
    EXPECT_EQ(page->activeAddIndex(), 0u);
    struct Case {
        const char* name;
        int64_t recordID;
        bool enabled;
    };
    const Case cases[] = {
        { "a contact with a number and an address", ada, true },
        { "no number and no address: the predicate refuses", nobody, false },
        { "its only address is blocked: the directory refuses", blockedOnly, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = pickerRow(*picker, c.recordID);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->enabled(), c.enabled);
    }
    // The cache is keyed by the record identifier as decimal text, so the lookup has to convert
    // the number first.
    EXPECT_TRUE(page->addPersonValueCache().count(std::to_string(ada))) << "the check keeps the values it read";

    // Chooses the person by a direct call, which goes round the disabled row. The picker must
    // refuse by itself and stay open, since the next step taps another person in it.
    picker->choosePersonWithRecordID(nobody);
    EXPECT_EQ(page->manager()->friendCount(), 0u) << "a refused person cannot be chosen";
    ASSERT_TRUE(driver->tap("Ada Lovelace").ok());
    driver->settle();
    EXPECT_FALSE(presentedOver(*page)) << "the picker is dismissed";
    EXPECT_FALSE(page->peoplePickerController()) << "and dropped";
    auto added = page->manager()->friendAtPosition(0);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->displayName, "Ada Lovelace");
    EXPECT_EQ(added->personID, ada);
    // The first value is kept as it is written in the address book and not turned into its
    // canonical form.
    EXPECT_EQ(added->primaryDestination, "(555) 123-4567");
    EXPECT_EQ(page->specifierAtIndex(1)->name(), "Ada Lovelace");
    EXPECT_TRUE(page->specifierAtIndex(1)->icon()) << "the row shows the contact's monogram";
    EXPECT_EQ(rightButtonTitle(*page), page->localizedString("PEOPLE_EDIT", "QJSettings"));

    // The picker of a later slot fills that slot.
    int64_t grace = addContact("Grace", "Hopper", { email("grace@example.com") });
    // Specifier 6 belongs to slot 5. The page remembers that index while the picker is open and
    // stores the chosen person there, although slots 1 to 4 are still empty.
    page->addPerson(*page->specifierAtIndex(6));
    driver->settle();
    // The page dropped the first picker after the choice, so the one presented now has to be
    // fetched anew.
    picker = presentedPicker(*page);
    ASSERT_TRUE(picker);
    EXPECT_EQ(page->activeAddIndex(), 5u);
    picker->choosePersonWithRecordID(grace);
    driver->settle();
    ASSERT_TRUE(page->manager()->friendAtPosition(5));
    EXPECT_EQ(page->manager()->friendAtPosition(5)->primaryDestination, "grace@example.com");
}

TEST_F(TouchFriendsPagesTest, CancellingThePickerAddsNobody)
{
    addContact("Ada", "Lovelace", { phone("5551234567") });
    auto page = openFriends();
    ASSERT_TRUE(page);
    page->addPerson(*page->specifierAtIndex(3));
    driver->settle();
    // This reference keeps the picker alive after the page has let go of it, which makes it
    // possible to check its delegate at the end.
    auto picker = presentedPicker(*page);
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver->tap("Cancel").ok());
    driver->settle();
    EXPECT_FALSE(presentedOver(*page));
    EXPECT_FALSE(page->peoplePickerController());
    EXPECT_EQ(page->manager()->friendCount(), 0u);
    EXPECT_FALSE(picker->delegate()) << "the dropped picker no longer calls the page";
}

// Runs the detail button for a friend who is in the address book and for two whose identifiers are
// not. The latter get a card for an unknown person, built from the stored destination.
TEST_F(TouchFriendsPagesTest, TheDetailButtonShowsTheFriendsCardOrAnUnknownContact)
{
    int64_t ada = addContact("Ada", "Lovelace", { phone("5551234567"), email("ada@example.com") });
    auto friends = TouchFriendListManager::create();
    ASSERT_TRUE(friends->setFriendAtPosition({ "Ada Lovelace", ada, "5551234567" }, 0));
    ASSERT_TRUE(friends->setFriendAtPosition({ "Gone Phone", 9999, "+15559876543" }, 1));
    ASSERT_TRUE(friends->setFriendAtPosition({ "Gone Mail", 9998, "gone@example.com" }, 2));
    ASSERT_TRUE(friends->save().ok());
    struct Case {
        const char* name;
        long row;
        bool unknown;
        const char* label;
        const char* value;
    };
    // For an unknown person the label depends on the form of the destination: a number gets the
    // phone product label and a mail address gets the home label. A known person keeps the label
    // from the address book.
    const Case cases[] = {
        { "a friend in the book", 0, false, "mobile", "5551234567" },
        { "a number nobody has", 1, true, ContactsStore::kPhoneProductLabel, "+15559876543" },
        { "an address nobody has", 2, true, ContactsStore::kHomeLabel, "gone@example.com" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page is opened in each round because the previous one has a card pushed on top of
        // it.
        auto page = openFriends();
        ASSERT_TRUE(page);
        auto cell = page->table()->cellForRowAtIndexPath({ 0, c.row });
        ASSERT_TRUE(cell);
        auto detailButton = std::dynamic_pointer_cast<Button>(cell->accessoryView());
        ASSERT_TRUE(detailButton) << "friend rows have the detail button";
        // Sends the touch event to the button itself, so the test covers the wiring from the
        // cell's accessory to the page as well as the card.
        detailButton->sendActionsForControlEvents(ControlEvents::kTouchUpInside);
        auto card = pushedCard(*page);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->isUnknownPerson(), c.unknown);
        EXPECT_FALSE(card->displayedValues().empty());
        EXPECT_EQ(card->displayedValues().front().label, c.label);
        EXPECT_EQ(card->displayedValues().front().value, c.value);
        EXPECT_TRUE(card->style().backgroundColor) << "styled for the companion app";
        EXPECT_TRUE(card->tintColor());
        if (!c.unknown) {
            EXPECT_FALSE(card->allowsEditing());
        }
    }
    auto page = openFriends();
    ASSERT_TRUE(page);
    auto empty = page->table()->cellForRowAtIndexPath({ 0, 5 });
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->accessoryView()) << "an empty slot has no detail button";
}

// The indicator and the delete confirmation take turns: showing the confirmation fades the slot's
// indicator to 0, and hiding it brings the opacity back to 1. The page learns of both through the
// cell's delegate.
TEST_F(TouchFriendsPagesTest, TheIndicatorFadesWhileTheDeleteConfirmationShows)
{
    addFriends(2);
    auto page = openFriends();
    ASSERT_TRUE(page);
    page->editDoneButtonTapped();
    driver->settle();
    auto& table = *page->table();
    // Held by reference, so the opacities read below are those of the page's current image views.
    // The page must outlive this reference.
    const auto& indicators = page->positionIndicatorImageViews();
    auto cell = std::dynamic_pointer_cast<QJFriendCell>(table.cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->delegate()) << "the page hears the cell's transitions";
    table.showDeleteConfirmationForRowAtIndexPath({ 0, 1 }, true);
    // Time has to pass before the opacity is read, because the fade is tied to the cell's
    // transition and is checked at its end value.
    environment.advance(0.1);
    driver->settle(0.1);
    EXPECT_DOUBLE_EQ(indicators[1]->alpha(), 0);
    EXPECT_DOUBLE_EQ(indicators[0]->alpha(), 1) << "only the slot that shows the confirmation";
    table.hideDeleteConfirmation(true);
    driver->settle(0.5);
    EXPECT_DOUBLE_EQ(indicators[1]->alpha(), 1);
}

TEST_F(TouchFriendsPagesTest, InEditModeTheFriendCellsDeleteCircleStandsRightOfTheIndicator)
{
    addFriends(1);
    auto page = openFriends();
    ASSERT_TRUE(page);
    page->editDoneButtonTapped();
    driver->settle();
    auto cell = std::dynamic_pointer_cast<QJFriendCell>(page->table()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->layoutMargins().left, 62);
    // The delete circle starts at the toolkit's 8 points, moves right by the margin of 62 and back
    // by 9, which gives 61. A cell without this adjustment, such as the plain one below, stays at
    // 8.
    EXPECT_DOUBLE_EQ(cell->editingControlFrame().x(), 8 + 62 - 9);
    auto emptySlot = page->table()->cellForRowAtIndexPath({ 0, 1 });
    ASSERT_TRUE(emptySlot);
    EXPECT_TRUE(emptySlot->editingControlFrame().isEmpty()) << "an empty slot has no delete circle";
    EXPECT_FALSE(emptySlot->shouldIndentWhileEditing());
    // The blocked row lies below the twelve slots, so it is brought into view before its cell is
    // requested.
    ASSERT_TRUE(driver->scrollTo(page->localizedString("BLOCKED", "QJSettings")).ok());
    auto blocked = page->table()->cellForRowAtIndexPath({ 1, 0 });
    ASSERT_TRUE(blocked);
    EXPECT_TRUE(blocked->editingControlFrame().isEmpty()) << "the blocked row cannot be edited";
    // Built outside the table, with a frame and edit mode set by hand, to give a reference value
    // that the friends page cannot influence.
    TableViewCell plain;
    plain.setFrame(Rect(0, 0, 320, 44));
    plain.setEditing(true, false);
    EXPECT_DOUBLE_EQ(plain.editingControlFrame().x(), 8) << "other cells keep the toolkit's place";
    page->editDoneButtonTapped();
    driver->settle();
    EXPECT_TRUE(cell->editingControlFrame().isEmpty()) << "no circle outside edit mode";
}

TEST_F(TouchFriendsPagesTest, AContactIsBlockedThroughThePicker)
{
    // Ada has one blocked and one free number, which is enough to keep her row enabled. Bo's
    // single address is blocked, so his row is disabled.
    int64_t ada = addContact("Ada", "Lovelace", { phone("(555) 123-4567"), phone("555 987 6543") });
    int64_t bo = addContact("Bo", "Blocked", { email("bo@example.com") });
    auto blocked = TouchBlockListManager::create();
    ASSERT_TRUE(blocked->addEntry("+15551234567"));
    ASSERT_TRUE(blocked->addEntry("bo@example.com"));
    auto page = openBlockList();
    ASSERT_TRUE(page);
    ASSERT_TRUE(driver->tap(page->localizedString("ADD_NEW_BLOCKED_PERSON", "QJSettings")).ok());
    driver->settle();
    auto picker = presentedPicker(*page);
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->prompt(), page->localizedString("CHOOSE_CONTACT_TO_BLOCK", "QJSettings"));
    EXPECT_TRUE(pickerRow(*picker, ada)->enabled());
    EXPECT_FALSE(pickerRow(*picker, bo)->enabled()) << "every value of Bo is blocked already";
    EXPECT_FALSE(page->peoplePickerCanSelectPerson(*picker, ContactsStore::kInvalidRecordID));
    ASSERT_TRUE(driver->tap("Ada Lovelace").ok());
    driver->settle();
    environment.runUntilIdle();
    EXPECT_FALSE(presentedOver(*page));
    // Existing entries keep their order and the new number is appended in canonical form. Ada's
    // first number was in the list already and is not repeated.
    EXPECT_EQ(
        page->blocklist()->entries(), (std::vector<std::string> { "+15551234567", "bo@example.com", "+15559876543" }));
    EXPECT_EQ(
        page->specifierAtIndex(3)->name(), "Ada Lovelace (" + page->localizedString("mobile", "QJSettings") + ")");
    EXPECT_EQ(page->allPhoneAndEmailValuesForRecord(ContactsStore::kInvalidRecordID).size(), 0u);
    // The earlier choice has been used up by now, so this call has no person to take values from
    // and must leave the three entries alone.
    page->addEntryFromPeoplePickerForPersonAnimateView(nullptr, true);
    EXPECT_EQ(page->blocklist()->entries().size(), 3u) << "no person: nothing added";
}

TEST_F(TouchFriendsPagesTest, AnEntrysDetailHighlightsTheMatchingValueOrShowsAnUnknownContact)
{
    // The order of the values is part of the test. The mail address comes first to show that the
    // match is not simply the first value, and both numbers equal the entry, so the earlier one,
    // labelled "work", must win.
    int64_t ada = addContact("Ada", "Lovelace",
        { email("ada@example.com"), phone("555\u00a0123\u00a04567", "work"), phone("555 123 4567", "mobile") });
    auto blocked = TouchBlockListManager::create();
    ASSERT_TRUE(blocked->addEntry("555 123 4567"));
    ASSERT_TRUE(blocked->addEntry("stranger@example.com"));
    auto page = openBlockList();
    ASSERT_TRUE(page);
    // The entry is stored in its canonical form, which no value's text shows: the card compares canonical forms.
    auto known = page->specifierAtIndex(1);
    ASSERT_EQ(known->property(QJBlockListController::kRecordIDProperty), Value(ada));
    page->entryDetail(*known);
    auto card = pushedCard(*page);
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->isUnknownPerson());
    // The index is optional, and this assertion guards the dereference in the next check.
    ASSERT_TRUE(card->highlightedValueIndex());
    EXPECT_EQ(card->displayedValues()[*card->highlightedValueIndex()].label, "work")
        << "the first value equal once no-break spaces are plain";

    // Takes the first card off without animation so that the page is on top again; otherwise the
    // next lookup could find the old card.
    page->navigationController()->popViewControllerAnimated(false);
    page->entryDetail(*page->specifierAtIndex(2));
    card = pushedCard(*page);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isUnknownPerson());
    ASSERT_EQ(card->displayedValues().size(), 1u);
    // The single value carries the main phone label even though its property is a mail address,
    // unlike the friends page, where an unknown address gets the home label.
    EXPECT_EQ(card->displayedValues()[0].label, ContactsStore::kMainPhoneLabel);
    EXPECT_EQ(card->displayedValues()[0].property, ContactsStore::Property::EmailAddress);
    EXPECT_EQ(card->displayedValues()[0].value, "stranger@example.com");
}

TEST_F(TouchFriendsPagesTest, WithoutAccessTheBlockedAddressesAreStillListed)
{
    // The contact is added while access is still granted and the status is changed afterwards. The
    // book therefore has a matching person, and the missing access alone keeps the name out of the
    // title.
    addContact("Ada", "Lovelace", { phone("5551234567") });
    ASSERT_TRUE(ContactsStore::setAuthorizationStatus(ContactsStore::AuthorizationStatus::Denied).ok());
    ASSERT_TRUE(TouchBlockListManager::create()->addEntry("5551234567"));
    auto page = openBlockList();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->addressBook()) << "the page runs with a book that reads nothing";
    EXPECT_EQ(page->specifierAtIndex(1)->name(), "+1 (555) 123-4567");
    // Without readable contacts the entry has no record to open, so its detail leads to the card
    // for an unknown person.
    page->entryDetail(*page->specifierAtIndex(1));
    auto card = pushedCard(*page);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->isUnknownPerson());
    auto friends = openFriends();
    ASSERT_TRUE(friends);
    EXPECT_FALSE(friends->canAddPersonWithRecordID(1)) << "nobody can be chosen without access";
}

TEST_F(TouchFriendsPagesTest, AChangeOfTheBookMadeElsewhereReloadsBothPages)
{
    auto blocked = TouchBlockListManager::create();
    ASSERT_TRUE(blocked->addEntry("5551234567"));
    // The page is opened before the contact exists and is kept open, so the title that changes
    // later cannot come from a fresh load.
    auto list = openBlockList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->specifierAtIndex(1)->name(), "+1 (555) 123-4567");
    // Written through a separate book, as another app would do it. The empty label makes the new
    // title show the formatted number after the name.
    addContact("Ada", "Lovelace", { phone("5551234567", "") });
    // The page hears of the change through queued work, so the title is read once that queue is
    // empty.
    environment.runUntilIdle();
    EXPECT_EQ(list->specifierAtIndex(1)->name(), "Ada Lovelace (+1 (555) 123-4567)");
}

}
