/*
 * Checks which colours and keyboards views take on once the app has launched, and that the theme
 * depends on where a view sits. The same kinds of view are placed loose in the window, in the
 * setup navigation controller, in a plain navigation controller and in a settings list, and their
 * looks are compared. Views are read only after they have joined the hierarchy and the
 * presentation has settled. The theme is global state set by the launch, so the last test relies
 * on the fixture's clean-up between tests.
 */
#include "BridgeAppTestSupport.h"

#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVGandleNavigationController.h"
#include "platform/ui/Button.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/ListController.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

using namespace vyra;
using vyra::testing::BridgeAppTest;

namespace {

// A page with a table, a loose cell and a text field, as a setup page or a settings pane might have.
class TablePage : public ViewController {
public:
    void viewDidLoad() override
    {
        // The views exist as soon as the page does, but join the hierarchy only when its view
        // loads, so their colours should be read after the page has been presented.
        view()->addSubview(table);
        view()->addSubview(cell);
        view()->addSubview(field);
    }
    std::shared_ptr<TableView> table = std::make_shared<TableView>();
    std::shared_ptr<TableViewCell> cell = std::make_shared<TableViewCell>();
    std::shared_ptr<TextField> field = std::make_shared<TextField>();
};

// A settings list holding a progress bar, a slider and a cell with a button of its own.
class ThemedList : public ListController {
public:
    void viewDidLoad() override
    {
        ListController::viewDidLoad();
        view()->addSubview(progress);
        view()->addSubview(slider);
        view()->addSubview(field);
        // The button goes inside the cell and not beside it, because the test looks at the tint of
        // buttons within list cells.
        cell->addSubview(cellButton);
        view()->addSubview(cell);
    }
    std::shared_ptr<ProgressView> progress = std::make_shared<ProgressView>();
    std::shared_ptr<Slider> slider = std::make_shared<Slider>();
    std::shared_ptr<TextField> field = std::make_shared<TextField>();
    std::shared_ptr<ListTableCell> cell = std::make_shared<ListTableCell>();
    std::shared_ptr<Button> cellButton = Button::buttonWithType(ButtonType::System);
};

class LaunchThemeTest : public BridgeAppTest {
protected:
    // Shows one controller at a time: what is already presented is dismissed first, so each page
    // is checked in its own container. Both steps skip the animation, and settling lets the
    // remaining work finish before the caller reads any colours.
    void present(const std::shared_ptr<ViewController>& controller)
    {
        // This local is the window's root controller and hides the fixture's member of the same
        // name.
        auto root = app->window()->rootViewController();
        if (auto shown = root->presentedViewController())
            shown->dismissViewController(false);
        root->presentViewController(controller, false);
        vyra::testing::UIDriver(app->window(), &env).settle();
    }
};

TEST_F(LaunchThemeTest, ViewsMadeAfterLaunchTakeTheDarkTheme)
{
    // Stops here if the launch gave no app, since the window is used right below.
    ASSERT_TRUE(launch());
    Color orange = BRVAppTintColor();

    // Anywhere in the app: orange sliders, light keyboards.
    auto looseSlider = std::make_shared<Slider>();
    auto looseField = std::make_shared<TextField>();
    app->window()->addSubview(looseSlider);
    app->window()->addSubview(looseField);
    EXPECT_EQ(looseSlider->tintColor(), orange);
    // Outside a list only the tint is set and the track colour stays empty; the slider in the
    // settings list further down gets both track colours as well.
    EXPECT_FALSE(looseSlider->minimumTrackTintColor().has_value());
    EXPECT_EQ(looseField->keyboardAppearance(), KeyboardAppearance::Light);

    // Inside the setup navigation controller: dark tables and cells, foreground bar over a separator line,
    // dark keyboards.
    auto page = std::make_shared<TablePage>();
    // The container is what matters: the same page class is shown again below in a plain
    // controller and must then come out without the dark colours.
    auto setup = BRVGandleNavigationController::create();
    setup->setViewControllers({ page }, false);
    present(setup);
    EXPECT_EQ(page->table->backgroundColor(), CompanionPalette::backgroundColor());
    EXPECT_EQ(page->table->separatorColor(), CompanionPalette::separatorColor());
    EXPECT_EQ(page->cell->backgroundColor(), CompanionPalette::foregroundColor());
    EXPECT_EQ(page->field->keyboardAppearance(), KeyboardAppearance::Dark);
    EXPECT_EQ(setup->navigationBar()->backgroundImageForBarMetrics(BarMetrics::Default), BRVForegroundPixelImage());
    EXPECT_EQ(setup->navigationBar()->shadowImage(), BRVSeparatorPixelImage());

    // The same page in a plain navigation controller is outside every container of the theme.
    auto plainPage = std::make_shared<TablePage>();
    present(NavigationController::createWithRootViewController(plainPage));
    // Checked as different from the theme's colours rather than equal to a given default, so the
    // test does not depend on what the defaults are.
    EXPECT_NE(plainPage->table->backgroundColor(), CompanionPalette::backgroundColor());
    EXPECT_NE(plainPage->cell->backgroundColor(), CompanionPalette::foregroundColor());
    EXPECT_EQ(plainPage->field->keyboardAppearance(), KeyboardAppearance::Light);

    // A settings list: the list colours, its progress bar, slider, field and cell buttons.
    auto list = std::make_shared<ThemedList>();
    present(NavigationController::createWithRootViewController(list));
    const auto& look = list->listAppearance();
    EXPECT_TRUE(look.usesDarkTheme);
    EXPECT_EQ(look.editableInsertionPointColor, orange);
    // The selection highlight is the same orange as the insertion point, at an alpha of 0.2.
    EXPECT_EQ(look.editableSelectionHighlightColor, orange.withAlpha(0.2));
    EXPECT_EQ(look.buttonTextColor, orange);
    EXPECT_EQ(look.footerHyperlinkColor, orange);
    EXPECT_EQ(look.altTextColor, CompanionPalette::detailTextColor());
    EXPECT_TRUE(list->extendedLayoutIncludesOpaqueBars());
    EXPECT_EQ(list->progress->progressTintColor(), CompanionPalette::progressBarTintColor());
    EXPECT_EQ(list->progress->trackTintColor(), CompanionPalette::progressBarTrackTintColor());
    // The slider's tint is still the app's orange here; the list adds the two track colours to it
    // and does not replace it.
    EXPECT_EQ(list->slider->minimumTrackTintColor(), CompanionPalette::tintColor());
    EXPECT_EQ(list->slider->maximumTrackTintColor(), CompanionPalette::accessoryColor());
    EXPECT_EQ(list->slider->tintColor(), orange);
    EXPECT_EQ(list->field->keyboardAppearance(), KeyboardAppearance::Dark);
    EXPECT_EQ(list->cellButton->tintColor(), orange);
}

// Guards against a theme that applies without a launch. It also fails if the appearance proxies of
// an earlier test are left in place, which is why TearDown resets them.
TEST_F(LaunchThemeTest, NothingIsThemedBeforeLaunch)
{
    auto slider = std::make_shared<Slider>();
    auto window = std::make_shared<Window>(Rect { 0, 0, 320, 568 });
    // The slider is put into a window, as the loose one in the test above is, so the only
    // difference between the two is the launch.
    window->addSubview(slider);
    EXPECT_NE(slider->tintColor(), BRVAppTintColor());
}

}
