#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/TextView.h"

#include <memory>

namespace vyra {
class Label;
}

// A text view with a grey placeholder where its text would start, shown while the text is empty.
class PLXPlaceholderTextView : public vyra::TextView {
public:
    // The placeholder sits this far below the text's own top, on the first line's baseline.
    static constexpr double kPlaceholderTopOffset = 0.5;

    explicit PLXPlaceholderTextView(const vyra::Rect& frame = {});
    std::string className() const override { return "PLXPlaceholderTextView"; }

    const std::shared_ptr<vyra::Label>& placeholderLabel();
    void setText(std::string text);
    void updatePlaceholderVisibility();
    void layoutSubviews() override;

private:
    std::shared_ptr<vyra::Label> m_placeholderLabel;
    vyra::EventCenter::TokenPtr m_textChangeToken;
};
