#pragma once

#include "platform/ui/ActivityRingsKit/ActivityRingGroup.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace vyra {

// Draws a ring group centred in its bounds.
class ActivityRingsView : public View {
public:
    explicit ActivityRingsView(ActivityRingGroup group)
        : m_group(std::move(group))
    {
    }
    std::string className() const override { return "ActivityRingsView"; }
    ActivityRingGroup& group() { return m_group; }
    const ActivityRingGroup& group() const { return m_group; }
    void drawRect(GraphicsContext& context, const Rect& rect) override;

private:
    ActivityRingGroup m_group;
};

// The rings of one day. Percentages move to their new values over kAnimationDuration, frame by frame on the
// platform clock; a paused controller holds its frame and resumes where it stopped.
class ActivityRingsViewController : public ViewController {
public:
    static constexpr double kAnimationDuration = 1.0;

    explicit ActivityRingsViewController(ActivityRingGroup group);
    ~ActivityRingsViewController() override;
    std::string className() const override { return "ActivityRingsViewController"; }
    // The phone's three rings (stand, exercise, move) for a group of `diameter` points.
    static std::shared_ptr<ActivityRingsViewController> createPhoneThreeRingController(double diameter);

    void loadView() override;

    // Targets per ring (index 0 stand, 1 exercise, 2 move); kNoRingValue shows the track alone.
    void setPercentagesAnimated(const std::vector<double>& percentages, bool animated);
    // What is drawn now.
    std::vector<double> displayedPercentages() const;
    bool isAnimating() const { return m_link != nullptr; }

    bool isPaused() const { return m_paused; }
    void setPaused(bool paused);

    // The rings as drawn now, at the screen's scale, transparent around and inside them.
    ImagePtr snapshot();

private:
    void step(double now);
    ActivityRingsView& ringsView();

    ActivityRingGroup m_group;
    std::vector<double> m_from;
    std::vector<double> m_to;
    double m_elapsed = 0;
    double m_lastFrame = 0;
    bool m_paused = false;
    std::shared_ptr<DisplayLink> m_link;
};

}
