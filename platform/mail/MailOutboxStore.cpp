/*
 * Keeps two process-wide mail objects, each behind its own mutex: an outbox that records which
 * account a waiting message belongs to, and a serial queue that runs named tasks. Adding a message
 * records only the account's identifier and leaves the outbox mailbox as it is.
 */
#include "platform/mail/MailOutboxStore.h"

#include "platform/runtime/TaskQueues.h"

#include <algorithm>

namespace vyra {

MailOutboxStore& MailOutboxStore::shared()
{
    static MailOutboxStore store;
    return store;
}

MailOutboxStore::MailOutboxStore()
    : m_mailbox(std::make_shared<MailboxUid>("Outbox", MailboxUid::kOutbox))
{
}

bool MailOutboxStore::hasMessageOfAccount(const std::string& accountUniqueIdentifier) const
{
    std::lock_guard lock(m_lock);
    return std::find(m_messageAccounts.begin(), m_messageAccounts.end(), accountUniqueIdentifier)
        != m_messageAccounts.end();
}

void MailOutboxStore::addMessage(const std::string& accountUniqueIdentifier)
{
    std::lock_guard lock(m_lock);
    // One entry per message, so an account with two messages waiting is listed twice.
    m_messageAccounts.push_back(accountUniqueIdentifier);
}

void MailOutboxStore::removeAllMessages()
{
    std::lock_guard lock(m_lock);
    m_messageAccounts.clear();
}

MailTaskQueue& MailTaskQueue::shared()
{
    static MailTaskQueue queue;
    return queue;
}

// Priority and the cancelable flag are accepted but have no effect on the order.
void MailTaskQueue::addTask(std::string name, int, bool, std::function<void()> task)
{
    static const TaskQueuePtr queue = TaskQueues::createSerial("com.quelm.mail.tasks");
    {
        // The lock covers only the list of names and is released before the task is handed over,
        // so a task may itself add tasks or read the names.
        std::lock_guard lock(m_lock);
        m_names.push_back(std::move(name));
    }
    queue->async(std::move(task));
}

std::vector<std::string> MailTaskQueue::addedTaskNames() const
{
    std::lock_guard lock(m_lock);
    return m_names;
}

void MailTaskQueue::clearAddedTaskNames()
{
    std::lock_guard lock(m_lock);
    // Forgets the names only; tasks already queued still run.
    m_names.clear();
}

}
