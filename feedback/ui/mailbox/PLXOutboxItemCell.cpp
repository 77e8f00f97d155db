/*
 * Shows one outbox response in a table row and keeps the row current while its submission stage or
 * upload record changes. setObservedResponse() is the entry point: it drops the previous
 * observations, registers new ones and draws the row at once. Later changes go from the observed
 * object through observe() and onMain() to the main queue, where showStage(), observeUploadTask()
 * or updateProgress() reads the store again rather than trusting a value sent along. Store objects
 * are read, observed and released inside their own context, while labels and the progress view are
 * touched outside it.
 */
#include "feedback/ui/mailbox/PLXOutboxItemCell.h"

#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXUploadTask.h"
#include "feedback/ui/mailbox/PLXRadialProgressView.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

VYRA_REGISTER_CLASS(PLXOutboxItemCell);

namespace {

// Runs the work in the object's context and returns when it is done, so callers may let it write
// to their locals by reference. An object without a context gets no work at all: the locals then
// keep their starting values, such as progress 0 or stage 0.
void withContextOf(vyra::ManagedObject& object, const std::function<void()>& work)
{
    if (auto context = object.managedObjectContext())
        context->performAndWait(work);
}

}

// Chains to the base cell's table, so the outlets declared there are still found for this class.
const vyra::MethodTable& PLXOutboxItemCell::classMethodTable()
{
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("PLXOutboxItemCell", &PLXInboxItemCell::classMethodTable());
        t.addOutlet("progressView", &PLXOutboxItemCell::m_progressView);
        return t;
    }();
    return table;
}

// The stage decides the text, its colour and the progress view separately. Stages 3 and 5 both
// count as failed, but 3 leaves the progress view visible and 5 hides it. An unknown stage, say 9,
// gives no text and leaves the progress view visible.
PLXOutboxItemCell::StageDisplay PLXOutboxItemCell::stageDisplay(int64_t stage)
{
    switch (stage) {
    case 0:
    case 1:
        return { "OUTBOX_READY_TO_UPLOAD", false, true };
    case 2:
        return { "OUTBOX_UPLOADING", false, false };
    case 3:
        return { "OUTBOX_FAILED", true, false };
    case 4:
        return { "OUTBOX_READY_FOR_COMPLETE", false, true };
    case 5:
        return { "OUTBOX_SUBMISSION_FAILED", true, true };
    default:
        return { std::nullopt, false, false };
    }
}

float PLXOutboxItemCell::progressOfResponse(PLXFormResponse& response)
{
    float progress = 0;
    withContextOf(response, [&] {
        auto task = std::dynamic_pointer_cast<PLXUploadTask>(response.objectForKey("uploadTask"));
        if (!task)
            return;
        auto toUpload = static_cast<float>(task->bytesToUpload());
        // Guards the division while nothing is known to send. 512 of 2048 bytes gives 0.25; a
        // ratio above 1 is not cut here but in the progress view's setProgress().
        if (toUpload != 0)
            progress = static_cast<float>(task->bytesUploaded()) / toUpload;
    });
    return progress;
}

PLXOutboxItemCell::~PLXOutboxItemCell()
{
    stopObserving();
}

// Needs both labels and the progress view; if one is missing, the layout from the nib stays
// untouched. The title's nib origin becomes the left margin of both labels and the top margin of
// the title, with the area label 2 points below it.
void PLXOutboxItemCell::awakeFromNib()
{
    PLXInboxItemCell::awakeFromNib();
    auto title = titleLabel();
    auto area = areaLabel();
    auto progress = progressView();
    if (!title || !area || !progress)
        return;
    // The texts are placed by constraints alone, up to the progress view.
    auto origin = title->frame().origin;
    std::map<std::string, std::shared_ptr<vyra::View>> views { { "title", title }, { "area", area },
        { "progress", progress } };
    std::map<std::string, double> metrics { { "left", origin.x }, { "top", origin.y } };
    // Only the labels give up their frames. The progress view keeps its own, which
    // layoutSubviews() moves, and both labels end 8 points before it.
    for (auto& label : { title, area })
        label->setTranslatesAutoresizingMaskIntoConstraints(false);
    for (auto format :
        { "H:|-(left)-[title]-(8)-[progress]", "H:|-(left)-[area]-(8)-[progress]", "V:|-(top)-[title]-(2)-[area]" }) {
        if (auto made = vyra::LayoutConstraint::constraintsWithVisualFormat(format, 0, metrics, views))
            contentView()->addConstraints(*made);
    }
}

void PLXOutboxItemCell::layoutSubviews()
{
    if (auto progress = progressView()) {
        auto frame = progress->frame();
        // Keeps the progress view's right edge 12 points inside the content view: with a content
        // width of 320 and a view 24 wide, x is 284. The frame is set only when x differs, so a
        // repeated layout pass changes nothing.
        double x = contentView()->bounds().width() - 12 - frame.size.width;
        if (x != frame.origin.x)
            progress->setFrame({ x, frame.origin.y, frame.size.width, frame.size.height });
    }
    PLXInboxItemCell::layoutSubviews();
}

