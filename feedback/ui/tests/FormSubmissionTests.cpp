/*
 * Drives a report from the submission check to the portal, and through the other ways out of the
 * form: saving a draft, deleting, and going back from a failed completion. Missing answers or
 * files stop a submission, the privacy notice asks for consent, and an archive is built before the
 * answers are sent, so a failure there leaves the portal untouched. The tests open a form that has
 * a response, forget the requests made so far, press buttons or pick alert actions, and compare
 * what the portal received after that.
 */
#include "feedback/core/model/PLXUploadTask.h"
#include "feedback/core/tests/FileSizeLimit.h"
#include "feedback/ui/form/PLXSubmissionAgreementViewController.h"
#include "feedback/ui/tests/FormTestFixture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/media/SystemSounds.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Group 1: a required title, a pop-up that shows a required follow-up. Group 2: the file zone and the opt-out
// notes. Group 3: a question that never shows (so the last section has no rows).
constexpr const char* kGroups = R"([
  {"id":1,"title":"About","questions":[
    {"id":30,"text":"Title","answer_widget":"Text Field","is_required":1,"sort_order":1},
    {"id":32,"text":"More?","answer_widget":"Popup","sort_order":2,
     "choice_set":{"choice_options":[["Show","show"],["Hide","hide"]]}},
    {"id":31,"text":"Follow-up","answer_widget":"Text Field","is_required":1,"sort_order":3,
     "conditional_question_id":32,"conditional_question_value":"show"}]},
  {"id":2,"title":"Files","questions":[
    {"id":41,"text":"Files","answer_widget":"Required File Zone","tat":":required_file_zone","sort_order":1},
    {"id":34,"text":"Why","answer_widget":"Text Area","tat":":why_opt_out","sort_order":2}]},
  {"id":3,"title":"Never","questions":[
    {"id":50,"text":"Hidden","answer_widget":"Text Field","conditional_question_id":32,
     "conditional_question_value":"never"}]}])";
constexpr const char* kAnswers = R"([{"id":1,"question_id":30,"values":[]},{"id":2,"question_id":31,"values":[]},
  {"id":3,"question_id":32,"values":[]},{"id":7,"question_id":41,"values":[]},{"id":8,"question_id":34,"values":[]},
  {"id":9,"question_id":50,"values":[]}])";
constexpr const char* kAnswersPath = "/sp/feedback/form_responses/101/answers.json";
// Completing goes through the form's path and deleting does not, though both end in the same file
// name, so whole paths are compared.
constexpr const char* kCompletePath = "/sp/feedback/forms/8/form_responses/101.json";
constexpr const char* kDeletePath = "/sp/feedback/form_responses/101.json";
// The opt-out is recorded on the file zone's answer: question 41, whose answer has id 7 in
// kAnswers.
constexpr const char* kOptOutPath = "/sp/feedback/questions/41/answers/7.json";
constexpr const char* kTokenPath = "/filer/get_token";
constexpr const char* kSubmitPath = "/CusSeedSub/submit";

class FormSubmissionTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // The requests of a normal submission succeed by default, so a test replaces just the
        // reply it wants to fail. The opt-out has no reply here; the test that needs it sets one.
        m_portal.answer("PUT", kAnswersPath, TestPortal::json(200, ""));
        m_portal.answer("PUT", kCompletePath, TestPortal::json(200, "{}"));
        m_portal.answer("DELETE", kDeletePath, TestPortal::json(200, ""));
        m_portal.answer("GET", kTokenPath, TestPortal::json(200, R"({"token":"up","dsid":42})"));
        m_portal.answer("POST", kSubmitPath, TestPortal::json(200, ""));
        // The record of sounds belongs to the process, so a sound from an earlier test would spoil
        // the count.
        vyra::SystemSounds::resetPlayedSounds();
    }
    void start(const std::string& predicates = "[]")
    {
        answerStart(kAnswers, predicates);
        open(importForm(kGroups));
        ASSERT_TRUE(m_form && m_form->formResponse());
        // The requests that opened the form are forgotten, so calls() begins with what the test
        // itself causes.
        m_portal.clearRequests();
    }
    void suppressNotice(bool suppress)
    {
        ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setBoolForKey(suppress, PLXSuppressPrivacyNoticeKey).ok());
    }
    bool noticeSuppressed() { return vyra::PrefsDomainStore::standard()->boolForKey(PLXSuppressPrivacyNoticeKey); }
    void answerTitle() { answer(30)->setValue(Value("It broke")); }
    void addScreenshot()
    {
        m_form->attachmentCollector()->addImage(vyra::Image::solid(vyra::Color::redColor(), { 4, 4 }));
        settle();
        ASSERT_FALSE(m_form->attachmentCollector()->allFileURLs().empty());
    }
    // Names the requests in the order of arrival, such as "PUT answers". A path it does not know
    // is kept whole, so an unexpected request shows up in the comparison.
    std::vector<std::string> calls()
    {
        std::vector<std::string> made;
        for (auto& request : m_portal.requests()) {
            std::string what = request.path == kAnswersPath ? "answers"
                : request.path == kCompletePath             ? "complete"
                : request.path == kDeletePath               ? "delete"
                : request.path == kOptOutPath               ? "opt-out"
                : request.path == kTokenPath                ? "token"
                : request.path == kSubmitPath               ? "upload"
                                                            : request.path;
            made.push_back(request.method + " " + what);
        }
        return made;
    }
    int64_t stage() { return m_form->formResponse()->valueForKey("localSubmissionStage").toInteger(); }
    // An archive maker that leaves a sparse file of that size where the archive would be.
    PLXBugFormTableViewController::ArchiveMaker sparseArchive(off_t size)
    {
        // ftruncate sets the length without writing data, so a file of 200 MiB takes next to no
        // disk space or time.
        return [size](PLXAttachmentCollector& collector) -> vyra::Result<fs::path> {
            // The archive carries the submission folder's name and lies in plexaDir; the limit
            // test builds the same path again to see that a refused archive is gone.
            auto path = collector.plexaDir() / (collector.submissionDir()->filename().string() + ".tar.gz");
            int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
            EXPECT_GE(fd, 0);
            EXPECT_EQ(::ftruncate(fd, size), 0);
            ::close(fd);
            return path;
        };
    }
};

TEST_F(FormSubmissionTest, AReportWithoutFilesIsCompletedWithoutAnArchiveAndItsFolderGoes)
{
    start();
    suppressNotice(true);
    answerTitle();
    auto folder = *m_form->attachmentCollector()->submissionDir();
    ASSERT_TRUE(fs::exists(folder));
    m_form->beginPresubmissionCheck(nullptr);
    settle();
    // With nothing attached there is neither a token nor an upload: the answers are stored first,
    // then the response is completed.
    EXPECT_EQ(calls(), (std::vector<std::string> { "PUT answers", "PUT complete" }));
    EXPECT_FALSE(formIsPresented());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(m_form->formResponse()->completed());
    EXPECT_EQ(vyra::SystemSounds::playedSounds().size(), 1u);
}

