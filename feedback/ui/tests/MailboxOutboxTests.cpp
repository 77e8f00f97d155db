// The outbox: each stage's row, taps that resume or reopen, Stop while an upload runs to the test portal, the
// upload's progress, and the radial progress view drawn.
#include "feedback/core/model/PLXUploadTask.h"
#include "feedback/ui/PLXProjectListViewController.h"
#include "feedback/ui/mailbox/PLXInboxItemsViewController.h"
#include "feedback/ui/mailbox/PLXOutboxItemCell.h"
#include "feedback/ui/mailbox/PLXRadialProgressView.h"
#include "feedback/ui/tests/MailboxFixture.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// Requests to this path show whether an upload was resumed: the tests count them to tell one
// resume from two, or from none.
constexpr const char* kToken = "/filer/get_token";
constexpr const char* kSubmitPath = "/CusSeedSub/submit";
// How long a test waits for an upload in flight to reach the portal before it fails (a bound, not a pace).
constexpr auto kEventBound = std::chrono::seconds(20);

class OutboxTest : public MailboxTest {
protected:
    std::shared_ptr<PLXInboxItemsViewController> openOutbox()
    {
        showRoot(true);
        auto projects
            = std::dynamic_pointer_cast<PLXProjectListViewController>(primaryStack()->viewControllers().front());
        projects->tableView()->userSelectRowAtIndexPath({ 0, 3 });
        settle();
        m_list = std::dynamic_pointer_cast<PLXInboxItemsViewController>(primaryStack()->topViewController());
        EXPECT_TRUE(m_list);
        return m_list;
    }
    // Asks the controller for the cell, which a test may then keep: it goes on following its
    // observed response, so later changes can be read from the same object.
    std::shared_ptr<PLXOutboxItemCell> cell(long row = 0)
    {
        return std::dynamic_pointer_cast<PLXOutboxItemCell>(
            m_list->tableViewCellForRowAtIndexPath(*m_list->tableView(), { 0, row }));
    }
    // An upload record naming an archive on disk.
    std::shared_ptr<PLXUploadTask> record(const std::shared_ptr<PLXFormResponse>& response, int64_t sent = 0,
        int64_t total = 0, const std::string& bytes = "archive")
    {
        // The response's id is part of the file name, so records made for several responses in one
        // test do not share an archive.
        auto archive = m_root.path() / ("report" + std::to_string(response->ID()) + ".tar.gz");
        EXPECT_TRUE(vyra::FileUtilities::writeFileAtomically(archive, bytes).ok());
        auto task = std::dynamic_pointer_cast<PLXUploadTask>(m_context->insertNewObjectForEntityForName("UploadTask"));
        task->setFileURL(archive.string());
        task->setBytesUploaded(sent);
        task->setBytesToUpload(total);
        // The task hangs on the response, which is how the cell's progress and the Stop action
        // reach it.
        response->setObjectForKey(task, "uploadTask");
        EXPECT_TRUE(m_context->save().ok());
        return task;
    }
    std::shared_ptr<PLXInboxItemsViewController> m_list;
};

// Only stages 3 and 5, which wait for a tap, are red. The progress view shows in stages 2 and 3;
// stage 0 reads like stage 1, and an unknown stage such as 9 gives an empty text with the progress
// visible.
TEST_F(OutboxTest, EachStageShowsItsTextColourAndProgress)
{
    auto going = response(14, "Going", 1);
    openOutbox();
    struct Case {
        int64_t stage;
        std::string text;
        bool red;
        bool progressHidden;
    } cases[] = {
        { 1, "Waiting to upload", false, true },
        { 2, "Uploading…", false, false },
        { 3, "Upload failed. Tap to try again.", true, false },
        { 4, "Uploaded, finishing…", false, true },
        { 5, "Not sent. Tap to submit again.", true, true },
        { 0, "Waiting to upload", false, true },
        { 9, "", false, false },
    };
    // One cell is kept for the whole table, so each case also proves that what the one before set
    // is undone: stage 4 follows the red stage 3 and must be black again.
    auto shown = cell();
    ASSERT_TRUE(shown);
    for (auto& c : cases) {
        SCOPED_TRACE(c.stage);
        // The observed response changes; the row follows once the main queue runs.
        going->setValueForKey(Value(c.stage), "localSubmissionStage");
        settle();
        EXPECT_EQ(shown->areaLabel()->text(), c.text);
        EXPECT_EQ(shown->areaLabel()->textColor(), c.red ? vyra::Color::redColor() : vyra::Color::black());
        EXPECT_EQ(shown->progressView()->isHidden(), c.progressHidden);
    }
}

