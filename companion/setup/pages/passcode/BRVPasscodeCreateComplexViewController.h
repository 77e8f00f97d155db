#pragma once

#include "companion/setup/pages/passcode/BRVPasscodeCreateViewController.h"

// The passcode create page for a long passcode.
class BRVPasscodeCreateComplexViewController : public BRVPasscodeCreateViewController {
public:
    std::string className() const override { return "BRVPasscodeCreateComplexViewController"; }
    bool isComplex() const override { return true; }
};
