/*
 * Holds the passcode in memory as an optional string behind one mutex, where an absent value means
 * that no passcode is set.
 */
#include "platform/system/PasscodeKeyBag.h"

namespace vyra {

PasscodeKeyBag& PasscodeKeyBag::shared()
{
    static PasscodeKeyBag bag;
    return bag;
}

bool PasscodeKeyBag::isPasscodeSet() const
{
    std::lock_guard lock(m_mutex);
    return m_passcode.has_value();
}

void PasscodeKeyBag::setPasscode(std::string_view passcode)
{
    std::lock_guard lock(m_mutex);
    if (passcode.empty())
        m_passcode.reset();
    else
        m_passcode = std::string(passcode);
}

bool PasscodeKeyBag::verifyPasscode(std::string_view attempt) const
{
    std::lock_guard lock(m_mutex);
    // With no passcode set, even an empty attempt fails.
    if (!m_passcode)
        return false;
    const std::string& stored = *m_passcode;
    // Differences are gathered over the full stored length with no early exit. Unequal lengths
    // start the result at 1, so "1234" against "12345" fails although the four compared bytes
    // match. Positions past the attempt's end compare with 0.
    unsigned char difference = stored.size() == attempt.size() ? 0 : 1;
    for (size_t i = 0; i < stored.size(); ++i)
        difference |= static_cast<unsigned char>(stored[i] ^ (i < attempt.size() ? attempt[i] : 0));
    return difference == 0;
}

}
