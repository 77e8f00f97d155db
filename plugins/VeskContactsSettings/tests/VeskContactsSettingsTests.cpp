// The contacts pane loaded from its bundle: the custom rows and their defaults, the short-name page's block,
// the mirror choice's pushes, the summary of the phone's settings and reloads on address-book changes.
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/store/ContactsStore.h"
#include "platform/ui/CompanionPaneController.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// These are all the keys a change of mirror setting is expected to push. The footer test also
// clears them between its cases.
const std::set<std::string> kFiveKeys = { "contactsSortOrder", "personNameOrdering", "personShortNameFormatEnabled",
    "personShortNameFormat", "personShortNamePreferNicknames" };

// Opens the pane and its short-name page for the tests, and fills the phone's settings where a
// test needs them.
class ContactsPaneTest : public vyra::testing::PlugInPaneTest {
protected:
    std::shared_ptr<CompanionPaneController> openPane(CompanionPaneController::MirrorSetting setting)
    {
        auto pane = openBundle<CompanionPaneController>("VeskContactsSettings");
        // A fatal ASSERT needs a function returning void, so this helper only records the failure
        // and returns the null pane. Callers assert on the result themselves.
        EXPECT_TRUE(pane);
        if (pane)
            pane->setMirrorSetting(setting);
        // Choosing a mirror setting can itself push keys. Clearing the log afterwards lets each
        // test count only the pushes it causes.
        WatchPrefsSync::clearPushLog();
        return pane;
    }

    std::shared_ptr<ListController> openShortNamePage(const std::shared_ptr<CompanionPaneController>& pane)
    {
        auto link = pane->specifierForID("ShortName");
        EXPECT_TRUE(link);
        if (!link)
            return nullptr;
        // The page is reached through the pane's own link row, as a user would reach it. The cast
        // gives null if the controller is of another kind, and callers check for that.
        return std::dynamic_pointer_cast<ListController>(pane->controllerForSpecifier(link));
    }

    // Lists the identifiers in page order, so one comparison checks both which rows are present
    // and where they stand. Groups without an identifier appear as empty strings.
    static std::vector<std::string> rowIdentifiers(const std::shared_ptr<ListController>& page)
    {
        std::vector<std::string> identifiers;
        for (auto& row : page->loadedSpecifiers())
            identifiers.push_back(row->identifier());
        return identifiers;
    }

    static void storePhone(const Dictionary& values)
    {
        auto phone = PrefsDomainStore::forDomain("com.quelm.PeoplePicker");
        // A failed ASSERT here leaves only this helper, and the calling test goes on.
        for (auto& [key, value] : values)
            ASSERT_TRUE(phone->setObjectForKey(value, key).ok());
        ASSERT_TRUE(phone->synchronize().ok());
    }
};

// With nothing stored, the getters must answer with their defaults: sort order 1, display order 0,
// short names on, format 2 and nicknames preferred.
TEST_F(ContactsPaneTest, NothingStoredShowsTheDefaultsAndNoAlertRows)
{
    auto pane = openPane(CompanionPaneController::MirrorSetting::Custom);
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->localizedPaneTitle(), "Contacts");
    EXPECT_EQ(pane->applicationBundleIdentifier(), "com.quelm.PeoplePicker");
    EXPECT_FALSE(pane->specifierForID(CompanionPaneController::kShowAlertsID));
    auto sort = pane->specifierForID("ContactsSortOrder");
    auto display = pane->specifierForID("PersonNameOrder");
    ASSERT_TRUE(sort && display);
    EXPECT_EQ(sort->performGetter(), Value(int64_t(1)));
    EXPECT_EQ(display->performGetter(), Value(int64_t(0)));

    auto page = openShortNamePage(pane);
    ASSERT_TRUE(page);
    // The two empty strings are the unnamed groups above the short-name switch and above the
    // nickname switch. The five format rows between them show that short names count as on by
    // default.
    EXPECT_EQ(rowIdentifiers(page),
        (std::vector<std::string> { "", "SHORT_NAME_ENABLED_ID", "SHORT_NAME_FORMAT_GROUP_ID",
            "SHORT_NAME_FORMAT_INITIAL_LAST", "SHORT_NAME_FORMAT_INITIAL_FIRST", "SHORT_NAME_FORMAT_FIRST_ONLY",
            "SHORT_NAME_FORMAT_LAST_ONLY", "", "PREFER_NICKNAMES_ID" }));
    EXPECT_EQ(page->specifierForID("SHORT_NAME_ENABLED_ID")->performGetter(), Value(true));
    EXPECT_EQ(page->specifierForID("SHORT_NAME_FORMAT_GROUP_ID")->performGetter(), Value(int64_t(2)));
    EXPECT_EQ(page->specifierForID("PREFER_NICKNAMES_ID")->performGetter(), Value(true));
    EXPECT_TRUE(WatchPrefsSync::pushLog().empty()) << "reading pushes nothing";
}

