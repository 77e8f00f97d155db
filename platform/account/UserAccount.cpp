/*
 * Holds one account's data, with the identifier and type fixed at construction and everything else
 * in a single guarded state. Getters return copies or a shared pointer, so callers never hold a
 * reference into that state.
 */
#include "platform/account/UserAccount.h"

namespace vyra {

UserAccount::UserAccount(std::string identifier, std::string accountType, std::string username)
    : m_identifier(std::move(identifier))
    , m_accountType(std::move(accountType))
    , m_state(State { std::move(username), {}, {}, {}, {} })
{
}

std::string UserAccount::username() const
{
    return m_state.get(&State::username);
}

void UserAccount::setUsername(std::string username)
{
    m_state.set(&State::username, std::move(username));
}

std::string UserAccount::accountIdentifier() const
{
    return m_state.get(&State::accountIdentifier);
}

void UserAccount::setAccountIdentifier(std::string value)
{
    m_state.set(&State::accountIdentifier, std::move(value));
}

std::string UserAccount::personID() const
{
    return m_state.get(&State::personID);
}

void UserAccount::setPersonID(std::string value)
{
    m_state.set(&State::personID, std::move(value));
}

std::shared_ptr<UserAccountCredential> UserAccount::credential() const
{
    return m_state.get(&State::credential);
}

void UserAccount::setCredential(std::shared_ptr<UserAccountCredential> credential)
{
    m_state.set(&State::credential, std::move(credential));
}

Dictionary UserAccount::properties() const
{
    return m_state.get(&State::properties);
}

// Adds or overwrites the given keys and leaves others in place.
void UserAccount::mergeProperties(const Dictionary& properties)
{
    // One access covers the dictionary and the two mirrored fields, so they change together.
    m_state.with([&](State& s) {
        for (auto& [key, value] : properties)
            s.properties[key] = value;
        // Only strings are mirrored: a personID of "42" updates the field as well, while the
        // number 42 lands in the properties alone. The mirroring is one-way, as setPersonID leaves
        // the properties untouched.
        if (auto it = properties.find("personID"); it != properties.end() && it->second.isString())
            s.personID = it->second.string();
        if (auto it = properties.find("accountIdentifier"); it != properties.end() && it->second.isString())
            s.accountIdentifier = it->second.string();
    });
}

std::string UserAccount::description() const
{
    // Built from the constant members, so it needs no access to the guarded state.
    return m_identifier + " (" + m_accountType + ")";
}

}
