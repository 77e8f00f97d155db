// Form responses and their answers: the reader, derived values, mailbox members, conditional questions and
// the files a response must carry.
#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFilePredicate.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/model/PLXQuestion.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"

#include <algorithm>

namespace {

// A project with a bug form of seven questions (four with roles for the derived values, one without a role,
// three conditional ones), ER, Quality and Profile forms, file predicates and an issue area, and responses in
// each of the form reader's three lists.
const char* kProject = R"({"id":3,"project_name":"P","status":"Active",
  "area_skivra_keywords":[{"id":8,"keyword":"maps","display_name":"Maps"}],
  "technology":{"technology_issue_types":[],"issue_definitions":[],"file_predicates":[
    {"id":1,"file_predicate_conditions":[{"id":11,"question_tat":":area","question_value":"A"},
                                         {"id":12,"question_tat":":area","question_value":"B"}],
     "file_predicate_file_matchers":[{"file_matcher":{"id":101,"description":"sysdiagnose"}}]},
    {"id":2,"file_predicate_conditions":[{"id":21,"question_tat":":area","question_value":"A"},
                                         {"id":22,"question_tat":":type","question_value":"C"}],
     "file_predicate_file_matchers":[{"file_matcher":{"id":102,"description":"trace"}}]},
    {"id":3,"file_predicate_file_matchers":[{"file_matcher":{"id":101,"description":"sysdiagnose"}},
                                            {"file_matcher":{"id":103,"description":"screenshot"}}]},
    {"id":4,"file_predicate_conditions":[{"id":41,"question_tat":":nowhere","question_value":"A"}],
     "file_predicate_file_matchers":[{"file_matcher":{"id":104,"description":"never"}}]}]},
  "forms":[
    {"id":5,"form_type":"Bug","is_active":1,"question_groups":[
      {"id":50,"sort_order":1,"questions":[
        {"id":501,"sort_order":1,"tat":":title"},
        {"id":502,"sort_order":2,"tat":":description"},
        {"id":503,"sort_order":3,"tat":":area"},
        {"id":504,"sort_order":4,"tat":":type"}]},
      {"id":51,"sort_order":2,"questions":[
        {"id":505,"sort_order":1,"text":"No role"},
        {"id":506,"sort_order":2,"tat":":steps","conditions":"[\":area\",\":==\",\"A\"]"},
        {"id":507,"sort_order":3,"tat":":crash","conditional_question_id":504,"conditional_question_value":"Crash"},
        {"id":508,"sort_order":4,"tat":":open","conditional_question_id":null,"conditions":"null"}]}],
     "form_responses":{"pending_info":[{"id":70}],"complete":[{"id":71,"feedback_ident":123}],"draft":[{"id":72}]}},
    {"id":6,"form_type":"ER","is_active":1,"question_groups":[{"id":60,"questions":[{"id":601,"tat":":area"}]}],
     "form_responses":{"draft":[{"id":80}]}},
    {"id":7,"form_type":"Quality","is_active":1,"question_groups":[{"id":61,"questions":[{"id":611,"tat":":area"}]}],
     "form_responses":{"draft":[{"id":81}]}},
    {"id":8,"form_type":"Profile","is_active":1,"question_groups":[{"id":62,"questions":[{"id":621,"tat":":area"}]}],
     "form_responses":{"draft":[{"id":82}]}}]})";

// Imports the whole project for each test, so that responses brought in later find form 5 and its
// questions by ID. GoogleTest builds a new fixture per test, and the base drops the shared store,
// so changes made to the model in one test do not reach the next.
class FormResponseTest : public FeedbackStoreTest {
protected:
    FormResponseTest()
    {
        m_project = import <PLXProject>("Project", json(kProject));
        m_form
            = std::dynamic_pointer_cast<PLXBugForm>(PLXData::sharedInstance()->fetchEntityWithRemoteID("BugForm", 5));
        // The conditional question 508 has neither conditions nor a condition question.
        m_form->questionForQuestionID(508)->setValueForKey(Value(true), "conditional");
    }

