// The four mailboxes of a project and the survey items of the combined inbox.
#include "feedback/core/mailboxes/PLXInbox.h"
#include "feedback/core/mailboxes/PLXSurvey.h"
#include "feedback/core/model/PLXAnnouncement.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"

#include <algorithm>
#include <cctype>
#include <type_traits>

using PLXImport::localized;

namespace {

constexpr int64_t kSurveyRole = 1;

// Predicates take the project itself as the "%@" argument, so the shared pointer is cast up to
// ManagedObject first and then to the subject type the argument holds.
vyra::PredicateArgument subject(PLXProject& project)
{
    return std::static_pointer_cast<vyra::PredicateSubject>(project.sharedAs<vyra::ManagedObject>());
}

// A format that does not parse comes back as an error instead of a request. Callers pass the
// result straight to countOf or fetchOf, which log it, so they need no check of their own.
vyra::Result<vyra::FetchRequest> requestFor(
    const char* entity, const char* format, const std::vector<vyra::PredicateArgument>& arguments)
{
    auto predicate = vyra::PredicateFilter::withFormat(format, arguments);
    if (!predicate)
        return predicate.error();
    vyra::FetchRequest request;
    request.entity = entity;
    request.predicate = *predicate;
    return request;
}

// Every failure is logged and counts as 0, so a caller cannot tell a failed count from an empty
// mailbox.
int64_t countOf(PLXProject& project, const vyra::Result<vyra::FetchRequest>& request)
{
    auto context = project.managedObjectContext();
    if (!request || !context) {
        // The error is read only when the request failed; a good request can get here only because
        // the context is missing.
        PLX_LOG_ERROR("Count request error %s", request ? "no context" : request.error().description().c_str());
        return 0;
    }
    auto counted = context->countForFetchRequest(*request);
    if (!counted) {
        PLX_LOG_ERROR("Count request error %s", counted.error().description().c_str());
        return 0;
    }
    return *counted;
}

// The request is taken by value because the sort descriptors are written into it. A failure gives
// an empty list, as with countOf.
std::vector<vyra::ManagedObjectPtr> fetchOf(PLXProject& project, vyra::Result<vyra::FetchRequest> request,
    const std::vector<vyra::SortDescriptor>& sortDescriptors)
{
    auto context = project.managedObjectContext();
    if (!request || !context) {
        PLX_LOG_ERROR("Fetch request error %s", request ? "no context" : request.error().description().c_str());
        return {};
    }
    request->sortDescriptors = sortDescriptors;
    auto found = context->executeFetchRequest(*request);
    if (!found) {
        PLX_LOG_ERROR("Fetch request error %s", found.error().description().c_str());
        return {};
    }
    return *found;
}

// Sorts mailbox items by the descriptors' keys among the mailbox members ("mailboxSortDate", "ID", "itemTitle"),
// else by the stored value of that key. Done in memory: the members are no stored attributes, so the store
// could not sort by them.
template <typename Item>
void sortItems(std::vector<std::shared_ptr<Item>>& items, const std::vector<vyra::SortDescriptor>& sortDescriptors)
{
    // Without descriptors the items keep the order they were fetched in.
    if (sortDescriptors.empty())
        return;
    auto keyValue = [](Item& item, const std::string& key) -> vyra::Value {
        if (key == "mailboxSortDate")
            return item.mailboxSortDate();
        if (key == "ID")
            return vyra::Value(item.mailboxID());
        if (key == "itemTitle")
            return item.itemTitle() ? vyra::Value(*item.itemTitle()) : vyra::Value();
        // A survey is a wrapper around a form, so other keys are read from that form; the other
        // item types are asked directly.
        if constexpr (std::is_same_v<Item, PLXSurvey>)
            return item.bugForm()->valueForKey(key);
        else
            return item.valueForKey(key);
    };
    // Each item's keys are read once; a long list compares them many times.
    std::vector<std::pair<std::vector<vyra::Value>, std::shared_ptr<Item>>> keyed;
    keyed.reserve(items.size());
    for (auto& item : items) {
        std::vector<vyra::Value> keys;
        keys.reserve(sortDescriptors.size());
        for (auto& descriptor : sortDescriptors)
            keys.push_back(keyValue(*item, descriptor.key));
        keyed.emplace_back(std::move(keys), item);
    }
    // Descriptors are tried in order and the first difference decides. With date descending, then
    // ID ascending, two items of the same date fall through to the ID. Full ties return false,
    // which the sort needs for equal items, and being stable it leaves them in fetched order.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        for (size_t i = 0; i < sortDescriptors.size(); ++i) {
            int order = vyra::Value::compare(a.first[i], b.first[i]);
            if (order != 0)
                return sortDescriptors[i].ascending ? order < 0 : order > 0;
        }
        return false;
    });
    // The sorted pairs hold their own pointers, one per item, so overwriting the slots in place
    // loses none.
    for (size_t i = 0; i < keyed.size(); ++i)
        items[i] = std::move(keyed[i].second);
}

}

