#pragma once

#include "platform/ui/NavigationController.h"

namespace vyra {

// The two hand-off activities of the rings kit: its activity view and its glance.
inline constexpr const char* kActivityRingsHandoffActivityViewType = "com.vyra.ActivityRingsKit.activityView";
inline constexpr const char* kActivityRingsHandoffGlanceType = "com.vyra.ActivityRingsKit.glance";

// The navigation controller base of the activity screens: a black bar, white titles.
class ActivityNavigationController : public NavigationController {
public:
    std::string className() const override { return "ActivityNavigationController"; }
    static std::shared_ptr<ActivityNavigationController> create(std::shared_ptr<ViewController> root = nullptr);

protected:
    // The black bar with white titles; subclasses made by their own factories call it.
    void applyActivityBarStyle();
};

}