TEST_F(OutboxTest, ProgressFollowsTheUploadsByteCountsOnTheMainQueue)
{
    auto first = response(14, "First", 2);
    auto second = response(15, "Second", 2);
    auto task = record(first, 0, 400);
    record(second, 0, 0);
    openOutbox();
    // Id 15 is dated the 7th and id 14 the 6th, so "First" is in row 1. The assertion below guards
    // that order, since the rest depends on it.
    auto shown = cell(1);
    ASSERT_EQ(shown->observedResponse(), first);
    EXPECT_FLOAT_EQ(shown->progressView()->progress(), 0);

    task->setBytesUploaded(100);
    task->setBytesToUpload(400);
    // Applied on the main queue, not where the record changed.
    EXPECT_FLOAT_EQ(shown->progressView()->progress(), 0);
    settle();
    // 100 of 400 bytes gives 0.25.
    EXPECT_FLOAT_EQ(shown->progressView()->progress(), 0.25f);

    // A cell shown for another response meanwhile ignores what arrives for the first.
    task->setBytesUploaded(300);
    task->setBytesToUpload(400);
    // The cell changes its response while the update for the first is still queued. That update
    // would give 300 / 400 = 0.75; the cell must show the second's 0 instead. The second has a
    // total of 0 bytes, so this also covers progress without a division by zero.
    shown->setObservedResponse(second);
    settle();
    EXPECT_FLOAT_EQ(shown->progressView()->progress(), 0);
    // Worked out from the record itself, so the count did change and only the cell ignored it.
    EXPECT_FLOAT_EQ(PLXOutboxItemCell::progressOfResponse(*first), 0.75f);
}

TEST_F(OutboxTest, TwoTapsInStageThreeStartOneResume)
{
    // The token request fails, so the resume ends without an upload and the row can be tapped
    // again.
    m_portal.answer("GET", kToken, TestPortal::json(500, "{}"));
    auto failed = response(14, "Failed", 3);
    record(failed);
    openOutbox();
    m_list->tableView()->userSelectRowAtIndexPath({ 0, 0 });
    // The second tap comes before any queued work has run, while the first resume is still marked
    // as going on, and must be dropped.
    m_list->tableView()->userSelectRowAtIndexPath({ 0, 0 });
    EXPECT_TRUE(m_list->isResuming(failed));
    settle();
    EXPECT_EQ(m_portal.requestsTo(kToken).size(), 1u);
    // The mark has to be cleared after a failure too, or the report could not be resumed again.
    // The third tap proves it with a second token request.
    EXPECT_FALSE(m_list->isResuming(failed));
    m_list->tableView()->userSelectRowAtIndexPath({ 0, 0 });
    settle();
    EXPECT_EQ(m_portal.requestsTo(kToken).size(), 2u);
    // A row left selected would stay highlighted after the tap.
    EXPECT_FALSE(m_list->tableView()->indexPathForSelectedRow());
}

TEST_F(OutboxTest, ACompletionThatFailedReopensTheFormOnEachTap)
{
    auto failed = response(14, "Not sent", 5);
    response(15, "Uploading", 2);
    openOutbox();
    for (int tap = 0; tap < 2; ++tap) {
        // Row 1 is the failed one: id 14 is dated a day before id 15.
        m_list->tableView()->userSelectRowAtIndexPath({ 0, 1 });
        settle();
    }
    EXPECT_EQ(m_opener->responses, (std::vector<std::shared_ptr<PLXFormResponse>> { failed, failed }));
    // Stage 2 does nothing on a tap.
    m_list->tableView()->userSelectRowAtIndexPath({ 0, 0 });
    settle();
    EXPECT_EQ(m_opener->responses.size(), 2u);
    // Reopening the form must not resume an upload as well, and the tap in stage 2 must not start
    // one.
    EXPECT_TRUE(m_portal.requestsTo(kToken).empty());
}

