/*
 * Exposes a stored announcement as a mailbox item. The import writes keys such as title, createdAt
 * and unread, and the mailbox members read them back on each call, so a new import shows without
 * further steps. An announcement belongs to the inbox whether read or not, and has neither form
 * nor response behind it, hence the two null detail accessors.
 */
#pragma once

#include "feedback/core/mailboxes/PLXMailboxContent.h"
#include "feedback/core/model/PLXManagedFeedbackObject.h"

class PLXAnnouncement : public PLXManagedFeedbackObject, public PLXDetailMailboxContent {
public:
    std::string className() const override { return "PLXAnnouncement"; }
    static std::string entityName() { return "Announcement"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;

    // Mailbox members.
    int64_t mailboxID() override { return ID(); }
    vyra::ManagedObjectPtr mailboxProject() override { return objectForKey("project"); }
    std::string mailboxKind() override { return "Announcement"; }
    vyra::Value mailboxSortDate() override { return valueForKey("createdAt"); }
    bool shouldAppearInInbox() override { return true; }
    bool shouldAppearInDrafts() override { return false; }
    bool shouldAppearInSent() override { return false; }
    bool unread() override { return valueForKey("unread").toBool(); }
    std::optional<std::string> itemTitle() override;
    std::optional<std::string> itemSubtitle() override;
    std::string searchText() override { return ""; }
    std::string searchURL() override { return PLXSearchURLForObject(*this, mailboxKind(), m_searchURL); }
    std::optional<std::string> htmlToRender() override;
    std::shared_ptr<PLXBugForm> detailItemBugForm() override { return nullptr; }
    std::shared_ptr<PLXFormResponse> detailItemFormResponse() override { return nullptr; }

    std::set<std::string> keyPathsForValuesAffectingKey(const std::string& key) const override;

private:
    // A plain member, not a stored key: the import leaves it alone, and searchURL() hands it to
    // PLXSearchURLForObject on each call.
    std::string m_searchURL;
};
