/*
 * Tests screen metrics, device kind, rotation, tilt effects, button layout and, at most length,
 * alert views. Tests that need a running application share a fixture that launches one, gives it a
 * key window and afterwards resets the process-wide state. Alerts are driven by showing them,
 * advancing the test clock past the animation and then reading either the alert's own views or the
 * driver's screen text. Delegates defined here stand for an alert's owner: they place the box,
 * decide whether a button is enabled, or close the alert from inside a callback.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/MotionEffect.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/ui/tests/UIToolkitTestSupport.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// A running application with a key window, for the parts that go through Application::shared().
class RunningAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed launch ends SetUp with a fatal failure, and the test framework then skips the
        // test body, so tests can use app without checking it.
        app = Application::launch("Application", "");
        ASSERT_TRUE(app);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        // Lets work queued by the launch and the window finish, so a test starts from a settled
        // state.
        env.runUntilIdle();
    }
    void TearDown() override
    {
        // Orientation, the shared application and the screen model all outlive a single test. They
        // go back to portrait, none and Medium, so the next test does not depend on what ran
        // before.
        Device::currentDevice()->setOrientation(DeviceOrientation::Portrait);
        Application::resetShared();
        Screen::setMainScreenModel(Screen::Model::Medium);
    }

    // Declared first, so the scoped root is in place before the environment and the window are
    // built, and is destroyed after them.
    vyra::testing::ScopedRoot scopedRoot;
    vyra::testing::TaskEnvironment env;
    std::shared_ptr<Application> app;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
};

}

TEST(UIScreenTests, TheTabletModelAndTheApplicationFrame)
{
    struct Case {
        Screen::Model model;
        Rect bounds;
        Rect applicationFrame;
        double scale;
    } cases[] = {
        { Screen::Model::Small, { 0, 0, 320, 568 }, { 0, 20, 320, 548 }, 2 },
        { Screen::Model::Large, { 0, 0, 414, 736 }, { 0, 20, 414, 716 }, 3 },
        { Screen::Model::Tablet, { 0, 0, 768, 1024 }, { 0, 20, 768, 1004 }, 2 },
    };
    // The application frame is the screen less a 20 point strip at the top: on the small model it
    // starts at y 20 and is 568 - 20 = 548 high.
    for (auto& c : cases) {
        Screen::setMainScreenModel(c.model);
        EXPECT_EQ(Screen::mainScreen().bounds(), c.bounds);
        EXPECT_EQ(Screen::mainScreen().applicationFrame(), c.applicationFrame);
        EXPECT_EQ(Screen::mainScreen().scale(), c.scale);
    }
    // The scale can be overridden without changing the model. Choosing a model afterwards brings
    // back that model's own scale, here 2, and leaves Medium for the tests that follow.
    Screen::setMainScreenScale(1);
    EXPECT_EQ(Screen::mainScreen().scale(), 1);
    Screen::setMainScreenModel(Screen::Model::Medium);
    EXPECT_EQ(Screen::mainScreen().scale(), 2);
}

TEST(UIDeviceTests, TheKindComesFromTheDeviceClassAndAnUntoldOneCountsAsAPhone)
{
    vyra::testing::ScopedRoot scopedRoot;
    auto device = Device::currentDevice();
    // Kind and idiom part ways for class names that are not known. An empty or unknown class gives
    // the kind Unspecified, yet the idiom still falls back to Phone, so layout code has a usable
    // answer. No class at all counts as a phone for both.
    struct Case {
        const char* deviceClass;
        DeviceKind kind;
        UserInterfaceIdiom idiom;
    } cases[] = {
        { nullptr, DeviceKind::Phone, UserInterfaceIdiom::Phone },
        { "Phone", DeviceKind::Phone, UserInterfaceIdiom::Phone },
        { "Tablet", DeviceKind::Tablet, UserInterfaceIdiom::Pad },
        { "", DeviceKind::Unspecified, UserInterfaceIdiom::Phone },
        { "Toaster", DeviceKind::Unspecified, UserInterfaceIdiom::Phone },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.deviceClass ? c.deviceClass : "(none)");
        // A null class is passed as an empty Value and not as an empty string, because the table
        // expects different kinds for the two.
        ASSERT_TRUE(
            DeviceInfo::setAnswer(DeviceInfo::kDeviceClassKey, c.deviceClass ? Value(c.deviceClass) : Value()).ok());
        EXPECT_EQ(device->kind(), c.kind);
        EXPECT_EQ(device->userInterfaceIdiom(), c.idiom);
        auto controller = std::make_shared<ViewController>();
        // A new controller must report the same idiom as the device, so code reading traits and
        // code reading the device agree.
        EXPECT_EQ(controller->traitCollection().userInterfaceIdiom, c.idiom);
    }
    ASSERT_TRUE(DeviceInfo::setProductVersion("7.1.2").ok());
    EXPECT_EQ(device->systemVersion(), "7.1.2");
}

namespace {

// Refuses orientations through shouldAutorotateToInterfaceOrientation alone. The supported mask
// stays at all orientations, so a refusal seen in the test can come from no other method here.
class TurningController : public ViewController {
public:
    unsigned mask = InterfaceOrientationMask::kAll;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const override
    {
        // Tests one bit of the mask; a nonzero result converts to true.
        return mask & interfaceOrientationMask(orientation);
    }
    unsigned supportedInterfaceOrientations() const override { return InterfaceOrientationMask::kAll; }
};

}

TEST_F(RunningAppTest, TheInterfaceFollowsTheDeviceWhereTheFrontControllerAllows)
{
    auto front = std::make_shared<TurningController>();
    window->setRootViewController(front);
    env.runUntilIdle();
    std::vector<std::string> notices;
    std::vector<int64_t> others;
    std::vector<EventCenter::TokenPtr> tokens;
    for (const char* name :
        { kDeviceOrientationDidChangeNotification, kApplicationWillChangeStatusBarOrientationNotification,
            kApplicationDidChangeStatusBarOrientationNotification }) {
        // Records the order of the notices and, where a notice carries an orientation, its value.
        // The device notice adds no value, so the second list ends up shorter than the first.
        tokens.push_back(EventCenter::defaultCenter().observe(name, [&](const Notification& n) {
            notices.push_back(n.name);
            if (auto v = n.userInfo.find(kStatusBarOrientationUserInfoKey); v != n.userInfo.end())
                others.push_back(v->second.toInteger(0));
        }));
    }
    // The turn is handled within this call, as the checks follow without running the event loop.
    Device::currentDevice()->setOrientation(DeviceOrientation::LandscapeLeft);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(notices,
        (std::vector<std::string> { kDeviceOrientationDidChangeNotification,
            kApplicationWillChangeStatusBarOrientationNotification,
            kApplicationDidChangeStatusBarOrientationNotification }));
    // The two status bar notices carry opposite ends of the change: the one before it names the
    // orientation to come, LandscapeLeft, and the one after it names the orientation left behind,
    // Portrait.
    EXPECT_EQ(others,
        (std::vector<int64_t> { static_cast<int64_t>(InterfaceOrientation::LandscapeLeft),
            static_cast<int64_t>(InterfaceOrientation::Portrait) }));

    // A controller that keeps to portrait: the device turns, the interface does not.
    notices.clear();
    // The mask is narrowed while the interface is still in landscape. The turn to portrait is
    // allowed and followed, and the turn to landscape right is then refused.
    front->mask = InterfaceOrientationMask::kPortrait | InterfaceOrientationMask::kPortraitUpsideDown;
    Device::currentDevice()->setOrientation(DeviceOrientation::Portrait);
    Device::currentDevice()->setOrientation(DeviceOrientation::LandscapeRight);
    EXPECT_EQ(Device::currentDevice()->orientation(), DeviceOrientation::LandscapeRight);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::Portrait);
    // The last notice is the device's own, so the refused turn sent no status bar notices after
    // it.
    EXPECT_EQ(notices.back(), kDeviceOrientationDidChangeNotification);
    // Face up shows no orientation of its own.
    Device::currentDevice()->setOrientation(DeviceOrientation::FaceUp);
    EXPECT_EQ(app->statusBarOrientation(), InterfaceOrientation::Portrait);
}

TEST(UIMotionEffectTests, InterpolatingEffectsAndGroupsMoveTheCenterWithTheTilt)
{
    auto view = std::make_shared<View>(Rect { 0, 0, 360, 638 });
    auto horizontal = std::make_shared<InterpolatingMotionEffect>(
        "center.x", InterpolatingMotionEffectType::TiltAlongHorizontalAxis);
    // The value runs in a straight line from the minimum at tilt -1 to the maximum at tilt 1, so 0
    // gives no offset and 0.5 gives 10.
    horizontal->setMinimumRelativeValue(-20);
    horizontal->setMaximumRelativeValue(20);
    auto vertical
        = std::make_shared<InterpolatingMotionEffect>("center.y", InterpolatingMotionEffectType::TiltAlongVerticalAxis);
    // The minimum is larger than the maximum here, which reverses the direction: a vertical tilt
    // of -0.5 moves the center by +17.75, and a tilt of 1 by -35.5.
    vertical->setMinimumRelativeValue(35.5);
    vertical->setMaximumRelativeValue(-35.5);
    auto group = std::make_shared<MotionEffectGroup>();
    group->setMotionEffects({ horizontal, vertical });
    view->addMotionEffect(group);
    // The resting center is read before any tilt is set. Expected positions are built from it, so
    // each tilt must give an offset from rest and not add to the previous one.
    Point rest = view->center();
    struct Case {
        Point tilt;
        Point offset;
    } cases[] = {
        { { 0, 0 }, { 0, 0 } },
        { { 1, 0 }, { 20, 0 } },
        { { -1, 1 }, { -20, -35.5 } },
        { { 0.5, -0.5 }, { 10, 17.75 } },
        // Beyond a full tilt counts as a full tilt.
        { { 3, -7 }, { 20, 35.5 } },
    };
    for (auto& c : cases) {
        // The tilt is one static value for all effects, and setting it moves the view at once,
        // with no layout or event loop in between.
        MotionEffect::setDeviceTilt(c.tilt);
        EXPECT_EQ(view->center(), (Point { rest.x + c.offset.x, rest.y + c.offset.y })) << c.tilt.x << "," << c.tilt.y;
    }
    // Without its effect the view goes back.
    view->removeMotionEffect(group);
    // The tilt is still (3, -7) at this point, so the return to rest comes from removing the
    // group.
    EXPECT_EQ(view->center(), rest);
    // Puts the shared tilt back to level, as other tests in the process would start with it.
    MotionEffect::setDeviceTilt({ 0, 0 });
}

TEST(UIButtonGrowthTests, TitleShadowAndContentsScaledToFill)
{
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->setFrame({ 0, 0, 78, 30 });
    button->setTitle("Sign In");
    button->setTitleShadowColor(Color::black());
    button->setTitleShadowOffset({ 0, -1 });
    button->setTitleShadowColor(Color::white(0.5), ControlState::kHighlighted);
    // The button is not highlighted yet, so the title uses the color set without a state. The
    // highlighted color shows only once the state changes.
    EXPECT_EQ(button->titleLabel()->shadowColor(), Color::black());
    EXPECT_EQ(button->titleLabel()->shadowOffset(), (Size { 0, -1 }));
    button->setHighlighted(true);
    EXPECT_EQ(button->titleLabel()->shadowColor(), Color::white(0.5));
    button->setHighlighted(false);

    button->setImage(Image::solid(Color::white(1), { 10, 10 }));
    button->setContentsScaledToFill(true);
    button->layoutIfNeeded();
    // With scaling on, image and title both cover the whole 78 by 30 button and so overlap. With
    // it off, the image returns to its natural 10 by 10 size.
    EXPECT_EQ(button->imageView()->frame(), Rect(0, 0, 78, 30));
    EXPECT_EQ(button->titleLabel()->frame(), Rect(0, 0, 78, 30));
    button->setContentsScaledToFill(false);
    button->layoutIfNeeded();
    EXPECT_EQ(button->imageView()->frame().size, (Size { 10, 10 }));
    // Drawing the title with its shadow into an image only has to run to the end; no pixels are
    // compared.
    auto context = GraphicsContext::createImageContext({ 78, 30 });
    button->titleLabel()->drawRect(*context, button->titleLabel()->bounds());
}

namespace {

// Hears of its fading, as an owner's subclass does.
class FadingAlert : public AlertView {
public:
    using AlertView::AlertView;
    // Logs each alpha before passing it on, so a test sees how often it was set and in which
    // order, not just the final value.
    void setAlpha(double alpha) override
    {
        changes.push_back(alpha);
        AlertView::setAlpha(alpha);
    }
    std::vector<double> changes;
};

class PlacingDelegate : public AlertViewDelegate {
public:
    // Runs as the alert is about to be shown, when its center can already be read. The x position
    // is kept and only y is fixed at 140, which the tests check after the animation.
    void willPresentAlertView(AlertView& alert) override
    {
        auto field = std::make_shared<TextField>(Rect { 12, 68, 260, 30 });
        field->setPlaceholder("Password");
        alert.addSubview(field);
        alert.setCenter({ alert.center().x, 140 });
    }
};

}

TEST_F(RunningAppTest, AnAlertOverAVisibleOneFadesItUntilItCloses)
{
    auto first = std::make_shared<FadingAlert>("First", "", std::weak_ptr<AlertViewDelegate> {}, "OK");
    first->show();
    // One second on the test clock covers the showing animation, so the second alert appears over
    // one that has settled.
    env.advance(1);
    auto second = std::make_shared<AlertView>("Second", "", std::weak_ptr<AlertViewDelegate> {}, "OK");
    second->show();
    env.advance(1);
    // A single entry of 0 means the fade is one setAlpha call with the end value, not a series of
    // steps.
    EXPECT_EQ(first->changes, std::vector<double> { 0 });
    EXPECT_EQ(first->alpha(), 0);
    vyra::testing::UIDriver driver(&env);
    // The first alert is still open but fully transparent, and the screen text leaves it out.
    EXPECT_EQ(driver.screenText().find("Alert \"First\""), std::string::npos) << driver.screenText();
    second->dismissWithClickedButtonIndex(0, false);
    env.advance(1);
    // Closing the top alert brings the one beneath back to full alpha, again with one call.
    EXPECT_EQ(first->changes, (std::vector<double> { 0, 1 }));
    EXPECT_NE(driver.screenText().find("Alert \"First\""), std::string::npos);
    first->dismissWithClickedButtonIndex(0, false);
    env.advance(1);
    // Closing the last alert adds no entry: an alert's own dismissal does not go through setAlpha.
    EXPECT_EQ(first->changes, (std::vector<double> { 0, 1 }));
}

TEST_F(RunningAppTest, TheOwnerPlacesTheBoxItsButtonsAndItsOwnFields)
{
    auto placing = std::make_shared<PlacingDelegate>();
    auto alert = std::make_shared<AlertView>(
        "Vellor password\n\n\n\n", "", placing, "Cancel", std::vector<std::string> { "Sign In" });
    // An alert has no geometry before it is shown, so an owner can place things only from
    // willPresentAlertView onward.
    EXPECT_EQ(alert->frame(), Rect());
    alert->show();
    env.advance(1);
    EXPECT_EQ(alert->center().y, 140);
    auto buttons = alert->buttonViews();
    ASSERT_EQ(buttons.size(), 2u);
    // Kept from before the move, since the later check is against this position plus 20.
    double buttonY = buttons[0]->frame().y();
    for (auto& button : buttons)
        button->setFrame(button->frame().offsetBy(0, 20));
    Rect b = alert->bounds();
    // The box is made 20 points taller to match the buttons moved down by 20.
    alert->setBounds({ b.x(), b.y(), b.width(), b.height() + 20 });
    // Layout passes leave what the owner placed.
    window->layoutIfNeeded();
    // Both the window and the alert controller's view are laid out, as either pass could put the
    // buttons and the box back to their computed places.
    alert->alertController()->view()->layoutIfNeeded();
    EXPECT_EQ(alert->buttonViews()[0]->frame().y(), buttonY + 20);
    EXPECT_EQ(alert->bounds().height(), b.height() + 20);
    vyra::testing::UIDriver driver(&env);
    EXPECT_NE(driver.screenText().find("placeholder \"Password\""), std::string::npos) << driver.screenText();
    // A shown alert keeps itself until it closes.
    alert->dismissWithClickedButtonIndex(0, false);
    env.advance(1);
}

namespace {

// Enables Sign In only while the password has text, and closes the alert itself with button 0 on Sign In.
class InputDelegate : public AlertViewDelegate {
public:
    // Index 0 is the alert's first text field, so this needs a style with an input field; with the
    // style used here the answer is false until something is typed.
    bool alertViewShouldEnableFirstOtherButton(AlertView& alert) override
    {
        return !alert.textFieldAtIndex(0)->text().empty();
    }
    // Index 1 is Sign In and 0 is Cancel. The alert is dismissed while it is still handling the
    // click, so it must not dismiss itself a second time with index 1.
    void alertViewClickedButtonAtIndex(AlertView& alert, long index) override
    {
        if (index == 1)
            alert.dismissWithClickedButtonIndex(0, false);
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, long index) override { dismissals.push_back(index); }
    // Holds one entry per dismissal, so its length shows a repeated dismissal and its values show
    // which index won.
    std::vector<long> dismissals;
};

}

TEST_F(RunningAppTest, TheInputFieldsAreTheAlertsOwnAndDecideTheFirstOtherButton)
{
    auto input = std::make_shared<InputDelegate>();
    auto alert
        = std::make_shared<AlertView>("Vellor password", "", input, "Cancel", std::vector<std::string> { "Sign In" });
    // The style is set before the field is asked for, because the field exists on account of the
    // style.
    alert->setAlertViewStyle(AlertViewStyle::SecureTextInput);
    auto field = alert->textFieldAtIndex(0);
    field->setPlaceholder("Password");
    alert->show();
    env.advance(1);
    ASSERT_EQ(alert->alertController()->textFields().size(), 1u);
    // The owner got the field before the alert was shown. The controller must use that same
    // object, or text and placeholder set on it would not reach the screen.
    EXPECT_EQ(alert->alertController()->textFields()[0], field);
    // Actions follow the order of the buttons, Cancel at 0 and Sign In at 1.
    auto signIn = alert->alertController()->actions()[1];
    EXPECT_FALSE(signIn->isEnabled());
    vyra::testing::UIDriver driver(&env);
    EXPECT_NE(driver.screenText().find("placeholder \"Password\""), std::string::npos) << driver.screenText();
    ASSERT_TRUE(field->becomeFirstResponder());
    // Typing makes the alert ask its delegate again. The text goes from empty to "pw", so the
    // button is enabled with no further call from the owner.
    field->insertText("pw");
    EXPECT_TRUE(signIn->isEnabled());
    // The style is a secure one, so the typed characters must not appear in the screen text.
    EXPECT_EQ(driver.screenText().find("pw\""), std::string::npos) << driver.screenText();
    // The delegate closed it with its own index while hearing of the click: one dismissal, with that index.
    alert->clickButtonAtIndex(1);
    env.advance(1);
    EXPECT_EQ(input->dismissals, std::vector<long> { 0 });
    EXPECT_FALSE(alert->isVisible());
}

// The presented controller owns a shown alert and the alert refers back weakly, so nothing keeps itself alive:
// an alert still up, or one whose animated dismissal never ended, goes with the screen that shows it.
TEST_F(RunningAppTest, AnAlertUpOrHalfwayClosedGoesWithItsScreen)
{
    struct Case {
        const char* what;
        bool dismissing;
        bool tapped;
    } cases[] = {
        { "still shown", false, false },
        { "closing by its owner, the animation unfinished", true, false },
        { "closing by a tap, the animation unfinished", true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own screen and window, so dropping them at the end can free
        // everything the alert hangs on.
        auto screen = std::make_shared<ViewController>();
        auto holder = std::make_shared<Window>(Rect(0, 0, 320, 568));
        holder->setRootViewController(screen);
        holder->makeKeyAndVisible();
        env.runUntilIdle();
        auto alert = std::make_shared<AlertView>("Title", "Message", std::weak_ptr<AlertViewDelegate>(), "OK");
        alert->show();
        env.advance(1);
        // Weak pointers let the test watch alert and controller without keeping them alive.
        std::weak_ptr<AlertView> weakAlert = alert;
        std::weak_ptr<AlertController> weakController = alert->alertController();
        ASSERT_FALSE(weakController.expired());
        // Drops the test's own reference, which leaves the presented controller as the owner.
        alert.reset();
        // Shown: its controller keeps it.
        EXPECT_FALSE(weakAlert.expired());
        // A tap goes through the controller's action, while the owner's way goes through the alert
        // with animation on. The clock is not advanced afterwards, so both dismissals are left
        // halfway.
        if (c.dismissing && c.tapped)
            weakController.lock()->chooseAction(weakController.lock()->actions()[0]);
        else if (c.dismissing)
            weakAlert.lock()->dismissWithClickedButtonIndex(0, true);
        // The fixture's window becomes key first, so the holder is no longer the key window when
        // it is released.
        window->makeKeyAndVisible();
        // The window still holds the screen as its root after this reset; releasing the window
        // next is what lets go of the screen and the alert on it.
        screen.reset();
        holder.reset();
        EXPECT_TRUE(weakController.expired());
        EXPECT_TRUE(weakAlert.expired());
    }
}

// Under the owner's geometry a rebuild of the box (an action enabled, a new title) puts the new title and buttons
// where the old ones were, so they still show; the older alert draws its box dark and its texts white.
TEST_F(RunningAppTest, TheOwnersGeometryHoldsThroughARebuildInTheOlderLook)
{
    auto placing = std::make_shared<PlacingDelegate>();
    auto alert = std::make_shared<AlertView>(
        "Vellor password\n\n\n\n", "", placing, "Cancel", std::vector<std::string> { "Sign In" });
    alert->show();
    env.advance(1);
    auto controller = alert->alertController();
    ASSERT_TRUE(controller->hasOlderLook());
    EXPECT_EQ(alert->frame().width(), 284);
    auto buttons = alert->buttonViews();
    ASSERT_EQ(buttons.size(), 2u);
    std::vector<Rect> placed;
    // Moves the buttons as an owner would and notes the resulting frames, which the rebuilt
    // buttons must take over.
    for (auto& button : buttons) {
        button->setFrame(button->frame().offsetBy(0, 20));
        placed.push_back(button->frame());
    }
    EXPECT_EQ(buttons[1]->currentTitleColor(), Color::whiteColor());

    // Changes the action and not the button view, so the disabled state has to survive by being
    // read from the action during the rebuild.
    controller->actions()[1]->setEnabled(false);
    alert->setTitle("Vellor password, once more\n\n\n\n");
    auto rebuilt = alert->buttonViews();
    ASSERT_EQ(rebuilt.size(), 2u);
    // A different object proves that a rebuild took place; without this check the frame comparison
    // could pass on the old buttons.
    EXPECT_NE(rebuilt[1], buttons[1]);
    for (size_t i = 0; i < rebuilt.size(); ++i)
        EXPECT_EQ(rebuilt[i]->frame(), placed[i]) << i;
    EXPECT_FALSE(rebuilt[1]->isEnabled());
    vyra::testing::UIDriver driver(&env);
    EXPECT_NE(driver.screenText().find("Vellor password, once more"), std::string::npos) << driver.screenText();
    // Cancel was not changed, but it is rebuilt along with the rest and must still be found on
    // screen.
    EXPECT_TRUE(driver.findByText("Cancel"));
    alert->dismissWithClickedButtonIndex(0, false);
    env.advance(1);
}
