#pragma once

#include "platform/ui/SplitViewController.h"

#include <cstdint>

// The app's root: the project list beside the detail column, and the blocking start-up screens (connection
// notice, outdated client, not a participant, sign-in and agreement) laid over it.
class PLXRootSplitViewController : public vyra::SplitViewController {
public:
    std::string className() const override { return "PLXRootSplitViewController"; }

    virtual void presentConnectionErrorUI() { }
    virtual void presentVersionOutdatedUI() { }
    virtual void displayNonParticipant() { }
    virtual void presentStartupUI(uint64_t startupFlags) { (void)startupFlags; }
    virtual void clearBlockingUI() { }
};
