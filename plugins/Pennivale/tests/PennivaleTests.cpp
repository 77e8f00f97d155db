// The glance list loaded from its bundle against the shared glance settings manager: including, removing and
// dragging glances, checked on the manager's order and flags; the two refusals; a glance that left the list
// before a drag; and the pane before the watch has answered.
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GlanceSettingsManager.h"
#include "platform/ui/ListController.h"
#include "platform/ui/TableView.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// One stored glance in short form. Identifiers should be single capital letters, because the order
// strings below show an inactive glance by the lower case of its first letter alone.
struct Glance {
    const char* identifier;
    bool active;
    bool cannotBeDisabled = false;
};

class GlancePaneTest : public vyra::testing::PlugInPaneTest {
public:
    void TearDown() override
    {
        // The pane is released before the base fixture takes down what the pane was opened in.
        pane.reset();
        PlugInPaneTest::TearDown();
    }

    // Writes the list and the limit into the active watch's preference domain, without telling the
    // manager; a test calls reloadSettings itself when the change should be seen. The ASSERT
    // macros return from the enclosing function, so this helper has to return void.
    static void store(const std::vector<Glance>& glances, int64_t maximum)
    {
        Array list;
        for (auto& glance : glances)
            list.push_back(Dictionary { { "name", Value(std::string("Glance ") + glance.identifier) },
                { "identifier", Value(glance.identifier) }, { "active", Value(glance.active) },
                { "cannotBeDisabled", Value(glance.cannotBeDisabled) } });
        auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(GlanceSettingsManager::kDomain);
        ASSERT_TRUE(accessor->setObjectForKey(Value(list), GlanceSettingsManager::kDefinitionsKey).ok());
        ASSERT_TRUE(accessor->setIntegerForKey(maximum, GlanceSettingsManager::kMaximumActiveKey).ok());
        ASSERT_TRUE(accessor->synchronize().ok());
    }

    // The order matters: the preferences are stored first, the manager reads them, and only then
    // is the pane loaded, so that its first rows already match the list given.
    void open(const std::vector<Glance>& glances, int64_t maximum = 6)
    {
        store(glances, maximum);
        GlanceSettingsManager::sharedManager()->reloadSettings();
        pane = openBundle<ListController>("Pennivale");
        ASSERT_TRUE(pane);
        show(pane);
        // Forgets the pushes made while setting up, so that the log holds just those caused by the
        // change under test.
        WatchPrefsSync::clearPushLog();
    }

    // The manager's list, "A" active and "c" inactive, in order.
    static std::string managerOrder()
    {
        std::string order;
        for (auto& glance : GlanceSettingsManager::sharedManager()->definitions())
            order += glance->active ? glance->identifier : std::string(1, char(std::tolower(glance->identifier[0])));
        return order;
    }
    // The rows as the sections show them: "AB|c".
    std::string rows()
    {
        std::string shown;
        for (auto& row : pane->loadedSpecifiers()) {
            // The inactive section's group row becomes the separator; other group rows are left
            // out. With no inactive group, as before the watch has answered, there is no "|" at
            // all.
            if (row->identifier() == "InactiveGroup")
                shown += "|";
            else if (!row->isGroup())
                shown += row->identifier();
        }
        return shown;
    }
    // Section first, then row, the reverse of the factory's arguments: at(1, 0) is the first
    // inactive glance.
    IndexPath at(long section, long row) { return IndexPath::forRowInSection(row, section); }
    // Builds the same kind of string as managerOrder, but from the preference as the watch holds
    // it, which shows that a change was carried over and not just made in the manager. A value
    // that is no array gives an empty string.
    std::string watchOrder()
    {
        std::string order;
        auto list = watch->preferenceValue(GlanceSettingsManager::kDomain, GlanceSettingsManager::kDefinitionsKey);
        if (auto* glances = list.ifArray()) {
            for (auto& glance : *glances)
                order += glance["active"].toBool()
                    ? glance["identifier"].toString()
                    : std::string(1, char(std::tolower(glance["identifier"].toString()[0])));
        }
        return order;
    }