uint64_t PLXInbox::unreadCountForProject(PLXProject&)
{
    return 0;
}

PLXMailboxItems PLXInbox::inboxItemsForProject(PLXProject&, const std::vector<vyra::SortDescriptor>&)
{
    return {};
}

uint64_t PLXResponseInbox::unreadCountForProject(PLXProject& project)
{
    // The list below uses the same subclass request, so the count and the rows follow one
    // predicate.
    return static_cast<uint64_t>(countOf(project, fetchRequesForInboxItemsInProject(project)));
}

PLXMailboxItems PLXResponseInbox::inboxItemsForProject(
    PLXProject& project, const std::vector<vyra::SortDescriptor>& sortDescriptors)
{
    // Fetched with no sort descriptors on purpose: they may name mailbox members, which only
    // sortItems can resolve.
    auto responses = PLXImport::as<PLXFormResponse>(fetchOf(project, fetchRequesForInboxItemsInProject(project), {}));
    sortItems(responses, sortDescriptors);
    return PLXMailboxItems(responses.begin(), responses.end());
}

std::string PLXDraftsInbox::displayText() const
{
    return localized("DRAFTS_INBOX");
}

vyra::Result<vyra::FetchRequest> PLXDraftsInbox::fetchRequesForInboxItemsInProject(PLXProject& project)
{
    // Stage 0 keeps drafts apart from the outbox, which takes stages 1 to 5: an uncompleted
    // response leaves this list as soon as its stage becomes 1.
    return requestFor("FormResponse", "project = %@ AND completed = false AND localSubmissionStage = %@",
        { subject(project), vyra::Value(int64_t(0)) });
}

std::string PLXSubmittedInbox::displayText() const
{
    return localized("SUBMITTED_INBOX");
}

vyra::Result<vyra::FetchRequest> PLXSubmittedInbox::fetchRequesForInboxItemsInProject(PLXProject& project)
{
    // A completed response that still requires action is left out here, and out of the drafts too,
    // since those must be uncompleted. The submission stage is not tested.
    return requestFor(
        "FormResponse", "project = %@ AND completed = true AND requiresAction = false", { subject(project) });
}

std::string PLXOutbox::displayText() const
{
    return localized("OUTBOX_INBOX");
}

vyra::Result<vyra::FetchRequest> PLXOutbox::fetchRequesForInboxItemsInProject(PLXProject& project)
{
    vyra::Array stages;
    // Both ends are included, so the list is 1, 2, 3, 4, 5. The outbox goes by stage alone and
    // does not look at completed.
    for (int64_t stage = 1; stage <= 5; ++stage)
        stages.push_back(vyra::Value(stage));
    return requestFor(
        "FormResponse", "project = %@ AND localSubmissionStage IN %@", { subject(project), vyra::Value(stages) });
}

std::string PLXCombinedInbox::displayText() const
{
    return localized("COMBINED_INBOX");
}

