/*
 * Declares the welcome view, the greeting choice by hour, and the delegate through which the view
 * hands taps and alerts upward. A view is made with create() and then driven by its owner, which
 * sets the delegate, the mode and the busy flag and starts and stops the animation. The greeting
 * and the radio state are kept current by the view's own timer and observers.
 */
#pragma once

#include "companion/setup/flow/BRVSetupFlowHost.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vyra {
// Declarations are enough here, as the class holds these types only through shared pointers.
class Button;
class ImageView;
class Label;
class Timer;
}

// The greeting shown for the local hour: morning 2 to 11, day 12 to 16, night otherwise.
enum BRVGreetingTimeOfDay : uint32_t {
    BRVGreetingTimeOfDayMorning = 0,
    BRVGreetingTimeOfDayDay = 1,
    BRVGreetingTimeOfDayNight = 2,
};
BRVGreetingTimeOfDay BRVGreetingTimeOfDayForHour(int hour);
// The local hour of the platform clock's current date.
int BRVCurrentLocalHour();

// What the welcome view asks of its controller.
class BRVGetStartedDelegate {
public:
    virtual ~BRVGetStartedDelegate() = default;
    // The view makes either tap call only after its busy and radio checks have passed.
    virtual void tappedStartInternal() = 0;
    virtual void userTappedStart() = 0;
    // Sent in place of a tap call when a problem bit is set and the registry is not busy.
    virtual void showConnectivityAlert() = 0;
};

// The welcome view: greeting, opening pictures, the ready line, Start, Learn More and (internal) Automation.
class BRVGetStartedView : public vyra::View {
public:
    // Problem bits of radioState.
    static constexpr uint32_t kRadioStateBluetoothOff = 2;
    // Each problem has its own bit, so both together read 10, and 0 means that no problem was
    // found.
    static constexpr uint32_t kRadioStateNoNetwork = 8;
    static constexpr const char* kBluetoothPowerChangedNotification = "com.quelm.bluetooth.power-changed";
    static constexpr const char* kAutomationDomain = "com.quelm.veskgandle.automationhelper";
    static constexpr const char* kShowAutomationKey = "_ShowInternalAutomationUI";

    // The host defaults to the running application object.
    static std::shared_ptr<BRVGetStartedView> create(std::shared_ptr<BRVSetupFlowHost> host = nullptr);
    // Only stores the host. Use create(), which also runs build(); a view made directly has null
    // labels and buttons.
    explicit BRVGetStartedView(std::shared_ptr<BRVSetupFlowHost> host);
    ~BRVGetStartedView() override;
    std::string className() const override { return "BRVGetStartedView"; }

    // Whether Bluetooth is on (the platform keeps no Bluetooth state of its own: tests and the launcher set it).
    static void setBluetoothStateProvider(std::function<bool()> provider);

    std::weak_ptr<BRVGetStartedDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<BRVGetStartedDelegate> delegate) { m_delegate = std::move(delegate); }

    void startUpdatingWelcomeText();
    void stopUpdatingWelcomeText();
    void updateWelcomeText();
    void startAnimating();
    void stopAnimating();
    bool pairingInfrastructureIsBusy() const { return m_pairingInfrastructureIsBusy; }
    void setPairingInfrastructureIsBusy(bool busy);
    unsigned mode() const { return m_mode; }
    void setMode(unsigned mode);
    void updateProblemState();
    void updateContinueState();
    void updateRadioStateForNotification(const vyra::Notification&);
    void tappedStart();
    void learnMoreTapped();
    void _tappedInternalManualMode();

    BRVGreetingTimeOfDay timeOfDay() const { return m_timeOfDay; }
    uint32_t radioState() const { return m_radioState; }
    bool isAnimating() const { return m_animating; }
    // Can still be true after stopAnimating(), until the current fade-out has ended.
    bool isFadeAnimationInFlight() const { return m_isFadeAnimationInFlight; }
    std::shared_ptr<vyra::Label> welcomeLabel() const { return m_welcomeLabel; }
    std::shared_ptr<vyra::Label> titleLabel() const { return m_titleLabel; }
    std::shared_ptr<vyra::Button> acceptButton() const { return m_acceptButton; }
    // Null unless the automation preference was on when the view was built.
    std::shared_ptr<vyra::Button> automationButton() const { return m_automationButton; }
    std::shared_ptr<vyra::Button> learnMoreButton() const { return m_learnMoreButton; }
    std::shared_ptr<vyra::ImageView> animationImageView() const { return m_animationImageView; }
    size_t animationImageCount() const { return m_animationImageQueue.size(); }

    void layoutSubviews() override;

private:
    void build();
    void startFadeCycle();
    void logConnectionDescription();
    bool startChecksPass();
    void layoutPortrait();
    void layoutLandscape();

    // May be null, in which case tappedStart() skips the setup transaction.
    std::shared_ptr<BRVSetupFlowHost> m_host;
    bool m_pairingInfrastructureIsBusy = false;
    // Whether the loop is wanted. The next flag tells whether a cycle is running, and the two
    // differ for a while after a stop.
    bool m_animating = false;
    bool m_isFadeAnimationInFlight = false;
    // Weak, so that the view does not keep alive a controller that owns it.
    std::weak_ptr<BRVGetStartedDelegate> m_delegate;
    unsigned m_mode = 0;
    // The greeting now on the label; it must change together with the text.
    BRVGreetingTimeOfDay m_timeOfDay = BRVGreetingTimeOfDayMorning;
    std::shared_ptr<vyra::Timer> m_welcomeTextUpdater;
    std::shared_ptr<vyra::Label> m_welcomeLabel;
    std::shared_ptr<vyra::Label> m_titleLabel;
    std::shared_ptr<vyra::Button> m_acceptButton;
    std::shared_ptr<vyra::Button> m_automationButton;
    std::shared_ptr<vyra::Button> m_learnMoreButton;
    // A snapshot from the last updateProblemState(), kept unchanged while the registry is busy.
    uint32_t m_radioState = 0;
    // The front is the next picture to show and the back is the one the image view holds.
    std::vector<vyra::ImagePtr> m_animationImageQueue;
    std::shared_ptr<vyra::ImageView> m_animationImageView;
    std::vector<vyra::EventCenter::TokenPtr> m_welcomeTextObservations;
    vyra::EventCenter::TokenPtr m_reachabilityObservation;
    // Above 0 only when a registration was made that the destructor has to cancel.
    int m_bluetoothToken = 0;
};
