/*
 * Serves the add-on list from a property list file and plays out installs and removals as timed
 * state changes. Requests and fetches run on one serial queue; a request reads the file, resolves
 * the app, writes the first state, answers the caller and schedules the last state. The mutex
 * guards the observers, the pending failure and the always-install settings, but not the file.
 * Queued tasks hold a plain this, so an installer must outlive its queued work, as the static
 * shared one does.
 */
#include "platform/watch/WatchAddOnInstaller.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/CrossProcessNotify.h"

#include <filesystem>

namespace vyra {

namespace {

// The app key of an app named by its key or its watch app's bundle identifier.
std::optional<std::string> appKeyFor(const Dictionary& applications, const std::string& identifier)
{
    // An exact app key wins over a bundle identifier, so the scan runs only when no key matches.
    if (applications.contains(identifier))
        return identifier;
    for (const auto& [key, info] : applications) {
        if (info[WatchAddOnInstaller::kWatchAppBundleIDKey].toString() == identifier)
            return key;
    }
    return std::nullopt;
}

Result<Dictionary> readApplications()
{
    auto path = ContainerPaths::resolve(ContainerPaths::libraryPath(WatchAddOnInstaller::kInstalledApplicationsFile));
    std::error_code ec;
    // No file means that nothing is installed yet, which is a valid empty list; a file that can't
    // be read or holds no dictionary is an error.
    if (!std::filesystem::exists(path, ec))
        return Dictionary {};
    auto list = PropertyListCodec::readFile(path);
    if (!list.ok())
        return list.error();
    if (!list.value().isDictionary())
        return Error::withDescription(kPlatformErrorDomain, kErrorParse, "installed applications: no dictionary");
    return list.value().dictionary();
}

}

std::shared_ptr<WatchAddOnInstaller> WatchAddOnInstaller::sharedDeviceConnection()
{
    static auto connection = std::make_shared<WatchAddOnInstaller>();
    return connection;
}

WatchAddOnInstaller::WatchAddOnInstaller()
    : m_queue(TaskQueues::createSerial("com.quelm.vesk.addons"))
{
}

void WatchAddOnInstaller::fetchInstalledApplications(ApplicationsCompletion completion)
{
    if (!completion)
        return;
    m_queue->async([completion] {
        auto applications = readApplications();
        if (!applications.ok()) {
            completion({}, applications.error());
            return;
        }
        completion(std::move(applications.value()), std::nullopt);
    });
}

// Runs on the caller's thread. The folder is created before the write, and the event is posted
// only after a successful write, so listeners in other processes find the new list.
Status WatchAddOnInstaller::setInstalledApplications(const Dictionary& applications)
{
    auto path = ContainerPaths::resolve(ContainerPaths::libraryPath(kInstalledApplicationsFile));
    ContainerPaths::ensureDirectory(path.parent_path());
    Status written = PropertyListCodec::writeFile(Value(applications), path, PropertyListCodec::Format::Binary);
    if (!written.ok())
        return written;
    return CrossProcessNotify::post(kApplicationsUpdatedNotification);
}

void WatchAddOnInstaller::installApplication(const std::string& identifier, RequestCompletion completion)
{
    request(identifier, kInstalling, kInstalled, std::move(completion));
}

void WatchAddOnInstaller::removeApplication(const std::string& identifier, RequestCompletion completion)
{
    request(identifier, kRemoving, kNotInstalled, std::move(completion));
}

void WatchAddOnInstaller::failNextRequest(Error error)
{
    std::lock_guard lock(m_mutex);
    m_nextFailure = std::move(error);
}

void WatchAddOnInstaller::request(
    const std::string& identifier, int64_t first, int64_t last, RequestCompletion completion)
{
    std::optional<Error> failure;
    {
        std::lock_guard lock(m_mutex);
        // The failure is taken when the request is made, not when its task runs, and is cleared in
        // the same step. After failNextRequest(), installing A and then B fails A and lets B
        // proceed.
        failure = std::exchange(m_nextFailure, std::nullopt);
    }
    m_queue->async([this, identifier, first, last, failure, completion] {
        // Wraps the completion because callers may pass none.
        auto finish = [&completion](std::optional<int64_t> state, std::optional<Error> error) {
            if (completion)
                completion(state, std::move(error));
        };
        if (failure) {
            finish(std::nullopt, failure);
            return;
        }
        auto applications = readApplications();
        if (!applications.ok()) {
            finish(std::nullopt, applications.error());
            return;
        }
        auto appKey = appKeyFor(applications.value(), identifier);
        if (!appKey) {
            finish(std::nullopt, Error::withDescription(kErrorDomain, kErrorUnknownApp, "no add-on app " + identifier));
            return;
        }
        // The first state is written and observers hear it before the completion runs. An install
        // reports 1, completes with 1, and reports 2 after kStepSeconds; a removal goes through 4
        // to 0 in the same way.
        moveToState(*appKey, first);
        finish(first, std::nullopt);
        std::string key = *appKey;
        m_queue->asyncAfter(kStepSeconds, [this, key, last] { moveToState(key, last); });
    });
}

void WatchAddOnInstaller::moveToState(const std::string& appKey, int64_t state)
{
    // Reads the list again at each step, so changes made to it between the two steps are kept. An
    // app that has left the list is not added back, but observers are still told the state.
    auto applications = readApplications();
    if (applications.ok() && applications.value().contains(appKey)) {
        Dictionary updated = applications.value();
        Dictionary info = updated[appKey].dictionary();
        info[kInstallStateKey] = Value(state);
        updated[appKey] = Value(std::move(info));
        (void)setInstalledApplications(updated);
    }
    // Observers are called from a copy with the mutex free, so they may add or remove observers
    // themselves.
    std::map<int, Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        observers = m_observers;
    }
    for (const auto& [token, observer] : observers)
        observer(appKey, state);
}

int WatchAddOnInstaller::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    int token = m_nextToken++;
    m_observers[token] = std::move(observer);
    return token;
}

void WatchAddOnInstaller::removeObserver(int token)
{
    std::lock_guard lock(m_mutex);
    m_observers.erase(token);
}

void WatchAddOnInstaller::fetchAlwaysInstall(std::function<void(bool)> completion)
{
    std::optional<double> delay;
    {
        std::lock_guard lock(m_mutex);
        // The delay is fixed when the question is asked, but the preference is read when the
        // answer is due: setting it to true during the wait makes the answer true.
        delay = m_alwaysInstallAnswerDelay;
    }
    if (!completion || !delay)
        return;
    m_queue->asyncAfter(*delay, [this, completion] { completion(alwaysInstall()); });
}

void WatchAddOnInstaller::setAlwaysInstall(bool alwaysInstall)
{
    std::lock_guard lock(m_mutex);
    m_alwaysInstall = alwaysInstall;
}

bool WatchAddOnInstaller::alwaysInstall() const
{
    std::lock_guard lock(m_mutex);
    return m_alwaysInstall;
}

// Affects later fetches only; one already waiting keeps its delay.
void WatchAddOnInstaller::setAlwaysInstallAnswerDelay(std::optional<double> seconds)
{
    std::lock_guard lock(m_mutex);
    m_alwaysInstallAnswerDelay = seconds;
}

}
