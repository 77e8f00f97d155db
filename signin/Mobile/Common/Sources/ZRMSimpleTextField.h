#pragma once

#include "platform/ui/TextField.h"

// The standard dialog's text field: drawn on the stretched text-field artwork, its text inset from the artwork's
// rim and kept clear of the clear button.
class ZRMSimpleTextField : public vyra::TextField {
public:
    explicit ZRMSimpleTextField(const vyra::Rect& frame);
    std::string className() const override { return "ZRMSimpleTextField"; }

    vyra::Rect textRectForBounds(const vyra::Rect& bounds) const override;
    vyra::Rect editingRectForBounds(const vyra::Rect& bounds) const override { return textRectForBounds(bounds); }
    vyra::Rect placeholderRectForBounds(const vyra::Rect& bounds) const override;
};
