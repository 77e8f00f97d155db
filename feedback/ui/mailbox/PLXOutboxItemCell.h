#pragma once

#include "feedback/ui/mailbox/PLXInboxItemCell.h"

#include <optional>

namespace vyra {
class ManagedObject;
}

class PLXFormResponse;
class PLXRadialProgressView;
class PLXUploadTask;

// An outbox row ("PLXOutboxItemCell"): the response's submission stage in the area label and its upload's
// progress. The response (and its upload record) are observed; observations arrive on the thread that changed
// them, so each hops to the main queue and is applied only while the cell still shows that response.
class PLXOutboxItemCell : public PLXInboxItemCell {
public:
    static constexpr const char* kReuseIdentifier = "PLXOutboxItemCell";

    // The area label and the progress view of a stage.
    struct StageDisplay {
        std::optional<std::string> textKey;
        bool failed = false;
        bool progressHidden = false;
    };
    static StageDisplay stageDisplay(int64_t stage);
    // bytesUploaded ÷ bytesToUpload, or 0 without a task or bytes to send.
    static float progressOfResponse(PLXFormResponse& response);

    ~PLXOutboxItemCell() override;
    std::string className() const override { return "PLXOutboxItemCell"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }
    void awakeFromNib() override;
    void layoutSubviews() override;

    std::shared_ptr<PLXRadialProgressView> progressView() const { return m_progressView.lock(); }
    const std::shared_ptr<PLXFormResponse>& observedResponse() const { return m_observedResponse; }
    void setObservedResponse(const std::shared_ptr<PLXFormResponse>& response);

    void showStage();
    void updateProgress();

private:
    void stopObserving();
    void observeUploadTask();
    // Observes a key of the response or its record (on the object's queue) for the update.
    int observe(vyra::ManagedObject& object, const char* key, void (PLXOutboxItemCell::*update)());
    // Runs on the main queue what an observation of `response` asks, if the cell still observes it.
    void onMain(const std::shared_ptr<PLXFormResponse>& response, void (PLXOutboxItemCell::*update)());

    std::weak_ptr<PLXRadialProgressView> m_progressView;
    std::shared_ptr<PLXFormResponse> m_observedResponse;
    std::shared_ptr<PLXUploadTask> m_observedTask;
    int m_stageObservation = 0;
    int m_taskObservation = 0;
    int m_bytesObservation = 0;
};