    // Splices its arguments into JSON text, so `answers` must itself be a JSON array as text. The
    // update date is fixed, and the stub test places its listings before, on and after it. A
    // second call with the same ID works on the same response and gives it the new answers.
    PLXFormResponsePtr response(int64_t id, const std::string& answers, int64_t formID = 5)
    {
        return import <PLXFormResponse>("FormResponse",
            json(("{\"id\":" + std::to_string(id) + ",\"form_id\":" + std::to_string(formID)
                + ",\"updated_at\":\"2020-01-02T00:00:00Z\",\"answers\":" + answers + "}")
                     .c_str()));
    }
    // The answer to a question of the bug form, made when missing.
    void answer(PLXFormResponse& response, int64_t questionID, const Value& value)
    {
        auto found = response.answerForQuestionID(Value(questionID));
        if (!found) {
            // A new answer gets its question ID as a number before it joins the response, since
            // the lookup above goes by that ID on the next call.
            found = std::dynamic_pointer_cast<PLXAnswer>(m_context->insertNewObjectForEntityForName("Answer"));
            found->setValueForKey(Value(questionID), "questionID");
            response.addObjectForKey(found, "answers");
        }
        // Replaces whatever the answer held with this one value, so ExpectedQuestions can turn
        // area A into B on the same response.
        found->setValue(value);
    }

    std::shared_ptr<PLXProject> m_project;
    std::shared_ptr<PLXBugForm> m_form;
};

// Sorted, so that the tests do not depend on the order in which predicates are walked. Duplicates
// are kept: if 101 were handed out by both predicate 1 and predicate 3, the result would be 101,
// 101, 103 and the comparison would fail.
std::vector<int64_t> requirementIDs(PLXFormResponse& response)
{
    std::vector<int64_t> ids;
    for (auto& requirement : response.fileRequirements())
        ids.push_back(requirement->ID());
    std::sort(ids.begin(), ids.end());
    return ids;
}

}

