/*
 * Connects an app's delegate to the accessory bundle's manager: commands go to the manager by
 * direct call, and results come back as notices from the event center. Creating a browser first
 * loads the process-wide shared state, then registers the observers. Each notice handler filters
 * or unpacks its payload, updates the browser's own record set under its mutex, and queues a
 * delegate call after releasing it. The shared state has a separate mutex, and the notice
 * callbacks hold the browser weakly, so a registration does not by itself keep a browser alive.
 */
#include "accessory-setup/QRXWiFiUnconfiguredAccessoryBrowser.h"

#include "accessory-setup/QRXBrowserManagerInterface.h"
#include "accessory-setup/QRXConstants.h"
#include "accessory-setup/QRXLogging.h"

#include "platform/foundation/BundleLoader.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/AccessoryHostFramework.h"

#include <cstdarg>
#include <dlfcn.h>

namespace qrx {

using vyra::AccessoryHostFramework;
using vyra::LogLevel;
using vyra::SystemConsoleLog;

namespace {

// What every browser of the process shares: the bundle's class factory, once it loaded, and the
// did-enter-background notice's name from the toolkit's library, whose handle stays open for the process.
struct Shared {
    std::mutex mutex;
    const vyra::BundleClassFactory* managerClass = nullptr;
    void* toolkit = nullptr;
    std::string didEnterBackgroundName;
};

// Allocated once and not deleted, so the mutex and the strings stay usable even while other static
// objects are being destroyed at process exit.
Shared& shared()
{
    static Shared* state = new Shared;
    return *state;
}

// Takes a va_list because a variadic function cannot pass its "..." on; both debugLine and the
// browser's debugLog end here.
void logLine(bool debug, const char* format, va_list arguments)
{
    if (debug)
        SystemConsoleLog::logv(LogLevel::Notice, kQRXLogSubsystem, format, arguments);
}

// The attribute makes the compiler check the arguments against the format: parameter 2 is the
// format and the values start at 3.
void debugLine(bool debug, const char* format, ...) __attribute__((format(printf, 2, 3)));
void debugLine(bool debug, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    logLine(debug, format, arguments);
    va_end(arguments);
}

// The toolkit's notice name and the bundle's principal class, each found once; a bundle that would not load is
// tried again by the next browser.
void loadShared(bool debug)
{
    auto& state = shared();
    // Held for the whole load, so browsers created at the same time on several threads wait here
    // and find the finished result instead of loading twice.
    std::lock_guard lock(state.mutex);
    // Guarded by the library handle, not by the name: once the library has opened, the symbol is
    // not looked up again, even if it was missing. A library that failed to open is tried again by
    // the next browser.
    if (!state.toolkit) {
        state.toolkit = ::dlopen(AccessoryHostFramework::kViewToolkitLibrary, RTLD_NOW);
        // dlsym returns the address of the exported variable, which itself holds a pointer to the
        // text. That is why the result is a pointer to a pointer, and why both levels are checked
        // before the name is copied.
        auto* name = state.toolkit
            ? static_cast<const char* const*>(::dlsym(state.toolkit, AccessoryHostFramework::kDidEnterBackgroundSymbol))
            : nullptr;
        if (name && *name)
            state.didEnterBackgroundName = *name;
    }
    if (state.managerClass)
        return;
    // Without the framework the path stays empty, the bundle stays null and the result below
    // becomes an error, so a missing framework, a missing bundle and a failed load all leave
    // through the same branch.
    auto framework = AccessoryHostFramework::bundle();
    std::filesystem::path bundlePath
        = framework ? framework->builtInPlugInsPath() / kQRXUIBitsBundleName : std::filesystem::path();
    debugLine(debug, "### bundlePath: %s", bundlePath.c_str());
    auto bundle = bundlePath.empty() ? nullptr : vyra::ResourceBundle::bundleWithHostPath(bundlePath);
    debugLine(debug, "### bundle:     %s", bundle ? bundle->bundlePath().c_str() : "(null)");
    auto factory = bundle
        ? vyra::BundleLoader::load(*bundle)
        : vyra::Result<const vyra::BundleClassFactory*>(vyra::Error::withDescription("QRX", 1, "no bundle"));
    if (!factory.ok()) {
        SystemConsoleLog::log(
            LogLevel::Error, kQRXLogSubsystem, "QRX: Browser: ERROR: Unable to load EA QRX UI bundle.");
        return;
    }
    // Both must hold: the bundle names the expected principal class, and the factory can actually
    // create it.
    bool hasClass = bundle->principalClassName() == kQRXBrowserManagerClassName
        && (*factory)->hasClass(kQRXBrowserManagerClassName);
    debugLine(debug, "### principle:  %s", hasClass ? kQRXBrowserManagerClassName : "(null)");
    if (!hasClass) {
        SystemConsoleLog::log(LogLevel::Error, kQRXLogSubsystem,
            "QRX: Browser: ERROR: Unable to find QRXWiFiUnconfiguredAccessoryBrowserManager class");
        return;
    }
    // Set only after every check has passed. An early return leaves it null, which is what makes
    // the next browser try again.
    state.managerClass = *factory;
}

// The bundle's shared manager, or null (no bundle, or no extension yet).
std::shared_ptr<QRXBrowserManagerInterface> sharedManager()
{
    const vyra::BundleClassFactory* managerClass;
    {
        auto& state = shared();
        std::lock_guard lock(state.mutex);
        // Only the pointer is copied under the lock; creating the object afterwards runs bundle
        // code with the shared mutex free.
        managerClass = state.managerClass;
    }
    if (!managerClass)
        return nullptr;
    auto object = managerClass->create(kQRXBrowserManagerClassName);
    // Known by name: the class comes from the loaded bundle.
    if (!object || object->className() != kQRXBrowserManagerClassName)
        return nullptr;
    return std::static_pointer_cast<QRXBrowserManagerInterface>(object);
}

}

QRXBrowserPtr QRXWiFiUnconfiguredAccessoryBrowser::create(
    std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserDelegate> delegate, vyra::TaskQueuePtr queue)
{
    // The order matters: observeManager needs an owning shared_ptr, so it cannot run from the
    // constructor, and it reads the background notice name that loadShared stores.
    auto browser = std::make_shared<QRXWiFiUnconfiguredAccessoryBrowser>(std::move(delegate), std::move(queue));
    loadShared(browser->m_debug);
    browser->observeManager();
    return browser;
}

// The debug switch is read once, so turning logging on or off later does not affect an existing
// browser. The queue is also fixed here, which lets tellDelegate read it without the mutex.
QRXWiFiUnconfiguredAccessoryBrowser::QRXWiFiUnconfiguredAccessoryBrowser(
    std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserDelegate> delegate, vyra::TaskQueuePtr queue)
    : m_debug(QRXLogging::isEnabled())
    , m_delegateQueue(queue ? std::move(queue) : vyra::TaskQueues::main())
    , m_delegate(std::move(delegate))
    , m_unconfiguredAccessories(QRXAccessorySet::create())
{
}

QRXWiFiUnconfiguredAccessoryBrowser::~QRXWiFiUnconfiguredAccessoryBrowser()
{
    // Passes the raw pointer because no shared_ptr to the browser can be obtained any more at this
    // point. A callback that still fires fails to lock its weak pointer and does nothing.
    vyra::EventCenter::defaultCenter().removeObserver(this);
}

void QRXWiFiUnconfiguredAccessoryBrowser::debugLog(const char* format, ...) const
{
    va_list arguments;
    va_start(arguments, format);
    logLine(m_debug, format, arguments);
    va_end(arguments);
}

void QRXWiFiUnconfiguredAccessoryBrowser::observeManager()
{
    auto& center = vyra::EventCenter::defaultCenter();
    auto self = shared_from_this();
    std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowser> weakSelf = sharedAs<QRXWiFiUnconfiguredAccessoryBrowser>();
    // Wraps a member function as a notice callback. Locking the weak pointer also keeps the
    // browser alive until the handler has returned.
    auto handle = [weakSelf](void (QRXWiFiUnconfiguredAccessoryBrowser::*handler)(const vyra::Notification&)) {
        return [weakSelf, handler](const vyra::Notification& notification) {
            if (auto browser = weakSelf.lock())
                ((*browser).*handler)(notification);
        };
    };
    center.addObserver(self, QRXWiFiUnconfiguredAccessoryBrowserDidUpdateState,
        handle(&QRXWiFiUnconfiguredAccessoryBrowser::_handleBrowserDidUpdateState));
    center.addObserver(self, QRXWiFiUnconfiguredAccessoriesAdded,
        handle(&QRXWiFiUnconfiguredAccessoryBrowser::_handleNewAccessoriesNotification));
    center.addObserver(self, QRXWiFiUnconfiguredAccessoriesRemoved,
        handle(&QRXWiFiUnconfiguredAccessoryBrowser::_handleRemovedAccessoriesNotification));
    center.addObserver(self, QRXWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet,
        handle(&QRXWiFiUnconfiguredAccessoryBrowser::_handlePurgeAccessoriesSetNotification));

    std::string background;
    {
        auto& state = shared();
        std::lock_guard lock(state.mutex);
        // Copied out so that the shared mutex is not held while the observer is registered.
        background = state.didEnterBackgroundName;
    }
    debugLog("### %s", background.c_str());
    // With no name there is nothing to observe, and the search is then not stopped automatically
    // on entering the background. This must stay the last registration, or the early return would
    // skip those after it.
    if (background.empty())
        return;
    center.addObserver(self, background, [weakSelf](const vyra::Notification&) {
        if (auto browser = weakSelf.lock())
            browser->stopSearchingForUnconfiguredAccessories();
    });
}

// MARK: - Commands

void QRXWiFiUnconfiguredAccessoryBrowser::startSearchingForUnconfiguredAccessoriesMatchingPredicate(
    std::shared_ptr<const vyra::PredicateFilter> predicate)
{
    debugLog("QRX: Browser: startSearchingForAccessories");
    // Stored before the manager starts, so accessories reported during that call already meet the
    // new predicate. Records held from an earlier search are not filtered again, and the predicate
    // is kept even when there is no manager.
    setAccessorySearchPredicate(std::move(predicate));
    if (auto manager = sharedManager())
        manager->startSearchingForUnconfiguredAccessories();
}

// Called by the app and by the background notice. The known records and the predicate stay as they
// are; records leave only through the removal and purge handlers.
void QRXWiFiUnconfiguredAccessoryBrowser::stopSearchingForUnconfiguredAccessories()
{
    debugLog("QRX: Browser: stopSearchingForAccessories");
    if (auto manager = sharedManager())
        manager->stopSearchingForUnconfiguredAccessories();
}

void QRXWiFiUnconfiguredAccessoryBrowser::configureAccessoryWithConfigurationUIOnViewController(
    const QRXAccessoryPtr& accessory, const std::shared_ptr<vyra::ViewController>& viewController)
{
    debugLog("QRX: Browser: configureAccessory: %s", accessory ? accessory->description().c_str() : "(null)");
    bool observe;
    {
        std::lock_guard lock(m_mutex);
        // True only for the call that flips the flag. A second configure call before the finish
        // notice finds it set and adds no observer, so one notice does not reach the delegate
        // twice.
        observe = !std::exchange(m_observingFinished, true);
    }
    if (observe) {
        std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowser> weakSelf = sharedAs<QRXWiFiUnconfiguredAccessoryBrowser>();
        // Registered before the manager is asked, so a finish notice posted during that very call
        // is not missed.
        vyra::EventCenter::defaultCenter().addObserver(shared_from_this(),
            QRXWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory,
            [weakSelf](const vyra::Notification& notification) {
                if (auto browser = weakSelf.lock())
                    browser->_handleBrowserFinishedConfiguring(notification);
            });
    }
    if (auto manager = sharedManager())
        manager->configureAccessoryWithConfigurationUIOnViewController(accessory, viewController);
}

// MARK: - Fields

std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserDelegate> QRXWiFiUnconfiguredAccessoryBrowser::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate.lock();
}

