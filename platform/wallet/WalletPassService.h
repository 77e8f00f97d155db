#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"

#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyra {

class SimulatedWatch;

// The wallet service: a connection to its companion agent for the payment passes on the paired watch, and the
// service-wide facts, names and records its screens and callers share (error domains, events, logging, the
// watch's screen facts, the defaults setters, the strings tables). Answers arrive on a global queue; callers
// hop to the main queue themselves.
class WalletPassService : public Object {
public:
    // In-process event posted (on the posting thread) when the watch's passes change.
    static constexpr const char* kPaymentPassesChangedNotification = "com.vyra.wallet.paymentPassesChanged";
    // In-process events of the wallet framework: its preferences changed; the pass library changed.
    static constexpr const char* kPreferencesDidChangeNotification = "com.vyra.wallet.preferencesDidChange";
    static constexpr const char* kPassLibraryDidChangeNotification = "com.vyra.wallet.passLibraryDidChange";
    // Cross-process: the shared payment web service context was stored anew.
    static constexpr const char* kSharedPaymentWebServiceChangedNotification
        = "com.vyra.wallet.sharedPaymentWebServiceChanged";
    // The event of the synced wallet settings (callers ask for the name).
    static std::string syncedSettingsChangedNotificationName();

    // The service's own failures: the watch cannot be reached.
    static constexpr const char* kErrorDomain = "com.vyra.wallet";
    enum ErrorCode : int64_t { kErrorWatchUnreachable = -1 };
    // A request to the watch or the agent went unanswered or failed.
    static constexpr const char* kCommunicationErrorDomain = "com.vyra.wallet.communication";
    enum CommunicationErrorCode : int64_t { kErrorCommunication = 1 };
    static Error communicationError();

    static constexpr const char* kPaymentPassTypeIdentifier = "com.quelm.walbo.paymentpass";
    // The unique ID of the pass of a type and serial number.
    static std::string passUniqueID(const std::string& passTypeIdentifier, const std::string& serialNumber);
    // The paired watch's screen: its scale and the suffix of its assets.
    static double watchScreenScale() { return 2.0; }
    static std::string watchAssetSuffix() { return "~vesk"; }
    // How many payment cards a watch may hold; 0 means no maximum.
    static int64_t maximumPaymentCards();
    static void setMaximumPaymentCards(int64_t maximum);
    // The queue the service reports asset downloads on.
    static const TaskQueuePtr& serviceQueue();
    // Whether this is an internal install of the platform (a developer build).
    static bool isInternalInstall();
    static void setInternalInstall(bool internal);

    // The service's log: the system log under kLogSubsystem.
    static constexpr const char* kLogSubsystem = "com.vyra.wallet";
    static void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The assertion reporter and the log saver, recorded (tests read what they were told).
    static void reportAssertion(const std::string& text);
    static void saveLogs(const std::string& reason);
    static std::vector<std::string> assertionReports();
    static std::vector<std::string> savedLogReasons();

    // The defaults setters: values written into a phone domain (null removes a key), then the notification
    // posted system-wide; the managed setter writes the platform's managed domain.
    static constexpr const char* kAnyApplicationDomain = ".GlobalPreferences";
    static constexpr const char* kLoggingEnabledKey = "VyraWalletLoggingEnabled";
    static constexpr const char* kLoggingTopicsKey = "VyraWalletLoggingTopics";
    static constexpr const char* kGlobalPreferencesChangedNotification = "com.vyra.wallet.globalPreferencesChanged";
    static constexpr const char* kPaymentCardDomain = "com.vyra.wallet.paymentcard";
    static constexpr const char* kLogAPDUKey = "LogAPDU";
    static constexpr const char* kLogAPIKey = "LogAPI";
    static constexpr const char* kLogTSMKey = "LogTSM";
    static constexpr const char* kLogIPCKey = "LogIPC";
    static constexpr const char* kPaymentCardPreferencesChangedNotification
        = "com.vyra.wallet.paymentcard.preferencesChanged";
    static constexpr const char* kManagedDomain = "com.vyra.managed";
    static constexpr const char* kSupportLogLevelKey = "VyraSupportLogLevel";
    static constexpr const char* kLoggingDefaultsChangedNotification = "com.vyra.support.loggingDefaultsChanged";
    static Status setDefaultsValues(const std::string& domain, const Dictionary& values, const char* notification);
    static Status setManagedDefaults(const Dictionary& values, const char* notification);

    // The service's strings: the payment strings and the general ones (the key itself when missing).
    static std::string localizedPaymentString(const std::string& key);
    static std::string localizedString(const std::string& key);

    static void resetForTesting();

    static std::shared_ptr<WalletPassService> create() { return std::make_shared<WalletPassService>(); }
    std::string className() const override { return "WalletPassService"; }

    // The unique identifiers of the payment passes on the paired watch (none without a paired watch).
    void paymentPassUniqueIdentifiers(std::function<void(std::vector<std::string>)> completion);

    // The paired simulated watch (none without one).
    static std::shared_ptr<SimulatedWatch> pairedSimulatedWatch();
    // The simulation: the watch now holds these payment passes; the change event follows.
    static void setPaymentPassesOnWatch(SimulatedWatch& watch, std::vector<std::string> uniqueIdentifiers);

private:
    static void logv(bool error, const char* format, va_list args);
};

}