TEST_F(OutboxTest, StopTakesTheUploadBackBeforeTheResponseIsDeleted)
{
    // What the portal sees when the delete arrives: the archive and its record must be gone by then.
    struct Seen {
        // The portal's handler and the test both touch these fields, so each takes the mutex; the
        // shared pointer keeps them alive for as long as the handler may run.
        std::mutex mutex;
        int deletes = 0;
        bool archiveLeft = false;
    };
    auto seen = std::make_shared<Seen>();
    auto going = response(55, "Going", 2);
    auto task = record(going, 100, 400);
    // The path is copied now, because the record is deleted by the time it is needed.
    fs::path archive = task->fileURL();
    m_portal.server().on("DELETE", "/sp/feedback/form_responses/55.json", [seen, archive](const TestPortal::Request&) {
        std::lock_guard lock(seen->mutex);
        ++seen->deletes;
        // Looks at the disk at the moment the delete arrives. A check after the test has settled
        // could not tell which of the two went first.
        seen->archiveLeft = fs::exists(archive);
        return TestPortal::json(200, "{}");
    });
    openOutbox();
    auto stop = m_list->tableViewEditActionsForRowAtIndexPath(*m_list->tableView(), { 0, 0 });
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0]->title(), "Stop");
    // Calls the action's handler directly, as choosing Stop after a swipe would.
    stop[0]->handler()(*stop[0], { 0, 0 });
    // The row goes at once, before the portal has been asked.
    EXPECT_TRUE(m_list->sortedInboxItems().empty());
    settle();
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->deletes, 1);
    EXPECT_FALSE(seen->archiveLeft);
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_FALSE(m_data->fetchEntityWithRemoteID("FormResponse", 55));
    vyra::FetchRequest records;
    records.entity = "UploadTask";
    // Counts the upload records of the whole store, so a record cut off from its response but not
    // deleted would still be found.
    EXPECT_EQ(*m_context->countForFetchRequest(records), 0);
}

TEST_F(OutboxTest, StopDuringARunningUploadCancelsItsTaskAndLeavesNothing)
{
    // The submission host takes the archive, then holds its answer until the test lets it go: the transfer is
    // running when Stop comes.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        // The portal's handler sets arrived and the test waits for it; release() sets open and the
        // handler waits for that. Both waits use the one condition variable, so each side notifies
        // all.
        bool arrived = false;
        bool open = false;
        // May be called more than once: open stays set, so the later call from the releaser
        // changes nothing.
        void release()
        {
            std::lock_guard lock(mutex);
            open = true;
            changed.notify_all();
        }
    };
    auto gate = std::make_shared<Gate>();
    // Opens the gate on every way out of the test. A failed assertion returns early, and the
    // handler would otherwise wait without end for an answer nobody lets go.
    struct Releaser {
        std::shared_ptr<Gate> gate;
        ~Releaser() { gate->release(); }
    } releaser { gate };
    m_portal.server().on("POST", kSubmitPath, [gate](const TestPortal::Request&) {
        std::unique_lock lock(gate->mutex);
        gate->arrived = true;
        gate->changed.notify_all();
        // Waiting gives up the mutex, which release() needs. The condition is tested first, so a
        // release that came earlier is not missed.
        gate->changed.wait(lock, [&] { return gate->open; });
        return TestPortal::json(200, "");
    });
    m_portal.answer("DELETE", "/sp/feedback/form_responses/56.json", TestPortal::json(200, "{}"));
    // How the upload ended: cancelled, not timed out against the held answer.
    struct Failure {
        std::mutex mutex;
        Value error;
    };
    auto failure = std::make_shared<Failure>();
    auto failed = vyra::EventCenter::defaultCenter().observe(
        PLXHTTPClient::kUploadFailedNotification, [failure](const vyra::Notification& notification) {
            std::lock_guard lock(failure->mutex);
            failure->error = notification.userInfo.at("error");
        });
    // Removes the observer when the test ends, early returns included, so later tests do not
    // report into it.
    struct Unobserve {
        vyra::EventCenter::TokenPtr token;
        ~Unobserve() { token->remove(); }
    } unobserve { failed };
    auto going = response(56, "Going", 2);
    // The total of 6 is the length of "report", the archive's contents.
    auto task = record(going, 0, 6, "report");
    fs::path archive = task->fileURL();
    openOutbox();
    // From here until the Stop nothing waits for the queues: they stay busy while the transfer runs.
    auto upload = m_data->api()->beginFileUploadToFilerWithToken(archive, PLXFilerToken(56, "upload-token", 4));
    ASSERT_TRUE(upload);
    // The test starts the transfer itself, so it also stores the identifier that ties the record
    // to the running task. It is saved before Stop looks for it.
    task->setTaskIdentifier(upload->taskIdentifier());
    ASSERT_TRUE(m_context->save().ok());
    {
        // The block limits the lock to the wait. Held any longer, it would block the handler and
        // release().
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, kEventBound, [&] { return gate->arrived; }));
    }
    // Without this the test could pass on an upload that had already ended.
    ASSERT_EQ(upload->state(), vyra::UrlSessionTaskState::Running);

    auto stop = m_list->tableViewEditActionsForRowAtIndexPath(*m_list->tableView(), { 0, 0 });
    ASSERT_EQ(stop.size(), 1u);
    stop[0]->handler()(*stop[0], { 0, 0 });
    settle();
    // The gate is still closed here, so the task can only have left the running state through the
    // Stop, not through an answer from the portal.
    EXPECT_NE(upload->state(), vyra::UrlSessionTaskState::Running);
    gate->release();
    settle();
    EXPECT_EQ(upload->state(), vyra::UrlSessionTaskState::Completed);
    // A cancelled task completes without a response, even though the portal answers once the gate
    // opens.
    EXPECT_FALSE(upload->response());
    {
        std::lock_guard lock(failure->mutex);
        EXPECT_EQ(failure->error["domain"], Value(vyra::UrlSession::kErrorDomain));
        // The code separates a cancel from a timeout, which would also end the task without a
        // response.
        EXPECT_EQ(failure->error["code"], Value(int64_t(vyra::UrlSession::kErrorCancelled)));
    }
    // Nothing was sent again after the Stop, and nothing of the report is left.
    EXPECT_EQ(m_portal.requestsTo(kSubmitPath).size(), 1u);
    EXPECT_EQ(m_portal.requestsTo("/sp/feedback/form_responses/56.json").size(), 1u);
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_FALSE(m_data->fetchEntityWithRemoteID("FormResponse", 56));
    vyra::FetchRequest records;
    records.entity = "UploadTask";
    EXPECT_EQ(*m_context->countForFetchRequest(records), 0);
}

