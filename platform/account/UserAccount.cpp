#include "platform/account/UserAccount.h"

namespace vyra {

UserAccount::UserAccount(std::string identifier, std::string accountType, std::string username)
    : m_identifier(std::move(identifier))
    , m_accountType(std::move(accountType))
    , m_username(std::move(username))
{
}

std::string UserAccount::username() const
{
    std::lock_guard lock(m_mutex);
    return m_username;
}

void UserAccount::setUsername(std::string username)
{
    std::lock_guard lock(m_mutex);
    m_username = std::move(username);
}

std::string UserAccount::accountIdentifier() const
{
    std::lock_guard lock(m_mutex);
    return m_accountIdentifier;
}

void UserAccount::setAccountIdentifier(std::string value)
{
    std::lock_guard lock(m_mutex);
    m_accountIdentifier = std::move(value);
}

std::string UserAccount::personID() const
{
    std::lock_guard lock(m_mutex);
    return m_personID;
}

void UserAccount::setPersonID(std::string value)
{
    std::lock_guard lock(m_mutex);
    m_personID = std::move(value);
}

std::shared_ptr<UserAccountCredential> UserAccount::credential() const
{
    std::lock_guard lock(m_mutex);
    return m_credential;
}

void UserAccount::setCredential(std::shared_ptr<UserAccountCredential> credential)
{
    std::lock_guard lock(m_mutex);
    m_credential = std::move(credential);
}

Dictionary UserAccount::properties() const
{
    std::lock_guard lock(m_mutex);
    return m_properties;
}

void UserAccount::mergeProperties(const Dictionary& properties)
{
    std::lock_guard lock(m_mutex);
    for (auto& [key, value] : properties)
        m_properties[key] = value;
    if (auto it = properties.find("personID"); it != properties.end() && it->second.isString())
        m_personID = it->second.string();
    if (auto it = properties.find("accountIdentifier"); it != properties.end() && it->second.isString())
        m_accountIdentifier = it->second.string();
}

std::string UserAccount::description() const
{
    return m_identifier + " (" + m_accountType + ")";
}

}
