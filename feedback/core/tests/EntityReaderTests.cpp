// The portal's JSON read into projects, forms, questions, file requirements and announcements.
#include "feedback/core/model/PLXAnnouncement.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFilePredicate.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"

// Imports JSON snippets through the fixture and checks the entities they become, mostly for input
// that is missing, null, of another type or out of order. Imports with the same ID update the same
// entity, so tests either count IDs up or reuse one on purpose to watch it change. Some tests go
// on to call methods that work on the imported graph, such as resolving build choices or matching
// answers, and several finish by saving the context.
class EntityReaderTest : public FeedbackStoreTest { };

TEST_F(EntityReaderTest, FormTypesRolesAndNames)
{
    // The type is raw JSON text carrying its own quotes, which lets the last case pass a bare
    // null.
    struct Case {
        const char* type;
        int64_t feedbackType;
        const char* name;
        int64_t rank;
    } cases[] = {
        { "\"Bug\"", 0, "Bug Report", 0 },
        { "\"ER\"", 1, "Enhancement Request", 1 },
        { "\"Quality\"", 3, "Survey", 4 },
        { "\"Profile\"", 4, "Survey", 4 },
        { "\"Whatever\"", -1, "Other", 3 },
        { "null", -1, "Other", 3 },
    };
    // A fresh ID per case gives each its own form instead of updating the previous one.
    int64_t id = 1;
    for (auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto form = import <PLXBugForm>("BugForm",
            json(("{\"id\":" + std::to_string(id++) + ",\"form_type\":" + c.type + ",\"form_role\":null}").c_str()));
        ASSERT_TRUE(form);
        EXPECT_EQ(form->feedbackType(), c.feedbackType);
        EXPECT_EQ(form->localizedFeedbackTypeName().value_or("none"), c.name);
        // The rank is not the type number: surveys have types 3 and 4 but share rank 4, while an
        // unknown type is -1 and takes rank 3, ahead of them.
        EXPECT_EQ(form->feedbackTypeRank(), c.rank);
        // A null role reads as the number 0, not as a null value.
        EXPECT_EQ(form->valueForKey("role"), Value(int64_t(0)));
    }
    EXPECT_EQ(PLXBugForm::bugFormRoleFromString(Value("Survey")), 1);
}

TEST_F(EntityReaderTest, TheStubRule)
{
    // A listing carries no question_groups key, which is what sets it apart from a form fetched
    // whole.
    auto listing = [](const char* updated) {
        return json((std::string("{\"id\":7,\"name\":\"F\",\"updated_at\":") + updated + "}").c_str());
    };
    // This pointer is kept while later imports of ID 7 change the object behind it, so their
    // return values are not needed.
    auto form = import <PLXBugForm>("BugForm", listing("\"2020-01-02T00:00:00Z\""));
    EXPECT_TRUE(form->valueForKey("isStub").toBool()) << "never fetched";
    import <PLXBugForm>("BugForm", json(R"({"id":7,"updated_at":"2020-01-02T00:00:00Z","question_groups":[]})"));
    // The key's presence is enough: an empty question_groups array still counts as a whole fetch.
    EXPECT_FALSE(form->valueForKey("isStub").toBool()) << "fetched whole";
    import <PLXBugForm>("BugForm", listing("\"2020-01-02T00:00:00Z\""));
    EXPECT_FALSE(form->valueForKey("isStub").toBool()) << "equal";
    import <PLXBugForm>("BugForm", listing("\"2020-01-01T00:00:00Z\""));
    EXPECT_FALSE(form->valueForKey("isStub").toBool()) << "older";
    import <PLXBugForm>("BugForm", listing("\"2020-01-03T00:00:00Z\""));
    // A newer date in a listing means the questions held are out of date, so the form becomes a
    // stub again.
    EXPECT_TRUE(form->valueForKey("isStub").toBool()) << "newer";
    import <PLXBugForm>("BugForm", json(R"({"id":7,"updated_at":"2020-01-03T00:00:00Z","question_groups":[]})"));
    import <PLXBugForm>("BugForm", listing("null"));
    // The whole fetch just before cleared the flag, so it is the null date that sets it here.
    EXPECT_TRUE(form->valueForKey("isStub").toBool()) << "a listing without a date";
}

