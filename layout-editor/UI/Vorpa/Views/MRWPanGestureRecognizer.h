#pragma once

#include "platform/ui/PanGestureRecognizer.h"

// The field's pan: it remembers where its touch went down, and a pending tap or long press of the icon tap
// recogniser never keeps it from beginning.
class MRWPanGestureRecognizer : public vyra::PanGestureRecognizer {
public:
    using vyra::PanGestureRecognizer::PanGestureRecognizer;
    std::string className() const override { return "MRWPanGestureRecognizer"; }

    // Window coordinates.
    vyra::Point touchPoint() const { return m_touchPoint; }
    // Zero for a null view.
    vyra::Point touchPointInView(const vyra::View* view) const;

    void touchesBegan(const vyra::TouchList& touches) override;
    bool canBePreventedByGestureRecognizer(const vyra::GestureRecognizer& preventing) const override;

private:
    vyra::Point m_touchPoint;
};
