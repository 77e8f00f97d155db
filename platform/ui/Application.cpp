/*
 * Carries the application object from launch to termination. Launching creates it and its delegate
 * from class names, then the state methods move it between inactive, active and background,
 * telling the delegate first and posting a notification after. Background tasks share one expiry
 * timer, armed when the app is in the background with tasks left. URL handlers, harness events and
 * the snapshot flag are process-wide statics, so they outlive any one application object.
 */
#include "platform/ui/Application.h"

#include "platform/runtime/EventCenter.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Device.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <mutex>

namespace vyra {

namespace {

std::shared_ptr<Application> s_shared;
ClassRegistry::Registrar<Application> s_registrar("Application");

std::map<std::string, Application::URLHandler>& urlHandlers()
{
    static std::map<std::string, Application::URLHandler> handlers;
    return handlers;
}

std::string schemeOf(const std::string& url)
{
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return {};
    std::string scheme = url.substr(0, colon);
    // The cast to unsigned char matters: tolower has undefined behaviour for negative values other
    // than EOF, which a plain char can hold.
    for (auto& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

}

Application::Application() = default;

Application::~Application()
{
    if (m_expiryTimer)
        m_expiryTimer->invalidate();
}

std::shared_ptr<Application> Application::shared()
{
    return s_shared;
}

// Invalidates the timer here as well as in the destructor, because another holder may keep the
// object alive after the shared pointer is dropped.
void Application::resetShared()
{
    if (s_shared && s_shared->m_expiryTimer)
        s_shared->m_expiryTimer->invalidate();
    s_shared.reset();
}

std::shared_ptr<Application> Application::launch(
    const std::string& principalClassName, const std::string& delegateClassName, const Dictionary& options)
{
    // The default is filled in before the names are compared below, so an empty principal name
    // with the delegate name "Application" means one object in both roles.
    std::string principal = principalClassName.empty() ? "Application" : principalClassName;
    auto app = ClassRegistry::shared().createAs<Application>(principal);
    if (!app) {
        SystemConsoleLog::logf(
            LogLevel::Error, "ui", "Unable to instantiate the application class %s", principal.c_str());
        return nullptr;
    }
    // Set before the delegate is made, so shared() already answers while the delegate is being
    // constructed. A failure to make the delegate clears it again.
    s_shared = app;
    if (!delegateClassName.empty()) {
        if (delegateClassName == principal) {
            // The application object is its own delegate; a weak link avoids a cycle.
            if (auto asDelegate = std::dynamic_pointer_cast<ApplicationDelegate>(app))
                app->setWeakDelegate(asDelegate);
        } else {
            auto object = ClassRegistry::shared().create(delegateClassName);
            // A separate object that is not an ApplicationDelegate makes the launch fail, whereas
            // an application object that is not one launches without a delegate.
            auto delegate = std::dynamic_pointer_cast<ApplicationDelegate>(object);
            if (!delegate) {
                SystemConsoleLog::logf(LogLevel::Error, "ui", "Unable to instantiate the application delegate class %s",
                    delegateClassName.c_str());
                s_shared.reset();
                return nullptr;
            }
            app->setDelegate(delegate);
        }
    }
    app->didFinishLaunching(options);
    return app;
}

int Application::main(int, char**, const std::string& principalClassName, const std::string& delegateClassName)
{
    auto app = launch(principalClassName, delegateClassName);
    if (!app)
        return 1;
    // True just while the loop runs, because terminate() checks it before stopping the main run
    // loop. The launch callbacks have already happened by this point.
    app->m_running = true;
    RunLoop::main().run();
    app->m_running = false;
    return 0;
}

// A delegate given to setDelegate is owned and answers first. One given to setWeakDelegate must be
// kept alive elsewhere, and the answer is null once it is gone.
std::shared_ptr<ApplicationDelegate> Application::delegate() const
{
    if (m_strongDelegate)
        return m_strongDelegate;
    return m_delegate.lock();
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate)
{
    // Both links are replaced, so passing null leaves no earlier weak delegate for delegate() to
    // find.
    m_strongDelegate = delegate;
    m_delegate = delegate;
}

void Application::setWeakDelegate(std::weak_ptr<ApplicationDelegate> delegate)
{
    m_strongDelegate.reset();
    m_delegate = std::move(delegate);
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : m_windows)
        if (auto window = w.lock())
            out.push_back(window);
    return out;
}

// Holds weak links, so registering a window does not keep it alive. Expired entries are dropped
// first, and a window already listed keeps its place.
void Application::registerWindow(const std::shared_ptr<Window>& window)
{
    m_windows.erase(
        std::remove_if(m_windows.begin(), m_windows.end(), [](auto& w) { return w.expired(); }), m_windows.end());
    for (auto& w : m_windows)
        if (w.lock() == window)
            return;
    m_windows.push_back(window);
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window)
{
    registerWindow(window);
    m_keyWindow = window;
}

// A zero mask from the delegate counts as no answer and falls through to the root controller.
// Without a window or a root, the default mask applies.
unsigned Application::supportedInterfaceOrientationsForWindow(Window* window)
{
    if (auto d = delegate()) {
        if (unsigned mask = d->applicationSupportedInterfaceOrientationsForWindow(*this, window))
            return mask;
    }
    if (window && window->rootViewController())
        return window->rootViewController()->supportedInterfaceOrientations();
    return InterfaceOrientationMask::kAllButUpsideDown;
}

void Application::deviceOrientationDidChange(DeviceOrientation orientation)
{
    InterfaceOrientation next = Device::interfaceOrientationFor(orientation);
    // An orientation with no interface counterpart, or the one already shown, ends here without
    // notices.
    if (next == InterfaceOrientation::Unknown || next == m_statusBarOrientation)
        return;
    auto window = keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (!root)
        return;
    // Two separate consents are needed: the front controller's own answer, and the new
    // orientation's bit in the window's supported mask.
    auto front = root->visibleDescendant();
    if (!front || !front->shouldAutorotateToInterfaceOrientation(next)
        || !(supportedInterfaceOrientationsForWindow(window.get()) & interfaceOrientationMask(next)))
        return;
    auto keep = shared_from_this();
    // Saved for the did-notice. Observers of the will-notice still read this value from
    // statusBarOrientation(), and observers of the did-notice read the new one.
    InterfaceOrientation old = m_statusBarOrientation;
    EventCenter::defaultCenter().post(kApplicationWillChangeStatusBarOrientationNotification, keep,
        Dictionary { { kStatusBarOrientationUserInfoKey, Value(static_cast<int64_t>(next)) } });
    m_statusBarOrientation = next;
    EventCenter::defaultCenter().post(kApplicationDidChangeStatusBarOrientationNotification, keep,
        Dictionary { { kStatusBarOrientationUserInfoKey, Value(static_cast<int64_t>(old)) } });
}

void Application::post(const char* name)
{
    EventCenter::defaultCenter().post(name, shared_from_this());
}

void Application::didFinishLaunching(const Dictionary& options)
{
    if (m_launched)
        return;
    // Set before any callback, so a nested call returns at once and the launch happens once per
    // object.
    m_launched = true;
    // A delegate or observer may call resetShared(). This reference keeps the object alive until
    // the method ends, and the state changes below hold one for the same reason.
    auto keep = shared_from_this();
    auto background = options.find(kApplicationLaunchOptionsBackgroundKey);
    bool inBackground = background != options.end() && background->second.toBool();
    // Set before the storyboard loads and the delegate is called, so both find Background and not
    // the initial Inactive.
    if (inBackground)
        m_state = State::Background;
    m_storyboardWindow = loadMainStoryboard();
    if (auto d = delegate())
        d->applicationWillFinishLaunchingWithOptions(*this, options);
    // The delegate is fetched again because the will-finish callback may have replaced it.
    if (auto d = delegate())
        d->applicationDidFinishLaunchingWithOptions(*this, options);
    // A delegate that has already made this window key is left alone.
    if (m_storyboardWindow && !m_storyboardWindow->isKeyWindow())
        m_storyboardWindow->makeKeyAndVisible();
    post(kApplicationDidFinishLaunchingNotification);
    // A program started to open a URL gets it once it has launched, before it becomes active.
    if (auto url = options.find(kApplicationLaunchOptionsURLKey); url != options.end() && url->second.isString())
        deliverURL(url->second.string(), options);
    // A background launch skips activation and stays in Background; enterForeground() can activate
    // it later.
    if (inBackground)
        return;
    becomeActive();
}

void Application::becomeActive()
{
    if (m_state == State::Active)
        return;
    auto keep = shared_from_this();
    // The state changes before the callbacks, so they read Active and a nested call does nothing.
    m_state = State::Active;
    if (auto d = delegate())
        d->applicationDidBecomeActive(*this);
    post(kApplicationDidBecomeActiveNotification);
}

void Application::resignActive()
{
    if (m_state != State::Active)
        return;
    auto keep = shared_from_this();
    m_state = State::Inactive;
    if (auto d = delegate())
        d->applicationWillResignActive(*this);
    post(kApplicationWillResignActiveNotification);
}

void Application::enterBackground()
{
    if (m_state == State::Background)
        return;
    auto keep = shared_from_this();
    // An active app passes through Inactive first, so the delegate hears will-resign-active before
    // did-enter-background. When the app is already inactive this does nothing.
    resignActive();
    m_state = State::Background;
    // Must be set before the delegate is called: a task begun in that callback starts the expiry
    // timer, whose delay is computed from this time.
    m_backgroundEnteredAt = RunLoopTimers::now();
    if (auto d = delegate())
        d->applicationDidEnterBackground(*this);
    post(kApplicationDidEnterBackgroundNotification);
    // Covers tasks begun earlier, in the foreground. If a callback above has already started the
    // timer, this does nothing.
    startBackgroundExpiry();
}

void Application::enterForeground()
{
    if (m_state != State::Background)
        return;
    auto keep = shared_from_this();
    // Stops the timer but leaves the tasks running. If they are still there at the next move to
    // the background, they get the whole allowance again.
    stopBackgroundExpiry();
    m_state = State::Inactive;
    m_suspended = false;
    if (auto d = delegate())
        d->applicationWillEnterForeground(*this);
    post(kApplicationWillEnterForegroundNotification);
    becomeActive();
}

// Leaves m_state as it is and posts no notification; the delegate alone is told.
void Application::suspendForEventsOnly(bool underLock)
{
    auto keep = shared_from_this();
    m_suspended = true;
    m_suspendedEventsOnly = true;
    m_suspendedUnderLock = underLock;
    if (auto d = delegate())
        d->applicationWillSuspendForEventsOnly(*this);
}

void Application::resumeForEventsOnly()
{
    if (!m_suspendedEventsOnly)
        return;
    auto keep = shared_from_this();
    m_suspended = false;
    m_suspendedEventsOnly = false;
    m_suspendedUnderLock = false;
    if (auto d = delegate())
        d->applicationDidResumeForEventsOnly(*this);
}

void Application::significantTimeChange()
{
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->applicationSignificantTimeChange(*this);
    post(kApplicationSignificantTimeChangeNotification);
}

void Application::receiveMemoryWarning()
{
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->applicationDidReceiveMemoryWarning(*this);
    post(kApplicationDidReceiveMemoryWarningNotification);
}

void Application::terminate()
{
    auto keep = shared_from_this();
    if (auto d = delegate())
        d->applicationWillTerminate(*this);
    post(kApplicationWillTerminateNotification);
    stopBackgroundExpiry();
    // Comes after the delegate and observers have been told. An application launched without
    // main() has no loop of its own to stop.
    if (m_running)
        RunLoop::main().stop();
}

BackgroundTaskIdentifier Application::beginBackgroundTaskWithName(
    const std::string& name, std::function<void()> expirationHandler)
{
    if (m_backgroundTasksRefused)
        return kBackgroundTaskInvalid;
    // Once the allowance is used up in the background, new tasks are refused. Valid identifiers
    // count up from 1, which keeps them apart from kBackgroundTaskInvalid.
    if (m_state == State::Background && backgroundTimeRemaining() <= 0)
        return kBackgroundTaskInvalid;
    BackgroundTaskIdentifier id = m_nextTaskIdentifier++;
    m_backgroundTasks[id] = { name, std::move(expirationHandler) };
    if (m_state == State::Background)
        startBackgroundExpiry();
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier)
{
    // Ignored silently, because a refused begin hands this value to the caller. Ending a task
    // twice, or after expiry has removed it, logs a warning instead.
    if (identifier == kBackgroundTaskInvalid)
        return;
    if (!m_backgroundTasks.erase(identifier)) {
        SystemConsoleLog::logf(LogLevel::Warning, "ui", "Ending background task %llu that is not running",
            static_cast<unsigned long long>(identifier));
        return;
    }
    if (m_backgroundTasks.empty())
        stopBackgroundExpiry();
}

double Application::backgroundTimeRemaining() const
{
    if (m_state != State::Background)
        return std::numeric_limits<double>::infinity();
    // With an allowance of 180 entered at time 1000, time 1050 leaves 130 seconds, and time 1200
    // gives -20, which is raised to 0.
    return std::max(0.0, m_backgroundTimeAllowance - (RunLoopTimers::now() - m_backgroundEnteredAt));
}

// One non-repeating timer serves all tasks, so a task begun late gets what is left of the
// allowance and not a full one. Does nothing without tasks or when a timer is already set.
void Application::startBackgroundExpiry()
{
    if (m_backgroundTasks.empty() || m_expiryTimer)
        return;
    // The application owns the timer, so a strong capture in its callback would form a cycle and
    // keep both alive.
    std::weak_ptr<Application> weak = std::static_pointer_cast<Application>(shared_from_this());
    m_expiryTimer = Timer::scheduled(std::max(0.0, backgroundTimeRemaining()), false, [weak](Timer&) {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared before the handlers run, so that startBackgroundExpiry() can set a new timer
        // later.
        self->m_expiryTimer.reset();
        // Each handler runs once; a handler is expected to end its task.
        auto tasks = self->m_backgroundTasks;
        // Walks a copy because a handler that calls endBackgroundTask() erases from the live map.
        // The count check skips a task that an earlier handler has already ended.
        for (auto& [id, task] : tasks) {
            if (self->m_backgroundTasks.count(id) && task.expirationHandler)
                task.expirationHandler();
        }
        // Runs after every handler has had its turn, so one handler may still end another's task.
        // What remains is removed and no longer counts as running.
        for (auto& [id, task] : tasks) {
            if (self->m_backgroundTasks.count(id)) {
                SystemConsoleLog::logf(LogLevel::Warning, "ui", "Background task %llu (%s) was not ended before expiry",
                    static_cast<unsigned long long>(id), task.name.c_str());
                self->m_backgroundTasks.erase(id);
            }
        }
    });
}

void Application::stopBackgroundExpiry()
{
    if (m_expiryTimer)
        m_expiryTimer->invalidate();
    m_expiryTimer.reset();
}

// An empty handler unregisters the scheme. Give the scheme in lower case, since lookups use the
// form schemeOf() answers.
void Application::setURLSchemeHandler(const std::string& scheme, URLHandler handler)
{
    if (handler)
        urlHandlers()[scheme] = std::move(handler);
    else
        urlHandlers().erase(scheme);
}

bool Application::canOpenURL(const std::string& url) const
{
    std::string scheme = schemeOf(url);
    return !scheme.empty() && urlHandlers().count(scheme) > 0;
}

// The URL is recorded even when no handler takes it. The handler runs at once, while the
// completion is queued on the main task queue with the handler's result, or false when there was
// none.
void Application::openURL(const std::string& url, const Dictionary&, std::function<void(bool)> completion)
{
    m_openedURLs.push_back(url);
    bool ok = false;
    std::string scheme = schemeOf(url);
    if (auto it = urlHandlers().find(scheme); it != urlHandlers().end())
        ok = it->second(url);
    if (completion)
        TaskQueues::main()->async([completion, ok] { completion(ok); });
}

// Answers false when there is no delegate or when the delegate declines the URL.
bool Application::deliverURL(const std::string& url, const Dictionary& options)
{
    auto d = delegate();
    return d && d->applicationOpenURLOptions(*this, url, options);
}

bool Application::deliverUserActivity(const UserActivity& activity)
{
    auto d = delegate();
    if (!d)
        return false;
    // The delegate hears the activity's type first and then receives the activity itself, whose
    // result is the answer.
    d->applicationWillContinueUserActivityWithType(*this, activity.activityType);
    return d->applicationContinueUserActivity(*this, activity);
}

void Application::failToContinueUserActivity(const std::string& activityType, const Error& error)
{
    if (auto d = delegate())
        d->applicationDidFailToContinueUserActivityWithType(*this, activityType, error);
}

namespace {
std::vector<std::string>& harnessEvents()
{
    static std::vector<std::string> events;
    return events;
}
// The platform-clock time of each recorded event.
std::vector<double>& harnessEventTimes()
{
    static std::vector<double> times;
    return times;
}
// Appends to both lists together, so an index in one matches the same index in the other. Clearing
// empties both to keep that pairing.
void recordHarnessEvent(std::string event)
{
    harnessEvents().push_back(std::move(event));
    harnessEventTimes().push_back(RunLoopTimers::now());
}
}

void Application::startedTest(const std::string& name)
{
    recordHarnessEvent("start " + name);
}

void Application::finishedTest(const std::string& name)
{
    recordHarnessEvent("end " + name);
}

void Application::failedTest(const std::string& name, const std::string& message)
{
    recordHarnessEvent("fail " + name + ": " + message);
}

bool Application::runTest(const std::string& name, const Dictionary& options)
{
    auto delegate = this->delegate();
    return delegate && delegate->applicationRunTestOptions(*this, name, options);
}

std::vector<std::string> Application::recordedHarnessEvents()
{
    return harnessEvents();
}

std::vector<double> Application::recordedHarnessEventTimes()
{
    return harnessEventTimes();
}

void Application::clearRecordedHarnessEvents()
{
    harnessEvents().clear();
    harnessEventTimes().clear();
}

namespace {
// Atomic, so it can be read and set from different threads without a lock.
std::atomic<bool> s_makingLaunchSnapshot { false };
}

bool Application::isMakingLaunchSnapshot()
{
    return s_makingLaunchSnapshot;
}

void Application::setMakingLaunchSnapshot(bool making)
{
    s_makingLaunchSnapshot = making;
}

}

// The did-enter-background notice's name as a C symbol, for code that finds it in the toolkit's library at run
// time (the accessory framework's browsers).
extern "C" {
// A const at namespace scope has internal linkage in C++ by default, even inside a braced extern
// "C" block. This extern declaration gives the definition below external linkage, and the
// visibility attribute keeps the symbol exported when the library is built with hidden visibility.
__attribute__((visibility("default"))) extern const char* const VyraApplicationDidEnterBackgroundNotification;
const char* const VyraApplicationDidEnterBackgroundNotification = vyra::kApplicationDidEnterBackgroundNotification;
}