TEST_F(EntityReaderTest, QuestionsChoicesAndConditions)
{
    // Groups and questions are deliberately listed against their sort_order, and the fields mix
    // nulls, numbers and strings to exercise the defaults.
    auto form = import <PLXBugForm>("BugForm", json(R"({"id":1,"question_groups":[
        {"id":20,"sort_order":2,"title":null,"questions":[
            {"id":202,"sort_order":1,"tat":":type","text":"Type","answer_widget":"Popup","placeholder":"",
             "choice_set":{"server_side_resolver":null,"choice_options":["Crash",["Hang",1],[null,"x"],["Pick one",-1],["Or","-1"]]},
             "conditions":"not json"}]},
        {"id":10,"sort_order":1,"questions":[
            {"id":102,"sort_order":2,"tat":":area","is_visible_in_form":null,"answer_widget":"Magic",
             "choice_set":{"choice_options":[["Maps","maps"]]},"conditional_question_id":202,"conditional_question_value":1},
            {"id":101,"sort_order":1,"tat":":title","is_required":1,"conditions":"[\":area\",\"==\",\"maps\"]"}]}]})"));
    ASSERT_TRUE(form);
    auto groups = form->questionGroups();
    ASSERT_EQ(groups.size(), 2u);
    // Group 10 comes first through its sort_order of 1, although it is listed second.
    EXPECT_EQ(groups[0]->ID(), 10);
    EXPECT_EQ(groups[1]->valueForKey("title"), Value(""));
    EXPECT_EQ(groups[0]->questions()[0]->ID(), 101);

    auto type = form->questionWithRole(":type");
    ASSERT_TRUE(type);
    // Empty text and null swap roles by field: an empty placeholder becomes null, while the null
    // group title above becomes an empty string.
    EXPECT_TRUE(type->valueForKey("placeholder").isNull());
    // A conditions string that does not parse leaves the question unconditional.
    EXPECT_FALSE(type->conditional());
    EXPECT_EQ(type->answerType(), 2u);
    auto choices = type->choices();
    ASSERT_EQ(choices.size(), 5u);
    // A bare string serves as both title and value; a pair gives the title first, then the value.
    EXPECT_EQ(choices[0].title(), "Crash");
    EXPECT_EQ(choices[0].value(), Value("Crash"));
    EXPECT_EQ(choices[1].value(), Value(int64_t(1)));
    EXPECT_EQ(choices[2].title(), "");
    // The value -1 marks a prompt, whether it arrives as a number or as the string "-1".
    EXPECT_TRUE(choices[3].isPrompt());
    EXPECT_TRUE(choices[4].isPrompt());
    EXPECT_FALSE(choices[1].isPrompt());

    auto area = form->questionForQuestionID(102);
    ASSERT_TRUE(area);
    // A null visibility flag counts as visible.
    EXPECT_TRUE(area->valueForKey("visible").toBool());
    EXPECT_EQ(area->answerType(), PLXQuestion::kAnswerTypeUnknown);
    // This question is conditional through its question ID and value pair, the ":title" question
    // through its conditions list.
    EXPECT_TRUE(area->conditional());
    EXPECT_EQ(area->valueForKey("conditionQuestionID"), Value(int64_t(202)));
    // The JSON number 1 is kept as the string "1".
    EXPECT_EQ(area->valueForKey("conditionValue"), Value("1"));
    auto title = form->questionWithRole(":title");
    EXPECT_TRUE(title->conditional());
    EXPECT_TRUE(title->required());
    // The conditions arrive as a string holding JSON and must come out as a parsed array.
    EXPECT_TRUE(title->valueForKey("conditions").isArray());
    EXPECT_EQ(form->questionGroupForQuestionID(202)->ID(), 20);
    // The keyword is the value of a choice in the ":area" question, and the name returned is that
    // choice's title.
    EXPECT_EQ(form->issueAreaDisplayNameForKeyword(Value("maps")).value_or("none"), "Maps");
    ASSERT_TRUE(m_context->save().ok());
}

