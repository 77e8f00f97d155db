#pragma once

#include "platform/ui/NavigationController.h"
#include "platform/ui/PinEntryController.h"

#include <memory>
#include <optional>
#include <string>

class BRVPasscodeViewController;

// Why the pane went away.
enum BRVPasscodeDismissalReason : int64_t {
    BRVPasscodeDismissalReasonRefused = 1,
    BRVPasscodeDismissalReasonAccepted = 2,
    BRVPasscodeDismissalReasonCancelled = 3,
    BRVPasscodeDismissalReasonPasscodeSet = 4,
};

// Every method is optional; the two questions answer nothing (std::nullopt) unless the delegate has an answer.
class BRVPasscodeViewControllerDelegate {
public:
    virtual ~BRVPasscodeViewControllerDelegate() = default;
    virtual void passcodeViewControllerWasDismissedWithReason(BRVPasscodeViewController&, BRVPasscodeDismissalReason) {
    }
    virtual void passcodeViewControllerPasscodeViewIsVisible(BRVPasscodeViewController&, bool) { }
    virtual void passcodeViewControllerDidFinishSettingUpPasscode(BRVPasscodeViewController&, const std::string&) { }
    virtual std::optional<bool> passcodeViewControllerPasscodeIsCorrect(BRVPasscodeViewController&, const std::string&)
    {
        return std::nullopt;
    }
    virtual std::optional<bool> shouldShowCancelButtonForPasscodeViewController(BRVPasscodeViewController&)
    {
        return std::nullopt;
    }
};

// A four-digit PIN pane that a page shows over itself in a navigation controller of its own. The PIN entry
// controller of the settings list kit does the entering; this pane fixes its settings (four digits on the keypad,
// check mode) and turns each outcome into a dismissal with a reason: the first wrong PIN closes it. Hidden ->
// presenting -> visible -> dismissing -> hidden, shown once. Main thread only.
class BRVPasscodeViewController : public vyra::PinEntryController, public vyra::NavigationControllerDelegate {
public:
    static constexpr size_t kPasscodeLength = 4;
    static constexpr int64_t kEntryMode = kCheckPIN;

    static std::shared_ptr<BRVPasscodeViewController> create();
    BRVPasscodeViewController();
    std::string className() const override { return "BRVPasscodeViewController"; }

    std::shared_ptr<BRVPasscodeViewControllerDelegate> delegate() const { return m_passcodeDelegate.lock(); }
    void setDelegate(std::weak_ptr<BRVPasscodeViewControllerDelegate> delegate)
    {
        m_passcodeDelegate = std::move(delegate);
    }
    bool isPasscodeViewVisible() const { return m_passcodeViewVisible; }
    const std::string& passcode() const { return m_passcode; }
    std::shared_ptr<vyra::ViewController> presentorViewController() const { return m_presentorViewController.lock(); }
    std::shared_ptr<vyra::NavigationController> hostingNavigationController() const
    {
        return m_hostingNavigationController.lock();
    }

    // Shows the pane over `parent`, always animated.
    void presentPasscodeViewWithParentViewControllerAnimated(
        const std::shared_ptr<vyra::ViewController>& parent, bool animated);
    // Closes the pane without telling the delegate a reason (it still hears the visibility change).
    void dismissPasscodeViewAnimatedReason(bool animated, BRVPasscodeDismissalReason reason);

    // The entry controller's settings and outcomes.
    bool isAcceptablePIN(const std::string& pin) const override;
    bool isCorrectPIN(const std::string& pin) const override;
    void pinWasRefused() override;
    void finish(bool accepted) override;
    void setPIN(const std::string& pin) override { m_passcode = pin; }

    void viewDidLoad() override;
    void loadView() override;
    unsigned supportedInterfaceOrientations() const override;
    unsigned navigationControllerSupportedInterfaceOrientations(vyra::NavigationController&) override;

private:
    bool shouldShowCancelButton();
    std::shared_ptr<vyra::NavigationController> makeHostingNavigationController();
    void dismissAnimatedReasonNotify(bool animated, BRVPasscodeDismissalReason reason, bool notify);
    std::shared_ptr<BRVPasscodeViewController> self();

    std::weak_ptr<BRVPasscodeViewControllerDelegate> m_passcodeDelegate;
    bool m_passcodeViewVisible { false };
    bool m_wasPresented { false };
    std::string m_passcode;
    // Both belong to the presenting side while the pane is shown: the hosting controller holds the pane as its root,
    // so strong references back would keep a pane that is never dismissed alive for good.
    std::weak_ptr<vyra::ViewController> m_presentorViewController;
    std::weak_ptr<vyra::NavigationController> m_hostingNavigationController;
};