// Each row must send only the key it changed, in the order of the changes. Both values written
// differ from the defaults of 1 and 0, so finding them on the watch proves that they arrived.
TEST_F(ContactsPaneTest, CustomRowsWriteTheirKeyAndPushItAlone)
{
    auto pane = openPane(CompanionPaneController::MirrorSetting::Custom);
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->specifierForID("ContactsSortOrder")->performSetter(Value(int64_t(0))));
    ASSERT_TRUE(pane->specifierForID("PersonNameOrder")->performSetter(Value(int64_t(1))));
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].keys, std::set<std::string> { "contactsSortOrder" });
    EXPECT_EQ(pushes[1].keys, std::set<std::string> { "personNameOrdering" });
    EXPECT_EQ(watch->preferenceValue("com.quelm.PeoplePicker", "contactsSortOrder"), Value(int64_t(0)));
    EXPECT_EQ(watch->preferenceValue("com.quelm.PeoplePicker", "personNameOrdering"), Value(int64_t(1)));
}

// Follows the format block out and back in while the page is on screen, checking the row list, the
// drawn text and the watch's stored value.
TEST_F(ContactsPaneTest, ShortNamesOffRemovesTheFormatsBlockAtOnceAndOnPutsItBelowTheSwitch)
{
    auto pane = openPane(CompanionPaneController::MirrorSetting::Custom);
    ASSERT_TRUE(pane);
    auto page = openShortNamePage(pane);
    ASSERT_TRUE(page);
    show(page);
    auto toggle = page->specifierForID("SHORT_NAME_ENABLED_ID");
    ASSERT_TRUE(toggle->performSetter(Value(false)));
    driver->settle();
    // Nine rows less the block of five leaves four, with both unnamed groups still in place.
    EXPECT_EQ(
        rowIdentifiers(page), (std::vector<std::string> { "", "SHORT_NAME_ENABLED_ID", "", "PREFER_NICKNAMES_ID" }));
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].keys, std::set<std::string> { "personShortNameFormatEnabled" });
    EXPECT_EQ(watch->preferenceValue("com.quelm.PeoplePicker", "personShortNameFormatEnabled"), Value(false));
    // The row list alone would not show that the screen was redrawn, so the drawn text is searched
    // as well.
    EXPECT_EQ(driver->screenText().find("First Name Only"), std::string::npos);

    ASSERT_TRUE(toggle->performSetter(Value(true)));
    driver->settle();
    auto rows = rowIdentifiers(page);
    ASSERT_EQ(rows.size(), 9u);
    // The switch is at index 1, so the group header returns at 2 and the last of its four choices
    // at 6. This is the order the page had when first built.
    EXPECT_EQ(rows[2], "SHORT_NAME_FORMAT_GROUP_ID");
    EXPECT_EQ(rows[6], "SHORT_NAME_FORMAT_LAST_ONLY");
    EXPECT_NE(driver->screenText().find("First Name Only"), std::string::npos);
}