    std::shared_ptr<ListController> pane;
};

TEST_F(GlancePaneTest, IncludingRemovingAndDraggingChangeTheManagersOrderAndFlags)
{
    // The expected order and rows differ on purpose: the manager keeps one mixed list, while the
    // table splits it by flag. Removing A only clears its flag, so "ABc" becomes "aBc", and the
    // rows read "B|AC" because A still stands before C.
    struct Case {
        const char* name;
        std::function<void(GlancePaneTest&)> change;
        const char* order;
        const char* rows;
    };
    const Case cases[] = {
        { "including C puts it last",
            [](GlancePaneTest& t) {
                t.pane->tableViewCommitEditingStyleForRowAtIndexPath(
                    *t.pane->table(), TableViewCellEditingStyle::Insert, t.at(1, 0));
            },
            "ABC", "ABC|" },
        { "removing A shows it first of the inactive ones",
            [](GlancePaneTest& t) {
                t.pane->tableViewCommitEditingStyleForRowAtIndexPath(
                    *t.pane->table(), TableViewCellEditingStyle::Delete, t.at(0, 0));
            },
            "aBc", "B|AC" },
        { "dragging B above A swaps them",
            [](GlancePaneTest& t) {
                t.pane->tableViewMoveRowAtIndexPathToIndexPath(*t.pane->table(), t.at(0, 1), t.at(0, 0));
            },
            "BAc", "BA|C" },
        { "dragging C between A and B includes it there",
            [](GlancePaneTest& t) {
                t.pane->tableViewMoveRowAtIndexPathToIndexPath(*t.pane->table(), t.at(1, 0), t.at(0, 1));
            },
            "ACB", "ACB|" },
        { "the row's switch off removes it",
            [](GlancePaneTest& t) { t.pane->specifierForID("B")->performSetter(Value(false)); }, "Abc", "A|BC" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a freshly stored list and a new pane, so no case depends on the
        // one before it.
        open({ { "A", true }, { "B", true }, { "C", false } });
        ASSERT_EQ(rows(), "AB|C");
        c.change(*this);
        // Lets pending work finish before the manager, the rows and the watch are compared.
        driver->settle();
        EXPECT_EQ(managerOrder(), c.order);
        EXPECT_EQ(rows(), c.rows);
        EXPECT_EQ(watchOrder(), c.order) << "mirrored to the watch";
        // Reordering and switching must push the definitions key alone; a push that also named the
        // limit would fail here.
        for (auto& push : WatchPrefsSync::pushLog())
            EXPECT_EQ(push.keys, std::set<std::string> { GlanceSettingsManager::kDefinitionsKey });
    }
}

TEST_F(GlancePaneTest, TheLimitAndAGlanceThatCannotBeDisabledRefuseAndLeaveTheListsAsTheyWere)
{
    // Each change is refused with an alert whose title tells which of the two rules stopped it.
    struct Case {
        const char* name;
        std::function<void(GlancePaneTest&)> change;
        const char* alert;
    };
    const Case cases[] = {
        { "dragging into a full active section",
            [](GlancePaneTest& t) {
                t.pane->tableViewMoveRowAtIndexPathToIndexPath(*t.pane->table(), t.at(1, 0), t.at(0, 0));
            },
            "Too Many Glances" },
        { "including into a full active section",
            [](GlancePaneTest& t) {
                t.pane->tableViewCommitEditingStyleForRowAtIndexPath(
                    *t.pane->table(), TableViewCellEditingStyle::Insert, t.at(1, 0));
            },
            "Too Many Glances" },
        { "dragging the fixed glance out",
            [](GlancePaneTest& t) {
                t.pane->tableViewMoveRowAtIndexPathToIndexPath(*t.pane->table(), t.at(0, 0), t.at(1, 0));
            },
            "Glance Always Shown" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A and B are active and the limit is 2, so the active section is full and C would be a
        // third. A is the fixed glance.
        open({ { "A", true, true }, { "B", true }, { "C", false } }, 2);
        // The three styles are checked before the change: a fixed active glance has no control, a
        // plain active one can be deleted, an inactive one inserted.
        EXPECT_EQ(
            pane->tableViewEditingStyleForRowAtIndexPath(*pane->table(), at(0, 0)), TableViewCellEditingStyle::None);
        EXPECT_EQ(
            pane->tableViewEditingStyleForRowAtIndexPath(*pane->table(), at(0, 1)), TableViewCellEditingStyle::Delete);
        EXPECT_EQ(
            pane->tableViewEditingStyleForRowAtIndexPath(*pane->table(), at(1, 0)), TableViewCellEditingStyle::Insert);
        c.change(*this);
        driver->settle();
        auto alert = driver->currentAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.alert);
        // The alert is answered before the lists are compared, so the check also covers what
        // happens once it is dismissed.
        ASSERT_TRUE(driver->chooseAlertAction("OK").ok());
        driver->settle();
        EXPECT_EQ(managerOrder(), "ABc");
        EXPECT_EQ(rows(), "AB|C");
        // A refusal must not reach the watch, not even as a push of the unchanged list.
        EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
    }
}

TEST_F(GlancePaneTest, ADragOfAGlanceThatLeftTheListMovesNothing)
{
    open({ { "A", true }, { "B", true }, { "C", false } });
    // The watch's new list arrives while the rows still show the old one.
    auto manager = GlanceSettingsManager::sharedManager();
    auto delegate = manager->delegate();
    // With no delegate set, the reload below does not reach the pane, which leaves the table one
    // list behind the manager.
    manager->setDelegate({});
    store({ { "A", true }, { "C", false } }, 6);
    manager->reloadSettings();
    manager->setDelegate(delegate);
    // Makes sure the rows really are stale; otherwise the drag below would not test anything.
    ASSERT_EQ(rows(), "AB|C");

    // Drags B, which the table still shows at row 1 but the manager no longer has.
    pane->tableViewMoveRowAtIndexPathToIndexPath(*pane->table(), at(0, 1), at(0, 0));
    driver->settle();
    EXPECT_EQ(managerOrder(), "Ac");
    EXPECT_EQ(rows(), "A|C") << "the rows are read again";
}

TEST_F(GlancePaneTest, BeforeTheWatchAnswersThePaneShowsASpinnerAndNothingMoves)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(GlanceSettingsManager::kDomain);
    // Without the definitions key the manager has no list to offer, which stands for a watch that
    // has not answered.
    ASSERT_TRUE(accessor->removeObjectForKey(GlanceSettingsManager::kDefinitionsKey).ok());
    ASSERT_TRUE(accessor->synchronize().ok());
    GlanceSettingsManager::sharedManager()->reloadSettings();
    pane = openBundle<ListController>("Pennivale");
    ASSERT_TRUE(pane);
    show(pane);
    auto& loaded = pane->loadedSpecifiers();
    // Just the active group and the spinner: the inactive group is absent too.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]->identifier(), "ActiveGroup");
    EXPECT_EQ(loaded[1]->cellType(), CellType::Spinner);
    // The row at this path is the spinner, which has no glance behind it to move.
    EXPECT_FALSE(pane->tableViewCanMoveRowAtIndexPath(*pane->table(), at(0, 0)));
    EXPECT_EQ(pane->title(), "Glances");

    // The answer arrives while the pane is open. Nothing but the manager's reload is called, so
    // the new rows can only come from its delegate call.
    store({ { "A", true }, { "B", false } }, 6);
    GlanceSettingsManager::sharedManager()->reloadSettings();
    EXPECT_EQ(rows(), "A|B") << "the manager's reload rebuilds the rows";
    // Editing mode has to hold after the rebuild as well, since the insert, delete and reorder
    // controls depend on it.
    EXPECT_TRUE(pane->table()->isEditing());
}

}