// Feeds the reader good, null and wrongly typed fields in one response, checks the answers through
// several lookups, and last lets the answers overwrite the extracted values. The order matters:
// the setValue() on question 503 supplies the text that later checks expect.
TEST_F(FormResponseTest, ReaderAnswersAndExtractedValues)
{
    ASSERT_TRUE(m_form);
    auto read = import <PLXFormResponse>("FormResponse", json(R"({"id":70,"form_id":5,"build":"14A20",
        "created_at":"2020-01-01T00:00:00Z","updated_at":"2020-01-02T00:00:00Z","feedback_ident":"123",
        "title":null,"short_description":"Short","area":7,"area_type":"Crash","followup_count":2,"large_file_prefix":9,
        "answers":[{"id":1,"question_id":501,"values":["T",null,"U"]},{"id":2,"question_id":"503","values":"plain"},
                   {"id":3,"question_id":999,"values":null,"ignore_required":1}]})"));
    ASSERT_TRUE(read);
    // The project's pending list already brought in response 70 without answers; this fuller body
    // leaves it no stub.
    EXPECT_FALSE(read->valueForKey("isStub").toBool());
    EXPECT_TRUE(read->valueForKey("remote").toBool());
    EXPECT_EQ(read->valueForKey("buildString"), Value("14A20"));
    // The number arrives as the text "123" and is kept as an integer.
    EXPECT_EQ(read->valueForKey("feedbackID"), Value(int64_t(123)));
    // A null title reads as empty text, whereas the area, sent as the number 7, and the file
    // prefix, sent as 9, read as null because they are no text.
    EXPECT_EQ(read->valueForKey("extractedTitle"), Value(""));
    EXPECT_EQ(read->valueForKey("extractedProblemDescription"), Value("Short"));
    EXPECT_TRUE(read->valueForKey("extractedIssueArea").isNull());
    EXPECT_EQ(read->valueForKey("extractedIssueType"), Value("Crash"));
    EXPECT_EQ(read->valueForKey("extractedFollowupCount"), Value(int64_t(2)));
    EXPECT_TRUE(read->valueForKey("largeFilePrefix").isNull());
    EXPECT_EQ(read->bugForm(), m_form);
    ASSERT_EQ(read->answers().size(), 3u);

    auto title = read->answerWithID(1);
    ASSERT_TRUE(title);
    // The null between T and U is dropped, which leaves two values, and value() gives the first of
    // them.
    EXPECT_EQ(title->values(), (std::vector<Value> { Value("T"), Value("U") }));
    EXPECT_EQ(title->value(), Value("T"));
    EXPECT_EQ(title->question(), m_form->questionForQuestionID(501));
    EXPECT_EQ(title->objectForKey("question"), m_form->questionForQuestionID(501));
    // The question ID arrived as the text "503", yet a floating-point 503.0 finds the answer, so
    // the reader must have turned the text into a number.
    auto plain = read->answerForQuestionID(Value(503.0));
    ASSERT_TRUE(plain);
    // Values are taken from a list; the bare text "plain" leaves none, and value() is then null.
    EXPECT_TRUE(plain->values().empty());
    EXPECT_TRUE(plain->value().isNull());
    plain->setValue(Value("typed"));
    EXPECT_EQ(plain->valueForKey("values"), Value(vyra::Array { Value("typed") }));
    // Question 999 is in no form, so the answer is kept without a question, and an
    // `ignore_required` of 1 becomes the opt-out.
    auto orphan = read->answerWithID(3);
    EXPECT_TRUE(orphan->optedOut());
    EXPECT_FALSE(orphan->question());
    EXPECT_FALSE(orphan->objectForKey("question"));

    // The reader accepts a question ID as text, but this lookup does not, so callers must pass a
    // number.
    EXPECT_FALSE(read->answerForQuestionID(Value("501"))) << "an argument that is no number";
    EXPECT_FALSE(read->answerWithID(std::nullopt));
    EXPECT_EQ(read->valueForQuestionID(Value(int64_t(501))), Value("T"));
    EXPECT_EQ(read->valueForAnswerID(2), Value("typed"));
    EXPECT_EQ(read->findAnswerForRole(":title"), Value("T"));
    EXPECT_TRUE(read->findAnswerForRole(":type").isNull()) << "a question without an answer";
    EXPECT_TRUE(read->findAnswerForRole(":missing").isNull()) << "no question of that role";

    // Overwrites all four extracted values, even those that have no answer. The title becomes T
    // and the area "typed", while the description "Short" and the type "Crash" are lost, because
    // questions 502 and 504 are unanswered here.
    read->updateExtractedValuesFromAnswers();
    EXPECT_EQ(read->valueForKey("extractedTitle"), Value("T"));
    EXPECT_TRUE(read->valueForKey("extractedProblemDescription").isNull());
    EXPECT_EQ(read->valueForKey("extractedIssueArea"), Value("typed"));
    EXPECT_TRUE(read->valueForKey("extractedIssueType").isNull());
    // The answer without a question must not keep the context from saving.
    ASSERT_TRUE(m_context->save().ok());
}

// A listing is an import without answers. It turns a fetched response into a stub when its date is
// newer or absent, while an equal or older date leaves the response as it was.
TEST_F(FormResponseTest, TheStubRuleOfResponses)
{
    // Leaves out the form and the answers, so the date is what can change the stub state of a
    // response that is already held.
    auto listing = [&](int64_t id, const char* updated) {
        return import <PLXFormResponse>(
            "FormResponse", json(("{\"id\":" + std::to_string(id) + ",\"updated_at\":" + updated + "}").c_str()));
    };
    EXPECT_TRUE(listing(90, "\"2020-01-02T00:00:00Z\"")->valueForKey("isStub").toBool()) << "never fetched";
    auto fetched = response(91, R"([{"id":1,"question_id":501,"values":["T"]}])");
    struct Case {
        const char* updated;
        bool stub;
    } cases[] = {
        { "\"2020-01-02T00:00:00Z\"", false }, // equal
        { "\"2020-01-01T00:00:00Z\"", false }, // older
        { "\"2020-01-03T00:00:00Z\"", true }, // newer
        { "\"2020-01-01T00:00:00Z\"", true }, // a stub stays one
    };
    // The cases run in order on response 91 and build on each other: the third turns it into a
    // stub, and the fourth shows that an older date does not turn it back.
    for (auto& c : cases) {
        SCOPED_TRACE(c.updated);
        EXPECT_EQ(listing(91, c.updated)->valueForKey("isStub").toBool(), c.stub);
    }
    response(91, "[]");
    EXPECT_TRUE(listing(91, "\"2020-02-01T00:00:00Z\"")->valueForKey("isStub").toBool()) << "no answers";
    // Answers are brought in again first, so that the next check does not rest on the empty list
    // of the step before.
    response(91, R"([{"id":1,"question_id":501,"values":["T"]}])");
    EXPECT_TRUE(listing(91, "null")->valueForKey("isStub").toBool()) << "a listing without a date";
    ASSERT_TRUE(m_context->save().ok());
}

