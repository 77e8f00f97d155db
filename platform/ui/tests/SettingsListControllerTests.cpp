/*
 * Runs list pages from a property list on disk through to taps on a window. The fixture writes the
 * list file into a temporary root and points a controller at it; the controller loads its rows
 * when they are first asked for and finds getters, setters and actions by name in its method
 * table. Tests of the row model use the controller directly, while tests of taps and screen text
 * call show() first. Pages built in code cover ungrouped rows, editing and badges.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BadgedTableCell.h"
#include "platform/ui/ChoiceListController.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/EditableListController.h"
#include "platform/ui/ListController.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SettingsPreferences.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vyra;

namespace {

constexpr const char* kDomain = "com.example.sample";

// A page whose rows come from its list file "Sample" and bind to its named methods.
class SampleListController : public ListController {
public:
    std::string className() const override { return "SampleListController"; }
    static const MethodTable& classMethodTable()
    {
        // Built once, on first use, and linked to the table of ListController, so that names not
        // added here can still be looked up in the base class.
        static const MethodTable table = [] {
            MethodTable t("SampleListController", &ListController::classMethodTable());
            // These strings must match the "get", "set" and "action" entries in sampleFile()
            // letter for letter, colons included, since they are the only link between a row and
            // its method.
            t.add("wristValue:", &SampleListController::wristValue);
            t.add("setWristValue:specifier:", &SampleListController::setWristValueSpecifier);
            t.add("sizeValue:", &SampleListController::sizeValue);
            t.add("setSizeValue:specifier:", &SampleListController::setSizeValueSpecifier);
            t.add("erase:", &SampleListController::erase);
            return t;
        }();
        return table;
    }
    // Being virtual, this gives code that holds only a ListController the names of the derived
    // page.
    const MethodTable& methodTable() const override { return classMethodTable(); }

    SpecifierList specifiers() override
    {
        // Counted before the cache is looked at, so it tells how often the base class asked for
        // the rows, not how often the file was read.
        ++builds;
        if (!hasCachedSpecifiers())
            setCachedSpecifiers(loadSpecifiersFromListFile("Sample"));
        return cachedSpecifiers();
    }

    Value wristValue(Specifier&)
    {
        ++getterCalls;
        return wrist;
    }
    void setWristValueSpecifier(const Value& value, Specifier& row)
    {
        // The value and the row are recorded before the state changes, so a test can tell a setter
        // call from a field it assigned itself.
        setterValues.push_back(value);
        setterRows.push_back(row.identifier());
        wrist = value.toBool();
    }
    Value sizeValue(Specifier&) { return size; }
    void setSizeValueSpecifier(const Value& value, Specifier&) { size = value; }
    void erase(Specifier&) { ++erased; }

    bool wrist = true;
    Value size = 1;
    int getterCalls = 0;
    int builds = 0;
    int erased = 0;
    std::vector<Value> setterValues;
    std::vector<std::string> setterRows;
};

class AboutPane : public ListController {
public:
    std::string className() const override { return "AboutPane"; }
    SpecifierList specifiers() override
    {
        // The title is set along with the rows, so it is there only after the rows have been asked
        // for once.
        if (!hasCachedSpecifiers()) {
            setTitle("About");
            auto info = Specifier::create("Version", nullptr, {}, {}, {}, CellType::StaticText);
            setCachedSpecifiers({ Specifier::groupSpecifier(), info });
        }
        return cachedSpecifiers();
    }
};

// Registration lets the string "AboutPane" in a row's "detail" entry be turned into a controller;
// without it the About row would have no page to open.
VYRA_REGISTER_CLASS(AboutPane);

// Nine entries make three sections, because a Group entry opens a section and is not a row in it:
// section 0 holds the switch, section 1 Left and Right, section 2 About, Size and Erase All. Tests
// rely on these counts and positions, so a new entry means changing them too.
Dictionary sampleFile()
{
    Array items;
    items.push_back(Dictionary { { "cell", "Group" }, { "label", "Wrist" }, { "footerText", "Detects your wrist." } });
    items.push_back(Dictionary { { "cell", "Switch" }, { "label", "Wrist Detection" }, { "id", "WRIST_ID" },
        { "get", "wristValue:" }, { "set", "setWristValue:specifier:" } });
    // The key, domain and default belong to the group, while its rows carry only the value they
    // stand for. Choosing a row therefore writes that row's value under the group's key.
    items.push_back(Dictionary { { "cell", "Group" }, { "label", "Hand" }, { "id", "HAND_GROUP" },
        { "isRadioGroup", true }, { "key", "hand" }, { "defaults", kDomain }, { "default", "left" } });
    items.push_back(Dictionary { { "cell", "ListItem" }, { "label", "Left" }, { "value", "left" } });
    items.push_back(Dictionary { { "cell", "ListItem" }, { "label", "Right" }, { "value", "right" } });
    items.push_back(Dictionary { { "cell", "Group" } });
    items.push_back(
        Dictionary { { "cell", "Link" }, { "label", "About" }, { "id", "ABOUT_ID" }, { "detail", "AboutPane" } });
    // Values and titles are paired by position: 1 is shown as "Small" and 2 as "Large".
    items.push_back(Dictionary { { "cell", "LinkList" }, { "label", "Size" }, { "id", "SIZE_ID" },
        { "get", "sizeValue:" }, { "set", "setSizeValue:specifier:" }, { "validValues", Array { 1, 2 } },
        { "validTitles", Array { "Small", "Large" } } });
    items.push_back(
        Dictionary { { "cell", "Button" }, { "label", "Erase All" }, { "id", "ERASE_ID" }, { "action", "erase:" },
            { "confirmation",
                Dictionary { { "title", "Erase everything?" }, { "okTitle", "Erase" }, { "cancelTitle", "Keep" },
                    { "isDestructive", true } } } });
    return Dictionary { { "title", "Sample" }, { "items", std::move(items) } };
}

class SettingsListControllerTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file must exist before a test first asks for rows. Nothing is loaded here, which
        // leaves a test free to add strings tables beforehand.
        ASSERT_TRUE(PropertyListCodec::writeFile(
            Value(sampleFile()), root.path() / "Sample.plist", PropertyListCodec::Format::Xml)
                        .ok());
        controller = std::make_shared<SampleListController>();
        controller->setBundleResourcePath(root.path());
    }

    // Kept out of SetUp so that tests of the row model run without a window. Tests that tap or
    // read the screen must call it before they use the driver, which is null until then.
    void show()
    {
        navigation = NavigationController::createWithRootViewController(controller);
        window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<vyra::testing::UIDriver>(window, &environment);
        driver->settle();
    }

    std::shared_ptr<Switch> wristSwitch()
    {
        // Looks the cell up afresh on each call, since a reload may give the row another one. The
        // index path is dereferenced unchecked, so the row must exist; a cell of another type or
        // without a switch gives null.
        auto cell = std::dynamic_pointer_cast<ListTableCell>(controller->table()->cellForRowAtIndexPath(
            *controller->indexPathForSpecifier(controller->specifierForID("WRIST_ID"))));
        return cell ? std::dynamic_pointer_cast<Switch>(cell->control()) : nullptr;
    }

    // Declared first and so destroyed last: the driver keeps a pointer to this environment, and
    // the controller's files live under the root.
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<SampleListController> controller;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<Window> window;
    std::unique_ptr<vyra::testing::UIDriver> driver;
};

}

TEST_F(SettingsListControllerTests, RowsAreBuiltOnceAndGroupedInSections)
{
    EXPECT_EQ(controller->numberOfSpecifiers(), 9u);
    // The second call must be answered from the stored rows, which the build count of one
    // confirms.
    EXPECT_EQ(controller->numberOfSpecifiers(), 9u);
    EXPECT_EQ(controller->builds, 1);
    EXPECT_EQ(controller->title(), "Sample");
    EXPECT_EQ(controller->numberOfGroups(), 3u);
    EXPECT_EQ(controller->specifierAtIndexPath({ 1, 1 })->name(), "Right");
    // The factory takes the row first and the section second, whereas the braced form gives the
    // section first. Size is thus row 1 of section 2, after About in row 0.
    EXPECT_EQ(
        *controller->indexPathForSpecifier(controller->specifierForID("SIZE_ID")), IndexPath::forRowInSection(1, 2));
    EXPECT_EQ(controller->groupSpecifierForSpecifier(controller->specifierForID("WRIST_ID"))->name(), "Wrist");
    EXPECT_EQ(controller->specifiersInGroup(2).size(), 3u);
    // A section or a row out of range gives null rather than a failure.
    EXPECT_FALSE(controller->specifierAtIndexPath({ 7, 0 }));
    EXPECT_FALSE(controller->specifierAtIndexPath({ 0, 5 }));

    // Reloading drops the cached rows and asks specifiers() again, which brings the build count to
    // two.
    controller->reloadSpecifiers();
    EXPECT_EQ(controller->builds, 2);
    EXPECT_EQ(controller->numberOfSpecifiers(), 9u);
}

TEST_F(SettingsListControllerTests, RowsBeforeTheFirstGroupFormASection)
{
    auto list = std::make_shared<ListController>();
    auto a = Specifier::create("A", nullptr, {}, {}, {}, CellType::StaticText);
    auto b = Specifier::create("B", nullptr, {}, {}, {}, CellType::StaticText);
    auto group = Specifier::groupSpecifierWithIdentifier("G", "Group");
    auto c = Specifier::create("C", nullptr, {}, {}, {}, CellType::StaticText);
    // A and B come before any group, so they form section 0, which has no group specifier; the
    // group then opens section 1 with C as its row 0.
    list->setSpecifiers({ a, b, group, c });
    EXPECT_EQ(list->numberOfGroups(), 2u);
    EXPECT_FALSE(list->groupSpecifierForSection(0));
    EXPECT_EQ(list->specifierAtIndexPath({ 0, 1 }), b);
    EXPECT_EQ(list->specifierAtIndexPath({ 1, 0 }), c);

    // Inserting and removing rows keeps the sections in step.
    auto d = Specifier::create("D", nullptr, {}, {}, {}, CellType::StaticText);
    list->insertSpecifierAfterSpecifierID(d, "C");
    EXPECT_EQ(*list->indexPathForSpecifier(d), IndexPath::forRowInSection(1, 1));
    // With the group gone its rows join the ones before it: A, B, C, D is one section, and D moves
    // from row 1 of section 1 to row 3 of section 0.
    list->removeSpecifierID("G");
    EXPECT_EQ(list->numberOfGroups(), 1u);
    EXPECT_EQ(*list->indexPathForSpecifier(d), IndexPath::forRowInSection(3, 0));
    // The list is now group, C, D. The group stands first, so there is no leading section without
    // one, and C is row 0 of section 0.
    list->replaceContiguousSpecifiers({ a, b }, { group });
    EXPECT_EQ(list->numberOfGroups(), 1u);
    EXPECT_EQ(list->specifierAtIndexPath({ 0, 0 }), c);
    list->removeAllSpecifiers();
    EXPECT_EQ(list->numberOfGroups(), 0u);
}

TEST_F(SettingsListControllerTests, PreferenceRowsReadDefaultsAndWriteTheirDomain)
{
    auto group = controller->specifierForID("HAND_GROUP");
    // Nothing has been stored yet, so the answer is the "default" entry of the list file.
    EXPECT_EQ(controller->valueForSpecifier(group), Value("left"));
    controller->setValueForSpecifier("right", group);
    // Read back past the controller to show that the value reached the named domain, not just the
    // specifier.
    EXPECT_EQ(SettingsPreferences::read(kDomain, "hand"), Value("right"));
    EXPECT_EQ(controller->valueForSpecifier(group), Value("right"));
    // A domain that would leave the preferences folder is refused.
    SettingsPreferences::write("../escape", "k", 1);
    // One step up from a preferences folder inside the library directory would put the file here.
    EXPECT_FALSE(std::filesystem::exists(ContainerPaths::libraryDirectory() / "escape.plist"));
    EXPECT_TRUE(SettingsPreferences::read("../escape", "k").isNull());
}

TEST_F(SettingsListControllerTests, SwitchCallsTheSetterAndShowsTheGetter)
{
    show();
    EXPECT_NE(driver->screenText().find("Wrist Detection"), std::string::npos) << driver->screenText();
    auto control = wristSwitch();
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->isOn());

    // The switch starts on because the getter answers true, so one tap must hand false to the
    // setter, and do so exactly once.
    ASSERT_TRUE(driver->tapView(control).ok());
    driver->settle();
    ASSERT_EQ(controller->setterValues.size(), 1u);
    EXPECT_EQ(controller->setterValues[0], Value(false));
    EXPECT_EQ(controller->setterRows[0], "WRIST_ID");
    EXPECT_FALSE(control->isOn());

    // What the screen shows is the getter's answer.
    controller->wrist = true;
    // Assigning the field leaves the control as it was; reloading the row is what makes it ask the
    // getter again.
    controller->reloadSpecifierID("WRIST_ID");
    driver->settle();
    ASSERT_TRUE(wristSwitch());
    EXPECT_TRUE(wristSwitch()->isOn());
}

TEST_F(SettingsListControllerTests, RadioGroupChecksTheChosenValue)
{
    show();
    ASSERT_TRUE(driver->tap("Right").ok());
    driver->settle();
    // The tapped row has no key of its own, so this value got here through its group.
    EXPECT_EQ(SettingsPreferences::read(kDomain, "hand"), Value("right"));
    auto table = controller->table();
    auto left = std::dynamic_pointer_cast<ListTableCell>(table->cellForRowAtIndexPath({ 1, 0 }));
    auto right = std::dynamic_pointer_cast<ListTableCell>(table->cellForRowAtIndexPath({ 1, 1 }));
    ASSERT_TRUE(left && right);
    // The choice is exclusive: checking Right must also clear Left, which was checked by default.
    EXPECT_FALSE(left->isChecked());
    EXPECT_TRUE(right->isChecked());
}

TEST_F(SettingsListControllerTests, LinkRowsOpenTheirDetailPage)
{
    show();
    ASSERT_TRUE(driver->tap("About").ok());
    driver->settle();
    auto top = std::dynamic_pointer_cast<AboutPane>(navigation->topViewController());
    ASSERT_TRUE(top);
    // The opened page is given both the controller and the row it came from, and it must be the
    // very same row object, not an equal one.
    EXPECT_EQ(top->parentController(), controller);
    EXPECT_EQ(top->specifier(), controller->specifierForID("ABOUT_ID"));
    EXPECT_NE(driver->screenText().find("Version"), std::string::npos) << driver->screenText();
}

TEST_F(SettingsListControllerTests, UnknownDetailClassIsLoggedNotFatal)
{
    auto row = Specifier::create("Nowhere", nullptr, {}, {}, "NoSuchPane", CellType::Link);
    // Earlier lines are cleared so that a match can only come from the lookup below.
    SystemConsoleLog::clearRecentLines();
    EXPECT_FALSE(controller->controllerForSpecifier(row));
    bool logged = false;
    for (const auto& line : SystemConsoleLog::recentLines())
        logged |= line.find("NoSuchPane") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(SettingsListControllerTests, ChoiceListWritesThroughTheOpeningRow)
{
    show();
    // The row shows the title paired with its current value, here "Small" for 1, and not the
    // number.
    EXPECT_NE(driver->screenText().find("Small"), std::string::npos) << driver->screenText();
    ASSERT_TRUE(driver->tap("Size").ok());
    driver->settle();
    auto choices = std::dynamic_pointer_cast<ChoiceListController>(navigation->topViewController());
    ASSERT_TRUE(choices);
    EXPECT_EQ(choices->currentValue(), Value(1));
    ASSERT_TRUE(driver->tap("Large").ok());
    driver->settle();
    // Tapping the title "Large" stores its paired value 2 through the setter named by the Size
    // row, so the choice page needs no setter of its own.
    EXPECT_EQ(controller->size, Value(2));
    navigation->popViewControllerAnimated(false);
    driver->settle();
    // Back on the first page the row must show the new title without an explicit reload by the
    // test.
    EXPECT_NE(driver->screenText().find("Large"), std::string::npos) << driver->screenText();
}

TEST_F(SettingsListControllerTests, ConfirmedButtonRunsItsActionOnlyOnConfirm)
{
    show();
    ASSERT_TRUE(driver->tap("Erase All").ok());
    driver->settle();
    ASSERT_TRUE(driver->currentAlert());
    // Cancelling must leave the action uncalled. The button is then tapped again, because the
    // alert has been answered and a new one is needed to confirm.
    ASSERT_TRUE(driver->chooseAlertAction("Keep").ok());
    driver->settle();
    EXPECT_EQ(controller->erased, 0);
    ASSERT_TRUE(driver->tap("Erase All").ok());
    driver->settle();
    ASSERT_TRUE(driver->chooseAlertAction("Erase").ok());
    driver->settle();
    EXPECT_EQ(controller->erased, 1);
}

TEST_F(SettingsListControllerTests, BadgedCellShowsTheRowBadge)
{
    auto row = Specifier::create("General", nullptr, {}, {}, {}, CellType::Link);
    auto cell = std::make_shared<BadgedTableCell>();
    row->setBadgeNumber(1);
    // The cell takes the badge from the row when it is refreshed, so each change of the number
    // below is followed by a refresh.
    cell->refreshCellContentsWithSpecifier(row, {});
    EXPECT_FALSE(cell->badgeView()->isHidden());
    Size one = cell->badgeSize();
    row->setBadgeNumber(100);
    cell->refreshCellContentsWithSpecifier(row, {});
    Size hundred = cell->badgeSize();
    EXPECT_EQ(one.height, hundred.height);
    EXPECT_GT(hundred.width, one.width);
    // One bubble image for every number; only the width changes.
    EXPECT_EQ(cell->unreadBubbleImage(), std::make_shared<BadgedTableCell>()->unreadBubbleImage());
    // Zero means no badge: the view is hidden rather than showing a "0".
    row->setBadgeNumber(0);
    cell->refreshCellContentsWithSpecifier(row, {});
    EXPECT_TRUE(cell->badgeView()->isHidden());
}

namespace {

class EditablePane : public EditableListController {
public:
    bool editableByDefault() const override { return true; }
    bool performDeletionActionForSpecifier(const SpecifierPtr& specifier) override
    {
        // The name is recorded before the answer is given, so a refused deletion shows up in the
        // list as well.
        deleted.push_back(specifier->name());
        return specifier->name() != "Keep";
    }
    std::vector<std::string> deleted;
};

}

TEST_F(SettingsListControllerTests, EditableListDeletesRowsItsHookAllows)
{
    auto pane = std::make_shared<EditablePane>();
    auto group = Specifier::groupSpecifier("Items");
    auto keep = Specifier::create("Keep", nullptr, {}, {}, {}, CellType::StaticText);
    auto drop = Specifier::create("Drop", nullptr, {}, {}, {}, CellType::StaticText);
    pane->setSpecifiers({ group, keep, drop });
    auto table = pane->table();
    EXPECT_TRUE(pane->tableViewCanEditRowAtIndexPath(*table, { 0, 0 }));
    pane->tableViewCommitEditingStyleForRowAtIndexPath(*table, TableViewCellEditingStyle::Delete, { 0, 0 });
    // Keep was refused and still holds row 0, so Drop is still at row 1. Had Keep been removed,
    // this path would point past the end.
    pane->tableViewCommitEditingStyleForRowAtIndexPath(*table, TableViewCellEditingStyle::Delete, { 0, 1 });
    EXPECT_EQ(pane->deleted, (std::vector<std::string> { "Keep", "Drop" }));
    EXPECT_TRUE(pane->containsSpecifier(keep));
    EXPECT_FALSE(pane->containsSpecifier(drop));
}

TEST_F(SettingsListControllerTests, LabelsAndTextsComeFromTheStringsTablesOfThePageBundle)
{
    std::filesystem::create_directories(root.path() / "en.lproj");
    {
        // The table has the name of the list file, which is how the page's labels find it. The
        // enclosing block closes both streams, so their text is on disk before the first lookup.
        std::ofstream sample(root.path() / "en.lproj" / "Sample.strings");
        sample << "\"Sample\" = \"Sample Settings\";\n\"Wrist Detection\" = \"Wrist Detection On Wake\";\n"
                  "\"Small\" = \"Compact\";\n\"Erase everything?\" = \"Erase all content?\";\n";
        std::ofstream other(root.path() / "en.lproj" / "Other.strings");
        other << "\"DONE\" = \"Finished\";\n";
    }

    // This is the first request for rows, so the file is loaded and its labels translated here;
    // the strings tables had to be written earlier.
    EXPECT_EQ(controller->specifierForID("WRIST_ID")->name(), "Wrist Detection On Wake");
    EXPECT_EQ(controller->title(), "Sample Settings");
    auto size = controller->specifierForID("SIZE_ID");
    ASSERT_EQ(size->titles().size(), 2u);
    EXPECT_EQ(size->titles()[0], "Compact");
    // The table has no entry for "Large", so the title stays as it is while its neighbour is
    // translated.
    EXPECT_EQ(size->titles()[1], "Large");
    EXPECT_EQ(controller->specifierForID("ERASE_ID")->confirmation()->title, "Erase all content?");
    // Rows whose label the table lacks keep the key.
    EXPECT_EQ(controller->specifierForID("ABOUT_ID")->name(), "About");

    EXPECT_EQ(controller->localizedString("DONE", "Other"), "Finished");
    // "DONE" is only in the Other table. A table without the key and a table that does not exist
    // both give back the key.
    EXPECT_EQ(controller->localizedString("DONE", "Sample"), "DONE");
    EXPECT_EQ(controller->localizedString("DONE", "Missing"), "DONE");
    EXPECT_EQ(controller->localizedString("", "Other"), "");
}

TEST(SettingsListLocalization, APageWithoutABundleFolderAnswersTheKey)
{
    vyra::testing::ScopedRoot root;
    auto page = std::make_shared<ListController>();
    page->setBundleResourcePath(root.path() / "NoSuchBundle");
    EXPECT_FALSE(page->bundle());
    EXPECT_EQ(page->localizedString("SETTINGS", "Localizable"), "SETTINGS");
    // A path that leads nowhere gives no bundle, but a page whose path was never set still has
    // one.
    auto unset = std::make_shared<ListController>();
    EXPECT_TRUE(unset->bundle());
}
