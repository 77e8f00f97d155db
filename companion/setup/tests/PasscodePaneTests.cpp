/*
 * Shows the pane that asks for a four-digit watch passcode and checks what it tells its delegate
 * and what it leaves behind. A test sets the delegate's answers, presents the pane over the root
 * page, then types, cancels or dismisses it and lets the UI settle. The outcome is read from the
 * delegate's recorded lists and from the presentation state of the root page. A pane can be
 * presented a single time, so the tests that loop over cases make a new pane and delegate for
 * each.
 */
#include "SetupScreenTestSupport.h"

#include "companion/setup/pages/passcode/BRVPasscodeViewController.h"
#include "companion/setup/pairing/passkey/BRVSecurePairingViewController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TraitCollection.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Records what the pane tells it; answers what the test sets (nothing by default).
class RecordingPasscodeDelegate : public BRVPasscodeViewControllerDelegate {
public:
    void passcodeViewControllerWasDismissedWithReason(BRVPasscodeViewController&, BRVPasscodeDismissalReason r) override
    {
        reasons.push_back(r);
    }
    void passcodeViewControllerPasscodeViewIsVisible(BRVPasscodeViewController&, bool visible) override
    {
        visibility.push_back(visible);
    }
    void passcodeViewControllerDidFinishSettingUpPasscode(BRVPasscodeViewController&, const std::string& pin) override
    {
        setUp.push_back(pin);
    }
    // The recorded list shows how often and with what the pane asked; the answer is the one the
    // test has set.
    std::optional<bool> passcodeViewControllerPasscodeIsCorrect(
        BRVPasscodeViewController&, const std::string& pin) override
    {
        asked.push_back(pin);
        return correct;
    }
    std::optional<bool> shouldShowCancelButtonForPasscodeViewController(BRVPasscodeViewController&) override
    {
        return showCancel;
    }

    // Three states matter: true accepts, false refuses, and no value, as from a delegate that does
    // not answer, refuses too.
    std::optional<bool> correct;
    // No value counts as yes here, the opposite of the default for a PIN: Cancel goes away only on
    // an explicit false.
    std::optional<bool> showCancel;
    std::vector<BRVPasscodeDismissalReason> reasons;
    std::vector<bool> visibility;
    std::vector<std::string> setUp;
    std::vector<std::string> asked;
};

class PasscodePaneTest : public vyra::testing::SetupScreenTest {
protected:
    // The delegate is set first so that it is in place for what the pane asks and reports while it
    // comes on screen.
    void present()
    {
        pane->setDelegate(delegate);
        pane->presentPasscodeViewWithParentViewControllerAnimated(root, false);
        ui->settle();
    }
    // Nothing is pressed after the digits, because the fourth one submits the entry by itself. A
    // failed assertion in here leaves this helper only, and the calling test goes on.
    void enter(const std::string& digits)
    {
        ASSERT_TRUE(ui->tapIdentifier("PIN_FIELD").ok()) << ui->screenText();
        ASSERT_TRUE(ui->type(digits).ok());
        ui->settle();
    }

    std::shared_ptr<BRVPasscodeViewController> pane = BRVPasscodeViewController::create();
    std::shared_ptr<RecordingPasscodeDelegate> delegate = std::make_shared<RecordingPasscodeDelegate>();
};

}

// Each case must end with exactly one reason, one appearance and one disappearance. The Cancel
// case has a delegate that would accept, which shows that cancelling does not depend on the PIN
// answer.
TEST_F(PasscodePaneTest, EachOutcomeDismissesThePaneWithItsReason)
{
    struct Case {
        const char* name;
        std::optional<bool> correct;
        const char* typed; // nothing: the user taps Cancel
        BRVPasscodeDismissalReason reason;
    };
    const Case cases[] = {
        { "a refused PIN closes the pane at the first try", false, "1234", BRVPasscodeDismissalReasonRefused },
        { "a delegate without an answer refuses every PIN", std::nullopt, "1234", BRVPasscodeDismissalReasonRefused },
        { "an accepted PIN", true, "0123", BRVPasscodeDismissalReasonAccepted },
        { "Cancel", true, nullptr, BRVPasscodeDismissalReasonCancelled },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pane = BRVPasscodeViewController::create();
        delegate = std::make_shared<RecordingPasscodeDelegate>();
        delegate->correct = c.correct;
        present();
        ASSERT_TRUE(pane->isPasscodeViewVisible());
        EXPECT_EQ(root->presentedViewController(), pane->hostingNavigationController());
        EXPECT_EQ(pane->presentorViewController(), root);
        EXPECT_EQ(pane->mode(), PinEntryController::kCheckPIN);
        if (c.typed) {
            enter(c.typed);
            // One entry means one question: a refused PIN is not asked about again, as the pane
            // has already closed.
            EXPECT_EQ(delegate->asked, std::vector<std::string> { c.typed });
        } else {
            ASSERT_TRUE(ui->tap("Cancel").ok()) << ui->screenText();
            ui->settle();
        }
        EXPECT_EQ(delegate->reasons, std::vector<BRVPasscodeDismissalReason> { c.reason });
        EXPECT_EQ(delegate->visibility, (std::vector<bool> { true, false }));
        EXPECT_FALSE(pane->isPasscodeViewVisible());
        // After the dismissal the links are gone on both sides: the root presents nothing, and the
        // pane has dropped its navigation controller and its presenter.
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_FALSE(pane->hostingNavigationController());
        EXPECT_FALSE(pane->presentorViewController());
    }
}

