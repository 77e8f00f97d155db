#pragma once

#include "platform/ui/Label.h"

// A multi-line label that wraps at the width it was laid out at.
class PLXBugFormLabel : public vyra::Label {
public:
    std::string className() const override { return "PLXBugFormLabel"; }
    void layoutSubviews() override;
};

// A label whose text stands 15 points in from its left edge (the text editor's footer).
class PLXBugFormTextLabel : public vyra::Label {
public:
    static constexpr double kTextInset = 15;
    std::string className() const override { return "PLXBugFormTextLabel"; }
    void drawRect(vyra::GraphicsContext& context, const vyra::Rect& rect) override;
    // Where the text goes: the bounds moved right and made narrower by the inset.
    vyra::Rect insetTextRect() const;
};
