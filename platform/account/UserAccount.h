#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/Guarded.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {

// The secret an account is signed in with. It is never written to a log or a description.
class UserAccountCredential {
public:
    explicit UserAccountCredential(std::string password)
        : m_password(std::move(password))
    {
    }
    const std::string& password() const { return m_password; }

private:
    std::string m_password;
};

// One account of the phone's account store. Thread-safe.
class UserAccount : public Object {
public:
    static constexpr const char* kTypeCloud = "cloud";

    UserAccount(std::string identifier, std::string accountType, std::string username);
    std::string className() const override { return "UserAccount"; }

    const std::string& identifier() const { return m_identifier; }
    const std::string& accountType() const { return m_accountType; }
    std::string username() const;
    void setUsername(std::string username);
    // The service's stable identifier of the account; empty when it has none.
    std::string accountIdentifier() const;
    void setAccountIdentifier(std::string value);
    // The person ID the service gives the account holder.
    std::string personID() const;
    void setPersonID(std::string value);
    std::shared_ptr<UserAccountCredential> credential() const;
    void setCredential(std::shared_ptr<UserAccountCredential> credential);
    Dictionary properties() const;
    void mergeProperties(const Dictionary& properties);

    // "<identifier> (<type>)": what a log may show of an account.
    std::string description() const;

private:
    struct State {
        std::string username;
        std::string accountIdentifier;
        std::string personID;
        std::shared_ptr<UserAccountCredential> credential;
        Dictionary properties;
    };
    const std::string m_identifier;
    const std::string m_accountType;
    Guarded<State> m_state;
};

using UserAccountPtr = std::shared_ptr<UserAccount>;

}
