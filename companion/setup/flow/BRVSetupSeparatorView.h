#pragma once

#include "platform/ui/GradientLayer.h"
#include "platform/ui/View.h"

#include <memory>

// A hairline one device pixel high whose white fades in from the left end and out at the right end.
class BRVSetupSeparatorView : public vyra::View {
public:
    BRVSetupSeparatorView();
    explicit BRVSetupSeparatorView(const vyra::Rect& frame);
    std::string className() const override { return "BRVSetupSeparatorView"; }

    // The main screen's width less 30 points, one device pixel high (whatever size is offered).
    vyra::Size sizeThatFits(vyra::Size size) const override;
    void layoutSubviews() override;

    const std::shared_ptr<vyra::GradientLayer>& gradientLayer() const { return m_gradient; }

private:
    std::shared_ptr<vyra::GradientLayer> m_gradient;
};
