// The health profile pane loaded from its bundle, in a pound locale (en_US) and a kilogram one (de_DE): the
// rows' texts, the pickers' ranges and starting rows, the edit cycle and the store's failures.
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/store/HealthLog.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// The values are the pane's row indices, passed straight into IndexPath, so they have to follow
// the order in which the pane lays out its rows.
enum Row { kBirthdate = 0, kSex = 1, kHeight = 2, kWeight = 3 };

// Drives the pane through its bar buttons, table callbacks and pickers, and checks the result both
// in the row texts and in a store of its own. A test opens the pane with open(), enters edit mode
// with edit() and then taps rows.
class WistoriaTest : public vyra::testing::PlugInPaneTest {
protected:
    // The engine is reset before the store is created, so the store starts without values left by
    // an earlier test. Stale log lines are dropped too, as logged() would match them.
    void SetUp() override
    {
        PlugInPaneTest::SetUp();
        HealthRecordStore::resetSharedEngine();
        HealthLog::clearRecentLines();
        store = HealthRecordStore::create();
    }
    // The pane is released before the base fixture is torn down. The locale is process-wide and
    // open() changes it, so it is put back for the tests that follow.
    void TearDown() override
    {
        pane.reset();
        PlugInPaneTest::TearDown();
        HealthRecordStore::resetSharedEngine();
        LocaleServices::resetToDefaults();
    }

    // Sets the locale before the bundle is loaded, so the pane is built under it. A second call
    // replaces the pane but keeps the store, which lets a test show the same data in another
    // locale. A failed assertion here leaves open() but not the calling test.
    void open(const char* locale)
    {
        LocaleServices::setCurrentLocaleIdentifier(locale);
        LocaleServices::setPreferredLanguages({ LocaleServices::languageCodeOfIdentifier(locale) });
        pane = openBundle<ListController>("Wistoria");
        ASSERT_TRUE(pane);
        show(pane);
    }

    // Asks the pane for the cell instead of looking it up in the table, so the text is what the
    // pane would show now. A missing cell gives a text that no expectation matches.
    std::string rowText(Row row)
    {
        auto cell = pane->tableViewCellForRowAtIndexPath(*pane->table(), IndexPath::forRowInSection(row, 0));
        return cell ? cell->detailTextLabel()->text() : "no cell";
    }

    // Edit and Done are the same right-hand button, so edit() and done() differ by the mode the
    // pane is in and have to be called in turn.
    void edit() { pane->navigationItem()->rightBarButtonItem()->trigger(); }
    void done() { pane->navigationItem()->rightBarButtonItem()->trigger(); }
    void cancel() { pane->navigationItem()->leftBarButtonItem()->trigger(); }
    // Calls the selection callback directly, past the table's allowsSelection(), so the test has
    // to call edit() first.
    void tapRow(Row row) { pane->tableViewDidSelectRowAtIndexPath(*pane->table(), IndexPath::forRowInSection(row, 0)); }

    // The picker open in the window, if any.
    template <typename Picker> std::shared_ptr<Picker> openPicker() const
    {
        // Looks at the window's direct subviews and returns the first of the requested type; null
        // is how the tests see that no such picker is open.
        for (auto& view : window->subviews()) {
            if (auto picker = std::dynamic_pointer_cast<Picker>(view))
                return picker;
        }
        return nullptr;
    }

    bool logged(const std::string& prefix) const
    {
        for (auto& line : HealthLog::recentLines()) {
            // rfind with position 0 can match at the start alone, which makes this a prefix test;
            // the error text after the prefix is left open.
            if (line.rfind(prefix, 0) == 0)
                return true;
        }
        return false;
    }

    HealthRecordStorePtr store;
    std::shared_ptr<ListController> pane;
};

TEST_F(WistoriaTest, AnEmptyStoreShowsEveryRowNotSet)
{
    struct Case {
        const char* locale;
        const char* notSet;
    };
    for (const Case& c : { Case { "en_US", "Not Set" }, Case { "de_DE", "Nicht festgelegt" } }) {
        SCOPED_TRACE(c.locale);
        open(c.locale);
        for (Row row : { kBirthdate, kSex, kHeight, kWeight })
            EXPECT_EQ(rowText(row), c.notSet) << row;
        EXPECT_FALSE(pane->table()->allowsSelection());
        EXPECT_EQ(pane->navigationItem()->rightBarButtonItem()->title(), c.locale[0] == 'e' ? "Edit" : "Bearbeiten");
    }
}

