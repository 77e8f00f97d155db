#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Layer.h"

// A day label over a round highlight disc: the move colour for today, dark grey while pressed.
class ActivityTappableDay : public vyra::Layer {
public:
    static constexpr double kSize = 26;

    ActivityTappableDay();
    // Made shared first: the sublayers hold their superlayer weakly.
    template <typename T> static std::shared_ptr<T> make()
    {
        auto layer = std::make_shared<T>();
        layer->buildSublayers();
        return layer;
    }
    std::string className() const override { return "ActivityTappableDay"; }
    const vyra::LayerPtr& circle() const { return m_circle; }
    virtual void setCircleHiddenUpdateCircleColor(bool hidden, bool today);
    static vyra::Rect boundingHeightForWidthWithAttributedString(float width, const vyra::AttributedString* text);
    // Sizes the disc to the layer's width.
    virtual void layoutSublayers();
    virtual void buildSublayers() { addSublayer(m_circle); }

private:
    vyra::LayerPtr m_circle;
};