void QRXWiFiUnconfiguredAccessoryBrowser::setDelegate(
    std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserDelegate> delegate)
{
    std::lock_guard lock(m_mutex);
    m_delegate = std::move(delegate);
}

QRXAccessorySetPtr QRXWiFiUnconfiguredAccessoryBrowser::unconfiguredAccessories() const
{
    std::lock_guard lock(m_mutex);
    // The caller gets its own set and can walk it without the lock while notices go on changing
    // the browser's set.
    return m_unconfiguredAccessories->copy();
}

std::shared_ptr<const vyra::PredicateFilter> QRXWiFiUnconfiguredAccessoryBrowser::accessorySearchPredicate() const
{
    std::lock_guard lock(m_mutex);
    return m_predicate;
}

void QRXWiFiUnconfiguredAccessoryBrowser::setAccessorySearchPredicate(
    std::shared_ptr<const vyra::PredicateFilter> predicate)
{
    std::lock_guard lock(m_mutex);
    m_predicate = std::move(predicate);
}

// MARK: - Notices

void QRXWiFiUnconfiguredAccessoryBrowser::tellDelegate(
    std::function<void(QRXWiFiUnconfiguredAccessoryBrowserDelegate&, const QRXBrowserPtr&)> call)
{
    // The strong reference keeps the browser alive until the queued call has run, so its last
    // release, and with it the destructor, can happen on the delegate queue. The delegate is
    // looked up when the call runs, so one set in the meantime receives it. The mutex is free
    // again by then, which lets the delegate call back into the browser.
    auto self = sharedAs<QRXWiFiUnconfiguredAccessoryBrowser>();
    m_delegateQueue->async([self, call = std::move(call)] {
        if (auto delegate = self->delegate())
            call(*delegate, self);
    });
}

