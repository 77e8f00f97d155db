#pragma once

#include "companion/setup/flow/RUISetupBridgeStyle.h"

// The terms pages: the setup look, with every row on black.
class RUISetupBridgeTermsStyle : public RUISetupBridgeStyle {
public:
    RUISetupBridgeTermsStyle();
    std::string className() const override { return "RUISetupBridgeTermsStyle"; }
};
