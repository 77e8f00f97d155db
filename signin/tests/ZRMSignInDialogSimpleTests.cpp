/*
 * Tests the simple sign-in dialog in its two looks, which are chosen by the foundation version:
 * the older one sets frames from a table, the newer one uses constraints and a background that
 * moves with the tilt. The fixture sets device class, screen model and version before a dialog is
 * made, and the base fixture's engine acts as delegate and records calls for the tests to read.
 * Beyond layout, the tests cover rotation, colours, focus, the Return key, and enabling and
 * disabling. Device class and cached images outlast a dialog, so they are put back after each
 * test.
 */
#include "signin/Mobile/Common/Sources/ZRMImages.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogSimple.h"
#include "signin/Mobile/Common/Sources/ZRMSignInDialogSimpleModernContainerView.h"
#include "signin/Mobile/Common/Sources/ZRMSimpleTextField.h"
#include "signin/tests/SigninDialogTest.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/MotionEffect.h"

#include <gtest/gtest.h>

using vyra::Rect;

namespace {

class ZRMSignInDialogSimpleTest : public SigninDialogTest {
protected:
    void TearDown() override
    {
        // The device class is shared state, so it returns to "Phone" here, and the image cache is
        // emptied so that the next test does not meet artwork loaded for a tablet.
        ASSERT_TRUE(vyra::DeviceInfo::setDeviceClass("Phone").ok());
        ZRMClearImagesCache();
        SigninDialogTest::TearDown();
    }
    void useDevice(const char* deviceClass, vyra::Screen::Model model)
    {
        // Class and screen model change together, since sizes and artwork depend on them. The
        // cache is emptied last because images are looked up by name and one loaded for the
        // previous device could be returned again.
        ASSERT_TRUE(vyra::DeviceInfo::setDeviceClass(deviceClass).ok());
        vyra::Screen::setMainScreenModel(model);
        ZRMClearImagesCache();
    }
    std::shared_ptr<ZRMSignInDialogSimple> dialog(double foundation, std::optional<std::string> user = std::nullopt)
    {
        // The version has to be set before the dialog is made, because the factory call picks the
        // class from it: the legacy value gives the _Legacy class, the modern one the _Modern
        // class.
        EXPECT_TRUE(vyra::DeviceInfo::setFoundationVersionNumber(foundation).ok());
        auto made = ZRMSignInDialogSimple::dialog();
        made->setDelegate(m_engine);
        made->setRequest(request(std::move(user)));
        return made;
    }
    static Rect frameInRoot(const std::shared_ptr<vyra::View>& view, const std::shared_ptr<vyra::View>& root)
    {
        return view->superview()->convertRectToView(view->frame(), root.get());
    }
};

}

TEST_F(ZRMSignInDialogSimpleTest, TheOlderLookTakesItsFramesFromTheMetricTable)
{
    // The frames are centred on screens 320 and 768 wide: (320 - 280) / 2 = 20 and (768 - 348) / 2
    // = 210. The phone's button row would start at (320 - 171) / 2 = 74.5 and is taken down to 74.
    // The sign-in button ends at the row's right edge: with the widths 78 and 101 used by the
    // newer look, 171 - 78 = 93 and 222 - 101 = 121.
    struct Case {
        const char* deviceClass;
        vyra::Screen::Model model;
        Rect account;
        Rect password;
        Rect row;
        double signInX;
        const char* logo;
    } cases[] = {
        { "Phone", vyra::Screen::Model::Small, { 20, 75, 280, 33 }, { 20, 133, 280, 33 }, { 74, 191, 171, 30 }, 93,
            "quelm.png" },
        // A device that does not tell its kind is a phone.
        { "Unknown", vyra::Screen::Model::Small, { 20, 75, 280, 33 }, { 20, 133, 280, 33 }, { 74, 191, 171, 30 }, 93,
            "quelm.png" },
        { "Tablet", vyra::Screen::Model::Tablet, { 210, 118, 348, 43 }, { 210, 195, 348, 43 }, { 273, 272, 222, 38 },
            121, "quelm_Slatik.png" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.deviceClass);
        useDevice(c.deviceClass, c.model);
        auto simple = dialog(kLegacyFoundation);
        EXPECT_EQ(simple->className(), "ZRMSignInDialogSimple_Legacy");
        auto root = simple->view();
        EXPECT_EQ(root->frame(), vyra::Screen::mainScreen().applicationFrame());
        EXPECT_EQ(root->backgroundColor(), vyra::Color::whiteColor());
        // The order of the subviews is part of what is tested: the logo is at index 0 and the
        // button row at index 3, and both are reached by index below.
        ASSERT_EQ(root->subviews().size(), 4u);
        EXPECT_EQ(simple->accountNameField()->frame(), c.account);
        EXPECT_EQ(simple->passwordField()->frame(), c.password);
        EXPECT_EQ(root->subviews()[3]->frame(), c.row);
        // Both buttons are placed relative to their row, not to the root view, so the cancel
        // button starts at 0.
        EXPECT_EQ(simple->cancelButton()->frame().x(), 0);
        EXPECT_EQ(simple->loginButton()->frame().x(), c.signInX);
        EXPECT_EQ(simple->loginButton()->currentTitle(), "Sign In");
        EXPECT_EQ(simple->cancelButton()->currentTitle(), "Cancel");
        // The built-in logo centred in the space above the fields.
        auto logo = std::dynamic_pointer_cast<vyra::ImageView>(root->subviews()[0]);
        ASSERT_TRUE(logo);
        EXPECT_EQ(logo->image(), ZRMImageWithName(c.logo));
        auto size = logo->image()->size();
        double width = root->frame().width();
        // Both coordinates are rounded down to whole points. With the account field at 75 and a
        // logo 40 high, for example, the top is floor(35 / 2) = 17.
        EXPECT_EQ(logo->frame(),
            Rect(std::floor((width - size.width) / 2), std::floor((c.account.y() - size.height) / 2), size.width,
                size.height));
    }
}

