#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/TextView.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {
class Label;
}
class PLXExpandingTextView;

// A text view's delegate that also hears when the view's content grows or shrinks.
class PLXExpandingTextViewDelegate : public vyra::TextViewDelegate {
public:
    virtual void textViewDidChangeContentHeight(PLXExpandingTextView&) { }
};

// A text view that does not scroll but grows with its text (its owner sizes it to heightNeededForContentWidth)
// and shows a grey placeholder while it is empty.
class PLXExpandingTextView : public vyra::TextView {
public:
    // The placeholder's place inside the bounds.
    static constexpr double kPlaceholderInsetX = 15;
    static constexpr double kPlaceholderInsetY = 10;

    explicit PLXExpandingTextView(const vyra::Rect& frame = {});
    ~PLXExpandingTextView() override;
    std::string className() const override { return "PLXExpandingTextView"; }

    // The height the text needs at that width, measured on one text view shared by all of them.
    double heightNeededForContentWidth(double width) const;
    // The content size; a new height tells the delegate.
    void setContentSize(vyra::Size size);

    const std::shared_ptr<vyra::Label>& placeholderLabel();
    std::string placeholderText();
    void setPlaceholderText(const std::string& text);
    void setPlaceholderAttributedText(const vyra::AttributedString& text);
    std::weak_ptr<PLXExpandingTextViewDelegate> expandingDelegate() const { return m_expandingDelegate; }
    void setExpandingDelegate(std::weak_ptr<PLXExpandingTextViewDelegate> delegate);

    void layoutSubviews() override;
    // Any text view's text changed.
    void didChange(const vyra::Notification& notification);

private:
    void observeTextChanges();

    std::shared_ptr<vyra::Label> m_placeholderLabel;
    std::weak_ptr<PLXExpandingTextViewDelegate> m_expandingDelegate;
    vyra::EventCenter::TokenPtr m_textChangeToken;
};
