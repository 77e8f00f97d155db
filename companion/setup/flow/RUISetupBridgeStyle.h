#pragma once

#include "platform/remotepages/RemotePageStyle.h"

// The setup flow's look for server-described pages: white text on black, links in the button tint.
class RUISetupBridgeStyle : public vyra::RemotePageStyle {
public:
    RUISetupBridgeStyle();
    std::string className() const override { return "RUISetupBridgeStyle"; }
};