// Always returns a new set, so changing it does not alter the one carried by the notice. Callers
// must not hold m_mutex, because reading the predicate locks it and the mutex is not recursive.
QRXAccessorySetPtr QRXWiFiUnconfiguredAccessoryBrowser::filtered(const vyra::Notification& notification) const
{
    auto found = notification.objectInfo.find(QRXWiFiUnconfiguredAccessoriesSet);
    // The class name is checked because the static_cast below does no check of its own. An absent
    // or foreign object counts as an empty set.
    if (found == notification.objectInfo.end() || !found->second || found->second->className() != "QRXAccessorySet")
        return QRXAccessorySet::create();
    const auto& set = static_cast<const QRXAccessorySet&>(*found->second);
    auto predicate = accessorySearchPredicate();
    return predicate ? set.filteredSetUsingPredicate(*predicate) : set.copy();
}

void QRXWiFiUnconfiguredAccessoryBrowser::_handleBrowserDidUpdateState(const vyra::Notification& notification)
{
    // A notice without the state key is reported to the delegate as state 0.
    long state = 0;
    if (auto found = notification.userInfo.find(QRXWiFiUnconfiguredAccessoryNotificationBrowserState);
        found != notification.userInfo.end())
        state = static_cast<long>(found->second.toInteger());
    debugLog("QRX: Browser: _handleBrowserDidUpdateState: %d", static_cast<int>(state));
    tellDelegate([state](auto& delegate, const QRXBrowserPtr& browser) {
        delegate.accessoryBrowserDidUpdateState(browser, state);
    });
}

