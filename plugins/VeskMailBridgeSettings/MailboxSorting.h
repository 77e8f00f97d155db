#pragma once

#include "MailboxHierarchyTree.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/mail/MailAccount.h"
#include "platform/ui/Image.h"

#include <memory>
#include <vector>

// What a list of mailboxes may hide. Without a client nothing is hidden.
class MailboxListClient {
public:
    virtual ~MailboxListClient() = default;
    virtual bool shouldHideInbox() { return false; }
    virtual bool shouldHideNotesForAccount(const vyra::MailAccountPtr&) { return false; }
    // The account's outbox once known; called on the mail task queue.
    virtual void shouldReloadMailboxesWithOutbox(const vyra::MailboxUidPtr&) { }
};
using MailboxListClientPtr = std::shared_ptr<MailboxListClient>;

// An account's mailboxes in the phone mail app's order: the specials at the top (inbox, drafts, outbox, sent,
// trash, archive, junk), each followed by the folders inside it, then the user's folders depth first.
namespace MailboxSorting {

// Queues "LoadOutboxTask" on the mail task queue: the client hears of the outbox when it holds a message of
// the account. The client is not kept alive by the task.
void loadOutbox(const vyra::MailAccountPtr& account, const MailboxListClientPtr& client);

std::vector<vyra::MailboxUidPtr> allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(
    const vyra::MailAccountPtr& account, bool includeLocals, const MailboxListClientPtr& client);
std::shared_ptr<MailboxHierarchyTree> treeOfAllMailboxUidsSortedWithSpecialsAtTopIncludingLocals(
    const vyra::MailAccountPtr& account, bool includeLocals, const MailboxListClientPtr& client,
    const vyra::MailboxUidPtr& outbox);
// The generic folders only; "Notes" is hidden at the top level when the account keeps notes.
std::shared_ptr<MailboxHierarchyTree> treeOfAllGenericMailboxes(const vyra::MailAccountPtr& account);

}

namespace MailboxUtilities {

// The icon of a mailbox kind, tinted blue; made once per kind for the process (the first bundle asked wins).
vyra::ImagePtr iconFromBundle(const std::shared_ptr<vyra::ResourceBundle>& bundle, int64_t kind);
// The number of ancestors between the mailbox and its account's root.
uint32_t level(const vyra::MailboxUidPtr& mailbox);

}