// Taps a choice on screen, so the radio group's own handling is tested along with the setter.
TEST_F(ContactsPaneTest, ChoosingAFormatStoresItsCodeAndMovesTheTick)
{
    auto pane = openPane(CompanionPaneController::MirrorSetting::Custom);
    ASSERT_TRUE(pane);
    auto page = openShortNamePage(pane);
    ASSERT_TRUE(page);
    show(page);
    // This label belongs to code 0, while the default is 2, so the tap is a real change.
    ASSERT_TRUE(driver->tap("First Initial & Last Name").ok());
    driver->settle();
    EXPECT_EQ(watch->preferenceValue("com.quelm.PeoplePicker", "personShortNameFormat"), Value(int64_t(0)));
    EXPECT_EQ(page->specifierForID("SHORT_NAME_FORMAT_GROUP_ID")->performGetter(), Value(int64_t(0)));
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].keys, std::set<std::string> { "personShortNameFormat" });

    // A code no row offers ticks none.
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.PeoplePicker");
    // Writes the code past the page's own setter, since no row could produce a 7. The group's
    // getter must then return 7, which equals none of the row values 0 to 3.
    ASSERT_TRUE(accessor->setIntegerForKey(7, "personShortNameFormat").ok());
    ASSERT_TRUE(accessor->synchronize().ok());
    Value checked = page->specifierForID("SHORT_NAME_FORMAT_GROUP_ID")->performGetter();
    for (auto& row : page->loadedSpecifiers()) {
        if (row->cellType() == CellType::ListItem) {
            EXPECT_NE(row->value(), checked) << row->identifier();
        }
    }
}

// Switches from custom to mirroring and back, checking each time which side's values reach the
// watch.
TEST_F(ContactsPaneTest, MirroringPushesThePhonesFiveKeysAndCustomTheWatchCopys)
{
    // All five phone values differ from the defaults, so a value that reaches the watch from here
    // cannot be mistaken for a default.
    storePhone({ { "contactsSortOrder", Value(int64_t(0)) }, { "personNameOrdering", Value(int64_t(1)) },
        { "personShortNameFormatEnabled", Value(false) }, { "personShortNameFormat", Value(int64_t(3)) },
        { "personShortNamePreferNicknames", Value(false) } });
    auto pane = openPane(CompanionPaneController::MirrorSetting::Custom);
    ASSERT_TRUE(pane);
    // The custom sort order becomes 1 while the phone holds 0. The watch's value after each switch
    // therefore tells which copy was pushed.
    ASSERT_TRUE(pane->specifierForID("ContactsSortOrder")->performSetter(Value(int64_t(1))));
    // The write above pushed a key of its own, which would otherwise be counted with the mirror
    // push.
    WatchPrefsSync::clearPushLog();

    pane->setMirrorSetting(CompanionPaneController::MirrorSetting::MirrorPhone);
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].domain, "com.quelm.PeoplePicker");
    EXPECT_EQ(pushes[0].keys, kFiveKeys);
    EXPECT_TRUE(pushes[0].fromPhoneDomain);
    // Mirroring replaces the custom 1 with the phone's 0.
    EXPECT_EQ(watch->preferenceValue("com.quelm.PeoplePicker", "contactsSortOrder"), Value(int64_t(0)));
    EXPECT_EQ(watch->preferenceValue("com.quelm.PeoplePicker", "personShortNameFormat"), Value(int64_t(3)));
    EXPECT_FALSE(pane->specifierForID("ContactsSortOrder")) << "mirroring shows no custom rows";

    WatchPrefsSync::clearPushLog();
    pane->setMirrorSetting(CompanionPaneController::MirrorSetting::Custom);
    pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].keys, kFiveKeys);
    EXPECT_FALSE(pushes[0].fromPhoneDomain);
    // The 1 comes back, so mirroring overwrote the value on the watch but not the custom copy kept
    // for it.
    EXPECT_EQ(watch->preferenceValue("com.quelm.PeoplePicker", "contactsSortOrder"), Value(int64_t(1)));
    EXPECT_TRUE(pane->specifierForID("ContactsSortOrder"));
}

