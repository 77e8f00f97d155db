#pragma once

#include "companion/setup/flow/BRVWatchView.h"

// The watch picture of the finish page.
class BRVSetupDeviceSyncView : public BRVWatchView {
public:
    explicit BRVSetupDeviceSyncView(uint64_t style = BRVWatchViewStyleLarge)
        : BRVWatchView(style)
    {
    }
    std::string className() const override { return "BRVSetupDeviceSyncView"; }
};
