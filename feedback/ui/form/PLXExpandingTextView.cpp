/*
 * Turns text changes into height changes: a notification leads to didChange, which measures the
 * text on a shared view and hands the result to setContentSize, which tells the delegate if the
 * height differs. Observation does not begin in the constructor but with the first call of
 * setExpandingDelegate or placeholderLabel. The placeholder's visibility is refreshed both on text
 * changes and in layoutSubviews.
 */
#include "feedback/ui/form/PLXExpandingTextView.h"

#include "platform/ui/Label.h"

namespace {

// Measuring needs a text view of its own; one serves every expanding view of the process.
vyra::TextView& measuringTextView()
{
    // Never deleted, so it outlives every view that measures with it. Being shared, it must not be
    // used from two threads at once.
    static auto* view = new vyra::TextView(vyra::Rect { { 0, 0 }, { 320, 0 } });
    return *view;
}

}

PLXExpandingTextView::PLXExpandingTextView(const vyra::Rect& frame)
    : TextView(frame)
{
    setScrollEnabled(false);
    setShowsVerticalScrollIndicator(false);
    m_placeholderLabel = std::make_shared<vyra::Label>();
    m_placeholderLabel->setTextColor(vyra::Color::gray());
    m_placeholderLabel->setLineBreakMode(vyra::LineBreakMode::WordWrap);
    m_placeholderLabel->setNumberOfLines(0);
    addSubview(m_placeholderLabel);
}

PLXExpandingTextView::~PLXExpandingTextView() = default;

void PLXExpandingTextView::observeTextChanges()
{
    // One token is enough, as both setExpandingDelegate and placeholderLabel come through here,
    // possibly many times.
    if (m_textChangeToken)
        return;
    // The view itself holds the token, so a strong pointer in the callback could keep the view
    // from ever being released.
    auto weakSelf = weakAs<PLXExpandingTextView>();
    m_textChangeToken = vyra::EventCenter::defaultCenter().observe(
        vyra::kTextViewTextDidChangeNotification, [weakSelf](const vyra::Notification& notification) {
            if (auto self = weakSelf.lock())
                self->didChange(notification);
        });
}

void PLXExpandingTextView::setExpandingDelegate(std::weak_ptr<PLXExpandingTextViewDelegate> delegate)
{
    m_expandingDelegate = delegate;
    setDelegate(delegate);
    observeTextChanges();
}

double PLXExpandingTextView::heightNeededForContentWidth(double width) const
{
    auto& measuring = measuringTextView();
    // Font, insets and padding all affect where lines break and how tall they are; each is set
    // anew because the last caller left its own values behind.
    measuring.setFont(font());
    measuring.setTextContainerInset(textContainerInset());
    measuring.setLineFragmentPadding(lineFragmentPadding());
    measuring.setText(text());
    return measuring.fittingHeightForWidth(width);
}

void PLXExpandingTextView::setContentSize(vyra::Size size)
{
    // Read before the base class stores the new size, or the comparison below would find no
    // change.
    double old = contentSize().height;
    TextView::setContentSize(size);
    if (size.height == old)
        return;
    if (auto delegate = m_expandingDelegate.lock())
        delegate->textViewDidChangeContentHeight(*this);
}

void PLXExpandingTextView::didChange(const vyra::Notification&)
{
    // Another view's change also arrives here; at an unchanged width the same text gives the same
    // height, so the delegate is not told.
    double width = bounds().width();
    setContentSize({ width, heightNeededForContentWidth(width) });
    m_placeholderLabel->setHidden(!text().empty());
}

const std::shared_ptr<vyra::Label>& PLXExpandingTextView::placeholderLabel()
{
    observeTextChanges();
    return m_placeholderLabel;
}

std::string PLXExpandingTextView::placeholderText()
{
    return m_placeholderLabel->text();
}

void PLXExpandingTextView::setPlaceholderText(const std::string& text)
{
    if (m_placeholderLabel->text() == text)
        return;
    m_placeholderLabel->setText(text);
    m_placeholderLabel->sizeToFit();
    setNeedsLayout();
}

void PLXExpandingTextView::setPlaceholderAttributedText(const vyra::AttributedString& text)
{
    // There may be no attributed text yet, so the pointer is tested before it is compared.
    if (m_placeholderLabel->attributedText() && *m_placeholderLabel->attributedText() == text)
        return;
    m_placeholderLabel->setAttributedText(text);
    m_placeholderLabel->sizeToFit();
    setNeedsLayout();
}

void PLXExpandingTextView::layoutSubviews()
{
    TextView::layoutSubviews();
    m_placeholderLabel->setHidden(!text().empty());
    auto b = bounds();
    // The frame sets the width before sizeToFit fits the label to its text: bounds 320 wide give
    // 320 - 2 * 15 = 290.
    m_placeholderLabel->setFrame({ { b.x() + kPlaceholderInsetX, b.y() + kPlaceholderInsetY },
        { b.width() - 2 * kPlaceholderInsetX, b.height() - 25 } });
    m_placeholderLabel->sizeToFit();
}
