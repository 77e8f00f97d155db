#pragma once

#include "platform/mail/MailboxUid.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vyra {

// The phone mail app's outbox: messages waiting to be sent, each of one account, kept in one outbox mailbox
// (kind 6). Made on first use. Thread-safe.
class MailOutboxStore {
public:
    static MailOutboxStore& shared();

    const MailboxUidPtr& mailbox() const { return m_mailbox; }
    bool hasMessageOfAccount(const std::string& accountUniqueIdentifier) const;
    void addMessage(const std::string& accountUniqueIdentifier);
    void removeAllMessages();

private:
    MailOutboxStore();
    mutable std::mutex m_lock;
    MailboxUidPtr m_mailbox;
    std::vector<std::string> m_messageAccounts;
};

// The mail framework's shared task queue: named tasks run in the order added on one serial queue. The names of
// the tasks added are kept for tests.
class MailTaskQueue {
public:
    static MailTaskQueue& shared();

    void addTask(std::string name, int priority, bool cancelable, std::function<void()> task);
    std::vector<std::string> addedTaskNames() const;
    void clearAddedTaskNames();

private:
    MailTaskQueue() = default;
    mutable std::mutex m_lock;
    std::vector<std::string> m_names;
};

}
