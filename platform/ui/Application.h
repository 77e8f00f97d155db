#pragma once

#include "platform/foundation/Value.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TraitCollection.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vyra {

class Window;
enum class DeviceOrientation;

// Notifications posted on the default EventCenter with the application as object.
inline constexpr const char* kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";
inline constexpr const char* kApplicationSignificantTimeChangeNotification
    = "ApplicationSignificantTimeChangeNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification
    = "ApplicationDidReceiveMemoryWarningNotification";
// Around a turn of the interface; the user info holds the other orientation (the new one in the will-notice,
// the old one in the did-notice) under kStatusBarOrientationUserInfoKey, as an integer.
inline constexpr const char* kApplicationWillChangeStatusBarOrientationNotification
    = "ApplicationWillChangeStatusBarOrientationNotification";
inline constexpr const char* kApplicationDidChangeStatusBarOrientationNotification
    = "ApplicationDidChangeStatusBarOrientationNotification";
inline constexpr const char* kStatusBarOrientationUserInfoKey = "StatusBarOrientationUserInfoKey";

using BackgroundTaskIdentifier = uint64_t;
inline constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

// The application object: one per process, made by `main` from the principal class name (a class
// registered in ClassRegistry; "Application" for this class), with a delegate made from the delegate
// class name (the application object itself when both names are the same). It carries the app state,
// the windows, background tasks and the system-wide switches (idle timer, badge, activity indicator).
class Application : public Responder {
public:
    enum class State { Active, Inactive, Background };

    // How long background tasks may run once in the background before their expiry handlers run (the
    // default of backgroundTimeAllowance()).
    static constexpr double kBackgroundTimeAllowance = 180;

    Application();
    ~Application() override;
    std::string className() const override { return "Application"; }

    // While the application makes its launch snapshot image, controllers build their look and nothing that
    // runs. Never set under the launcher; tests set it.
    static bool isMakingLaunchSnapshot();
    static void setMakingLaunchSnapshot(bool making);

    // The main bundle's Info key naming its main storyboard ("<name>.storyboard" among its resources). When set,
    // launching makes a window of the main screen's size whose root is the storyboard's initial scene, hands it
    // to the delegate (setWindow) before the delegate hears of the launch, and makes it key and visible after.
    // A storyboard that cannot be loaded is logged and the launch goes on without a window.
    static constexpr const char* kMainStoryboardFileKey = "VyraMainStoryboardFile";

    // The program entry: makes the application and its delegate, launches, then runs the main run loop
    // until terminate(). Answers the exit status (1 when the classes cannot be made).
    static int main(int argc, char** argv, const std::string& principalClassName, const std::string& delegateClassName);
    // Makes and launches the application without running the loop (tests, the launcher); null when the
    // classes cannot be made.
    static std::shared_ptr<Application> launch(
        const std::string& principalClassName, const std::string& delegateClassName, const Dictionary& options = {});
    static std::shared_ptr<Application> shared();
    // The scripted performance harness: a named test's start, end and failure, recorded in order as
    // "start NAME", "end NAME" and "fail NAME: MESSAGE" (with or without an application object).
    static void startedTest(const std::string& name);
    static void finishedTest(const std::string& name);
    static void failedTest(const std::string& name, const std::string& message);
    static std::vector<std::string> recordedHarnessEvents();
    // The platform-clock time each recorded event came at, in the same order.
    static std::vector<double> recordedHarnessEventTimes();
    static void clearRecordedHarnessEvents();
    // Ends the current application object (tests): drops windows, timers and the shared pointer.
    static void resetShared();

    std::shared_ptr<ApplicationDelegate> delegate() const;
    // The harness's entry: asks the delegate to start the named run with its options (NO without a delegate).
    bool runTest(const std::string& name, const Dictionary& options);
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    void setWeakDelegate(std::weak_ptr<ApplicationDelegate> delegate);

    State applicationState() const { return m_state; }
    bool isSuspended() const { return m_suspended; }
    bool isSuspendedEventsOnly() const { return m_suspendedEventsOnly; }
    bool isSuspendedUnderLock() const { return m_suspendedUnderLock; }
    bool isRunning() const { return m_running; }

    // Windows.
    std::shared_ptr<Window> keyWindow() const { return m_keyWindow.lock(); }
    std::vector<std::shared_ptr<Window>> windows() const;
    void registerWindow(const std::shared_ptr<Window>& window);
    void setKeyWindow(const std::shared_ptr<Window>& window);