// The view drawn at 40 × 40 in a known tint: its pixels and a PNG to look at.
class RadialProgressTest : public ::testing::Test {
protected:
    vyra::ImagePtr draw(PLXRadialProgressView& view, const std::string& name)
    {
        // At a scale of 1 a pixel has the same coordinates as a point of the view, so the
        // positions tested below can be read straight from the geometry.
        auto context = vyra::GraphicsContext::createImageContext({ 40, 40 }, false, 1);
        view.drawRect(*context, view.bounds());
        auto image = context->makeImage();
        auto folder = fs::path(::testing::TempDir()) / "radial-progress";
        fs::create_directories(folder);
        EXPECT_TRUE(image->writePNG(folder / (name + ".png")).ok());
        return image;
    }
    // The threshold leaves out the faint pixels that smoothing puts along an edge.
    static bool inked(const vyra::Image& image, int x, int y) { return image.pixelAt(x, y).alpha > 0.5; }
};

// The circle is centred near (20, 20). Clockwise from the top, (26, 10) lies at about 31 degrees,
// (13, 28) at about 221 and (13, 10) at about 325. A quarter sweeps to 90 degrees and reaches only
// the first; three quarters sweep to 270 and reach the second as well; the third needs more than
// nine tenths.
TEST_F(RadialProgressTest, ProgressIsKeptWithinZeroAndOneAndTheSectorSweepsClockwiseFromTwelve)
{
    struct Case {
        const char* name;
        float set;
        float kept;
        // Inside the circle: right of 12 o'clock just below the top, left of it, and the lower left.
        bool upperRight, upperLeft, lowerLeft;
    } cases[] = {
        { "above one", 1.7f, 1, true, true, true },
        { "below zero", -0.2f, 0, false, false, false },
        { "not a number", std::nanf(""), 0, false, false, false },
        { "a quarter", 0.25f, 0.25f, true, false, false },
        { "three quarters", 0.75f, 0.75f, true, false, true },
    };
    PLXRadialProgressView view({ 0, 0, 40, 40 });
    view.setTintColor(vyra::Color::blueColor());
    // The circle fits the shorter side less a margin of 1 at each end: 30 - 2 = 28. It is centred,
    // so x is (40 - 28) / 2 = 6 and y is (30 - 28) / 2 = 1.
    EXPECT_EQ(PLXRadialProgressView::circleRectForFrame({ 0, 0, 40, 30 }), vyra::Rect(6, 1, 28, 28));
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        view.setProgress(c.set);
        // Values outside the range are brought to the nearer end, and not-a-number becomes 0, so
        // the angle drawn is a usable one.
        EXPECT_FLOAT_EQ(view.progress(), c.kept);
        auto image = draw(view, c.name);
        EXPECT_EQ(inked(*image, 26, 10), c.upperRight);
        EXPECT_EQ(inked(*image, 13, 10), c.upperLeft);
        EXPECT_EQ(inked(*image, 13, 28), c.lowerLeft);
        // The outline is always there: the circle's leftmost point.
        EXPECT_TRUE(inked(*image, 1, 20));
    }
}

}
