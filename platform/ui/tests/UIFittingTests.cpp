// How controls keep their texts and looks inside the room they have: alert actions, navigation titles, disabled
// buttons, the navigation bar's background and the editing control of a table cell.
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Walks the tree depth first, a view before its subviews, so the buttons come out in subview
// order. The alert test relies on this when it treats the first one found as the left or upper
// button.
void collectButtons(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<Button>>& buttons)
{
    if (auto button = std::dynamic_pointer_cast<Button>(view))
        buttons.push_back(button);
    for (auto& sub : view->subviews())
        collectButtons(sub, buttons);
}

// Lays the text out again at the label's present width and asks whether anything was cut off. The
// label must already have its final frame, or the answer is about the wrong width.
bool drawsWhole(const Label& label)
{
    return !label.layoutForWidth(label.bounds().width(), true).isTruncated();
}

// Runs an alert with two actions in a window 375 wide, with titles of growing length. They should
// go from side by side at full size, to side by side with a smaller font, to stacked.
TEST(UIFitting, TwoAlertActionsShareARowWhileTheirTitlesFitShrunkThenStack)
{
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        bool sideBySide;
        bool shrunk;
    };
    const Case cases[] = {
        { "short titles keep their size", "Cancel", "Update", true, false },
        { "a longer title shrinks into its half", "Continue Setup", "Start Over", true, true },
        // Stacked, a title still shrinks to the alert's whole width if it must.
        { "a title too long for half the alert stacks both", "Continue Setting Up Your Watch", "Start Over", false,
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own environment, window and alert, so no presented alert or pending
        // work carries over to the next.
        vyra::testing::TaskEnvironment env;
        auto window = std::make_shared<Window>(Rect(0, 0, 375, 667));
        auto root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        auto alert = AlertController::create("Start Over?", "Going back stops setting up your Watch.");
        alert->addAction(AlertAction::create(c.first, AlertActionStyle::Cancel));
        alert->addAction(AlertAction::create(c.second, AlertActionStyle::Default));
        root->presentViewController(alert, false);
        vyra::testing::UIDriver driver(window, &env);
        // Frames are read only after this, when the presentation and its layout are done.
        driver.settle();

        std::vector<std::shared_ptr<Button>> buttons;
        collectButtons(alert->view(), buttons);
        // An assertion, not an expectation, because the lines below index both buttons.
        ASSERT_EQ(buttons.size(), 2u);
        Rect a = buttons[0]->frame(), b = buttons[1]->frame();
        if (c.sideBySide) {
            // Sharing a row means equal tops, with the first button ending before or exactly where
            // the second starts.
            EXPECT_EQ(a.y(), b.y());
            EXPECT_LE(a.maxX(), b.x());
        } else {
            // Stacked buttons line up at the left with equal widths, and the first one's bottom
            // edge lies above the second's.
            EXPECT_EQ(a.x(), b.x());
            EXPECT_LT(a.maxY(), b.maxY());
            EXPECT_EQ(a.width(), b.width());
        }
        for (auto& button : buttons) {
            auto label = button->titleLabel();
            EXPECT_TRUE(drawsWhole(*label)) << label->text();
            // The label's frame is relative to its button, so it can be checked against the margin
            // on both sides. The half point allows for rounding in layout.
            Rect inButton = label->frame();
            EXPECT_GE(inButton.x(), AlertController::kActionTitleMargin - 0.5) << label->text();
            EXPECT_LE(inButton.maxX(), button->bounds().width() - AlertController::kActionTitleMargin + 0.5);
        }
        // Compares the font chosen for the label's actual width with the font that was set.
        // Shrinking changes only the former, so a smaller drawn size means the title was scaled to
        // fit.
        double drawnSize
            = buttons[0]->titleLabel()->fontForWidth(buttons[0]->titleLabel()->bounds().width()).pointSize();
        if (c.shrunk) {
            EXPECT_LT(drawnSize, buttons[0]->titleLabel()->font().pointSize());
        } else if (c.sideBySide) {
            // A stacked title is not checked for size, since it may shrink or not depending on the
            // alert's whole width.
            EXPECT_EQ(drawnSize, buttons[0]->titleLabel()->font().pointSize());
        }
    }
}

