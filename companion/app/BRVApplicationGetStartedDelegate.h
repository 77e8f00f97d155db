#pragma once

#include "companion/setup/welcome/BRVGetStartedViewController.h"

// Start on the welcome screen, told to the running application object.
class BRVApplicationGetStartedDelegate final : public BRVGetStartedViewControllerDelegate {
public:
    void tappedStart() override;
    void tappedStartInternal() override;
};