TEST_F(WistoriaTest, PickersOfAnEmptyStoreStartAt162CentimetresOr5Feet4And30YearsAgo)
{
    open("de_DE");
    edit();
    tapRow(kHeight);
    auto metric = openPicker<PickerView>();
    ASSERT_TRUE(metric);
    EXPECT_EQ(metric->numberOfComponents(), 1);
    // Row 0 stands for 30 cm, so 246 rows reach 275 cm and row 132 is 30 + 132 = 162 cm.
    EXPECT_EQ(metric->numberOfRowsInComponent(0), 246);
    EXPECT_EQ(metric->selectedRowInComponent(0), 132);
    EXPECT_EQ(metric->titleForRowForComponent(132, 0), "162 cm");
    EXPECT_EQ(rowText(kHeight), "Nicht festgelegt") << "positioning the picker sets no height";

    open("en_US");
    edit();
    tapRow(kHeight);
    auto imperial = openPicker<PickerView>();
    ASSERT_TRUE(imperial);
    EXPECT_EQ(imperial->numberOfComponents(), 2);
    // The feet rows run from 1 to 9, the inch rows from 0 to 11. 162 cm is 63.8 in, rounded to 64,
    // which is 5 ft 4 in.
    EXPECT_EQ(imperial->numberOfRowsInComponent(0), 9);
    EXPECT_EQ(imperial->numberOfRowsInComponent(1), 12);
    EXPECT_EQ(imperial->titleForRowForComponent(imperial->selectedRowInComponent(0), 0), "5 ft");
    EXPECT_EQ(imperial->titleForRowForComponent(imperial->selectedRowInComponent(1), 1), "4 in");

    tapRow(kBirthdate);
    EXPECT_FALSE(openPicker<PickerView>()) << "the height picker moved to the birth date";
    auto date = openPicker<DatePicker>();
    ASSERT_TRUE(date);
    EXPECT_EQ(date->date(), Calendar::current().dateByAddingYears(Clock::currentDate(), -30));
    tapRow(kBirthdate);
    EXPECT_FALSE(openPicker<DatePicker>()) << "a second tap closes the picker";

    // The height and birth date pickers were opened but nothing was chosen, so Done has to leave
    // the store empty; 0 is the sex of an empty store.
    done();
    EXPECT_EQ(store->biologicalSexCharacteristic().value(), 0);
    EXPECT_FALSE(store->heightCharacteristic().value());
    EXPECT_FALSE(store->bodyMassCharacteristic().value());
    EXPECT_FALSE(store->dateOfBirthCharacteristic().value());
}