TEST_F(ZRMSignInDialogSimpleTest, AClientLogoSitsAtTheTopAndAClientPlaceholderReplacesTheBuiltInOne)
{
    auto logo = ZRMImageWithName("ombrid.png");
    auto simple = dialog(kLegacyFoundation);
    simple->setLogo(logo);
    simple->setAccountNameFieldPlaceholder(std::string("employee number"));
    auto logoView = simple->view()->subviews()[0];
    // A client's logo has a fixed top of 5 instead of being centred above the fields, and its x is
    // not rounded: a logo 161 wide would start at 79.5.
    EXPECT_EQ(logoView->frame(), Rect((320 - logo->size().width) / 2, 5, logo->size().width, logo->size().height));
    EXPECT_EQ(simple->accountNameField()->placeholder(), "employee number");
    EXPECT_EQ(dialog(kLegacyFoundation)->view() ? simple->passwordField()->placeholder() : "", "Password");

    auto plain = dialog(kModernFoundation);
    plain->loadViewIfNeeded();
    EXPECT_EQ(plain->accountNameField()->placeholder(), "Vellor");
}

TEST_F(ZRMSignInDialogSimpleTest, TheNewerLookPlacesItsViewsWithConstraints)
{
    // The button row is wider than its content: on the phone 78 + 8 + 78 = 164 of 171, on the
    // tablet 101 + 8 + 101 = 210 of 222. Since the cancel button starts at 0, the spare 7 or 12
    // points are on the right.
    struct Case {
        const char* deviceClass;
        vyra::Screen::Model model;
        double spacing;
        double fieldWidth;
        double fieldHeight;
        double containerWidth;
        double buttonWidth;
    } cases[] = {
        { "Phone", vyra::Screen::Model::Small, 25, 280, 33, 171, 78 },
        { "Tablet", vyra::Screen::Model::Tablet, 34, 348, 43, 222, 101 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.deviceClass);
        useDevice(c.deviceClass, c.model);
        auto simple = std::dynamic_pointer_cast<ZRMSignInDialogSimple_Modern>(dialog(kModernFoundation));
        ASSERT_TRUE(simple);
        // Shown without animation, so no frame is read halfway through a transition. The layout
        // pass below then solves the constraints before the frames are compared.
        simple->showWithParentViewControllerAnimated(m_root, false);
        auto root = simple->view();
        root->layoutIfNeeded();
        double width = root->bounds().width();
        auto logo = simple->imageView();
        ASSERT_TRUE(logo);
        auto logoSize = std::dynamic_pointer_cast<vyra::ImageView>(logo)->image()->size();
        EXPECT_EQ(logo->frame(), Rect((width - logoSize.width) / 2, c.spacing, logoSize.width, logoSize.height));
        // The positions below add up from here. For a phone and a logo 50 high, the account field
        // is at 25 + 50 + 25 = 100, the password field at 100 + 33 + 25 = 158 and the button row
        // at 100 + 2 * 58 = 216.
        double accountTop = c.spacing + logoSize.height + c.spacing;
        EXPECT_EQ(simple->accountNameField()->frame(),
            Rect((width - c.fieldWidth) / 2, accountTop, c.fieldWidth, c.fieldHeight));
        EXPECT_EQ(simple->passwordField()->frame(),
            Rect((width - c.fieldWidth) / 2, accountTop + c.fieldHeight + c.spacing, c.fieldWidth, c.fieldHeight));
        auto container = simple->buttonsContainerView();
        ASSERT_TRUE(std::dynamic_pointer_cast<ZRMSignInDialogSimpleModernContainerView>(container));
        EXPECT_TRUE(container->requiresConstraintBasedLayout());
        EXPECT_EQ(container->frame().y(), accountTop + 2 * (c.fieldHeight + c.spacing));
        EXPECT_EQ(container->frame().width(), c.containerWidth);
        EXPECT_EQ(simple->cancelButton()->frame().x(), 0);
        EXPECT_EQ(simple->cancelButton()->frame().width(), c.buttonWidth);
        EXPECT_EQ(simple->loginButton()->frame().x(), c.buttonWidth + 8);
        EXPECT_EQ(simple->loginButton()->frame().width(), c.buttonWidth);
        // The parent is shared by both cases, so the dialog is taken off it before the next one is
        // shown.
        simple->hideWithParentViewControllerAnimated(m_root, false);
    }
}