    // System switches.
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool disabled) { m_idleTimerDisabled = disabled; }
    long applicationIconBadgeNumber() const { return m_badgeNumber; }
    void setApplicationIconBadgeNumber(long number) { m_badgeNumber = number; }
    bool isNetworkActivityIndicatorVisible() const { return m_networkActivityIndicatorVisible; }
    void setNetworkActivityIndicatorVisible(bool visible) { m_networkActivityIndicatorVisible = visible; }
    StatusBarStyle statusBarStyle() const { return m_statusBarStyle; }
    void setStatusBarStyle(StatusBarStyle style) { m_statusBarStyle = style; }
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    // The orientation the interface is drawn in; setting it turns the interface at once (no device here turns).
    InterfaceOrientation statusBarOrientation() const { return m_statusBarOrientation; }
    void setStatusBarOrientation(InterfaceOrientation orientation) { m_statusBarOrientation = orientation; }
    // The device turned: the interface follows (with the will- and did-change notices) when the key window's
    // front controller should turn to it and the app supports it in that window.
    void deviceOrientationDidChange(DeviceOrientation orientation);
    bool isIgnoringInteractionEvents() const { return m_ignoringInteraction > 0; }
    void beginIgnoringInteractionEvents() { ++m_ignoringInteraction; }
    void endIgnoringInteractionEvents()
    {
        if (m_ignoringInteraction > 0)
            --m_ignoringInteraction;
    }
    // The orientations the app supports in a window: the delegate's answer, else the root controller's.
    unsigned supportedInterfaceOrientationsForWindow(Window* window);

    // Background tasks: valid until ended. In the background, after kBackgroundTimeAllowance on the clock,
    // the expiry handlers of the tasks still running are called (the handler should end its task).
    BackgroundTaskIdentifier beginBackgroundTaskWithName(
        const std::string& name, std::function<void()> expirationHandler);
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler)
    {
        return beginBackgroundTaskWithName({}, std::move(expirationHandler));
    }
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    // Seconds left (infinity in the foreground).
    double backgroundTimeRemaining() const;
    size_t runningBackgroundTaskCount() const { return m_backgroundTasks.size(); }
    // When set, no new background task can be taken (the identifier is invalid).
    void setBackgroundTasksRefused(bool refused) { m_backgroundTasksRefused = refused; }
    // The system's allowance (apps with a longer one, such as a pairing companion, and tests change it).
    double backgroundTimeAllowance() const { return m_backgroundTimeAllowance; }
    void setBackgroundTimeAllowance(double seconds) { m_backgroundTimeAllowance = seconds; }
    bool isBackgroundTaskRunning(BackgroundTaskIdentifier identifier) const
    {
        return m_backgroundTasks.count(identifier) > 0;
    }

    // URLs: a handler per scheme (set by the system or tests); opening records the URL.
    using URLHandler = std::function<bool(const std::string& url)>;
    static void setURLSchemeHandler(const std::string& scheme, URLHandler handler);
    bool canOpenURL(const std::string& url) const;
    void openURL(const std::string& url, const Dictionary& options = {}, std::function<void(bool)> completion = {});
    const std::vector<std::string>& openedURLs() const { return m_openedURLs; }
    // The system hands a URL to this app (its delegate's open-URL callback).
    bool deliverURL(const std::string& url, const Dictionary& options = {});
    bool deliverUserActivity(const UserActivity& activity);
    // The hand-off of an activity failed before it arrived.
    void failToContinueUserActivity(const std::string& activityType, const Error& error);

    // State changes as the system drives them (the launcher and tests call these).
    void didFinishLaunching(const Dictionary& options);
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void suspendForEventsOnly(bool underLock);
    void resumeForEventsOnly();
    void significantTimeChange();
    void receiveMemoryWarning();
    // Tells the delegate, posts will-terminate, stops the main run loop.
    void terminate();

    std::shared_ptr<Responder> nextResponder() const override { return nullptr; }

private:
    // ApplicationStoryboard.cpp.
    std::shared_ptr<Window> loadMainStoryboard();
    std::shared_ptr<Window> m_storyboardWindow;
    void post(const char* name);
    void startBackgroundExpiry();
    void stopBackgroundExpiry();

    std::shared_ptr<ApplicationDelegate> m_strongDelegate;
    std::weak_ptr<ApplicationDelegate> m_delegate;
    State m_state = State::Inactive;
    bool m_suspended = false;
    bool m_suspendedEventsOnly = false;
    bool m_suspendedUnderLock = false;
    bool m_running = false;
    bool m_launched = false;
    std::vector<std::weak_ptr<Window>> m_windows;
    std::weak_ptr<Window> m_keyWindow;
    bool m_idleTimerDisabled = false;
    long m_badgeNumber = 0;
    bool m_networkActivityIndicatorVisible = false;
    StatusBarStyle m_statusBarStyle = StatusBarStyle::Default;
    bool m_statusBarHidden = false;
    InterfaceOrientation m_statusBarOrientation = InterfaceOrientation::Portrait;
    int m_ignoringInteraction = 0;

    struct BackgroundTask {
        std::string name;
        std::function<void()> expirationHandler;
    };
    std::map<BackgroundTaskIdentifier, BackgroundTask> m_backgroundTasks;
    BackgroundTaskIdentifier m_nextTaskIdentifier = 1;
    bool m_backgroundTasksRefused = false;
    double m_backgroundTimeAllowance = kBackgroundTimeAllowance;
    double m_backgroundEnteredAt = 0;
    std::shared_ptr<Timer> m_expiryTimer;
    std::vector<std::string> m_openedURLs;
};

using ApplicationPtr = std::shared_ptr<Application>;

}