TEST_F(WistoriaTest, StoredHeightsShowTheirTextAndPickerRows)
{
    struct Case {
        const char* name;
        const char* locale;
        double centimetres;
        const char* text;
        // One expected row for each picker component, so the size also gives the component count:
        // one for centimetres, two for feet and inches.
        std::vector<long> rows;
    };
    // The row text keeps the stored height while the picker is held to its range. 320 cm is 126
    // in, or 10 ft 6 in: feet row 10 - 1 = 9 is past the end and becomes 8. 10 cm would be row 10
    // - 30 = -20 and becomes 0.
    const Case cases[] = {
        { "162 cm", "de_DE", 162, "162 cm", { 132 } },
        { "175 cm in feet and inches: 69 in", "en_US", 175, "5 ft9 in", { 4, 9 } },
        { "under a foot: the feet row stays on the picker", "en_US", 20, "0 ft8 in", { 0, 8 } },
        { "over 9 ft 11 in: the last feet row", "en_US", 320, "10 ft6 in", { 8, 6 } },
        { "under 30 cm: the first row", "de_DE", 10, "10 cm", { 0 } },
        { "over 275 cm: the last row", "de_DE", 300, "300 cm", { 245 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(store->setHeightCharacteristic(LengthQuantity(c.centimetres, LengthUnit::Centimetre)).ok());
        open(c.locale);
        EXPECT_EQ(rowText(kHeight), c.text);
        edit();
        tapRow(kHeight);
        auto picker = openPicker<PickerView>();
        ASSERT_TRUE(picker);
        ASSERT_EQ(picker->numberOfComponents(), static_cast<long>(c.rows.size()));
        for (size_t component = 0; component < c.rows.size(); ++component)
            EXPECT_EQ(picker->selectedRowInComponent(static_cast<long>(component)), c.rows[component]);
    }
}

TEST_F(WistoriaTest, WeightPickersRunFromOneWholeUnitTo1000Pounds)
{
    struct Case {
        const char* locale;
        long rows;
        const char* first;
        const char* last;
        long start;
    };
    // Row n stands for n + 1 units, so 159 lb is row 158. The same weight is 72.1 kg, rounded to
    // 72, hence row 71; 1000 lb is 453.6 kg, hence 454 rows.
    for (const Case& c :
        { Case { "en_US", 1000, "1 lb", "1,000 lb", 158 }, Case { "de_DE", 454, "1 kg", "454 kg", 71 } }) {
        SCOPED_TRACE(c.locale);
        open(c.locale);
        edit();
        tapRow(kWeight);
        auto picker = openPicker<PickerView>();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->numberOfRowsInComponent(0), c.rows);
        EXPECT_EQ(picker->titleForRowForComponent(0, 0), c.first);
        EXPECT_EQ(picker->titleForRowForComponent(c.rows - 1, 0), c.last);
        EXPECT_EQ(picker->selectedRowInComponent(0), c.start) << "159 lb in the locale unit";
    }
    // The lightest choice in kilograms (the last case) is 1 kg, never 0.
    auto picker = openPicker<PickerView>();
    ASSERT_TRUE(picker);
    picker->userSelectRowInComponent(0, 0);
    EXPECT_EQ(rowText(kWeight), "1 kg");
    done();
    auto stored = store->bodyMassCharacteristic();
    ASSERT_TRUE(stored.ok() && stored.value());
    EXPECT_DOUBLE_EQ(stored.value()->valueInUnit(MassUnit::Kilogram), 1);
}

TEST_F(WistoriaTest, EditsShowAtOnceDoneWritesThemAndCancelShowsTheStoreAgain)
{
    // The store is filled before open(), as the pane reads it while being shown.
    ASSERT_TRUE(store->setBodyMassCharacteristic(MassQuantity(70, MassUnit::Kilogram)).ok());
    open("de_DE");
    EXPECT_EQ(rowText(kWeight), "70 kg");
    edit();
    EXPECT_EQ(pane->navigationItem()->rightBarButtonItem()->style(), BarButtonItemStyle::Done);
    ASSERT_TRUE(pane->navigationItem()->leftBarButtonItem());
    tapRow(kSex);
    // The arguments are row, then component. Sex rows match the stored values, so row 1 is the
    // value 1, female.
    openPicker<PickerView>()->userSelectRowInComponent(1, 0);
    EXPECT_EQ(rowText(kSex), "Weiblich");
    tapRow(kWeight);
    openPicker<PickerView>()->userSelectRowInComponent(79, 0);
    EXPECT_EQ(rowText(kWeight), "80 kg");
    cancel();
    EXPECT_EQ(rowText(kWeight), "70 kg");
    EXPECT_EQ(rowText(kSex), "Nicht festgelegt");
    EXPECT_FALSE(pane->navigationItem()->leftBarButtonItem());

    edit();
    tapRow(kHeight);
    openPicker<PickerView>()->userSelectRowInComponent(145, 0);
    EXPECT_EQ(rowText(kHeight), "175 cm");
    done();
    EXPECT_FALSE(openPicker<PickerView>());
    auto height = store->heightCharacteristic();
    ASSERT_TRUE(height.ok() && height.value());
    EXPECT_DOUBLE_EQ(height.value()->valueInUnit(LengthUnit::Centimetre), 175);
    // The 80 kg chosen before Cancel must not come back with this Done, which follows an edit of
    // the height alone.
    EXPECT_DOUBLE_EQ(store->bodyMassCharacteristic().value()->valueInUnit(MassUnit::Kilogram), 70);
    EXPECT_EQ(pane->navigationItem()->rightBarButtonItem()->title(), "Bearbeiten");
}

TEST_F(WistoriaTest, AFailedSexReadIsNeverWrittenOverTheStoredSex)
{
    ASSERT_TRUE(store->setBiologicalSexCharacteristic(2).ok());
    // Armed before open() so that the pane's own read uses up the single failure; the check after
    // Done then reads normally.
    store->failNextQueries(HealthRecordStore::kBiologicalSexType, 1);
    open("en_US");
    EXPECT_EQ(rowText(kSex), "Not Set");
    EXPECT_TRUE(logged("Failed to get biological sex: "));
    edit();
    // Nothing was chosen, so writing the pane's default sex of 0 here would wipe the stored 2.
    done();
    EXPECT_EQ(store->biologicalSexCharacteristic().value(), 2);

    // Once the user sets it, the choice is written.
    store->failNextQueries(HealthRecordStore::kBiologicalSexType, 1);
    open("en_US");
    edit();
    tapRow(kSex);
    openPicker<PickerView>()->userSelectRowInComponent(3, 0);
    done();
    EXPECT_EQ(store->biologicalSexCharacteristic().value(), 3);
}

TEST_F(WistoriaTest, ACancelledEditOfAnUnsetHeightIsNotWrittenAtTheNextDone)
{
    open("de_DE");
    edit();
    tapRow(kHeight);
    // Row 150 is 30 + 150 = 180 cm. Cancel has to forget both the value and the fact that the user
    // set it, or the second Done would store 180 cm.
    openPicker<PickerView>()->userSelectRowInComponent(150, 0);
    EXPECT_EQ(rowText(kHeight), "180 cm");
    cancel();
    EXPECT_EQ(rowText(kHeight), "Nicht festgelegt");
    edit();
    done();
    EXPECT_FALSE(store->heightCharacteristic().value());
}

TEST_F(WistoriaTest, AFailedWriteIsLoggedAndTheRowShowsTheStoreAgain)
{
    struct Case {
        const char* type;
        Row row;
        const char* method;
    };
    const Case cases[] = {
        { HealthRecordStore::kHeightType, kHeight, "_setHeight: error: " },
        { HealthRecordStore::kBodyMassType, kWeight, "_setWeight: error: " },
        { HealthRecordStore::kBiologicalSexType, kSex, "_setBiologicalSex: error: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Cleared for each case, so a matching line comes from this case's write.
        HealthLog::clearRecentLines();
        open("de_DE");
        edit();
        tapRow(c.row);
        // Row 2 is a real choice in all three pickers: 32 cm, 3 kg and the sex value 2.
        openPicker<PickerView>()->userSelectRowInComponent(2, 0);
        EXPECT_NE(rowText(c.row), "Nicht festgelegt");
        // Armed after the edit and just before Done, so the failure hits the write. With a count
        // of 1 the read that follows succeeds and shows the store's unset value.
        store->failNextQueries(c.type, 1);
        done();
        EXPECT_TRUE(logged(c.method));
        EXPECT_EQ(rowText(c.row), "Nicht festgelegt");
    }
}

TEST_F(WistoriaTest, StoredBirthDateAndSexShowInTheLocale)
{
    DateComponents day;
    day.year = 1990;
    day.month = 1;
    day.day = 5;
    ASSERT_TRUE(store->setDateOfBirthCharacteristic(day).ok());
    ASSERT_TRUE(store->setBiologicalSexCharacteristic(1).ok());
    open("en_US");
    EXPECT_EQ(rowText(kBirthdate), "Jan 5, 1990");
    EXPECT_EQ(rowText(kSex), "Female");
    // Reopens the pane on the same store, so the date's order and separators change with the
    // locale alone.
    open("de_DE");
    EXPECT_EQ(rowText(kBirthdate), "05.01.1990");
}

}
