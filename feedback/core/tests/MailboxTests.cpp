// The four mailboxes of a project, survey items and announcements as mailbox items, on a store filled from
// portal JSON.
#include "feedback/core/mailboxes/PLXInbox.h"
#include "feedback/core/mailboxes/PLXSurvey.h"
#include "feedback/core/model/PLXAnnouncement.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "platform/foundation/DeviceInfo.h"

namespace {

// A bug form with one response (a listed draft gets the stage 0 of a new response) in each of the reader's lists and a
// second draft, four survey forms (one answered), and two announcements.
const char* kProject = R"({"id":3,"project_name":"P","status":"Active",
  "announcements":[{"id":1,"title":"","body":"<p>Hi</p>","created_at":"2020-01-02T00:00:00Z","acknowledged?":false},
                   {"id":2,"title":"Old","created_at":"2020-01-01T00:00:00Z","acknowledged?":true}],
  "forms":[
    {"id":5,"form_type":"Bug","is_active":1,"question_groups":[],
     "form_responses":{"pending_info":[{"id":70}],"complete":[{"id":71,"feedback_ident":123}],"draft":[{"id":72},{"id":73}]}},
    {"id":20,"form_type":"Quality","form_role":"Survey","name":"","repeat_per":"Build","text":"<p>Q</p>",
     "updated_at":"2020-01-05T00:00:00Z","question_groups":[]},
    {"id":21,"form_type":"Quality","form_role":"Survey","name":"Weekly","should_repeat":1,
     "updated_at":"2020-01-03T00:00:00Z","question_groups":[]},
    {"id":22,"form_type":"Quality","form_role":"Survey","name":"Answered","repeat_per":"Release",
     "updated_at":"2020-01-04T00:00:00Z","question_groups":[],"form_responses":{"complete":[{"id":90,"build":"14A1"}]}},
    {"id":23,"form_type":"Profile","form_role":"Survey","name":"Profile",
     "updated_at":"2020-01-01T00:00:00Z","question_groups":[]}]})";

// Fills the store with the project above and keeps one mailbox of each kind. The mailboxes get the
// project with each call, so the same objects serve a test while it changes the stored responses.
class MailboxTest : public FeedbackStoreTest {
protected:
    MailboxTest()
    {
        // The device's build decides which survey responses count as being for this build. It is
        // set before the cached constants are reset, so that the next read of them finds 14B72 and
        // not an older value.
        EXPECT_TRUE(vyra::DeviceInfo::setBuildVersion("14B72").ok());
        PLXSharedConstants::resetCachedValues();
        m_project = import <PLXProject>("Project", json(kProject));
        EXPECT_TRUE(m_context->save().ok());
    }
    // The dynamic cast gives null when the stored object is of another class, so a wrong pairing
    // of T and entity name shows up as a null pointer.
    template <typename T> std::shared_ptr<T> fetch(const char* entity, int64_t id)
    {
        return std::dynamic_pointer_cast<T>(PLXData::sharedInstance()->fetchEntityWithRemoteID(entity, id));
    }
    // Reduces a mailbox to its item IDs in the order the mailbox returned them, so one comparison
    // checks both content and sorting.
    std::vector<int64_t> ids(PLXInbox& inbox, const std::vector<vyra::SortDescriptor>& sort = { { "remoteID", true } })
    {
        std::vector<int64_t> found;
        for (auto& item : inbox.inboxItemsForProject(*m_project, sort))
            found.push_back(item->mailboxID());
        return found;
    }
    std::shared_ptr<PLXFormResponse> surveyResponse(PLXBugForm& form, bool completed, const char* build)
    {
        // Makes a response and links it to its form, but neither saves it nor gives it an ID.
        // Callers do that where they need it.
        auto response
            = std::dynamic_pointer_cast<PLXFormResponse>(m_context->insertNewObjectForEntityForName("FormResponse"));
        response->setValueForKey(Value(completed), "completed");
        response->setValueForKey(Value(build), "buildString");
        response->setObjectForKey(form.sharedAs<vyra::ManagedObject>(), "bugForm");
        return response;
    }

    std::shared_ptr<PLXProject> m_project;
    PLXDraftsInbox m_drafts;
    PLXSubmittedInbox m_submitted;
    PLXOutbox m_outbox;
    PLXCombinedInbox m_combined;
};

}

