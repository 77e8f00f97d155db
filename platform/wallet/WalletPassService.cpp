/*
 * Holds the state and helpers the wallet screens share: logging, recorded reports, preference
 * writes, string lookups and access to the simulated watch's passes. The card maximum and the
 * install flag are process-wide atomics, while one mutex guards both record lists. Preference
 * writes store, synchronise and then notify, stopping at the first failure of the first two steps.
 * Pass identifiers are read on the caller's thread and delivered on a global queue.
 */
#include "platform/wallet/WalletPassService.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"

#include <atomic>
#include <map>
#include <mutex>

namespace vyra {

namespace {

// Both lists are touched only under this mutex, and readers get copies, so no reference to a list
// leaves the lock.
struct Records {
    std::mutex mutex;
    std::vector<std::string> assertions;
    std::vector<std::string> savedLogs;
};

Records& records()
{
    // A function-local static is built on first use, and its initialisation is thread-safe, so
    // callers do not depend on the order of static initialisation.
    static Records r;
    return r;
}

constexpr int64_t kDefaultMaximumPaymentCards = 8;
std::atomic<int64_t> s_maximumPaymentCards { kDefaultMaximumPaymentCards };
std::atomic<bool> s_internalInstall { false };

// A missing key comes back unchanged, so looking up "NEW_KEY" without an entry shows "NEW_KEY" on
// screen rather than an empty label.
std::string lookUp(const std::map<std::string, std::string, std::less<>>& table, const std::string& key)
{
    auto it = table.find(key);
    return it == table.end() ? key : it->second;
}

}

std::string WalletPassService::syncedSettingsChangedNotificationName()
{
    return "com.vyra.wallet.syncedSettingsChanged";
}

Error WalletPassService::communicationError()
{
    return Error::withDescription(kCommunicationErrorDomain, kErrorCommunication, "The watch did not answer.");
}

std::string WalletPassService::passUniqueID(const std::string& passTypeIdentifier, const std::string& serialNumber)
{
    // Type "a.b" and serial "42" give "a.b/42". Neither part is checked or escaped, so use the
    // result as a whole key instead of splitting it.
    return passTypeIdentifier + "/" + serialNumber;
}

int64_t WalletPassService::maximumPaymentCards()
{
    return s_maximumPaymentCards;
}

void WalletPassService::setMaximumPaymentCards(int64_t maximum)
{
    s_maximumPaymentCards = maximum;
}

const TaskQueuePtr& WalletPassService::serviceQueue()
{
    // One serial queue serves all passes, so their download tasks run one after another and a slow
    // progress callback holds up the rest.
    static TaskQueuePtr queue = TaskQueues::createSerial("com.vyra.wallet.service");
    return queue;
}

bool WalletPassService::isInternalInstall()
{
    return s_internalInstall;
}

void WalletPassService::setInternalInstall(bool internal)
{
    s_internalInstall = internal;
}

// Common path of log() and logError(). It consumes args, so the caller must pair va_start with
// va_end and not read args afterwards.
void WalletPassService::logv(bool error, const char* format, va_list args)
{
    SystemConsoleLog::logv(error ? LogLevel::Error : LogLevel::Info, kLogSubsystem, format, args);
}

void WalletPassService::log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logv(false, format, args);
    va_end(args);
}

void WalletPassService::logError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logv(true, format, args);
    va_end(args);
}

void WalletPassService::reportAssertion(const std::string& text)
{
    // The text goes through "%s" so that percent signs in it are not read as format directives.
    // Logging before taking the lock keeps the mutex held only for the append.
    logError("Assertion: %s", text.c_str());
    std::lock_guard lock(records().mutex);
    records().assertions.push_back(text);
}

void WalletPassService::saveLogs(const std::string& reason)
{
    log("Saving logs: %s", reason.c_str());
    std::lock_guard lock(records().mutex);
    records().savedLogs.push_back(reason);
}

std::vector<std::string> WalletPassService::assertionReports()
{
    std::lock_guard lock(records().mutex);
    return records().assertions;
}

std::vector<std::string> WalletPassService::savedLogReasons()
{
    std::lock_guard lock(records().mutex);
    return records().savedLogs;
}

