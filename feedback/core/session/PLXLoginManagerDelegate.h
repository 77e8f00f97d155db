#pragma once

#include <cstdint>
#include <string>

// Told of every sign-in and sign-out of the portal session (the data manager).
class PLXLoginManagerDelegate {
public:
    virtual ~PLXLoginManagerDelegate() = default;
    virtual void didLogInWithUsernameParticipantID(const std::string& username, int64_t participantID) = 0;
    virtual void didLogOut() = 0;
};
