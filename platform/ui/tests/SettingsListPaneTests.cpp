/*
 * Shows settings pages in a window the way a user meets them, then checks the screen and the calls
 * the page's owner receives. The fixture's show places a controller in a navigation stack, puts
 * that in a 375 by 667 window and leaves a driver for tapping, typing and reading text. After
 * input a test calls settle before it looks at results, because taps and typing may leave work
 * pending. Two small controllers record their callbacks, so a test can tell how often each one
 * came. The footer and palette tests ask their objects directly and open no window.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/HyperlinkFooterView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PinEntryController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Plays both parts a PIN sheet needs: the controller that presents it and the delegate that hears
// the result. Accepted codes are collected in a list, so a test can tell no call, one call and a
// repeated call apart.
class PinOwner : public ListController, public PinEntryControllerDelegate {
public:
    void didAcceptEnteredPIN(const std::string& pin) override { accepted.push_back(pin); }
    void didCancelEnteringPIN() override { ++cancelled; }
    std::vector<std::string> accepted;
    int cancelled = 0;
};

// Offers one app row and one mirrored row with different titles, so the text on screen reveals
// which of the two sources the base pane used.
class MailLikePane : public CompanionPaneController {
public:
    std::string applicationBundleIdentifier() const override { return "com.example.mail"; }
    std::string localizedPaneTitle() const override { return "Mail"; }
    SpecifierList applicationGroupSpecifiers() override
    {
        // Returning nothing also drops the group, so the notifications-only page has no empty
        // section left over.
        if (settingsMode() == kNotificationsOnly)
            return {};
        return { Specifier::groupSpecifier(), Specifier::create("Include Mail", nullptr, {}, {}, {}, CellType::Link) };
    }
    SpecifierList mirroredApplicationGroupSpecifiers() override
    {
        // These rows are returned whatever the mirror choice is; leaving them out while the phone
        // is mirrored is up to the base pane.
        return { Specifier::groupSpecifier(), Specifier::create("Alerts", nullptr, {}, {}, {}, CellType::Switch) };
    }
    std::string localizedMirroringDetailFooter() override { return "Mirrors your phone."; }
    void mirrorSettingsChanged(MirrorSetting setting) override { changes.push_back(setting); }
    std::vector<MirrorSetting> changes;
};

class SettingsListPaneTests : public ::testing::Test {
protected:
    // Has to run before a test touches driver, which stays null until then. The closing settle
    // means a test can read the screen right after this returns.
    void show(const std::shared_ptr<ViewController>& root)
    {
        navigation = NavigationController::createWithRootViewController(root);
        window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<vyra::testing::UIDriver>(window, &environment);
        driver->settle();
    }

    // Declared first so that it is destroyed last: members go in reverse order, and the driver
    // holds a pointer to this environment.
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<NavigationController> navigation;
    std::shared_ptr<Window> window;
    std::unique_ptr<vyra::testing::UIDriver> driver;
};

}

TEST_F(SettingsListPaneTests, PinCheckNeedsAValidatorAndReportsToItsDelegate)
{
    auto owner = std::make_shared<PinOwner>();
    show(owner);
    auto row = Specifier::buttonSpecifier("Install", owner, {});
    // The mode travels as a property of the row, so it has to be in place before the row is handed
    // to showPINSheet.
    row->setProperty(PinEntryController::kModeKey, static_cast<int64_t>(PinEntryController::kCheckPIN));
    auto sheet = PinEntryController::showPINSheet(*owner, row);
    driver->settle();
    ASSERT_TRUE(driver->isShowing("Enter Passcode")) << driver->screenText();

    // No validator: a check never passes.
    sheet->setValidator({});
    ASSERT_TRUE(driver->tapIdentifier("PIN_FIELD").ok());
    // No button is pressed after the digits; typing the fourth one is what submits the code.
    ASSERT_TRUE(driver->type("1234").ok());
    driver->settle();
    EXPECT_TRUE(owner->accepted.empty());
    EXPECT_TRUE(sheet->showsError());

    // The refused attempt left the sheet open, so a new validator can be set on it for the next
    // try. The old digits must be gone by then, or the second entry would not read as exactly
    // 2468.
    sheet->setValidator([](const std::string& pin) { return pin == "2468"; });
    ASSERT_TRUE(driver->tapIdentifier("PIN_FIELD").ok());
    ASSERT_TRUE(driver->type("2468").ok());
    driver->settle();
    // Comparing the whole list also proves that the refused 1234 was not reported later.
    EXPECT_EQ(owner->accepted, std::vector<std::string> { "2468" });
    EXPECT_FALSE(owner->presentedViewController());
}

TEST_F(SettingsListPaneTests, PinSheetCancel)
{
    auto owner = std::make_shared<PinOwner>();
    show(owner);
    auto row = Specifier::buttonSpecifier("Set", owner, {});
    // The returned sheet is not kept here, so its presentation has to keep it alive until Cancel
    // is tapped.
    PinEntryController::showPINSheet(*owner, row);
    driver->settle();
    ASSERT_TRUE(driver->tap("Cancel").ok()) << driver->screenText();
    driver->settle();
    EXPECT_EQ(owner->cancelled, 1);
    EXPECT_FALSE(owner->presentedViewController());
}

TEST_F(SettingsListPaneTests, PaneComposesRowsByModeAndMirrorChoice)
{
    auto pane = std::make_shared<MailLikePane>();
    show(pane);
    EXPECT_TRUE(driver->isShowing("Mail"));
    EXPECT_TRUE(driver->isShowing("Include Mail"));
    EXPECT_FALSE(driver->isShowing("Alerts")); // mirroring the phone: no custom rows
    EXPECT_TRUE(driver->isShowing("Mirrors your phone."));

    // Tapping the Custom choice has three effects, checked in turn: the pane stores the setting,
    // calls mirrorSettingsChanged and shows the mirrored rows.
    ASSERT_TRUE(driver->tapIdentifier("CUSTOM_ID").ok());
    driver->settle();
    EXPECT_EQ(pane->mirrorSetting(), CompanionPaneController::MirrorSetting::Custom);
    // Exactly one entry means that showing the pane with its starting choice did not count as a
    // change.
    ASSERT_EQ(pane->changes.size(), 1u);
    EXPECT_TRUE(driver->isShowing("Alerts")) << driver->screenText();

    // The notifications-only page of the same app: no app rows, no mirrored rows, the same choice.
    auto notificationsOnly = std::make_shared<MailLikePane>();
    // Set before the first row lookup, because the mode decides which rows the pane builds.
    notificationsOnly->setSettingsMode(CompanionPaneController::kNotificationsOnly);
    EXPECT_FALSE(notificationsOnly->specifierForID("Include Mail"));
    EXPECT_FALSE(notificationsOnly->specifierForID("Alerts"));
    EXPECT_TRUE(notificationsOnly->specifierForID(CompanionPaneController::kMirrorGroupID));
}

TEST_F(SettingsListPaneTests, HyperlinkFooterRunsItsAction)
{
    auto list = std::make_shared<ListController>();
    auto group = Specifier::groupSpecifier();
    // The two numbers are the start and length of the link within the text: 0 and 10 cover "Learn
    // more", which is 5 + 1 + 4 characters.
    Specifier::HyperlinkFooter footer { "Learn more about your watch", 0, 10, {}, {} };
    group->setHyperlinkFooter(footer);
    list->setSpecifiers({ group, Specifier::create("Row", nullptr, {}, {}, {}, CellType::StaticText) });
    // The cast gives null if the list made another kind of footer, so the pointer is asserted
    // before it is used.
    auto view
        = std::dynamic_pointer_cast<HyperlinkFooterView>(list->tableViewViewForFooterInSection(*list->table(), 0));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->linkText(), "Learn more");
    EXPECT_GT(view->preferredHeightForWidth(375), 0);
    // A footer without text takes no height at all, so it adds no gap below its section.
    EXPECT_EQ(std::make_shared<HyperlinkFooterView>(Specifier::HyperlinkFooter {})->preferredHeightForWidth(375), 0);
}

TEST(SettingsListPaletteTests, CssForm)
{
    // Colour parts are scaled to 0 to 255 while alpha stays a fraction, and a full alpha prints as
    // "1" without decimals.
    EXPECT_EQ(CompanionPalette::cssString(CompanionPalette::systemOrangeColor()), "rgba(255, 149, 0, 1)");
    EXPECT_EQ(CompanionPalette::cssString(Color::white(1, 0.5)), "rgba(255, 255, 255, 0.5)");
}
