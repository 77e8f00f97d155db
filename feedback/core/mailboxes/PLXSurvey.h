#pragma once

#include "feedback/core/mailboxes/PLXMailboxContent.h"
#include "platform/foundation/PredicateFilter.h"

#include <memory>

class PLXBugForm;
class PLXFormResponse;

// A survey form as a mailbox item, with the response shown for it.
class PLXSurvey : public PLXDetailMailboxContent {
public:
    explicit PLXSurvey(std::shared_ptr<PLXBugForm> bugForm, std::shared_ptr<PLXFormResponse> formResponse = nullptr);

    std::shared_ptr<PLXBugForm> bugForm() const { return m_bugForm; }
    // The given response; without one, the last of the form's responses (looked for again while none).
    std::shared_ptr<PLXFormResponse> formResponse();

    bool operator==(PLXSurvey& other);

    bool canTake();
    std::string surveyActionText();

    int64_t mailboxID() override;
    vyra::ManagedObjectPtr mailboxProject() override;
    std::string mailboxKind() override;
    vyra::Value mailboxSortDate() override;
    bool shouldAppearInInbox() override { return !formResponse(); }
    bool shouldAppearInDrafts() override;
    bool shouldAppearInSent() override;
    bool unread() override;
    std::optional<std::string> itemTitle() override;
    std::optional<std::string> itemSubtitle() override;
    std::string searchText() override { return ""; }
    std::string searchURL() override;
    std::optional<std::string> htmlToRender() override;
    std::shared_ptr<PLXBugForm> detailItemBugForm() override { return m_bugForm; }
    std::shared_ptr<PLXFormResponse> detailItemFormResponse() override { return formResponse(); }

private:
    // Whether some response of the form matches the predicate format (with its arguments).
    bool someResponseMatches(const char* format, const std::vector<vyra::PredicateArgument>& arguments = {});

    std::shared_ptr<PLXBugForm> m_bugForm;
    std::shared_ptr<PLXFormResponse> m_formResponse;
    std::string m_searchURL;
};