uint64_t PLXCombinedInbox::unreadCountForProject(PLXProject& project)
{
    // The two counts fail separately: 3 unread announcements and a failed survey count still give
    // 3.
    auto announcements
        = countOf(project, requestFor("Announcement", "project = %@ AND unread = true", { subject(project) }));
    // Any response, even an unfinished one, takes a form out of this count.
    auto surveys = countOf(project,
        requestFor("BugForm", "(project = %@ AND role = %@ AND formResponses.@count == 0)",
            { subject(project), vyra::Value(kSurveyRole) }));
    return static_cast<uint64_t>(announcements + surveys);
}

PLXMailboxItems PLXCombinedInbox::inboxItemsForProject(
    PLXProject& project, const std::vector<vyra::SortDescriptor>& sortDescriptors)
{
    PLXMailboxItems items;
    // Checked up front because the surveys come from the project's fetched property rather than
    // through fetchOf, which has its own context check.
    if (!project.managedObjectContext()) {
        PLX_LOG_ERROR("Fetch request error %s", "no context");
        return items;
    }
    auto announcements = PLXImport::as<PLXAnnouncement>(
        fetchOf(project, requestFor("Announcement", "project = %@", { subject(project) }), {}));
    // Announcements and surveys are sorted apart and then joined, so a survey updated today still
    // comes after an announcement from last year.
    sortItems(announcements, sortDescriptors);
    items.insert(items.end(), announcements.begin(), announcements.end());
    std::vector<std::shared_ptr<PLXSurvey>> surveys;
    // Each call wraps the forms anew, so the survey objects of two calls differ even for the same
    // form. No response is passed; each survey looks for its own when asked.
    for (auto& form : PLXImport::as<PLXBugForm>(project.fetchedObjectsForKey("surveys")))
        surveys.push_back(std::make_shared<PLXSurvey>(form));
    sortItems(surveys, sortDescriptors);
    items.insert(items.end(), surveys.begin(), surveys.end());
    return items;
}

// The form must not be null, since the methods use it without a check. The response may be null;
// one given here is used as it is and no search is made.
PLXSurvey::PLXSurvey(std::shared_ptr<PLXBugForm> bugForm, std::shared_ptr<PLXFormResponse> formResponse)
    : m_bugForm(std::move(bugForm))
    , m_formResponse(std::move(formResponse))
{
}

// Looks up the response on first need and keeps it. A miss is not remembered, so each later call
// fetches again and can find a response made in the meantime. No context, a failed fetch or an
// empty result gives null.
std::shared_ptr<PLXFormResponse> PLXSurvey::formResponse()
{
    if (m_formResponse)
        return m_formResponse;
    auto context = m_bugForm->managedObjectContext();
    auto request = requestFor("FormResponse", "bugForm = %@",
        { std::static_pointer_cast<vyra::PredicateSubject>(m_bugForm->sharedAs<vyra::ManagedObject>()) });
    if (!context || !request)
        return nullptr;
    auto found = context->executeFetchRequest(*request);
    if (found && !found->empty())
        m_formResponse = std::dynamic_pointer_cast<PLXFormResponse>(found->back());
    return m_formResponse;
}

// Surveys are equal when they share the same form object and either both have no response or their
// responses have the same ID. Comparing may fetch, which is why neither side is const.
bool PLXSurvey::operator==(PLXSurvey& other)
{
    if (m_bugForm != other.m_bugForm)
        return false;
    auto mine = formResponse();
    auto theirs = other.formResponse();
    if (!mine || !theirs)
        return !mine && !theirs;
    return mine->ID() == theirs->ID();
}

// Tests the form's related responses in memory, without a fetch request. A format that does not
// parse gives false, the same answer as no match.
bool PLXSurvey::someResponseMatches(const char* format, const std::vector<vyra::PredicateArgument>& arguments)
{
    auto predicate = vyra::PredicateFilter::withFormat(format, arguments);
    if (!predicate)
        return false;
    auto responses = m_bugForm->objectsForKey("formResponses");
    return std::any_of(responses.begin(), responses.end(),
        [&](const vyra::ManagedObjectPtr& response) { return (*predicate)->evaluateWithObject(*response); });
}