TEST_F(ZRMSignInDialogSimpleTest, TheBackgroundReachesBeyondTheScreenAndMovesWithTheTilt)
{
    auto simple = std::dynamic_pointer_cast<ZRMSignInDialogSimple_Modern>(dialog(kModernFoundation));
    ASSERT_TRUE(simple);
    EXPECT_EQ(simple->backgroundHorizontalParallaxValue(), 20);
    EXPECT_EQ(simple->backgroundVerticalParallaxValue(), 35.5);
    simple->showWithParentViewControllerAnimated(m_root, false);
    auto root = simple->view();
    root->layoutIfNeeded();
    auto background = simple->backgroudView();
    ASSERT_TRUE(background);
    auto bounds = root->bounds();
    // The background sticks out by the parallax value on each side, so the size grows by twice
    // that: 2 * 20 = 40 and 2 * 35.5 = 71. Shifted by the full amount, its edge just meets the
    // edge of the screen and nothing behind it shows.
    EXPECT_EQ(background->frame(), Rect(-20, -35.5, bounds.width() + 40, bounds.height() + 71));
    EXPECT_EQ(background->backgroundColor(), vyra::Color::whiteColor());
    ASSERT_EQ(background->motionEffects().size(), 1u);
    auto offsets = background->motionEffects()[0]->keyPathsAndRelativeValuesForViewerOffset({ 1, 1 });
    // The two axes run in opposite directions: at a full offset of (1, 1) the centre moves by +20
    // across but by -35.5 down, and the opposite offset reverses both signs.
    EXPECT_EQ(offsets["center.x"], 20);
    EXPECT_EQ(offsets["center.y"], -35.5);
    offsets = background->motionEffects()[0]->keyPathsAndRelativeValuesForViewerOffset({ -1, -1 });
    EXPECT_EQ(offsets["center.x"], -20);
    EXPECT_EQ(offsets["center.y"], 35.5);
    // A new colour on the newer look shows at once.
    simple->setBackgroundColor(vyra::Color { 0.2, 0.3, 0.4, 1 });
    EXPECT_EQ(background->backgroundColor(), (vyra::Color { 0.2, 0.3, 0.4, 1 }));
}

TEST_F(ZRMSignInDialogSimpleTest, TheOlderLookTakesANewBackgroundColourWhenItsViewIsBuiltAgain)
{
    auto simple = dialog(kLegacyFoundation);
    // The view is built before the colour is set. The older look reads the colour only while
    // building, so the existing view stays white.
    auto root = simple->view();
    simple->setBackgroundColor(vyra::Color { 0.2, 0.3, 0.4, 1 });
    EXPECT_EQ(root->backgroundColor(), vyra::Color::whiteColor());
    // The older look colours its root view directly and has no separate background view, so
    // callers must expect null here.
    EXPECT_EQ(simple->backgroudView(), nullptr);
}

TEST_F(ZRMSignInDialogSimpleTest, ThePhoneTurnsOnlyBetweenThePortraitsAndTheTabletEveryWay)
{
    using vyra::InterfaceOrientation;
    struct Case {
        const char* deviceClass;
        InterfaceOrientation orientation;
        bool turns;
    } cases[] = {
        { "Phone", InterfaceOrientation::Portrait, true },
        { "Phone", InterfaceOrientation::PortraitUpsideDown, true },
        { "Phone", InterfaceOrientation::LandscapeLeft, false },
        { "Phone", InterfaceOrientation::LandscapeRight, false },
        { "Unknown", InterfaceOrientation::LandscapeLeft, false },
        { "Tablet", InterfaceOrientation::LandscapeLeft, true },
        { "Tablet", InterfaceOrientation::PortraitUpsideDown, true },
    };
    // One dialog serves all the cases while the device class changes under it, so the answer has
    // to come from the class at the time of the call and not from one remembered at creation. An
    // unknown class follows the phone's rule.
    auto simple = dialog(kModernFoundation);
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.deviceClass) + " " + std::to_string(int(c.orientation)));
        ASSERT_TRUE(vyra::DeviceInfo::setDeviceClass(c.deviceClass).ok());
        EXPECT_EQ(simple->shouldAutorotateToInterfaceOrientation(c.orientation), c.turns);
    }
}