// No page sets a PIN with the pane, but its entry steps can: the new PIN reaches the delegate before reason 4.
TEST_F(PasscodePaneTest, ANewPINReachesTheDelegateBeforeTheDismissal)
{
    // The mode is read from the specifier, so it is set before the pane is presented; without it
    // the pane checks a PIN, as the test above shows. The delegate has no answer set, which would
    // refuse a checked PIN but does not matter for a new one.
    pane->specifier()->setProperty(PinEntryController::kModeKey, int64_t(PinEntryController::kSetPIN));
    present();
    // The PIN is kept as text, so the leading zeros of "0042" arrive unchanged.
    enter("0042");
    EXPECT_EQ(pane->passcode(), "0042");
    EXPECT_EQ(delegate->setUp, std::vector<std::string> { "0042" });
    EXPECT_EQ(delegate->reasons, std::vector<BRVPasscodeDismissalReason> { BRVPasscodeDismissalReasonPasscodeSet });
}

// Length and content both count: "123" and "12345" fail by length, while "12a4" has the right
// length but holds a letter.
TEST_F(PasscodePaneTest, OnlyFourDigitsAreAnEntry)
{
    struct Case {
        const char* pin;
        bool acceptable;
    };
    for (auto c : { Case { "1234", true }, Case { "0000", true }, Case { "123", false }, Case { "12345", false },
             Case { "12a4", false }, Case { "", false } }) {
        SCOPED_TRACE(c.pin);
        EXPECT_EQ(pane->isAcceptablePIN(c.pin), c.acceptable);
    }
    delegate->correct = true;
    present();
    // Done with three digits takes nothing: the pane stays and the delegate is not asked.
    ASSERT_TRUE(ui->tapIdentifier("PIN_FIELD").ok());
    ASSERT_TRUE(ui->type("123").ok());
    // Called directly, as three digits do not submit by themselves.
    pane->done();
    ui->settle();
    EXPECT_TRUE(delegate->asked.empty());
    EXPECT_TRUE(delegate->reasons.empty());
    EXPECT_TRUE(pane->isPasscodeViewVisible());
}

// Both bar items follow the delegate's answer together, whereas the back button is hidden in all
// three cases.
TEST_F(PasscodePaneTest, CancelIsOfferedUnlessTheDelegateSaysNo)
{
    struct Case {
        const char* name;
        std::optional<bool> answer;
        bool barItems;
    };
    for (auto c :
        { Case { "no answer", std::nullopt, true }, Case { "yes", true, true }, Case { "no", false, false } }) {
        SCOPED_TRACE(c.name);
        pane = BRVPasscodeViewController::create();
        delegate = std::make_shared<RecordingPasscodeDelegate>();
        delegate->showCancel = c.answer;
        present();
        EXPECT_EQ(pane->navigationItem()->leftBarButtonItem() != nullptr, c.barItems);
        EXPECT_EQ(pane->navigationItem()->rightBarButtonItem() != nullptr, c.barItems);
        EXPECT_TRUE(pane->navigationItem()->hidesBackButton());
        // The root page has to be free again before the next case presents its own pane over it.
        pane->dismissPasscodeViewAnimatedReason(false, BRVPasscodeDismissalReasonCancelled);
        ui->settle();
    }
}

// The reason handed to the dismissal call is not passed on: Accepted goes in and the delegate's
// list stays empty. Reasons are reported for what the user does in the pane, while visibility is
// reported here too.
TEST_F(PasscodePaneTest, DismissingFromOutsideReportsTheVisibilityButNoReason)
{
    present();
    EXPECT_EQ(pane->supportedInterfaceOrientations(), InterfaceOrientationMask::kPortrait);
    EXPECT_EQ(
        pane->hostingNavigationController()->supportedInterfaceOrientations(), InterfaceOrientationMask::kPortrait);
    EXPECT_EQ(pane->navigationItem()->prompt(), "Enter the passcode of your Watch");
    pane->dismissPasscodeViewAnimatedReason(true, BRVPasscodeDismissalReasonAccepted);
    ui->settle();
    EXPECT_TRUE(delegate->reasons.empty());
    EXPECT_EQ(delegate->visibility, (std::vector<bool> { true, false }));
    EXPECT_FALSE(root->presentedViewController());
    // A pane is shown once.
    pane->presentPasscodeViewWithParentViewControllerAnimated(root, true);
    ui->settle();
    EXPECT_FALSE(root->presentedViewController());
    // Still the two entries from the first showing, so the second attempt reported nothing.
    EXPECT_EQ(delegate->visibility.size(), 2u);
}

// The passkey list serves as a real delegate in place of the recording one. It accepts the PIN it
// is asked about and leaves Cancel in place, so typing "9876" closes the pane.
TEST_F(PasscodePaneTest, ThePasskeyListAsDelegateTakesEveryPINAndOffersCancel)
{
    auto list = BRVSecurePairingViewController::create(
        TableViewStyle::Plain, std::make_shared<vyra::testing::TestSetupFlowHost>());
    pane->setDelegate(list);
    pane->presentPasscodeViewWithParentViewControllerAnimated(root, true);
    ui->settle();
    EXPECT_TRUE(pane->navigationItem()->leftBarButtonItem());
    EXPECT_TRUE(pane->isCorrectPIN("9876"));
    enter("9876");
    EXPECT_FALSE(root->presentedViewController());
}