// A null response is ignored and the row keeps what it showed. Responses are compared by ID, so
// setting the same one again keeps the observations and just redraws the stage.
void PLXOutboxItemCell::setObservedResponse(const std::shared_ptr<PLXFormResponse>& response)
{
    if (!response)
        return;
    if (!m_observedResponse || m_observedResponse->ID() != response->ID()) {
        stopObserving();
        // Must be set before observe() runs, because observe() captures m_observedResponse as the
        // response its callbacks belong to.
        m_observedResponse = response;
        withContextOf(*response, [&] {
            m_stageObservation = observe(*response, "localSubmissionStage", &PLXOutboxItemCell::showStage);
            m_taskObservation = observe(*response, "uploadTask", &PLXOutboxItemCell::observeUploadTask);
        });
        observeUploadTask();
    }
    showStage();
}

// Follows the response to its current upload record, which may appear, change or vanish while the
// row is shown. The byte observation moves along only when the record is a different object; the
// progress is redrawn either way.
void PLXOutboxItemCell::observeUploadTask()
{
    auto response = m_observedResponse;
    if (!response)
        return;
    std::shared_ptr<PLXUploadTask> task;
    withContextOf(
        *response, [&] { task = std::dynamic_pointer_cast<PLXUploadTask>(response->objectForKey("uploadTask")); });
    if (task != m_observedTask) {
        if (m_observedTask && m_bytesObservation) {
            auto old = m_observedTask;
            withContextOf(*old, [&] { old->removeKeyObserver(m_bytesObservation); });
        }
        // Cleared before the new record is observed, so that without a record the id stays 0 and
        // nothing is removed for it later.
        m_bytesObservation = 0;
        m_observedTask = task;
        if (task)
            withContextOf(*task,
                [&] { m_bytesObservation = observe(*task, "bytesToUpload", &PLXOutboxItemCell::updateProgress); });
    }
    updateProgress();
}

// The callback holds the cell and the response weakly, so an observation keeps neither alive.
int PLXOutboxItemCell::observe(vyra::ManagedObject& object, const char* key, void (PLXOutboxItemCell::*update)())
{
    std::weak_ptr<PLXOutboxItemCell> weakSelf = sharedAs<PLXOutboxItemCell>();
    std::weak_ptr<PLXFormResponse> weakResponse = m_observedResponse;
    return object.observeKey(key, [weakSelf, weakResponse, update](vyra::ManagedObject&, const std::string&) {
        auto self = weakSelf.lock();
        if (auto observed = weakResponse.lock(); self && observed)
            self->onMain(observed, update);
    });
}

void PLXOutboxItemCell::onMain(const std::shared_ptr<PLXFormResponse>& response, void (PLXOutboxItemCell::*update)())
{
    std::weak_ptr<PLXOutboxItemCell> weakSelf = sharedAs<PLXOutboxItemCell>();
    std::weak_ptr<PLXFormResponse> weakResponse = response;
    vyra::TaskQueues::main()->async([weakSelf, weakResponse, update] {
        auto self = weakSelf.lock();
        auto response = weakResponse.lock();
        // The cell may have been reused for another response since.
        if (!self || !response || self->m_observedResponse != response)
            return;
        ((*self).*update)();
    });
}

// Each observer is removed in the context of the object it was registered on, and the ids are
// cleared only after that, since the removals need them. Calling it again, or with nothing
// observed, has no effect.
void PLXOutboxItemCell::stopObserving()
{
    if (m_observedTask && m_bytesObservation) {
        auto task = m_observedTask;
        withContextOf(*task, [&] { task->removeKeyObserver(m_bytesObservation); });
    }
    if (auto response = m_observedResponse) {
        withContextOf(*response, [&] {
            response->removeKeyObserver(m_stageObservation);
            response->removeKeyObserver(m_taskObservation);
        });
    }
    m_observedTask = nullptr;
    m_observedResponse = nullptr;
    m_stageObservation = m_taskObservation = m_bytesObservation = 0;
}

void PLXOutboxItemCell::showStage()
{
    auto response = m_observedResponse;
    if (!response)
        return;
    int64_t stage = 0;
    withContextOf(*response, [&] { stage = response->valueForKey("localSubmissionStage").toInteger(); });
    auto display = stageDisplay(stage);
    if (auto label = areaLabel()) {
        // Text and colour are set for every stage, also to empty and black, so a reused cell keeps
        // nothing from its previous response.
        label->setText(display.textKey ? PLXImport::localized(*display.textKey) : std::string());
        label->setTextColor(display.failed ? vyra::Color::redColor() : vyra::Color::black());
    }
    if (auto progress = progressView())
        progress->setHidden(display.progressHidden);
    updateProgress();
}

void PLXOutboxItemCell::updateProgress()
{
    auto response = m_observedResponse;
    auto progress = progressView();
    if (response && progress)
        progress->setProgress(progressOfResponse(*response));
}