TEST_F(EntityReaderTest, ProjectsBuildsAndTheBuildQuestion)
{
    // Build 1 gives its number as build_number and build 2 as name; both must be read. Forms and
    // builds are listed out of order.
    auto project = import <PLXProject>("Project", json(R"({"id":3,"project_name":"P","status":"Active","is_public":1,
        "seeded_builds":[{"id":1,"build_number":"14A20","seed_date":"2020-02-01T00:00:00Z"},
                         {"id":2,"name":"14A10","seed_date":"2020-01-01T00:00:00Z"}],
        "forms":[{"id":5,"form_type":"Bug","is_active":1,"question_groups":[{"id":9,"questions":[
            {"id":90,"tat":":build","choice_set":{"server_side_resolver":"AmbrelFeedback::Resolver::BuildsForProject","choice_options":[]}}]}]},
                 {"id":4,"form_type":"Bug","is_active":1},{"id":2,"form_type":"ER","is_active":0}],
        "technology":{"technology_issue_types":[{"id":1,"display_name":"Crash"}]},
        "area_skivra_keywords":[{"id":8,"keyword":"maps","display_name":"Maps"}]})"));
    ASSERT_TRUE(project);
    EXPECT_TRUE(project->isActive());
    EXPECT_EQ(project->maxBuild(), "14A20");
    // Forms 5 and 4 are both active and of type 0; the lower ID is chosen, not the first listed.
    EXPECT_EQ(project->activeBugFormWithType(0)->ID(), 4);
    auto active = project->activeBugForms();
    // Form 2 is inactive and left out.
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0]->ID(), 4);
    EXPECT_EQ(active[1]->ID(), 5);
    EXPECT_TRUE(project->isPublic());
    EXPECT_TRUE(project->canStartBugforms());
    EXPECT_EQ(project->objectsForKey("issueTypes").size(), 1u);
    EXPECT_TRUE(project->objectsForKey("issueDefinitions").empty());
    EXPECT_TRUE(project->issueAreaWithKeywordString("maps"));
    // Importing the project also created its forms, so form 5 can be fetched by its own ID.
    auto form = std::dynamic_pointer_cast<PLXBugForm>(PLXData::sharedInstance()->fetchEntityWithRemoteID("BugForm", 5));
    ASSERT_TRUE(form);
    // The choice list in the JSON is empty; this call fills it from the project's builds, so it
    // must run before the choices are read.
    form->updateResolvableQuestions();
    auto choices = form->questionForQuestionID(90)->choices();
    ASSERT_EQ(choices.size(), 3u);
    EXPECT_EQ(choices[0].title(), "Choose a build");
    EXPECT_TRUE(choices[0].isPrompt());
    // After the prompt, 14A10 precedes 14A20, the reverse of the order in the JSON.
    EXPECT_EQ(choices[1].title(), "14A10");
    EXPECT_EQ(choices[2].value(), Value("14A20"));

    auto empty = import <PLXProject>(
        "Project", json(R"({"id":4,"status":"Paused","forms":[{"id":6,"form_type":"Bug","is_active":1,
        "question_groups":[{"id":11,"questions":[{"id":91,"choice_set":{"server_side_resolver":"AmbrelFeedback::Resolver::BuildsForProject"}}]}]}]})"));
    EXPECT_EQ(empty->maxBuild(), "");
    // An active form is not enough to start one in this paused project.
    EXPECT_FALSE(empty->canStartBugforms());
    auto lone = std::dynamic_pointer_cast<PLXBugForm>(PLXData::sharedInstance()->fetchEntityWithRemoteID("BugForm", 6));
    lone->updateResolvableQuestions();
    // Without builds, the prompt is the one choice left.
    EXPECT_EQ(lone->questionForQuestionID(91)->choices().size(), 1u);
    ASSERT_TRUE(m_context->save().ok());
}

TEST_F(EntityReaderTest, AnnouncementsAcknowledgedOrNot)
{
    // Each fragment brings its own leading comma, so the empty one leaves the key out entirely.
    struct Case {
        const char* acknowledged;
        bool unread;
    } cases[] = { { ",\"acknowledged?\":false", true }, { ",\"acknowledged?\":true", false },
        { ",\"acknowledged?\":null", false }, { "", false } };
    int64_t id = 1;
    for (auto& c : cases) {
        SCOPED_TRACE(c.acknowledged);
        auto announcement = import <PLXAnnouncement>("Announcement",
            json(("{\"id\":" + std::to_string(id++) + ",\"title\":\"T\"" + c.acknowledged + "}").c_str()));
        // An explicit false is needed for unread; null and a missing key both count as read.
        EXPECT_EQ(announcement->valueForKey("unread").toBool(), c.unread);
        // Without "created_at", the time of the import.
        EXPECT_EQ(announcement->valueForKey("createdAt"), Value(m_environment.currentDate()));
    }
}

