#pragma once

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

private:
    PasscodeKeyBag() = default;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_passcode;
};

}
