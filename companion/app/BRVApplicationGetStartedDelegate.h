#pragma once

#include "companion/setup/BRVGetStartedViewController.h"

// Start on the welcome screen, told to the running application object.
class BRVApplicationGetStartedDelegate final : public BRVGetStartedViewControllerDelegate {
public:
    void tappedStart() override;
    void tappedStartInternal() override;
};