void QRXWiFiUnconfiguredAccessoryBrowser::_handleNewAccessoriesNotification(const vyra::Notification& notification)
{
    // The delegate receives everything that passed the filter, not just what is new to the
    // browser. If A is held and the notice brings A and B, the set becomes A and B and both are
    // reported.
    auto found = filtered(notification);
    {
        std::lock_guard lock(m_mutex);
        m_unconfiguredAccessories->addObjectsFromSet(*found);
    }
    if (found->empty())
        return;
    tellDelegate([found](auto& delegate, const QRXBrowserPtr& browser) {
        delegate.accessoryBrowserDidFindUnconfiguredAccessories(browser, found);
    });
}

void QRXWiFiUnconfiguredAccessoryBrowser::_handleRemovedAccessoriesNotification(const vyra::Notification& notification)
{
    auto removed = filtered(notification);
    {
        std::lock_guard lock(m_mutex);
        // Removal works by content, so the notice may carry other objects than the ones held. The
        // delegate is given the notice's records, including any the browser did not hold.
        m_unconfiguredAccessories->minusSet(*removed);
    }
    if (removed->empty())
        return;
    tellDelegate([removed](auto& delegate, const QRXBrowserPtr& browser) {
        delegate.accessoryBrowserDidRemoveUnconfiguredAccessories(browser, removed);
    });
}

void QRXWiFiUnconfiguredAccessoryBrowser::_handlePurgeAccessoriesSetNotification(const vyra::Notification&)
{
    QRXAccessorySetPtr purged;
    {
        std::lock_guard lock(m_mutex);
        // Swapping in an empty set under the lock detaches the old one, so it can be described and
        // handed to the delegate without locking. Unlike the add and remove handlers, this one
        // calls the delegate even when the set is empty.
        purged = std::exchange(m_unconfiguredAccessories, QRXAccessorySet::create());
    }
    debugLog("QRX: Browser: _handlePurgeAccessoriesSetNotification. Purging: %s", purged->description().c_str());
    tellDelegate([purged](auto& delegate, const QRXBrowserPtr& browser) {
        delegate.accessoryBrowserDidRemoveUnconfiguredAccessories(browser, purged);
    });
}

void QRXWiFiUnconfiguredAccessoryBrowser::_handleBrowserFinishedConfiguring(const vyra::Notification& notification)
{
    {
        // The observer serves one finish notice. Clearing the flag lets the next configure call
        // register again.
        std::lock_guard lock(m_mutex);
        m_observingFinished = false;
    }
    vyra::EventCenter::defaultCenter().removeObserver(
        this, QRXWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory);
    // Stands in when the notice has no status, so the delegate does not mistake a missing value
    // for a real result.
    long status = QRXWiFiUnconfiguredAccessoryErrorUnexpectedCode;
    if (auto found = notification.userInfo.find(QRXWiFiUnconfiguredAccessoryBrowserConfigurationStatus);
        found != notification.userInfo.end())
        status = static_cast<long>(found->second.toInteger());
    // Stays null when the notice has no record or one of another class, so the delegate must
    // accept null. The record comes from the notice, not from the configure call, and the
    // browser's set is not changed here.
    QRXAccessoryPtr record;
    if (auto found = notification.objectInfo.find(QRXWiFiUnconfiguredAccessoryConfigured);
        found != notification.objectInfo.end() && found->second
        && found->second->className() == "QRXWiFiUnconfiguredAccessory")
        record = std::static_pointer_cast<QRXWiFiUnconfiguredAccessory>(found->second);
    tellDelegate([record, status](auto& delegate, const QRXBrowserPtr& browser) {
        delegate.accessoryBrowserDidFinishConfiguringAccessoryWithStatus(browser, record, status);
    });
}

}
