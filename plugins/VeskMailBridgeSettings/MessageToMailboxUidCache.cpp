#include "MessageToMailboxUidCache.h"

vyra::MailboxUidPtr MessageToMailboxUidCache::mailboxForMessage(const Message& message)
{
    if (!message.storedMailboxIdentifier)
        return message.mailbox ? message.mailbox() : nullptr;
    if (auto found = m_mailboxCache.find(*message.storedMailboxIdentifier); found != m_mailboxCache.end())
        return found->second;
    auto mailbox = message.mailbox ? message.mailbox() : nullptr;
    // A missing mailbox is not remembered, so a later lookup asks again.
    if (mailbox)
        m_mailboxCache[*message.storedMailboxIdentifier] = mailbox;
    return mailbox;
}