// The list that holds a response in the project JSON decides its mailbox: 70 under pending_info
// goes to the inbox, 71 under complete to sent, and 72 under draft to drafts. The later checks set
// values by hand and see the title, subtitle, search text and sort date follow.
TEST_F(FormResponseTest, MailboxMembersOfEachList)
{
    struct Case {
        int64_t id;
        bool inbox, drafts, sent;
    } cases[] = { { 70, true, false, false }, { 71, false, false, true }, { 72, false, true, false } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto listed = std::dynamic_pointer_cast<PLXFormResponse>(
            PLXData::sharedInstance()->fetchEntityWithRemoteID("FormResponse", c.id));
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->shouldAppearInInbox(), c.inbox);
        // Unread goes with the inbox: of these three, 70 alone is unread.
        EXPECT_EQ(listed->unread(), c.inbox);
        EXPECT_EQ(listed->shouldAppearInDrafts(), c.drafts);
        EXPECT_EQ(listed->shouldAppearInSent(), c.sent);
        EXPECT_EQ(listed->mailboxKind(), "FormResponse");
        EXPECT_EQ(listed->mailboxProject(), m_project);
        EXPECT_EQ(listed->detailItemBugForm(), m_form);
        EXPECT_EQ(listed->detailItemFormResponse(), listed);
        EXPECT_FALSE(listed->htmlToRender());
        // None of the three came with a title, either as an answer or extracted, so the
        // placeholder shows.
        EXPECT_EQ(listed->itemTitle().value_or("none"), "Untitled Feedback");
    }
    ASSERT_TRUE(m_context->save().ok());

    auto sent = std::dynamic_pointer_cast<PLXFormResponse>(
        PLXData::sharedInstance()->fetchEntityWithRemoteID("FormResponse", 71));
    // Without an area the subtitle falls back to General, and the number follows because this
    // response is complete.
    EXPECT_EQ(sent->itemSubtitle().value_or("none"), "General \u2014 #123");
    EXPECT_EQ(sent->searchText(), "123     Bug Report Bug") << "absent values are empty texts";
    // Equals the keyword of the project's area 8, whose display name Maps the subtitle then shows.
    sent->setValueForKey(Value("maps"), "extractedIssueArea");
    sent->setValueForKey(Value("Lost"), "extractedTitle");
    EXPECT_EQ(sent->itemSubtitle().value_or("none"), "Maps \u2014 #123");
    EXPECT_EQ(sent->itemTitle().value_or("none"), "Lost");
    // The number and the title run together, and the other fields are parted by one space each.
    // With title, area display and area filled in, the five spaces of the earlier text become
    // three, one and one.
    EXPECT_EQ(sent->searchText(), "123Lost   Maps maps Bug Report Bug");
    sent->setValueForKey(Value("elsewhere"), "extractedIssueArea");
    // An area that matches nothing gives null, unlike the draft below, which has no area at all
    // and gives empty text. Both end up as General in the subtitle.
    EXPECT_TRUE(sent->issueAreaDisplay().isNull()) << "no area of the project matches";
    EXPECT_EQ(sent->itemSubtitle().value_or("none"), "General \u2014 #123");

    auto draft = std::dynamic_pointer_cast<PLXFormResponse>(
        PLXData::sharedInstance()->fetchEntityWithRemoteID("FormResponse", 72));
    // Having a number is not enough to show it: the draft holds 9, but its subtitle stays without
    // one.
    draft->setValueForKey(Value(int64_t(9)), "feedbackID");
    EXPECT_EQ(draft->itemSubtitle().value_or("none"), "General") << "not completed";
    EXPECT_EQ(draft->issueAreaDisplay(), Value(""));
    draft->setValueForKey(Value(vyra::Date { 10 }), "createdAt");
    // The update date wins when there is one, and the creation date stands in otherwise. The
    // expected value is chosen in the same way, so the check holds whether or not the import set
    // an update date.
    EXPECT_EQ(draft->mailboxSortDate(),
        draft->valueForKey("updatedAt").isNull() ? Value(vyra::Date { 10 }) : draft->valueForKey("updatedAt"));

    // The URL has to be the same at each call and differ between responses, or it could not serve
    // to tell them apart.
    auto url = sent->searchURL();
    EXPECT_EQ(url.rfind("plxobj://FormResponse/", 0), 0u) << url;
    EXPECT_EQ(sent->searchURL(), url);
    EXPECT_NE(draft->searchURL(), url);
    // Observers of a derived key must hear of changes to what it is worked out from, so unread
    // names the inbox flag and title names the extracted title.
    EXPECT_TRUE(sent->keyPathsForValuesAffectingKey("unread").count("shouldAppearInInbox"));
    EXPECT_TRUE(sent->keyPathsForValuesAffectingKey("title").count("extractedTitle"));
}

