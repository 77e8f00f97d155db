#pragma once

#include "platform/ui/View.h"
#include "platform/watch/ProgressRingModel.h"

namespace vyra {

// The pairing-support framework's progress ring: a thin track with the done part drawn over it clockwise
// from the top. Style 0 is the ring shown over the watch's screen during the initial sync.
class ProgressRingView : public View {
public:
    static constexpr double kDiameter = 72;
    static constexpr double kLineWidth = 6;

    explicit ProgressRingView(int32_t style = 0);
    std::string className() const override { return "ProgressRingView"; }

    int32_t style() const { return m_model.style(); }
    float currentProgress() const { return m_model.currentProgress(); }
    void setCurrentProgress(float progress);
    const ProgressRingModel& model() const { return m_model; }

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;

private:
    ProgressRingModel m_model;
};

}
