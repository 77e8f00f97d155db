#pragma once

#include "platform/foundation/Value.h"
#include "platform/store/ManagedObject.h"

#include <memory>
#include <optional>
#include <string>

class PLXBugForm;
class PLXFormResponse;

// An item of a mailbox list: a report, an announcement or a survey.
class PLXMailboxContent {
public:
    virtual ~PLXMailboxContent() = default;
    virtual int64_t mailboxID() = 0;
    virtual vyra::ManagedObjectPtr mailboxProject() = 0;
    virtual std::string mailboxKind() = 0;
    virtual vyra::Value mailboxSortDate() = 0;
    virtual bool shouldAppearInInbox() = 0;
    virtual bool shouldAppearInDrafts() = 0;
    virtual bool shouldAppearInSent() = 0;
    virtual bool unread() = 0;
    virtual std::optional<std::string> itemTitle() = 0;
    virtual std::optional<std::string> itemSubtitle() = 0;
    virtual std::string searchText() = 0;
    virtual std::string searchURL() = 0;
};

// An item that opens into a detail page.
class PLXDetailMailboxContent : public PLXMailboxContent {
public:
    virtual std::optional<std::string> htmlToRender() = 0;
    virtual std::shared_ptr<PLXBugForm> detailItemBugForm() = 0;
    virtual std::shared_ptr<PLXFormResponse> detailItemFormResponse() = 0;
};

// "plxobj://<kind>/<last component of the object's identity URI>", made once per object in memory.
std::string PLXSearchURLForObject(const vyra::ManagedObject& object, const std::string& kind, std::string& cache);