// Lays out a bar with a back button and titles of three lengths. A title is centred if it can be,
// moves aside for the back button next, and is cut short only when even its smallest font is too
// wide.
TEST(UIFitting, ANavigationTitleFitsBetweenTheBarsItemsThenEndsInAnEllipsis)
{
    struct Case {
        const char* name;
        const char* title;
        bool truncated;
    };
    const Case cases[] = {
        { "a short title is centred whole", "Glances", false },
        { "a longer title moves clear of the back button", "Brightness & Text Size", false },
        { "a title longer than the bar is truncated at its end",
            "Brightness, Text Size, Sounds, Haptics and Everything Else", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyra::testing::TaskEnvironment env;
        auto bar = std::make_shared<NavigationBar>();
        bar->setFrame({ 0, 20, 375, NavigationBar::kHeight });
        // The last item is the one shown. The item before it gives the bar something to go back
        // to, and so a back button that takes room from the title.
        bar->setItems({ std::make_shared<NavigationItem>("My Watch"), std::make_shared<NavigationItem>(c.title) });
        bar->layoutSubviews();
        auto title = bar->titleLabel();
        ASSERT_TRUE(title);
        std::shared_ptr<View> back;
        // Takes a button among the bar's direct subviews as the back button. This bar has no other
        // items of its own, and with several buttons the last would be used.
        for (auto& sub : bar->subviews()) {
            if (std::dynamic_pointer_cast<Button>(sub))
                back = sub;
        }
        ASSERT_TRUE(back);
        EXPECT_GE(title->frame().x(), back->frame().maxX()) << "the title never lies under the back button";
        EXPECT_LE(title->frame().maxX(), bar->bounds().width());
        // Covers both directions: short titles must be drawn whole, and the longest one must
        // really be cut.
        EXPECT_EQ(!drawsWhole(*title), c.truncated);
        if (std::string(c.title) == "Glances") {
            // Only the short title has to be centred, with its middle at 187.5 in a bar 375 wide.
            // The longer ones may sit off centre.
            EXPECT_DOUBLE_EQ(title->frame().x() + title->frame().width() / 2, bar->bounds().width() / 2);
        }
        if (c.truncated) {
            // Truncation is the last resort, so a cut title must already be at the smallest
            // allowed scale and not at its full size.
            EXPECT_DOUBLE_EQ(title->fontForWidth(title->bounds().width()).pointSize(),
                title->font().pointSize() * NavigationBar::kTitleMinimumScaleFactor);
        }
    }
}

// Follows one button through normal, disabled, disabled with its own colour, and enabled again.
// The dimmed look is derived from the normal one and gives way as soon as a disabled colour is
// set.
TEST(UIFitting, ADisabledButtonDrawsItsNormalLookDimmedUnlessItHasADisabledLookOfItsOwn)
{
    vyra::testing::TaskEnvironment env;
    auto orange = Color::orange();
    auto button = Button::buttonWithType(ButtonType::System);
    button->setTitle(std::string("Pair Watch Manually"));
    // No state is named here, so this is the normal colour, which the disabled look falls back on.
    button->setTitleColor(orange);
    button->setImage(Image::solid(orange, { 10, 10 }, 1));
    EXPECT_EQ(button->titleLabel()->textColor(), orange);
    EXPECT_EQ(button->imageView()->alpha(), 1);

    button->setEnabled(false);
    // The title is dimmed through its colour's alpha, but the image through its view's alpha, so
    // each is checked where the dimming is applied.
    EXPECT_EQ(button->titleLabel()->textColor(), orange.withAlpha(Button::kDisabledAlpha));
    EXPECT_EQ(button->imageView()->alpha(), Button::kDisabledAlpha);

    // Set while the button is already disabled, so the title must update at once, without another
    // change of state.
    button->setTitleColor(Color::gray(), ControlState::kDisabled);
    EXPECT_EQ(button->titleLabel()->textColor(), Color::gray()) << "a disabled colour of its own is drawn as set";
    button->setEnabled(true);
    EXPECT_EQ(button->titleLabel()->textColor(), orange);
}

TEST(UIFitting, ABarWithAClearBackgroundShowsThePageAndABlackBarWithoutOneIsDark)
{
    vyra::testing::TaskEnvironment env;
    auto page = std::make_shared<View>(Rect(0, 0, 200, 100));
    page->setBackgroundColor(Color::black());
    auto bar = std::make_shared<NavigationBar>();
    bar->setFrame({ 0, 20, 200, NavigationBar::kHeight });
    bar->setItems({ std::make_shared<NavigationItem>("Pair Manually") });
    page->addSubview(bar);
    // A transparent image is not the same as no image: it replaces the bar's own background, so
    // the page shows through. A null image brings the style's background back.
    auto clear = Image::solid(Color::clear(), { 1, 1 }, 1);

    // Bounds for the pixel's red channel, enough as a measure of brightness because the colours
    // here are greys. Black style alone must reach at least 0.05, which tells the dark bar from
    // the pure black page behind it.
    struct Case {
        const char* name;
        BarStyle style;
        bool clearImage;
        double maxBrightness;
        double minBrightness;
    };
    const Case cases[] = {
        { "black style with a clear image shows the black page", BarStyle::Black, true, 0.02, 0 },
        { "black style alone is dark", BarStyle::Black, false, 0.2, 0.05 },
        { "default style alone is light", BarStyle::Default, false, 1, 0.9 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One bar serves all the cases, so both style and image are set each time. Otherwise the
        // clear image of the first case would still be there in the second.
        bar->setBarStyle(c.style);
        bar->setBackgroundImage(c.clearImage ? clear : nullptr, BarMetrics::Default);
        auto image = ViewRenderer::renderImage(*page, 1);
        ASSERT_TRUE(image);
        // The bar's frame starts at 20, so 5 lies above it. The light case expects at least 0.9
        // there too, although the page is black, so the background has to reach up into the status
        // bar's strip.
        for (int y : { 5, 30, 60 }) {
            SCOPED_TRACE(y);
            // Under the status bar and inside the bar, away from the title.
            Color pixel = image->pixelAt(10, y);
            EXPECT_LE(pixel.red, c.maxBrightness);
            EXPECT_GE(pixel.red, c.minBrightness);
        }
    }
}

// Puts a white row behind a nearly opaque dark bar and checks that none of the white comes
// through, neither in the bar nor in the strip above it.
TEST(UIFitting, RowsUnderATranslucentBarNeverShowInTheStatusBarsStrip)
{
    vyra::testing::TaskEnvironment env;
    auto page = std::make_shared<View>(Rect(0, 0, 200, 100));
    page->setBackgroundColor(Color::black());
    // A white row scrolled up under the status bar and the bar.
    auto row = std::make_shared<View>(Rect(0, 0, 200, 60));
    row->setBackgroundColor(Color::whiteColor());
    page->addSubview(row);
    auto bar = std::make_shared<NavigationBar>();
    bar->setFrame({ 0, 20, 200, NavigationBar::kHeight });
    bar->setBarStyle(BarStyle::Black);
    bar->setBarTintColor(Color::white(0.07, 0.92));
    bar->setItems({ std::make_shared<NavigationItem>("March") });
    page->addSubview(bar);
    auto image = ViewRenderer::renderImage(*page, 1);
    ASSERT_TRUE(image);
    for (int y : { 5, 40 }) {
        SCOPED_TRACE(y);
        // The tolerance is tight enough to catch blending: at alpha 0.92 over white, red would be
        // 0.07 * 0.92 + 0.08, about 0.144, well outside 0.07 plus or minus 0.01.
        EXPECT_NEAR(image->pixelAt(10, y).red, 0.07, 0.01) << "the strip and the bar are the bar's colour, opaque";
    }
}

TEST(UIFitting, AnEditingControlNeverCoversTheRowsTitle)
{
    vyra::testing::TaskEnvironment env;
    // A cell that asks not to indent still has to make room for its control, so both settings must
    // pass the same check.
    for (bool indents : { true, false }) {
        SCOPED_TRACE(indents ? "indents while editing" : "asks not to indent");
        auto cell = std::make_shared<TableViewCell>();
        cell->setFrame({ 0, 0, 320, 44 });
        cell->textLabel()->setText("Weather");
        cell->setEditingStyle(TableViewCellEditingStyle::Insert);
        cell->setShouldIndentWhileEditing(indents);
        cell->setEditing(true, false);
        cell->layoutSubviews();
        Rect control = cell->editingControlFrame();
        // An empty control frame could let the comparison below pass without any control being
        // there.
        ASSERT_FALSE(control.isEmpty());
        // The title is converted to the cell's coordinates, those of the control's frame, because
        // the label may sit in a container that is itself shifted.
        Rect title = cell->textLabel()->convertRectToView(cell->textLabel()->bounds(), cell.get());
        EXPECT_GE(title.x(), control.maxX());
    }
}

}
