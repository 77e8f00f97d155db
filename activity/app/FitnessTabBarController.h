#pragma once

#include "platform/ui/TabBarController.h"

// The app's two tabs. Orientations are the selected tab's; with none selected, portrait only.
class FitnessTabBarController : public vyra::TabBarController {
public:
    std::string className() const override { return "FitnessTabBarController"; }
    unsigned supportedInterfaceOrientations() const override;
};