TEST_F(EntityReaderTest, FileRequirementsAndPredicates)
{
    auto requirement = import <PLXFileRequirement>(
        "FileRequirement", json(R"({"id":1,"regex":"diag[0-9]+","vyra_plx_plugin":"com.quelm.diag"})"));
    // The pattern may match anywhere in the name: here it finds "diag42" inside "sysdiag42.tgz".
    EXPECT_TRUE(requirement->matchesFilename("sysdiag42.tgz"));
    EXPECT_FALSE(requirement->matchesFilename("log.txt"));
    auto broken = import <PLXFileRequirement>("FileRequirement", json(R"({"id":2,"regex":"[unclosed"})"));
    // A pattern that does not compile matches nothing, and the import still yields a requirement.
    EXPECT_FALSE(broken->matchesFilename("anything"));
    // With nested repeats, a backtracking matcher can split thirty letters in about 2^29 ways
    // before giving up at the "b". The call has to return with no match.
    auto hostile = import <PLXFileRequirement>("FileRequirement", json(R"({"id":3,"regex":"(a+)+$"})"));
    EXPECT_FALSE(hostile->matchesFilename(std::string(30, 'a') + "b"));
    struct Extension {
        std::optional<std::string> extension;
        std::optional<std::string> asset;
    } extensions[]
        = { { "JPG", "photoFile" }, { "MOV", "videoFile" }, { "txt", "vyra-drafts" }, { std::nullopt, std::nullopt } };
    // Upper-case extensions are recognised, an unlisted one falls back to "vyra-drafts", and no
    // extension gives no asset.
    for (auto& e : extensions)
        EXPECT_EQ(PLXFileRequirement::assetNameForExtension(e.extension), e.asset);

    // Conditions on the same question are alternatives, while different questions must all be met:
    // area A or B, together with type C.
    auto predicate = import <PLXFilePredicate>("FilePredicate", json(R"({"id":1,"file_predicate_conditions":[
        {"id":1,"question_tat":":area","question_value":"A"},{"id":2,"question_tat":":area","question_value":"B"},
        {"id":3,"question_tat":":type","question_value":"C"}],
        "file_predicate_file_matchers":[{"file_matcher":{"id":1}},{"file_matcher":{"id":5,"description":"Log"}}]})"));
    EXPECT_EQ(predicate->objectsForKey("matchers").size(), 2u);
    auto answers = [](std::map<std::string, std::vector<Value>> byRole) {
        // The map is captured by copy because the returned function outlives the argument. An
        // unanswered role gives nullopt, not an empty list.
        return [byRole](const std::string& role) -> std::optional<std::vector<Value>> {
            auto found = byRole.find(role);
            if (found == byRole.end())
                return std::nullopt;
            return found->second;
        };
    };
    EXPECT_TRUE(predicate->satisfiedByAnswers(answers({ { ":area", { Value("B") } }, { ":type", { Value("C") } } })));
    EXPECT_FALSE(predicate->satisfiedByAnswers(answers({ { ":area", { Value("B") } }, { ":type", { Value("D") } } })));
    // The area matches, but an unanswered type question fails the predicate.
    EXPECT_FALSE(predicate->satisfiedByAnswers(answers({ { ":area", { Value("B") } } })));
    EXPECT_FALSE(
        predicate->satisfiedByAnswers(answers({ { ":area", { Value(int64_t(1)) } }, { ":type", { Value("C") } } })));
    auto always = import <PLXFilePredicate>("FilePredicate", json(R"({"id":2})"));
    // With no conditions there is nothing to fail, so even an empty set of answers satisfies it.
    EXPECT_TRUE(always->satisfiedByAnswers(answers({})));
    ASSERT_TRUE(m_context->save().ok());
}