// Splits the values so that one store call gets both writes and removals: LogAPI = true with
// LogIPC = null sets the first key and removes the second.
Status WalletPassService::setDefaultsValues(
    const std::string& domain, const Dictionary& values, const char* notification)
{
    auto store = PrefsDomainStore::forDomain(domain);
    std::vector<std::string> removed;
    Dictionary set;
    for (const auto& [key, value] : values) {
        if (value.isNull())
            removed.push_back(key);
        else
            set[key] = value;
    }
    auto written = store->setObjectsForKeys(set, removed);
    if (!written.ok())
        return written;
    // Synchronising comes before the notification so that a listener in another process that reads
    // the domain on being notified finds the new values. A failure here returns without notifying,
    // and nothing rolls back the earlier write.
    if (auto synced = store->synchronize(); !synced.ok())
        return synced;
    // A null name means no notification. The result of the post is dropped, so a failed post still
    // counts as a successful write.
    if (notification)
        (void)CrossProcessNotify::post(notification);
    return {};
}

Status WalletPassService::setManagedDefaults(const Dictionary& values, const char* notification)
{
    return setDefaultsValues(kManagedDomain, values, notification);
}

std::string WalletPassService::localizedPaymentString(const std::string& key)
{
    // The "%@" in PROVISIONING_ERROR is returned as it stands; the caller has to fill it in.
    static const std::map<std::string, std::string, std::less<>> table {
        { "PASSCODE_REQUIRED_ALERT_TITLE", "Passcode Required" },
        { "COULD_NOT_SET_UP_TITLE", "Could Not Set Up Card" },
        { "COULD_NOT_SET_UP_MESSAGE", "An error occurred while setting up the card. Try again later." },
        { "COULD_NOT_CONNECT_TITLE", "Could Not Connect" },
        { "COULD_NOT_CONNECT_MESSAGE", "Check your internet connection and try again." },
        { "ADD_CARD_TITLE", "Add Card" },
        { "ADD_CARD_MESSAGE", "Add a credit or debit card to use on your watch." },
        { "ADD_CARD_CONTINUE", "Next" },
        { "CARD_ELIGIBILITY_ISSUE", "This card is not eligible for the watch." },
        { "PROVISIONING_ERROR", "The card could not be added: %@" },
    };
    return lookUp(table, key);
}

std::string WalletPassService::localizedString(const std::string& key)
{
    static const std::map<std::string, std::string, std::less<>> table {
        { "CANCEL", "Cancel" },
        { "OK_BUTTON_TITLE", "OK" },
        { "PAYMENT_CARDS", "Cards" },
        { "PASSES", "Passes" },
        { "DEFAULT_CARD", "Default Card" },
        { "ADD_CARD_BUTTON", "Add Credit or Debit Card" },
        { "NO_CARDS", "No cards on the watch" },
        { "REMOVE_CARD", "Remove Card" },
        { "CARD_NUMBER", "Card Number" },
        { "RESTRICTED_MODE", "Cards cannot be added while the watch's wallet is restricted." },
    };
    return lookUp(table, key);
}

void WalletPassService::resetForTesting()
{
    // Only the state kept in this file is reset. Passes on a paired watch and tasks already queued
    // are left alone.
    s_maximumPaymentCards = kDefaultMaximumPaymentCards;
    s_internalInstall = false;
    std::lock_guard lock(records().mutex);
    records().assertions.clear();
    records().savedLogs.clear();
}

std::shared_ptr<SimulatedWatch> WalletPassService::pairedSimulatedWatch()
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto paired = registry->pairedDevices();
    // With several paired devices, only the first in the registry's list is used.
    return paired.empty() ? nullptr : registry->watchForDevice(paired.front());
}

void WalletPassService::paymentPassUniqueIdentifiers(std::function<void(std::vector<std::string>)> completion)
{
    auto watch = pairedSimulatedWatch();
    // This is a snapshot: passes changed after this point do not show in the answer. No paired
    // watch and a watch without passes both give an empty list.
    std::vector<std::string> passes = watch ? watch->paymentPassIdentifiers() : std::vector<std::string> {};
    // Even though the answer is already known, it is delivered asynchronously, so callers must not
    // expect the completion to have run on return.
    TaskQueues::global()->async([completion = std::move(completion), passes = std::move(passes)] {
        if (completion)
            completion(passes);
    });
}

void WalletPassService::setPaymentPassesOnWatch(SimulatedWatch& watch, std::vector<std::string> uniqueIdentifiers)
{
    watch.setPaymentPassIdentifiers(std::move(uniqueIdentifiers));
    // Posted after the store, so an observer that queries the watch from its handler gets the new
    // list. It is posted on every call, even when the identifiers are the same as before.
    EventCenter::defaultCenter().post(kPaymentPassesChangedNotification);
}

}
