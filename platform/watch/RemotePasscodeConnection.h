#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace vyra {

class RemotePasscodeConnection;

// Callbacks of a remote passcode connection, on a platform queue (any thread).
class RemotePasscodeConnectionDelegate {
public:
    virtual ~RemotePasscodeConnectionDelegate() = default;
    virtual void remotePasscodeActionCompletedWithSuccessError(
        RemotePasscodeConnection&, bool, const std::optional<Error>&)
    {
    }
    virtual void remoteWatchStateDidChange(
        RemotePasscodeConnection&, bool /*hasPasscode*/, bool /*isLocked*/, bool /*isUnlockOnly*/)
    {
    }
    virtual void unlockConnectionRemoteDeviceDidUnlock(RemotePasscodeConnection&) { }
};

// Asks the paired watch to perform passcode actions that the user completes on the watch, and reports the
// watch's passcode state.
class RemotePasscodeConnection : public Object {
public:
    enum Action : int32_t {
        kActionCancel = 0,
        kActionCreatePasscode = 1,
        kActionChangePasscode = 2,
        kActionRemovePasscode = 3,
        kActionEnableUnlock = 4,
    };

    static constexpr const char* kUnlockingErrorDomain = "com.vyra.watchpasscode.unlocking";
    enum UnlockingErrorCode : int64_t {
        kErrorActionFailed = 1,
        kErrorWatchLocked = 2,
        kErrorBusy = 5,
    };
    // The watch could not be reached at all.
    static constexpr const char* kConnectionErrorDomain = "com.vyra.watchpasscode.connection";
    static constexpr int64_t kErrorUnreachable = 1;

    static std::shared_ptr<RemotePasscodeConnection> create(std::weak_ptr<RemotePasscodeConnectionDelegate> delegate);
    ~RemotePasscodeConnection() override;
    std::string className() const override { return "RemotePasscodeConnection"; }

    void setDelegate(std::weak_ptr<RemotePasscodeConnectionDelegate>);
    void performActionWithPasscodeType(int32_t action, int32_t passcodeType);
    void removeUnlockPairing();
    void removeLockout(std::function<void(bool success, std::optional<Error>)> completion);
    using StateCompletion
        = std::function<void(bool hasPasscode, bool isLocked, bool isUnlockOnly, std::optional<Error>)>;
    void remoteDeviceState(StateCompletion completion);
    // The simulation: state queries go unanswered while set (a watch that never replies).
    static void setStateQueriesSilent(bool silent);

private:
    class Listener;
    RemotePasscodeConnection() = default;
    void attach();
    void completeAction(uint64_t generation, bool success, std::optional<Error> error);
    void callDelegate(std::function<void(RemotePasscodeConnectionDelegate&, RemotePasscodeConnection&)>);

    std::mutex m_mutex;
    std::weak_ptr<RemotePasscodeConnectionDelegate> m_delegate;
    std::shared_ptr<Listener> m_listener;
    std::optional<int32_t> m_pendingAction;
    uint64_t m_generation = 0;
};

}