// The title is given by both sources, and the answer wins. The description has no answer, so it
// falls back to the extracted text.
TEST_F(FormResponseTest, DerivedValuesPreferTheAnswers)
{
    auto read = response(70, R"([{"id":1,"question_id":501,"values":["From answer"]},
        {"id":2,"question_id":503,"values":["maps"]},{"id":3,"question_id":504,"values":["Crash"]}])");
    // Set after the import and without a call to updateExtractedValuesFromAnswers(), so the two
    // sources disagree on the title.
    read->setValueForKey(Value("Extracted"), "extractedTitle");
    read->setValueForKey(Value("Described"), "extractedProblemDescription");
    ASSERT_TRUE(m_context->save().ok());
    EXPECT_EQ(read->titleAnswer(), read->answerWithID(1));
    EXPECT_EQ(read->title(), Value("From answer"));
    EXPECT_FALSE(read->problemDescriptionAnswer());
    EXPECT_EQ(read->problemDescription(), Value("Described"));
    EXPECT_EQ(read->issueArea(), Value("maps"));
    // An area that comes from an answer is looked up among the project's areas just as an
    // extracted one is.
    EXPECT_EQ(read->issueAreaDisplay(), Value("Maps"));
    EXPECT_EQ(read->issueType(), Value("Crash"));
    EXPECT_EQ(read->issueTypeAnswer(), read->answerWithID(3));
}

// Collects the values of the answers under the roles of their questions. Form 5 has eight
// questions, and 505 has no role, so seven entries remain and the answer to 505 is left out.
TEST_F(FormResponseTest, AnswersDictionaryFilesByRole)
{
    auto read = response(70, R"([{"id":1,"question_id":501,"values":["T",{"deep":[1]}]},
        {"id":5,"question_id":505,"values":["no role"]}])");
    auto filed = read->answersDictionary();
    EXPECT_EQ(filed.size(), 7u) << "seven questions with roles";
    // Values that are no text, such as the nested object, pass through whole.
    EXPECT_EQ(filed[":title"], Value(vyra::Array { Value("T"), json(R"({"deep":[1]})") }));
    // Question 503 has no answer, yet its role still gets an entry, with an empty list.
    EXPECT_EQ(filed[":area"], Value(vyra::Array {}));
    for (auto& [role, values] : filed)
        EXPECT_FALSE(role.empty());
    filed[":title"].ifArray()->clear();
    EXPECT_EQ(read->answerWithID(1)->values().size(), 2u) << "a copy";
    ASSERT_TRUE(m_context->save().ok());
}

