/*
 * Covers smaller helpers around list pages: the navigation bar spinner, copying by long press, row
 * heights, the fit of values beside titles, usage icons and shrinking text. The fixture puts a
 * page of three value rows in a window and drives it as a user would. The fitting tests need no
 * window; they measure text in its natural width first and then offer more or less room than that.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListController.h"
#include "platform/ui/ListUsageCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// A page of value rows whose getter answers the value property each row was given.
class ValuesPane : public ListController {
public:
    std::string className() const override { return "ValuesPane"; }
    static const MethodTable& classMethodTable()
    {
        static const MethodTable table = [] {
            MethodTable t("ValuesPane", &ListController::classMethodTable());
            t.add("rowValue:", &ValuesPane::rowValue);
            return t;
        }();
        return table;
    }
    const MethodTable& methodTable() const override { return classMethodTable(); }
    Value rowValue(Specifier& row) { return row.value(); }

    // The row keeps the page as the target of its getter, which takes shared_from_this(). The page
    // must therefore already be owned by a shared pointer, so rows cannot be made in its
    // constructor.
    SpecifierPtr row(const std::string& name, const std::string& value, const std::string& identifier)
    {
        auto row = Specifier::create(name, std::dynamic_pointer_cast<MethodTarget>(shared_from_this()), {},
            "rowValue:", {}, CellType::TitleValue);
        row->setIdentifier(identifier);
        row->setValue(Value(value));
        return row;
    }
};

class SettingsListKitHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pane = std::make_shared<ValuesPane>();
        auto serial = pane->row("Serial", "F2LKX0Q9", "SERIAL");
        // Serial alone is copyable and Model alone has a height, so for each property the other
        // rows show what happens without it.
        serial->setProperty(SpecifierKey::kIsCopyable, Value(true));
        auto model = pane->row("Model", "MJ2Y2", "MODEL");
        model->setProperty(SpecifierKey::kHeight, Value(50.0));
        pane->setSpecifiers({ Specifier::groupSpecifier(), serial, model, pane->row("Name", "Vesk 42", "NAME") });
        navigation = NavigationController::createWithRootViewController(pane);
        window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<vyra::testing::UIDriver>(window, &environment);
        driver->settle();
        // A known text makes it visible when a long press copies nothing.
        Pasteboard::general().setString("before");
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<ValuesPane> pane;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<Window> window;
    std::unique_ptr<vyra::testing::UIDriver> driver;
};

}

TEST_F(SettingsListKitHelpersTest, TheSpinnerStandsInForTheRightItemUntilItsOwnIdentifierStops)
{
    auto done = std::make_shared<BarButtonItem>("Done", BarButtonItemStyle::Done);
    pane->navigationItem()->setRightBarButtonItem(done);

    pane->startNavigationBarSpinner("saving");
    auto spinnerItem = pane->navigationItem()->rightBarButtonItem();
    // The spinner is an ordinary bar button item with a custom view, and that view carries the
    // identifier it was started with.
    ASSERT_TRUE(spinnerItem && spinnerItem->customView());
    EXPECT_EQ(spinnerItem->customView()->accessibilityIdentifier(), "saving");
    EXPECT_TRUE(pane->isNavigationBarSpinnerRunning("saving"));

    pane->startNavigationBarSpinner("saving");
    EXPECT_EQ(pane->navigationItem()->rightBarButtonItem(), spinnerItem) << "a running spinner is not restarted";
    pane->stopNavigationBarSpinner("loading");
    EXPECT_TRUE(pane->isNavigationBarSpinnerRunning("saving")) << "another identifier stops nothing";

    pane->stopNavigationBarSpinner("saving");
    EXPECT_FALSE(pane->isNavigationBarSpinnerRunning("saving"));
    // The very item that was there before must return, so it has to be kept while the spinner
    // runs.
    EXPECT_EQ(pane->navigationItem()->rightBarButtonItem(), done);
}

TEST_F(SettingsListKitHelpersTest, ALongPressCopiesTheValueOfACopyableRowOnly)
{
    // The row that must not copy goes first, while the pasteboard still holds the text from SetUp.
    ASSERT_TRUE(driver->longPress("Model").ok());
    EXPECT_EQ(Pasteboard::general().string(), "before");

    ASSERT_TRUE(driver->longPress("Serial").ok());
    EXPECT_EQ(Pasteboard::general().string(), "F2LKX0Q9");
}

TEST_F(SettingsListKitHelpersTest, ARowWithAHeightGetsItAndTheOthersTheTablesHeight)
{
    auto table = pane->table();
    // Dereferences the index path unchecked, so the identifier must belong to a row on the page.
    auto rectOf = [&](const char* identifier) {
        return table->rectForRowAtIndexPath(*pane->indexPathForSpecifier(pane->specifierForID(identifier)));
    };
    EXPECT_DOUBLE_EQ(rectOf("MODEL").height(), 50);
    EXPECT_DOUBLE_EQ(rectOf("NAME").height(), table->rowHeight());
    // If the table's usual height were 50 as well, the check on Model would prove nothing.
    EXPECT_NE(table->rowHeight(), 50);
}

TEST(SettingsListValueFitTest, AValueIsShortenedWhenTitleIconAndMarginsLeaveTooLittle)
{
    struct Case {
        const char* name;
        std::string title;
        std::string value;
        bool icon;
        double width;
        bool shortened;
    };
    // The cases vary one input at a time: the long text is cut at 200 but not at 700, and at 300
    // "12 days, 23 hours" is cut only when the icon takes part of the width.
    const Case cases[] = {
        { "short value in a phone-wide row", "Usage", "1 hr", false, 375, false },
        { "long value in a narrow row", "Usage", "12 days, 23 hours, 59 minutes", false, 200, true },
        { "long value in a wide row", "Usage", "12 days, 23 hours, 59 minutes", false, 700, false },
        { "the icon takes the room the value needed", "Standby", "12 days, 23 hours", true, 300, true },
        { "the same value fits without the icon", "Standby", "12 days, 23 hours", false, 300, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = Specifier::create(c.title, nullptr, {}, {}, {}, CellType::TitleValue);
        if (c.icon)
            row->setIcon(Image::blank({ 60, 60 }));
        EXPECT_EQ(ListTableCell::valueWouldBeShortened(*row, c.value, c.width), c.shortened);
    }
}

TEST(SettingsListUsageCellTest, ARowWithoutItsIconYetKeepsTheIconsPlace)
{
    ListUsageCell cell;
    auto waiting = Specifier::create("Maps", nullptr, {}, {}, {}, CellType::TitleValue);
    auto arrived = Specifier::create("Mail", nullptr, {}, {}, {}, CellType::TitleValue);
    auto icon = Image::solid(Color::orange(), { 29, 29 });
    arrived->setIcon(icon);

    cell.refreshCellContentsWithSpecifier(waiting, Value("12 MB"));
    // A row without an icon still gets an image of the usual icon width, so its title does not
    // shift when the real icon arrives.
    ASSERT_TRUE(cell.imageView()->image());
    EXPECT_EQ(cell.imageView()->image()->size().width, ListUsageCell::kIconSide);
    EXPECT_EQ(cell.detailTextLabel()->text(), "12 MB");

    // The same cell is used again for another row, so the placeholder from the first must give way
    // to this row's own image.
    cell.refreshCellContentsWithSpecifier(arrived, Value("3 MB"));
    EXPECT_EQ(cell.imageView()->image(), icon);
}

TEST(LabelFitTest, AOneLineLabelThatMayShrinkTakesTheLargestFontThatFits)
{
    Label label;
    label.setFont(Font::systemFont(17));
    label.setText("04A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F607");
    // The width of the text at 17 points is the yardstick: half of it calls for a font of about
    // 8.5 points, which is why the result below must be under 9.
    double natural = Font::systemFont(17).measure(label.text()).width;

    EXPECT_EQ(label.fontForWidth(natural / 2).pointSize(), 17) << "a label that may not shrink keeps its font";
    label.setAdjustsFontSizeToFitWidth(true);
    EXPECT_EQ(label.fontForWidth(natural + 1).pointSize(), 17) << "text that fits keeps its font";
    double half = label.fontForWidth(natural / 2).pointSize();
    EXPECT_LT(half, 9);
    // Measured again at the chosen size, with one unit of tolerance because glyph widths need not
    // scale exactly with the font size.
    EXPECT_LE(Font::systemFont(half).measure(label.text()).width, natural / 2 + 1);
    label.setMinimumScaleFactor(0.75);
    // The minimum wins over the fit: 17 * 0.75 is 12.75 points, although the text is then wider
    // than the room offered.
    EXPECT_DOUBLE_EQ(label.fontForWidth(natural / 2).pointSize(), 17 * 0.75) << "never below its minimum scale";
}

TEST(TextFieldFitTest, AFieldThatMayShrinkDrawsALongNameSmallerDownToItsMinimum)
{
    TextField field;
    field.setText("The watch of the kitchen table by the window");
    double natural = field.font().measure(field.text()).width;
    EXPECT_EQ(field.fontForWidth(natural / 2).pointSize(), field.font().pointSize());
    field.setAdjustsFontSizeToFitWidth(true);
    EXPECT_EQ(field.fontForWidth(natural + 1).pointSize(), field.font().pointSize());
    // Half the width needs roughly half the size; the limit of 0.6 leaves some play for uneven
    // scaling.
    EXPECT_LT(field.fontForWidth(natural / 2).pointSize(), field.font().pointSize() * 0.6);
    // The field's minimum is a size in points, unlike the label's, which is a fraction of its
    // font.
    field.setMinimumFontSize(14);
    EXPECT_DOUBLE_EQ(field.fontForWidth(natural / 2).pointSize(), 14);
    // With no text to draw, the placeholder is what has to fit.
    field.setText({});
    field.setPlaceholder("Kitchen");
    EXPECT_EQ(field.fontForWidth(1000).pointSize(), field.font().pointSize()) << "a short placeholder fits";
}
