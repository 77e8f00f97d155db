#pragma once

#include "platform/ui/ViewControllerTransitioning.h"

#include <memory>

class FitnessModel;
class PaletteViewController;

// The push from the month calendar to the day pages and the pop back: the day pages fade in while the palette
// grows from its weekday letters (20 pt) to the letters and a week of rings (70 pt), and the pop shrinks it
// back as the calendar fades in.
class MonthDayAnimator : public vyra::ViewControllerAnimatedTransitioning,
                         public std::enable_shared_from_this<MonthDayAnimator> {
public:
    static constexpr float kDuration = 0.91f;
    static constexpr double kPopDelay = 0.05;
    static constexpr double kTitleViewX = 32;

    MonthDayAnimator(std::shared_ptr<PaletteViewController> paletteVC, std::shared_ptr<FitnessModel> model);

    bool reverse() const { return m_reverse; }
    void setReverse(bool reverse) { m_reverse = reverse; }

    double transitionDuration(const vyra::ViewControllerTransitionContext&) override { return kDuration; }
    void animateTransition(const std::shared_ptr<vyra::ViewControllerTransitionContext>& context) override;

private:
    void push(const std::shared_ptr<vyra::ViewControllerTransitionContext>& context);
    void pop(const std::shared_ptr<vyra::ViewControllerTransitionContext>& context);

    std::shared_ptr<PaletteViewController> m_paletteVC;
    std::shared_ptr<FitnessModel> m_model;
    bool m_reverse = false;
};
