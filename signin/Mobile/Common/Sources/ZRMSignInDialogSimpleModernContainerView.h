#pragma once

#include "platform/ui/View.h"

// Holds the standard dialog's two buttons in the newer look, which lays them out with constraints only.
class ZRMSignInDialogSimpleModernContainerView : public vyra::View {
public:
    using vyra::View::View;
    std::string className() const override { return "ZRMSignInDialogSimpleModernContainerView"; }
    bool requiresConstraintBasedLayout() const override { return true; }
};
