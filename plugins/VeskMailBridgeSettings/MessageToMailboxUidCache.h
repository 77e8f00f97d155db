#pragma once

#include "platform/mail/MailboxUid.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Remembers the mailbox of each stored message by the message's mailbox identifier, so a list of messages
// looks each mailbox up once. Main thread.
class MessageToMailboxUidCache {
public:
    // A message as the cache sees it: a stored message has a mailbox identifier; any message can name its
    // mailbox (none when it has lost it).
    struct Message {
        std::optional<std::string> storedMailboxIdentifier;
        std::function<vyra::MailboxUidPtr()> mailbox;
    };

    vyra::MailboxUidPtr mailboxForMessage(const Message& message);
    void removeAllObjects() { m_mailboxCache.clear(); }
    size_t count() const { return m_mailboxCache.size(); }

private:
    std::map<std::string, vyra::MailboxUidPtr> m_mailboxCache;
};