TEST_F(MailboxTest, TheMailboxesThemselves)
{
    struct Case {
        PLXInbox* inbox;
        int32_t type;
        const char* text;
        const char* icon;
    } cases[] = {
        { &m_drafts, 0, "Drafts", "vyra-drafts" },
        { &m_combined, 1, "Inbox", "vyra-inbox" },
        { &m_submitted, 2, "Submitted", "vyra-sent" },
        { &m_outbox, 3, "Outbox", "vyra-outbox" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.inbox->type(), c.type);
        EXPECT_EQ(c.inbox->displayText(), c.text);
        EXPECT_EQ(c.inbox->icon(), c.icon);
    }
    // The plain base class shares type 0 and the icon with the drafts mailbox, so the type alone
    // does not tell them apart. It has no text, counts nothing and lists nothing.
    PLXInbox base;
    EXPECT_EQ(base.type(), 0);
    EXPECT_EQ(base.displayText(), "");
    EXPECT_EQ(base.icon(), "vyra-drafts");
    EXPECT_EQ(base.unreadCountForProject(*m_project), 0u);
    EXPECT_TRUE(base.inboxItemsForProject(*m_project, {}).empty());
}

TEST_F(MailboxTest, OneResponseThroughTheStages)
{
    // Response 73 is the second draft of the bug form; it moves between the mailboxes while 72, 71
    // and 90 stay where they are.
    auto response = fetch<PLXFormResponse>("FormResponse", 73);
    ASSERT_TRUE(response);
    // An unfinished response is a draft at stage 0 and belongs to the outbox from 1 to 5; a
    // completed one at stage 0 is submitted. In each row 73 is in exactly one of the three lists.
    // Response 70, which waits for information, is in none of them.
    struct Case {
        int64_t stage;
        bool completed;
        std::vector<int64_t> drafts, outbox, submitted;
    } cases[] = {
        { 0, false, { 72, 73 }, {}, { 71, 90 } },
        { 1, false, { 72 }, { 73 }, { 71, 90 } },
        { 2, false, { 72 }, { 73 }, { 71, 90 } },
        { 3, false, { 72 }, { 73 }, { 71, 90 } },
        { 4, false, { 72 }, { 73 }, { 71, 90 } },
        { 5, false, { 72 }, { 73 }, { 71, 90 } },
        { 0, true, { 72 }, {}, { 71, 73, 90 } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.stage) + (c.completed ? " completed" : ""));
        response->setValueForKey(Value(c.stage), "localSubmissionStage");
        response->setValueForKey(Value(c.completed), "completed");
        ASSERT_TRUE(m_context->save().ok());
        EXPECT_EQ(ids(m_drafts), c.drafts);
        EXPECT_EQ(ids(m_outbox), c.outbox);
        EXPECT_EQ(ids(m_submitted), c.submitted);
        // For these three mailboxes the unread count is simply the number of items, whatever has
        // been opened.
        EXPECT_EQ(m_drafts.unreadCountForProject(*m_project), c.drafts.size());
        EXPECT_EQ(m_outbox.unreadCountForProject(*m_project), c.outbox.size());
        EXPECT_EQ(m_submitted.unreadCountForProject(*m_project), c.submitted.size());
    }
    // The last row left 71, 73 and 90 submitted; a falling sort must turn that order round, which
    // shows that the caller's sort is used.
    EXPECT_EQ(ids(m_submitted, { { "remoteID", false } }), (std::vector<int64_t> { 90, 73, 71 }));
}

