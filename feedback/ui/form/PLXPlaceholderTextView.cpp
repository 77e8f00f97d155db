/*
 * Shows a label over the text view while its text is empty. setText updates the label directly,
 * while other edits reach it through the text-change notification, observed once placeholderLabel
 * has been called. layoutSubviews skips a hidden label, so making it visible again has to ask for
 * layout.
 */
#include "feedback/ui/form/PLXPlaceholderTextView.h"

#include "platform/ui/Label.h"

#include <algorithm>

PLXPlaceholderTextView::PLXPlaceholderTextView(const vyra::Rect& frame)
    : TextView(frame)
{
    m_placeholderLabel = std::make_shared<vyra::Label>();
    m_placeholderLabel->setFont(font());
    m_placeholderLabel->setTextColor(vyra::Color::gray());
    m_placeholderLabel->setNumberOfLines(0);
    addSubview(m_placeholderLabel);
}

const std::shared_ptr<vyra::Label>& PLXPlaceholderTextView::placeholderLabel()
{
    // Observed from the first use on: the view is shared by then.
    if (!m_textChangeToken) {
        auto weakSelf = weakAs<PLXPlaceholderTextView>();
        m_textChangeToken = vyra::EventCenter::defaultCenter().observe(
            vyra::kTextViewTextDidChangeNotification, [weakSelf](const vyra::Notification&) {
                if (auto self = weakSelf.lock())
                    self->updatePlaceholderVisibility();
            });
    }
    return m_placeholderLabel;
}

void PLXPlaceholderTextView::setText(std::string text)
{
    TextView::setText(std::move(text));
    updatePlaceholderVisibility();
}

void PLXPlaceholderTextView::updatePlaceholderVisibility()
{
    bool wasHidden = m_placeholderLabel->isHidden();
    m_placeholderLabel->setHidden(!text().empty());
    // The frame may be out of date after a hidden spell; hiding needs no new layout.
    if (wasHidden && !m_placeholderLabel->isHidden())
        setNeedsLayout();
}

void PLXPlaceholderTextView::layoutSubviews()
{
    TextView::layoutSubviews();
    if (m_placeholderLabel->isHidden())
        return;
    bringSubviewToFront(m_placeholderLabel);
    auto inset = textContainerInset();
    // The container's padding is added so that the label starts at the same x as the text.
    inset.left += lineFragmentPadding();
    inset.right += lineFragmentPadding();
    inset.top += kPlaceholderTopOffset;
    auto b = bounds();
    double width = std::max(0.0, b.width() - inset.left - inset.right);
    double fitting = m_placeholderLabel->sizeThatFits({ width, 0 }).height;
    // The label is cut to the room left: with 30 high bounds and insets of 8.5 and 8, a fitting
    // height of 40 becomes 13.5. Bounds of 10 would give -6.5, which the next line raises to 0.
    double height = std::min(b.height() - inset.top - inset.bottom, fitting);
    m_placeholderLabel->setFrame({ { b.x() + inset.left, b.y() + inset.top }, { width, std::max(0.0, height) } });
}