// Compares the whole footer text for several sets of phone settings, line breaks included.
TEST_F(ContactsPaneTest, TheMirrorFooterSummarisesThePhonesSettings)
{
    struct Case {
        const char* name;
        Dictionary phone;
        const char* footer;
    };
    // Turning short names off drops their line, and turning nicknames off drops theirs, while the
    // sort and display lines stay. The switches are given both as booleans and as integers. In the
    // last case format 9 falls back to first names, and a nickname value of 2 is expected to give
    // no nickname line.
    const Case cases[] = {
        { "phone defaults", {},
            "Contacts on your watch are shown as on your phone.\nSort Order: Last\nDisplay Order: First\n"
            "Short Name: First Name Only\nPrefer Nicknames\n" },
        { "sort by last, first names first, short names off, no nicknames",
            { { "contactsSortOrder", Value(int64_t(1)) }, { "personNameOrdering", Value(int64_t(0)) },
                { "personShortNameFormatEnabled", Value(int64_t(0)) },
                { "personShortNamePreferNicknames", Value(int64_t(0)) } },
            "Contacts on your watch are shown as on your phone.\nSort Order: Last\nDisplay Order: First\n" },
        { "sort by first, last names first, last name only",
            { { "contactsSortOrder", Value(int64_t(0)) }, { "personNameOrdering", Value(int64_t(1)) },
                { "personShortNameFormatEnabled", Value(true) }, { "personShortNameFormat", Value(int64_t(3)) },
                { "personShortNamePreferNicknames", Value(int64_t(0)) } },
            "Contacts on your watch are shown as on your phone.\nSort Order: First\nDisplay Order: Last\n"
            "Short Name: Last Name Only\n" },
        { "an unknown format reads as first names only",
            { { "personShortNameFormat", Value(int64_t(9)) }, { "personShortNamePreferNicknames", Value(int64_t(2)) } },
            "Contacts on your watch are shown as on your phone.\nSort Order: Last\nDisplay Order: First\n"
            "Short Name: First Name Only\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto phone = PrefsDomainStore::forDomain("com.quelm.PeoplePicker");
        // The cases share one phone store. Without this, the sort order 0 of the third case would
        // carry over to the fourth, which sets none and expects the default, Last.
        for (const auto& key : kFiveKeys)
            ASSERT_TRUE(phone->removeObjectForKey(key).ok());
        ASSERT_TRUE(phone->synchronize().ok());
        storePhone(c.phone);
        auto pane = openPane(CompanionPaneController::MirrorSetting::MirrorPhone);
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->localizedMirroringDetailFooter(), c.footer);
    }
}

// A change to the address book must make the pane build new rows, and must not reach a pane that
// has been destroyed.
TEST_F(ContactsPaneTest, AnAddressBookChangeReloadsThePanesRows)
{
    auto pane = openPane(CompanionPaneController::MirrorSetting::Custom);
    ASSERT_TRUE(pane);
    auto before = pane->specifierForID("ContactsSortOrder");
    ASSERT_TRUE(before);
    auto book = ContactsStore::create();
    ASSERT_TRUE(book);
    ASSERT_TRUE(book->addPerson({ 0, "Ada", "Byron", "" }).ok());
    // Lets pending work finish, so that the change has reached the pane before its rows are looked
    // up again.
    environment.runUntilIdle();
    auto after = pane->specifierForID("ContactsSortOrder");
    ASSERT_TRUE(after);
    // The same identifier now leads to a different object, which shows that the rows were rebuilt
    // and not kept.
    EXPECT_NE(before, after);

    // A pane that is gone is not called.
    std::weak_ptr<CompanionPaneController> weakPane = pane;
    pane.reset();
    // The test held the last strong reference, so whatever listens for address-book changes does
    // not keep the pane alive. The next change then happens with no pane left.
    EXPECT_TRUE(weakPane.expired());
    ASSERT_TRUE(book->addPerson({ 0, "Alan", "Turing", "" }).ok());
    environment.runUntilIdle();
    auto people = book->people();
    ASSERT_TRUE(people.ok());
    // The second person was stored, so the change after the pane's end really took place.
    ASSERT_EQ(people->size(), 2u);
    EXPECT_EQ((*people)[1].lastName, "Turing");
}

}
