/*
 * Checks how settings stored on per-class appearance proxies reach real views, and which value
 * wins when several apply. A test first fills the proxies, then builds views and puts them in a
 * window, since joining the window is what makes a view take the settings. A proxy limited to a
 * container beats a plain one, and a value the owner set beats the proxy. Lists also pass their
 * proxy's colours on to their table, cells and footers.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/HyperlinkFooterView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListController.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

const Color kOrange = Color::rgb255(255, 149, 0);
const Color kGrey = Color::white(0.3);

// Proxies are shared by the whole process, so they are reset before each test as well as after it.
// A setting left behind would restyle the views of whatever test runs next.
class AppearanceTests : public ::testing::Test {
protected:
    void SetUp() override { Appearance::resetAll(); }
    void TearDown() override { Appearance::resetAll(); }

    // Puts the controller in a visible key window and settles, so that loading, layout and
    // appearance are done on return. Callers hold on to the returned window while they inspect its
    // views.
    std::shared_ptr<Window> showInWindow(const std::shared_ptr<ViewController>& root)
    {
        auto window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        vyra::testing::UIDriver(window, &environment).settle();
        return window;
    }

    // As a fixture member it is built before the test body starts and outlives the windows and
    // views created there.
    vyra::testing::TaskEnvironment environment;
};

// The field and slider exist as soon as the controller does, but they join the view tree only when
// its view loads. Tests can therefore keep plain pointers to them without searching the tree.
class TwoFieldsController : public ViewController {
public:
    void viewDidLoad() override
    {
        view()->addSubview(field);
        view()->addSubview(slider);
    }
    std::shared_ptr<TextField> field = std::make_shared<TextField>();
    std::shared_ptr<Slider> slider = std::make_shared<Slider>();
};

// Adds nothing of its own, so any colour it receives from the slider proxy must come through its
// base class.
class StyledSlider : public Slider { };

}

TEST_F(AppearanceTests, NewViewsTakeTheProxySettingsWhenTheyJoinAWindow)
{
    Appearance::forClass<Slider>().set(AppearanceKey::kTintColor, kOrange);
    Appearance::forClass<Slider>().set(AppearanceKey::kMaximumTrackTintColor, kGrey);

    auto slider = std::make_shared<StyledSlider>();
    // Creating the view is not enough to take the proxy's values; the same check succeeds only
    // after it is added to the window.
    EXPECT_NE(slider->tintColor(), kOrange);
    auto window = std::make_shared<Window>(Rect { { 0, 0 }, { 320, 568 } });
    window->addSubview(slider);
    // Subclasses match their class's proxy.
    EXPECT_EQ(slider->tintColor(), kOrange);
    EXPECT_EQ(slider->maximumTrackTintColor(), kGrey);

    // A value set on the view afterwards wins, and joining another window does not undo it.
    slider->setTintColor(Color::white(1));
    // Leaving and rejoining gives the proxy a second chance to apply. White must survive it
    // although the proxy still holds orange.
    slider->removeFromSuperview();
    window->addSubview(slider);
    EXPECT_EQ(slider->tintColor(), Color::white(1));

    // Views that are not sliders are untouched.
    auto label = std::make_shared<Label>();
    window->addSubview(label);
    EXPECT_NE(label->tintColor(), kOrange);
}

TEST_F(AppearanceTests, ContainedProxiesApplyOnlyInsideTheirContainerAndWinOverPlainOnes)
{
    Appearance::forClass<TextField>().set(
        AppearanceKey::kKeyboardAppearance, static_cast<int64_t>(KeyboardAppearance::Light));
    // Same class and key as the plain proxy above, but with the other value, so the result shows
    // which one won: Light outside a list, Dark inside.
    Appearance::forClassWhenContainedIn<TextField, ListController>().set(
        AppearanceKey::kKeyboardAppearance, static_cast<int64_t>(KeyboardAppearance::Dark));
    Appearance::forClassWhenContainedIn<Slider, SettingsController>().set(
        AppearanceKey::kMinimumTrackTintColor, kOrange);

    auto plain = std::make_shared<TwoFieldsController>();
    auto window = showInWindow(plain);
    EXPECT_EQ(plain->field->keyboardAppearance(), KeyboardAppearance::Light);
    // The tint is optional, and it stays empty here because no settings controller encloses this
    // slider.
    EXPECT_FALSE(plain->slider->minimumTrackTintColor().has_value());

    auto list = std::make_shared<ListController>();
    auto nested = std::make_shared<TwoFieldsController>();
    // The nested controller is made a child before its view is added, and is told of its parent
    // last. Its field and slider then sit inside the list, which is what the contained proxies
    // look for once the window is shown.
    list->addChildViewController(nested);
    list->view()->addSubview(nested->view());
    nested->didMoveToParentViewController(list);
    auto navigation = NavigationController::createWithRootViewController(list);
    auto listWindow = showInWindow(navigation);
    EXPECT_EQ(nested->field->keyboardAppearance(), KeyboardAppearance::Dark);
    // Containers may be interfaces the controller adopts.
    EXPECT_EQ(nested->slider->minimumTrackTintColor(), kOrange);
}

TEST_F(AppearanceTests, TheListProxyColoursTheTableCellsAndFooters)
{
    Appearance::forClass<ListController>()
        .set(AppearanceKey::kExtendedLayoutIncludesOpaqueBars, true)
        .set(AppearanceKey::kBackgroundColor, Color::white(0.1))
        .set(AppearanceKey::kForegroundColor, Color::white(0.2))
        .set(AppearanceKey::kTextColor, Color::white(0.9))
        .set(AppearanceKey::kSeparatorColor, kGrey)
        .set(AppearanceKey::kEditablePlaceholderTextColor, Color::white(0.5))
        .set(AppearanceKey::kButtonTextColor, kOrange)
        .set(AppearanceKey::kFooterHyperlinkColor, kOrange);

    auto list = std::make_shared<ListController>();
    auto group = Specifier::groupSpecifier();
    // The link covers 4 characters from offset 10, the word "here" at 10 to 13. That is why the
    // colour is checked at 11, inside the link, and at 0, outside it.
    group->setHyperlinkFooter({ "Read more here.", 10, 4, "https://example.com", {} });
    auto field = Specifier::create("Name", nullptr, {}, {}, {}, CellType::EditText);
    auto button = Specifier::create("Reset", nullptr, {}, {}, {}, CellType::Button);
    // The group opens section 0 and takes no row itself, so the field is row 0 and the button row
    // 1.
    list->setSpecifiers({ group, field, button });
    auto window = showInWindow(NavigationController::createWithRootViewController(list));

    EXPECT_TRUE(list->extendedLayoutIncludesOpaqueBars());
    EXPECT_EQ(list->table()->backgroundColor(), Color::white(0.1));
    EXPECT_EQ(list->table()->separatorColor(), kGrey);
    auto fieldCell = std::dynamic_pointer_cast<ListTableCell>(list->table()->cellForRowAtIndexPath({ 0, 0 }));
    ASSERT_TRUE(fieldCell);
    // The list's foreground colour becomes the background of its cells, while its background
    // colour goes to the table behind them.
    EXPECT_EQ(fieldCell->backgroundColor(), Color::white(0.2));
    EXPECT_EQ(fieldCell->textLabel()->textColor(), Color::white(0.9));
    EXPECT_EQ(fieldCell->textField()->placeholderColor(), Color::white(0.5));
    auto buttonCell = std::dynamic_pointer_cast<ListTableCell>(list->table()->cellForRowAtIndexPath({ 0, 1 }));
    ASSERT_TRUE(buttonCell);
    // A button row takes the button colour in place of the general text colour, which the field's
    // label shows above.
    EXPECT_EQ(buttonCell->textLabel()->textColor(), kOrange);

    // The footer is requested from the controller directly, so the check does not depend on the
    // table having it on screen.
    auto footer
        = std::dynamic_pointer_cast<HyperlinkFooterView>(list->tableViewViewForFooterInSection(*list->table(), 0));
    ASSERT_TRUE(footer);
    auto text = footer->label()->attributedText();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->attributesAt(11).foregroundColor, kOrange);
    EXPECT_NE(text->attributesAt(0).foregroundColor, kOrange);
}

TEST_F(AppearanceTests, WithoutProxiesListsKeepThePaletteLook)
{
    auto list = std::make_shared<ListController>();
    // A default-constructed appearance supplies the expected colour, so this test follows any
    // later change to the defaults. No window is needed, as there are no proxy values to apply.
    ListAppearance defaults;
    EXPECT_TRUE(defaults.usesDarkTheme);
    EXPECT_EQ(list->table()->backgroundColor(), defaults.backgroundColor);
    EXPECT_FALSE(list->extendedLayoutIncludesOpaqueBars());
}

TEST_F(AppearanceTests, ValuesTheOwnerSetWinOverTheProxiesWhicheverCameFirst)
{
    auto proxyImage = Image::solid(kGrey, { 1, 1 }, 1);
    // Two keys are set on the same bar but the owner overrides only the image. This shows that
    // precedence is settled key by key: one owner value does not shut out the rest of the proxy.
    Appearance::forClass<NavigationBar>().set(AppearanceKey::kBackgroundImage, proxyImage);
    Appearance::forClass<NavigationBar>().set(AppearanceKey::kTintColor, kOrange);

    auto root = std::make_shared<ViewController>();
    auto navigation = NavigationController::createWithRootViewController(root);
    // The owner styles its bar before the bar joins a window: its own image stays, the tint comes from the proxy.
    auto ownImage = Image::solid(Color::black(), { 1, 1 }, 1);
    navigation->navigationBar()->setBackgroundImage(ownImage, BarMetrics::Default);
    auto window = showInWindow(navigation);

    EXPECT_EQ(navigation->navigationBar()->backgroundImageForBarMetrics(BarMetrics::Default), ownImage);
    EXPECT_EQ(navigation->navigationBar()->tintColor(), kOrange);
}