// A condition is a list: a comparison of a role with a text, which :and or :or may join to further
// operands, numbers or lists among them. With area A and type B answered, area equal to X is
// false, but joined by :or to "type is not Z" the whole is true. An expression that cannot be read
// gives true, so that its question is shown rather than hidden.
TEST_F(FormResponseTest, ConditionExpressions)
{
    auto read
        = response(70, R"([{"id":3,"question_id":503,"values":["A"]},{"id":4,"question_id":504,"values":["B"]}])");
    // A wrapper around a comparison keeps its result, so this adds depth and changes nothing else.
    auto nested = [](std::string inner, int times) {
        for (int i = 0; i < times; ++i)
            inner = "[" + inner + "]";
        return inner;
    };
    std::string chainTrue = "[\":area\",\":==\",\"A\"";
    // Makes a flat list of 2,000 further operands. It must be read through to its end, since a
    // closing 0 turns the result false, and its length must not count as depth.
    for (int i = 0; i < 2000; ++i)
        chainTrue += ",\":and\",1";
    std::string chainFalse = chainTrue + ",\":and\",0]";
    chainTrue += "]";
    // False, since the area is A. Expressions that are malformed or too deep give true, so a false
    // result proves that the nested comparison was really evaluated.
    const std::string falseComparison = R"([":area",":==","X"])";
    // A comparison may sit inside this many wrappers. As the right operand of a longer list it may
    // have one fewer, because that list takes up a level itself: with bound - 1 wrappers it is
    // still evaluated to false, while with bound it gives true.
    int bound = PLXFormResponse::kMaxConditionDepth;
    struct Case {
        std::string expression;
        // Some results are easy to misread. A role without a question counts as different from A,
        // so :!= holds; 1 compared with 1 is not equal, because neither is a text; and an unknown
        // operator gives true.
        bool result;
    } cases[] = {
        { R"([":area",":==","A"])", true },
        { R"([":area",":!=","A"])", false },
        { R"([[":area",":==","A"]])", true }, // a one-element wrapper
        { R"([[":area",":==","X"]])", false },
        { R"([1,":and",[":type",":==","B"]])", true }, // a number as the left operand
        { R"([0,":and",[":type",":==","B"]])", false },
        { R"([1,":==",1])", false }, // only a text is ever equal
        { R"([":missing",":!=","A"])", true },
        { R"([":area",":==","X",":or",[":type",":!=","Z"]])", true }, // area or type
        { R"([":area",":==","X",":or",[":type",":!=","B"]])", false },
        { R"([":area",":==","A",":and",[":type",":==","B"],":or",0])", true },
        { R"([":area",":xor","Q"])", true }, // an unknown operator
        { chainTrue, true },
        { chainFalse, false },
        { nested(falseComparison, bound), false }, // at the bound
        { "[\":area\",\":==\",\"A\",\":and\"," + nested(falseComparison, bound - 1) + "]", false },
        // Malformed: shown.
        { nested(falseComparison, bound + 1), true },
        { "[\":area\",\":==\",\"A\",\":and\"," + nested(falseComparison, bound) + "]", true },
        { "[]", true },
        { R"([[":area",":==","X"],":and"])", true },
        { R"([":area"])", true },
        { R"([0])", true },
        { R"([":area",5,"X"])", true },
        { R"([":area",":==","X",":and"])", true },
        { R"([":area",":==","X",null,0])", true },
        { R"([[]])", true },
        { R"("text")", true },
        { R"({"a":1})", true },
    };
    for (auto& c : cases) {
        // Cut short for the trace, as the two chains run to more than 18,000 characters each.
        SCOPED_TRACE(c.expression.substr(0, 80));
        EXPECT_EQ(read->evaluateConditional(json(c.expression.c_str())), c.result);
    }
    // Nesting far past the bound (deeper than the JSON reader would take) is refused before it is walked.
    Value deep = json(falseComparison.c_str());
    for (int i = 0; i < 2000; ++i)
        deep = Value(vyra::Array { deep });
    // The comparison at the centre is false, so true shows that it was not evaluated.
    EXPECT_TRUE(read->evaluateConditional(deep));
}