TEST_F(MailboxTest, TheCombinedInbox)
{
    // Announcements by date, newest first, then the surveys by their forms' dates.
    auto items = m_combined.inboxItemsForProject(*m_project, { { "mailboxSortDate", false } });
    std::vector<std::string> order;
    for (auto& item : items)
        order.push_back(item->mailboxKind() + " " + std::to_string(item->mailboxID()));
    // The sort works within each group, not across them: survey 20 of 5 January still comes after
    // announcement 2 of 1 January. Form 22 has an answer, so it is listed as its response 90, but
    // keeps its place by the form's date, 4 January, between 20 and 21.
    EXPECT_EQ(order,
        (std::vector<std::string> {
            "Announcement 1", "Announcement 2", "Survey 20", "SurveyResponse 90", "Survey 21", "Survey 23" }));
    // The unread announcement and the three survey forms nobody answered.
    EXPECT_EQ(m_combined.unreadCountForProject(*m_project), 4u);
    // Announcement 2 was acknowledged and form 22 answered, so the 4 were announcement 1 and forms
    // 20, 21 and 23. Marking the announcement as read leaves the three surveys.
    fetch<PLXAnnouncement>("Announcement", 1)->setValueForKey(Value(false), "unread");
    ASSERT_TRUE(m_context->save().ok());
    EXPECT_EQ(m_combined.unreadCountForProject(*m_project), 3u);

    auto fresh = fetch<PLXAnnouncement>("Announcement", 1);
    EXPECT_EQ(fresh->itemTitle().value_or("none"), "Announcement") << "an empty title";
    EXPECT_EQ(fresh->itemSubtitle().value_or("none"), "Announcement");
    EXPECT_EQ(fresh->htmlToRender().value_or("none"), "<p>Hi</p>");
    EXPECT_TRUE(fresh->shouldAppearInInbox());
    EXPECT_FALSE(fresh->shouldAppearInDrafts() || fresh->shouldAppearInSent());
    EXPECT_EQ(fresh->mailboxProject(), m_project);
    EXPECT_FALSE(fresh->detailItemBugForm() || fresh->detailItemFormResponse());
    auto old = fetch<PLXAnnouncement>("Announcement", 2);
    // A null title differs from an empty one: the empty title of announcement 1 is replaced by
    // "Announcement", while null passes through as no title.
    old->setValueForKey(Value(), "title");
    EXPECT_FALSE(old->itemTitle()) << "a missing title stays missing";
    // The address must be the same each time it is asked for, and differ between items.
    EXPECT_EQ(fresh->searchURL(), fresh->searchURL());
    EXPECT_NE(fresh->searchURL(), old->searchURL());
    EXPECT_EQ(fresh->searchURL().rfind("plxobj://Announcement/", 0), 0u);
}

TEST_F(MailboxTest, SurveyItems)
{
    auto answered = fetch<PLXBugForm>("BugForm", 22);
    auto unnamed = fetch<PLXBugForm>("BugForm", 20);
    // Given the form alone, the survey finds the form's response by itself. From then on its kind
    // and ID come from response 90, while the title still comes from the form.
    PLXSurvey sent(answered);
    ASSERT_TRUE(sent.formResponse());
    EXPECT_EQ(sent.formResponse()->ID(), 90);
    EXPECT_EQ(sent.mailboxKind(), "SurveyResponse");
    EXPECT_EQ(sent.mailboxID(), 90);
    EXPECT_TRUE(sent.shouldAppearInSent());
    EXPECT_FALSE(sent.shouldAppearInInbox());
    EXPECT_FALSE(sent.unread());
    EXPECT_EQ(sent.itemTitle().value_or("none"), "Answered");
    EXPECT_EQ(sent.surveyActionText(), "Completed");

    // Form 20 has no response, so kind and ID fall back to the form, and the item is unread and
    // stays in the inbox.
    PLXSurvey open(unnamed);
    EXPECT_FALSE(open.formResponse());
    EXPECT_EQ(open.mailboxKind(), "Survey");
    EXPECT_EQ(open.mailboxID(), 20);
    EXPECT_TRUE(open.shouldAppearInInbox());
    EXPECT_TRUE(open.unread());
    EXPECT_EQ(open.itemTitle().value_or("none"), "Survey") << "a form without a name";
    EXPECT_EQ(open.itemSubtitle().value_or("none"), "Survey");
    EXPECT_EQ(open.htmlToRender().value_or("none"), "<p>Q</p>");
    EXPECT_EQ(open.mailboxSortDate(), unnamed->valueForKey("updatedAt"));
    EXPECT_EQ(open.mailboxProject(), m_project);
    EXPECT_EQ(open.searchText(), "");
    EXPECT_EQ(open.surveyActionText(), "Take Survey");
    EXPECT_EQ(open.searchURL(), open.searchURL());
    EXPECT_EQ(open.searchURL().rfind("plxobj://Survey/", 0), 0u);
    EXPECT_NE(open.searchURL(), sent.searchURL());

    // A second object for the same form must be equal to the first: surveys are compared by form
    // and response, not by identity.
    PLXSurvey again(unnamed);
    EXPECT_TRUE(open == again) << "the same form, no responses";
    EXPECT_FALSE(open == sent);
    // An unfinished response beside the completed 90. It gets an ID by hand because it did not
    // come from the portal, and is passed in explicitly so that the survey uses it rather than
    // choosing one.
    auto other = surveyResponse(*answered, false, "14B72");
    other->setID(91);
    PLXSurvey withOther(answered, other);
    EXPECT_FALSE(sent == withOther) << "responses with other IDs";
    // The action text follows the response: none gives "Take Survey", an unfinished one "Continue
    // Survey", a completed one "Completed".
    EXPECT_EQ(withOther.surveyActionText(), "Continue Survey");
    EXPECT_TRUE(withOther.shouldAppearInDrafts());
}

