#pragma once

#include "feedback/core/mailboxes/PLXMailboxContent.h"
#include "platform/store/ObjectContext.h"

#include <memory>
#include <vector>

class PLXProject;

enum PLXMailboxType : int32_t {
    PLXMailboxTypeDrafts = 0,
    PLXMailboxTypeCombinedInbox = 1,
    PLXMailboxTypeSubmitted = 2,
    PLXMailboxTypeOutbox = 3,
};

using PLXMailboxItems = std::vector<std::shared_ptr<PLXMailboxContent>>;

// One mailbox of a project: its title, icon (a named image of the app), unread count and sorted items, read
// from the project's own context.
class PLXInbox {
public:
    virtual ~PLXInbox() = default;
    virtual int32_t type() const { return PLXMailboxTypeDrafts; }
    virtual std::string displayText() const { return ""; }
    virtual std::string icon() const { return "vyra-drafts"; }
    virtual uint64_t unreadCountForProject(PLXProject& project);
    virtual PLXMailboxItems inboxItemsForProject(
        PLXProject& project, const std::vector<vyra::SortDescriptor>& sortDescriptors);
};

// The mailboxes of responses: the items one fetch request finds, every one counted as unread.
class PLXResponseInbox : public PLXInbox {
public:
    uint64_t unreadCountForProject(PLXProject& project) override;
    PLXMailboxItems inboxItemsForProject(
        PLXProject& project, const std::vector<vyra::SortDescriptor>& sortDescriptors) override;
    virtual vyra::Result<vyra::FetchRequest> fetchRequesForInboxItemsInProject(PLXProject& project) = 0;
};

class PLXDraftsInbox : public PLXResponseInbox {
public:
    int32_t type() const override { return PLXMailboxTypeDrafts; }
    std::string displayText() const override;
    std::string icon() const override { return "vyra-drafts"; }
    vyra::Result<vyra::FetchRequest> fetchRequesForInboxItemsInProject(PLXProject& project) override;
};

class PLXSubmittedInbox : public PLXResponseInbox {
public:
    int32_t type() const override { return PLXMailboxTypeSubmitted; }
    std::string displayText() const override;
    std::string icon() const override { return "vyra-sent"; }
    vyra::Result<vyra::FetchRequest> fetchRequesForInboxItemsInProject(PLXProject& project) override;
};

class PLXOutbox : public PLXResponseInbox {
public:
    int32_t type() const override { return PLXMailboxTypeOutbox; }
    std::string displayText() const override;
    std::string icon() const override { return "vyra-outbox"; }
    vyra::Result<vyra::FetchRequest> fetchRequesForInboxItemsInProject(PLXProject& project) override;
};

// Announcements, then the project's surveys.
class PLXCombinedInbox : public PLXInbox {
public:
    int32_t type() const override { return PLXMailboxTypeCombinedInbox; }
    std::string displayText() const override;
    std::string icon() const override { return "vyra-inbox"; }
    // Unread announcements plus survey forms nobody answered; a count that fails counts 0 (logged).
    uint64_t unreadCountForProject(PLXProject& project) override;
    PLXMailboxItems inboxItemsForProject(
        PLXProject& project, const std::vector<vyra::SortDescriptor>& sortDescriptors) override;
};