// One response serves all cases, so answers carry over, and the third case replaces the A and
// Crash of the second. Question 506 depends on the area through a condition list, 507 on question
// 504 having the value Crash, and 501 on nothing.
TEST_F(FormResponseTest, ExpectedQuestions)
{
    auto read = response(70, "[]");
    struct Case {
        const char* name;
        Value area;
        Value type;
        std::vector<std::pair<int64_t, bool>> expected;
    } cases[] = {
        { "no answers", Value(), Value(), { { 501, true }, { 506, false }, { 507, false }, { 508, true } } },
        { "area A, type Crash", Value("A"), Value("Crash"), { { 506, true }, { 507, true }, { 508, true } } },
        { "area B, type Hang", Value("B"), Value("Hang"), { { 506, false }, { 507, false } } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Null means that the question is left alone, which in the first case leaves it without an
        // answer.
        if (!c.area.isNull())
            answer(*read, 503, c.area);
        if (!c.type.isNull())
            answer(*read, 504, c.type);
        for (auto [id, expected] : c.expected)
            EXPECT_EQ(read->isAnswerExpectedForQuestion(*m_form->questionForQuestionID(id)), expected) << id;
    }
    // A condition question and value that are both none count as equal.
    auto crash = m_form->questionForQuestionID(507);
    // Question 502 has no answer in this test, so its value is null and meets the null condition
    // value set below.
    crash->setValueForKey(Value(int64_t(502)), "conditionQuestionID");
    crash->setValueForKey(Value(), "conditionValue");
    EXPECT_TRUE(read->isAnswerExpectedForQuestion(*crash));
}

// Conditions on the same role are alternatives, and conditions on different roles must all hold.
// Predicate 1 takes area A or B and asks for 101; predicate 2 needs area A and type C and asks for
// 102; predicate 3 has no conditions, so it applies in each case here and asks for 101 and 103.
// Area A with type C therefore gives 101, 102 and 103.
TEST_F(FormResponseTest, FileRequirementsFromThePredicates)
{
    struct Case {
        const char* name;
        const char* answers;
        std::vector<int64_t> requirements;
    } cases[] = {
        { "no answers: only the predicate without conditions", "[]", { 101, 103 } },
        { "one of two values on one role", R"([{"id":3,"question_id":503,"values":["B"]}])", { 101, 103 } },
        { "area without type", R"([{"id":3,"question_id":503,"values":["A"]}])", { 101, 103 } },
        { "area and type", R"([{"id":3,"question_id":503,"values":[1,"A"]},{"id":4,"question_id":504,"values":["C"]}])",
            { 101, 102, 103 } },
        { "values that are no text",
            R"([{"id":3,"question_id":503,"values":[{"A":1}]},{"id":4,"question_id":504,"values":["C"]}])",
            { 101, 103 } },
    };
    // An answer with several values meets a condition when one of them is the wanted text, so 1
    // and A together match A. An object that has A as its key does not.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Imports over response 70 each time, so a case is judged by its own answers and not by
        // those of the case before.
        auto read = response(70, c.answers);
        EXPECT_EQ(requirementIDs(*read), c.requirements);
        EXPECT_EQ(read->fileRequirements().size(), c.requirements.size()) << "each requirement once";
    }
    // Predicate 4 wants the role :nowhere, which no question of the project has, so it cannot be
    // met and 104 stays out of the lists above.
    auto noRole = std::dynamic_pointer_cast<PLXFilePredicate>(
        PLXData::sharedInstance()->fetchEntityWithRemoteID("FilePredicate", 4));
    EXPECT_FALSE(noRole->satisfiedBy(*response(70, "[]"))) << "a role without a question";

    // Responses 80 to 82 belong to the ER, Quality and Profile forms. bugForm() still gives them a
    // form, but they get no file requirements, not even those of predicate 3, which has no
    // conditions.
    for (auto [id, form] : { std::pair { 80, 6 }, { 81, 7 }, { 82, 8 } }) {
        SCOPED_TRACE(form);
        auto read = response(id, R"([{"id":9,"question_id":601,"values":["A"]}])", form);
        ASSERT_TRUE(read->bugForm());
        EXPECT_TRUE(read->fileRequirements().empty());
    }
    ASSERT_TRUE(m_context->save().ok());
}