TEST_F(MailboxTest, WhoMayTakeASurvey)
{
    auto form = fetch<PLXBugForm>("BugForm", 20);
    // A form that repeats can be taken regardless of its responses. Otherwise a completed response
    // blocks it: per build just when it is for the device's build, 14B72, and per release whatever
    // its build, as 14A1 shows. Unfinished responses do not block. The lower-case "build" row
    // shows that case does not matter.
    struct Case {
        const char* name;
        const char* repeatPer;
        bool shouldRepeat;
        std::vector<std::pair<bool, const char*>> responses; // completed, build
        bool canTake;
    } cases[] = {
        { "no responses", "Build", false, {}, true },
        { "repeats", "Build", true, { { true, "14B72" } }, true },
        { "completed for another build", "Build", false, { { true, "14A1" } }, true },
        { "completed for this build", "build", false, { { true, "14A1" }, { true, "14B72" } }, false },
        { "begun for this build", "Build", false, { { false, "14B72" } }, true },
        { "completed once, per release", "Release", false, { { true, "14A1" } }, false },
        { "begun, per release", "Release", false, { { false, "14A1" } }, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows use form 20, so the responses of the row before must go first; a completed one
        // left behind could block the next row.
        for (auto& response : form->objectsForKey("formResponses"))
            m_context->deleteObject(response);
        form->setValueForKey(Value(c.repeatPer), "repeatPer");
        form->setValueForKey(Value(c.shouldRepeat), "shouldRepeat");
        for (auto [completed, build] : c.responses)
            surveyResponse(*form, completed, build);
        ASSERT_TRUE(m_context->save().ok());
        PLXSurvey survey(form);
        EXPECT_EQ(survey.canTake(), c.canTake);
    }
}

TEST_F(MailboxTest, AProjectOutsideAnyContextHasNothing)
{
    // Counting and fetching fail without the project's context: 0 and an empty list, logged.
    auto detached = std::make_shared<PLXProject>();
    for (PLXInbox* inbox : std::initializer_list<PLXInbox*> { &m_combined, &m_drafts, &m_submitted, &m_outbox }) {
        SCOPED_TRACE(inbox->type());
        EXPECT_EQ(inbox->unreadCountForProject(*detached), 0u);
        EXPECT_TRUE(inbox->inboxItemsForProject(*detached, { { "mailboxSortDate", false } }).empty());
    }
}

TEST_F(MailboxTest, ItemsSortByTheMailboxListsOwnKeys)
{
    // The list sorts by mailbox members, which are no stored attributes: newest first, then the larger ID.
    const std::vector<vyra::SortDescriptor> listOrder { { "mailboxSortDate", false }, { "ID", false } };
    // Both drafts get the same date, so the first key leaves them tied and the second, the falling
    // ID, puts 73 before 72.
    for (auto [id, date] : { std::pair { 72, "2020-03-01T00:00:00Z" }, { 73, "2020-03-01T00:00:00Z" } }) {
        auto draft = fetch<PLXFormResponse>("FormResponse", id);
        ASSERT_TRUE(draft);
        vyra::Date when;
        ASSERT_TRUE(vyra::Date::parseIso8601(date, when));
        draft->setValueForKey(Value(when), "createdAt");
    }
    PLXDraftsInbox drafts;
    EXPECT_EQ(ids(drafts, listOrder), (std::vector<int64_t> { 73, 72 }));
    // The ID on its own, rising, gives the opposite order, so the result above does not come from
    // a fixed order of the mailbox.
    EXPECT_EQ(ids(drafts, { { "ID", true } }), (std::vector<int64_t> { 72, 73 }));
    // Announcements, then surveys (the answered one by its response's ID), each newest first.
    EXPECT_EQ(ids(m_combined, listOrder), (std::vector<int64_t> { 1, 2, 20, 90, 21, 23 }));
}