bool PLXSurvey::canTake()
{
    // A repeating survey, or one without responses, can be taken whatever repeatPer says.
    if (m_bugForm->valueForKey("shouldRepeat").toBool() || m_bugForm->objectsForKey("formResponses").empty())
        return true;
    std::string repeatPer = m_bugForm->valueForKey("repeatPer").toString();
    // Lower-cased so that "Build" and "build" match. The unsigned char parameter matters: tolower
    // is undefined for negative char values.
    std::transform(repeatPer.begin(), repeatPer.end(), repeatPer.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Per build, only a completed response with the current build string blocks: one completed on
    // another build leaves the survey open. With any other repeatPer, an empty one included, a
    // single completed response closes it. Unfinished responses never block.
    if (repeatPer == "build")
        return !someResponseMatches(
            "buildString = %@ AND isCompleted = YES", { vyra::Value(PLXSharedConstants::swVers()) });
    return !someResponseMatches("isCompleted = YES");
}

std::string PLXSurvey::surveyActionText()
{
    // A response that is found decides the text alone; the checks below run only when there is
    // none.
    if (auto response = formResponse())
        return localized(response->completed() ? "SURVEY_COMPLETED" : "SURVEY_CONTINUE_BUTTON");
    if (!canTake())
        return localized("SURVEY_COMPLETED");
    if (someResponseMatches("isCompleted = NO"))
        return localized("SURVEY_CONTINUE_BUTTON");
    if (someResponseMatches("isCompleted = YES"))
        return localized("SURVEY_TAKE_AGAIN_BUTTON");
    return localized("SURVEY_TAKE_BUTTON");
}

int64_t PLXSurvey::mailboxID()
{
    // The ID moves from the form's to the response's once a response is found, in step with
    // mailboxKind, so an ID needs its kind to be read correctly.
    auto response = formResponse();
    return response ? response->ID() : m_bugForm->ID();
}

vyra::ManagedObjectPtr PLXSurvey::mailboxProject()
{
    return m_bugForm->objectForKey("project");
}

std::string PLXSurvey::mailboxKind()
{
    return formResponse() ? "SurveyResponse" : "Survey";
}

vyra::Value PLXSurvey::mailboxSortDate()
{
    return m_bugForm->valueForKey("updatedAt");
}

bool PLXSurvey::shouldAppearInDrafts()
{
    // With no response the survey belongs to neither drafts nor sent; with one, completed picks
    // exactly one of the two.
    auto response = formResponse();
    return response && !response->completed();
}

bool PLXSurvey::shouldAppearInSent()
{
    auto response = formResponse();
    return response && response->completed();
}

bool PLXSurvey::unread()
{
    // An unfinished response does not make the survey read; only a completed one does.
    return shouldAppearInInbox() && !someResponseMatches("isCompleted = YES");
}

std::optional<std::string> PLXSurvey::itemTitle()
{
    auto name = m_bugForm->valueForKey("name");
    if (name.isString() && !name.string().empty())
        return name.string();
    // An empty name falls back to the general survey title, while a name that is not text, such as
    // null, gives no title at all.
    if (name.isString())
        return localized("SURVEY");
    return std::nullopt;
}

std::optional<std::string> PLXSurvey::itemSubtitle()
{
    return localized("SURVEY");
}

std::string PLXSurvey::searchURL()
{
    // Object and kind both follow formResponse, so a response's identity goes with
    // "SurveyResponse" and a form's with "Survey".
    if (auto response = formResponse())
        return PLXSearchURLForObject(*response, mailboxKind(), m_searchURL);
    return PLXSearchURLForObject(*m_bugForm, mailboxKind(), m_searchURL);
}

std::optional<std::string> PLXSurvey::htmlToRender()
{
    auto text = m_bugForm->valueForKey("text");
    // Unlike the title, an empty text is returned as it is; only a value that is not text gives
    // nothing to render.
    return text.isString() ? std::optional<std::string>(text.string()) : std::nullopt;
}
