/*
 * Lays out and draws two of the form's labels: one wraps its text again once its width is known,
 * the other draws it inset and centred vertically.
 */
#include "feedback/ui/form/PLXBugFormLabel.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"

void PLXBugFormLabel::layoutSubviews()
{
    Label::layoutSubviews();
    double width = bounds().width();
    if (width <= 0 || width == preferredMaxLayoutWidth())
        return;
    setPreferredMaxLayoutWidth(width);
    Label::layoutSubviews();
}

vyra::Rect PLXBugFormTextLabel::insetTextRect() const
{
    auto b = bounds();
    return { { b.x() + kTextInset, b.y() }, { std::max(0.0, b.width() - kTextInset), b.height() } };
}

void PLXBugFormTextLabel::drawRect(vyra::GraphicsContext& context, const vyra::Rect&)
{
    if (displayedText().empty())
        return;
    auto rect = insetTextRect();
    auto layout = layoutForWidth(rect.width());
    // A 20-point text in a 50-point rect starts 15 down; a text taller than the rect starts at its
    // top.
    double y = rect.y() + std::max(0.0, (rect.height() - layout.size().height) / 2);
    context.save();
    context.clipToRect(bounds());
    layout.draw(context, { rect.x(), y });
    context.restore();
}