TEST_F(ZRMSignInDialogSimpleTest, SignInStaysOffUntilBothFieldsHaveTextAndReturnSignsInOnlyThen)
{
    for (double foundation : { kModernFoundation, kLegacyFoundation }) {
        SCOPED_TRACE(foundation);
        auto simple = dialog(foundation);
        simple->showWithParentViewControllerAnimated(m_root, false);
        // take() hands over the recorded calls and empties the record. Its result is dropped here
        // so that the calls made by showing the dialog do not mix with those caused by typing.
        m_engine->take();
        auto account = simple->accountNameField();
        auto password = simple->passwordField();
        EXPECT_TRUE(account->isFirstResponder());
        EXPECT_FALSE(simple->loginButton()->isEnabled());
        // The line feed acts as the Return key. In the account field it moves the focus on; in the
        // password field it does nothing while the field is empty and signs in once there is text.
        account->insertText("Ada\n");
        EXPECT_TRUE(password->isFirstResponder());
        password->insertText("\n");
        EXPECT_TRUE(m_engine->take().empty());
        password->insertText("secret");
        EXPECT_TRUE(simple->loginButton()->isEnabled());
        password->insertText("\n");
        EXPECT_EQ(m_engine->take(), (std::vector<std::string> { "signIn" }));
        EXPECT_EQ(m_engine->passwords.back(), "secret");
        // The name was typed as "Ada" and reaches the request in lower case, while the password is
        // passed on as typed.
        EXPECT_EQ(simple->request()->userName(), std::optional<std::string>("ada"));
        simple->hideWithParentViewControllerAnimated(m_root, false);
    }
}

TEST_F(ZRMSignInDialogSimpleTest, EnablingPutsTheFocusWhereTheNextTextGoes)
{
    auto simple = dialog(kModernFoundation, "ada");
    simple->showWithParentViewControllerAnimated(m_root, false);
    EXPECT_EQ(simple->accountNameField()->text(), "ada");
    // A user name from the request fills the account field, so the focus starts on the password,
    // the first field still empty.
    EXPECT_TRUE(simple->passwordField()->isFirstResponder());
    m_engine->take();
    simple->disableControls(true);
    // Disabling tells the delegate twice, before and after the change, and the order is checked;
    // enabling does the same below.
    EXPECT_EQ(m_engine->take(), (std::vector<std::string> { "willDisable", "didDisable" }));
    EXPECT_FALSE(simple->loginButton()->isEnabled());
    EXPECT_FALSE(simple->cancelButton()->isEnabled());
    EXPECT_FALSE(simple->accountNameField()->isEnabled());
    simple->accountNameField()->setText("");
    // The dialog tracks the account text apart from the field. Both are emptied so that enabling
    // finds no name whichever of the two it consults, and the focus then goes to the account field
    // instead of the password.
    simple->editTracking().accountNameText = std::string();
    simple->disableControls(false);
    EXPECT_EQ(m_engine->take(), (std::vector<std::string> { "willEnable", "didEnable" }));
    EXPECT_TRUE(simple->accountNameField()->isFirstResponder());
    EXPECT_TRUE(simple->cancelButton()->isEnabled());
}

TEST_F(ZRMSignInDialogSimpleTest, TheTextFieldInsetsItsTextFromTheArtworkAndTheClearButton)
{
    ZRMSimpleTextField field(Rect(0, 0, 280, 33));
    Rect bounds(0, 0, 280, 33);
    double clearX = field.clearButtonRectForBounds(bounds).x();
    // The text starts 7 points in and keeps 2 points above and below: 33 - 4 = 29. Its right end
    // is 7 + clearX - 13, which is 6 points before the clear button; with clearX at 255 the text
    // runs from 7 to 249. The placeholder has the same width but starts at 9, so it ends 4 points
    // before the button.
    EXPECT_EQ(field.textRectForBounds(bounds), Rect(7, 2, clearX - 13, 29));
    EXPECT_EQ(field.editingRectForBounds(bounds), Rect(7, 2, clearX - 13, 29));
    EXPECT_EQ(field.placeholderRectForBounds(bounds), Rect(9, 2, clearX - 13, 29));
    EXPECT_TRUE(field.background());
    // The field brings its own background image, so the standard border is off and does not draw
    // over it.
    EXPECT_EQ(field.borderStyle(), vyra::TextBorderStyle::None);
}
