#pragma once

#include "platform/ui/ListController.h"

#include <string>

// The airplane-mode rows of the watch, and whether the watch mirrors the phone's airplane mode.
class BRVAirplaneModeController : public vyra::ListController {
public:
    BRVAirplaneModeController();
    std::string className() const override { return "BRVAirplaneModeController"; }
    vyra::SpecifierList specifiers() override;
    // "mirror-airplane" in "com.quelm.vesk"; missing or not a boolean: false.
    static bool isMirroring();
};