TEST_F(FormSubmissionTest, TheArchiveLimitIsTwoHundredMebibytes)
{
    struct Case {
        const char* name;
        off_t size;
        bool sent;
    };
    // 200 * 1024 * 1024 is 209715200, and the limit itself is still allowed.
    const Case cases[] = {
        { "at the limit", 209715200, true },
        { "one byte over", 209715201, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshData();
        start();
        suppressNotice(true);
        answerTitle();
        addScreenshot();
        m_form->setArchiveMaker(sparseArchive(c.size));
        m_form->beginPresubmissionCheck(nullptr);
        settle();
        // After sending, the file zone's answer holds the names of the attached files; after a
        // refusal it must stay empty, or the report would claim files that were not sent.
        auto names = answer(41)->values();
        if (c.sent) {
            EXPECT_FALSE(formIsPresented());
            auto made = calls();
            EXPECT_NE(std::find(made.begin(), made.end(), "GET token"), made.end());
            EXPECT_NE(std::find(made.begin(), made.end(), "POST upload"), made.end());
            ASSERT_EQ(names.size(), 1u);
            EXPECT_EQ(names[0].toString().substr(0, 10), "Screenshot");
            continue;
        }
        // Refused: told, the archive gone, the answer as before, the form usable again.
        EXPECT_EQ(alertTitle(), "Attachments Too Large");
        // The size is checked before the first request, so there is nothing to take back on the
        // portal.
        EXPECT_TRUE(calls().empty());
        EXPECT_TRUE(formIsPresented());
        EXPECT_FALSE(m_form->loadingView());
        EXPECT_TRUE(names.empty());
        EXPECT_TRUE(m_form->navigationItem()->leftBarButtonItem()->isEnabled());
        EXPECT_EQ(m_form->backgroundTask(), vyra::kBackgroundTaskInvalid);
        auto collector = m_form->attachmentCollector();
        EXPECT_FALSE(fs::exists(collector->plexaDir() / (collector->submissionDir()->filename().string() + ".tar.gz")));
        choose("OK");
    }
}

TEST_F(FormSubmissionTest, AnArchiveThatCannotBeWrittenIsAnErrorAndTheFormStays)
{
    start();
    suppressNotice(true);
    answerTitle();
    // The screenshot is stored before the limit applies, so it is the archive that fails and not
    // the attachment.
    addScreenshot();
    {
        // A full disk: the archive's first bytes already fail.
        FileSizeLimit full(16);
        // settle() stays inside the block, because the archive is written while it runs.
        m_form->beginPresubmissionCheck(nullptr);
        settle();
    }
    EXPECT_EQ(alertTitle(), "Error");
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(formIsPresented());
    EXPECT_FALSE(m_form->loadingView());
    EXPECT_TRUE(answer(41)->values().empty());
}

TEST_F(FormSubmissionTest, TheArchiveIsBuiltOffTheMainQueueUnderTheOverlay)
{
    start();
    suppressNotice(true);
    answerTitle();
    addScreenshot();
    // Shared pointers, because the task on the main queue may run after the archive maker has
    // given up waiting and returned.
    auto ranOnMain = std::make_shared<std::promise<void>>();
    auto sawMain = std::make_shared<bool>(false);
    m_form->setArchiveMaker([ranOnMain, sawMain](PLXAttachmentCollector& collector) {
        // The wait ends after 20 seconds, so a build on the main queue fails the test and does not
        // hang it.
        vyra::TaskQueues::main()->async([ranOnMain] { ranOnMain->set_value(); });
        // Had the archive been built on the main queue, that task could not run before it ends.
        *sawMain = ranOnMain->get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        return collector.archivesubmissionDirectoryWithFilerToken(std::nullopt);
    });
    m_form->beginPresubmissionCheck(nullptr);
    // Checked before settle(): the archive maker still waits for its task on the main queue, which
    // has not had a turn, so the build cannot have ended.
    EXPECT_TRUE(m_form->isBuildingArchive());
    EXPECT_TRUE(m_form->loadingView());
    EXPECT_FALSE(m_form->navigationItem()->leftBarButtonItem()->isEnabled());
    settle();
    EXPECT_TRUE(*sawMain);
    EXPECT_FALSE(formIsPresented());
}

TEST_F(FormSubmissionTest, MissingAnswersCountOnlyShownQuestions)
{
    start();
    // Question 32 has no answer yet, so its follow-up 31 is hidden and only the title is missing.
    m_form->beginPresubmissionCheck(nullptr);
    settle();
    EXPECT_EQ(alertTitle(), "Missing Answers");
    // The hidden required follow-up is not missing.
    EXPECT_EQ(m_form->questionIDsInErrorState(), (std::set<int64_t> { 30 }));
    EXPECT_FALSE(m_form->submitButton()->isEnabled());
    choose("OK");

    answerTitle();
    // Telling the form checks the question again: its error goes, and submitting is possible
    // without a new attempt.
    m_form->answerDidChangeForQuestion(question(30));
    EXPECT_TRUE(m_form->questionIDsInErrorState().empty());
    EXPECT_TRUE(m_form->submitButton()->isEnabled());
    // Shown and blank, the follow-up counts.
    answer(32)->setValue(Value("show"));
    m_form->answerDidChangeForQuestion(question(32));
    // Showing a required blank question turns the button off at once, before the second check.
    EXPECT_FALSE(m_form->submitButton()->isEnabled());
    m_form->beginPresubmissionCheck(nullptr);
    settle();
    EXPECT_EQ(m_form->questionIDsInErrorState(), (std::set<int64_t> { 31 }));
    EXPECT_TRUE(calls().empty());
}

TEST_F(FormSubmissionTest, AddFilesScrollsToTheAttachmentsSectionWhateverComesAfterIt)
{
    // Brings in a file that is required at all times, without which no alert about missing files
    // would come.
    start(requirementPredicates());
    answerTitle();
    ASSERT_EQ(m_form->attachmentsSection(), 1);
    // Question 50 waits for "never", which the pop-up does not offer, so the last section is
    // empty. A scroll aimed at the last section instead of the attachments would ask for a row
    // that does not exist.
    EXPECT_EQ(rows(2), 0);
    m_form->beginPresubmissionCheck(nullptr);
    settle();
    EXPECT_EQ(alertTitle(), "Missing Files");
    choose("Add Files");
    auto table = m_form->tableView();
    auto target = table->rectForRowAtIndexPath({ 1, 0 });
    // The offset must not go past the top of the row, or the row would be cut off or out of sight.
    EXPECT_LE(table->contentOffset().y, target.y());
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(formIsPresented());
}

TEST_F(FormSubmissionTest, SendingWithoutFilesNeedsThePortalToRecordTheOptOut)
{
    struct Case {
        const char* name;
        int status;
        const char* then;
    };
    const Case cases[] = {
        { "accepted", 200, "Privacy" },
        { "refused", 500, "Error" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshData();
        m_portal.answer("PUT", kOptOutPath, TestPortal::json(c.status, "{}"));
        start(requirementPredicates());
        // The notice is on, so a Privacy alert shows that the flow went on, and it stops there
        // before anything else is sent.
        suppressNotice(false);
        answerTitle();
        m_form->beginPresubmissionCheck(nullptr);
        settle();
        choose("Send Without Files");
        EXPECT_EQ(calls(), (std::vector<std::string> { "PUT opt-out" }));
        EXPECT_EQ(alertTitle(), c.then);
        // The answer counts as opted out only if the portal accepted it; on a refusal the local
        // state stays as it was.
        EXPECT_EQ(answer(41)->optedOut(), c.status == 200);
        EXPECT_TRUE(formIsPresented());
        choose(c.status == 200 ? "Cancel" : "OK");
    }
}

TEST_F(FormSubmissionTest, ThePrivacyNoticeCancelsOrSubmitsAndSuppressesItself)
{
    start();
    answerTitle();
    suppressNotice(false);
    m_form->beginPresubmissionCheck(nullptr);
    settle();
    EXPECT_EQ(alertTitle(), "Privacy");
    choose("Cancel");
    EXPECT_FALSE(noticeSuppressed());
    EXPECT_TRUE(calls().empty());
    EXPECT_FALSE(m_form->loadingView());
    EXPECT_TRUE(formIsPresented());

    m_form->beginPresubmissionCheck(nullptr);
    settle();
    choose("Submit");
    // Submitting from the notice also switches it off for later reports.
    EXPECT_TRUE(noticeSuppressed());
    EXPECT_EQ(calls(), (std::vector<std::string> { "PUT answers", "PUT complete" }));
    EXPECT_FALSE(formIsPresented());
}

TEST_F(FormSubmissionTest, TheAgreementScreenAgreesOnceForGoodOrNot)
{
    struct Case {
        const char* name;
        void (PLXSubmissionAgreementViewController::*press)(const std::shared_ptr<vyra::Object>&);
        bool suppressed;
        bool sent;
    };
    const Case cases[] = {
        { "disagree", &PLXSubmissionAgreementViewController::didPressDisagreeButton, false, false },
        { "agree", &PLXSubmissionAgreementViewController::didPressAgreeButton, false, true },
        { "always agree", &PLXSubmissionAgreementViewController::didPressAlwaysAgreeButton, true, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshData();
        start();
        answerTitle();
        // The setting starts as the opposite of what is expected, so each button has to write its
        // own value: disagree and agree turn it from on to off, always agree from off to on.
        suppressNotice(!c.suppressed);
        ASSERT_TRUE(m_form->performSegueWithIdentifierSender("PLXBugFormLegalSubmissionPresentation", nullptr).ok());
        settle();
        auto screen
            = std::dynamic_pointer_cast<PLXSubmissionAgreementViewController>(m_stack->presentedViewController());
        ASSERT_TRUE(screen);
        EXPECT_TRUE(screen->legalTextView());
        ((*screen).*(c.press))(nullptr);
        settle();
        EXPECT_EQ(noticeSuppressed(), c.suppressed);
        EXPECT_FALSE(m_stack->presentedViewController());
        EXPECT_EQ(formIsPresented(), !c.sent);
        EXPECT_EQ(calls().empty(), !c.sent);
    }
}

TEST_F(FormSubmissionTest, CancellingSavesOrDeletesAndDiscardsFilesWhenAsked)
{
    struct Case {
        const char* name;
        bool answered;
        bool files;
        const char* choice;
        std::vector<std::string> calls;
        bool dismissed;
    };
    // An untouched new response is deleted on the portal, while one with an answer is saved as a
    // draft. Files bring a question first: "Yes" discards them and leaves, "No" sends nothing and
    // keeps both form and files.
    const Case cases[] = {
        { "new and unanswered", false, false, nullptr, { "DELETE delete" }, true },
        { "answered", true, false, nullptr, { "PUT answers" }, true },
        { "files, yes", true, true, "Yes", { "PUT answers" }, true },
        { "files, no", true, true, "No", {}, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        freshData();
        start();
        if (c.answered) {
            answerTitle();
            m_form->answerDidChangeForQuestion(question(30));
        }
        std::vector<fs::path> files;
        if (c.files) {
            addScreenshot();
            files = m_form->attachmentCollector()->allFileURLs();
        }
        m_form->dismiss(nullptr);
        settle();
        // Without a choice no alert is expected; one would keep the form on the screen and fail
        // the check below.
        if (c.choice) {
            EXPECT_EQ(alertTitle(), "Discard Attachments?");
            choose(c.choice);
        }
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(formIsPresented(), !c.dismissed);
        for (auto& file : files)
            EXPECT_EQ(fs::exists(file), !c.dismissed) << file;
    }
}

TEST_F(FormSubmissionTest, CancellingAResponseWhoseCompletionFailedMakesItADraftAgain)
{
    importForm(kGroups);
    // The response arrives as a stored record, not from a start request, with its answers already
    // in it.
    auto response = import <PLXFormResponse>(
        "FormResponse", json((std::string(R"({"id":101,"form_id":8,"answers":)") + kAnswers + "}").c_str()));
    ASSERT_TRUE(response);
    response->setObjectForKey(m_bugForm, "bugForm");
    response->setObjectForKey(m_bugForm->objectForKey("project"), "project");
    response->setValueForKey(Value(int64_t(PLXData::PLXSubmissionStageCompletionFailed)), "localSubmissionStage");
    // Its upload's record and archive, left from the upload that went through.
    auto archive = FeedbackStoreTest::m_root.path() / "101.tar.gz";
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(archive, "archive").ok());
    auto upload = std::dynamic_pointer_cast<PLXUploadTask>(m_context->insertNewObjectForEntityForName("UploadTask"));
    ASSERT_TRUE(upload);
    upload->setFileURL(archive.string());
    response->setObjectForKey(upload, "uploadTask");
    ASSERT_TRUE(m_context->save().ok());
    m_portal.answer("GET", kDetails, TestPortal::json(200, R"({"id":1,"project_name":"P"})"));
    open(nullptr, response);
    ASSERT_EQ(m_form->formResponse(), response);
    // Dirty from the start, so cancelling saves the answers and does not delete the response.
    EXPECT_TRUE(m_form->isDirty());
    m_portal.clearRequests();
    m_form->dismiss(nullptr);
    settle();
    EXPECT_EQ(calls(), (std::vector<std::string> { "PUT answers" }));
    // Back at stage 0, the response must keep neither the old upload record nor its archive.
    EXPECT_EQ(response->valueForKey("localSubmissionStage").toInteger(), 0);
    EXPECT_FALSE(response->objectForKey("uploadTask"));
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_FALSE(formIsPresented());
}

}
