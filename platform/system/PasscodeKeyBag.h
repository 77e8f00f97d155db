#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vyra {

// The phone's passcode key bag: whether the phone has a passcode, and checking one the user types. The
// passcode itself never leaves it (nothing reads it back, nothing logs it).
class PasscodeKeyBag {
public:
    static PasscodeKeyBag& shared();

    bool isPasscodeSet() const;
    // Sets the phone's passcode (the system's settings, tests); an empty passcode removes it.
    void setPasscode(std::string_view passcode);
    // Compares in time independent of where the texts differ; false when no passcode is set.
    bool verifyPasscode(std::string_view attempt) const;

    // A device-lock assertion keeps the device from locking while it is held: until it is released (the
    // holder drops it) or its time-out on the platform clock lapses, whichever comes first. The key bag may
    // refuse one; then none is answered.
    enum class AssertionKind { RemoteProfile };
    class DeviceLockAssertion {
    public:
        explicit DeviceLockAssertion(AssertionKind kind);
        ~DeviceLockAssertion();
        DeviceLockAssertion(const DeviceLockAssertion&) = delete;
        DeviceLockAssertion& operator=(const DeviceLockAssertion&) = delete;
        AssertionKind kind() const { return m_kind; }
        bool isHeld() const;

    private:
        friend class PasscodeKeyBag;
        AssertionKind m_kind;
        std::shared_ptr<bool> m_held;
    };
    std::unique_ptr<DeviceLockAssertion> createDeviceLockAssertion(AssertionKind kind, double timeoutSeconds);
    // Assertions held now (released and lapsed ones not counted).
    int heldAssertionCount() const;
    void setRefusesAssertions(bool refuses);

private:
    PasscodeKeyBag() = default;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_passcode;
};

}
