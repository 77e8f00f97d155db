/*
 * Shows and edits text inside a scroll view. Measuring, drawing, the caret and taps each build a
 * fresh TextLayout through layoutFor(), so a change only has to mark the view for layout or
 * display. Typing and deleting both go through replaceRange(), which asks the delegate, changes
 * the text and then reports the change. Editing starts and ends with first responder status, and
 * the delegate can refuse either.
 */
#include "platform/ui/TextView.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"

#include <cmath>

namespace vyra {

TextView::TextView()
    : TextView(Rect {})
{
}

TextView::TextView(const Rect& frame)
    : ScrollView(frame)
{
    setBackgroundColor(Color::whiteColor());
}

const std::string& TextView::text() const
{
    return m_attributedText ? m_attributedText->string() : m_plain;
}

void TextView::setText(std::string text)
{
    m_plain = std::move(text);
    m_attributedText.reset();
    textChanged();
}

void TextView::setAttributedText(std::optional<AttributedString> text)
{
    // An empty optional clears the plain text as well. Otherwise m_plain mirrors the attributed
    // string.
    m_attributedText = std::move(text);
    m_plain = m_attributedText ? m_attributedText->string() : std::string();
    textChanged();
}

void TextView::setFont(const Font& font)
{
    m_font = font;
    textChanged();
}

void TextView::setTextAlignment(TextAlignment alignment)
{
    // Alignment only shifts lines sideways; breaks and height stay as they are, so no new layout
    // pass is asked for.
    m_textAlignment = alignment;
    setNeedsDisplay();
}

void TextView::setTextContainerInset(EdgeInsets insets)
{
    m_textContainerInset = insets;
    textChanged();
}

void TextView::setDelegate(std::weak_ptr<TextViewDelegate> delegate)
{
    // The same object also receives the scroll callbacks. It is held weakly, so each use has to
    // lock it and cope with its being gone.
    m_delegate = delegate;
    setScrollDelegate(delegate);
}

AttributedString TextView::effectiveAttributedText() const
{
    if (m_attributedText)
        return *m_attributedText;
    TextAttributes attributes;
    attributes.font = m_font;
    attributes.foregroundColor = m_textColor;
    return AttributedString(m_plain, attributes);
}

static TextLayout layoutFor(const TextView& view, double width)
{
    TextLayout::Options options;
    // A width of 320 with insets of 8 on both sides and a padding of 5 leaves 294. The floor of 1
    // matters because TextLayout reads 0 or less as unlimited and would stop wrapping.
    options.width = std::max(
        1.0, width - view.textContainerInset().left - view.textContainerInset().right - 2 * view.lineFragmentPadding());
    options.alignment = view.textAlignment();
    options.defaultFont = view.font();
    options.defaultColor = view.textColor();
    return TextLayout(view.effectiveAttributedText(), options);
}

void TextView::textChanged()
{
    setNeedsLayout();
    setNeedsDisplay();
}

Size TextView::sizeThatFits(Size size) const
{
    // A width of 0 or less means the view's current width. The width is returned as used, not
    // shrunk to the text.
    double width = size.width > 0 ? size.width : bounds().width();
    TextLayout layout = layoutFor(*this, width);
    double height = layout.size().height;
    // A final line break starts a line of its own, where the caret then stands.
    const std::string& t = text();
    // TextLayout opens no line after a final break: "a\n" has one line, ending at byte 1 of 2.
    // That line's height is therefore added a second time.
    if (!t.empty() && t.back() == '\n' && !layout.lines().empty() && layout.lines().back().range.end() < t.size())
        height += layout.lines().back().frame.height();
    return { width, std::ceil(height + m_textContainerInset.top + m_textContainerInset.bottom) };
}

void TextView::setLineFragmentPadding(double padding)
{
    m_lineFragmentPadding = std::max(0.0, padding);
    textChanged();
}

Rect TextView::caretRectForPosition(size_t position) const
{
    TextLayout layout = layoutFor(*this, bounds().width());
    // Positions are byte offsets; one past the end is held to the end.
    position = std::min(position, text().size());
    double left = m_textContainerInset.left + m_lineFragmentPadding;
    double lineHeight = std::ceil(m_font.lineHeight());
    const auto& lines = layout.lines();
    // Empty text has no lines, so the caret takes its height from the view's font.
    if (lines.empty())
        return { { left, m_textContainerInset.top }, { 1, lineHeight } };
    // The last line that starts at or before the position holds the caret.
    const TextLayout::Line* line = &lines.front();
    for (auto& candidate : lines) {
        if (candidate.range.location > position)
            break;
        line = &candidate;
    }
    double x = line->frame.x();
    for (auto& fragment : line->fragments) {
        if (fragment.sourceRange.location >= position)
            break;
        // A fragment wholly before the position moves the caret to its right edge, and the search
        // goes on.
        if (fragment.sourceRange.end() <= position) {
            x = line->frame.x() + fragment.x + fragment.width;
            continue;
        }
        size_t taken = position - fragment.sourceRange.location;
        // The position falls inside this fragment, so the part before it is laid out alone in the
        // fragment's font, and its width gives the caret's offset. No width is set, which keeps
        // that part on one line.
        AttributedString part(fragment.text.substr(0, taken), TextAttributes {});
        TextLayout::Options options;
        options.defaultFont = fragment.font;
        x = line->frame.x() + fragment.x + TextLayout(part, options).size().width;
        break;
    }
    // A caret after a final line break stands at the start of the next, empty line.
    double y = line->frame.y();
    const std::string& t = text();
    if (position == t.size() && !t.empty() && t.back() == '\n' && line->range.end() < position) {
        y = line->frame.maxY();
        x = 0;
    }
    return { { left + x, m_textContainerInset.top + y }, { 1, line->frame.height() } };
}

void TextView::layoutSubviews()
{
    // The content is as wide as the view and as tall as the text, so the scroll range follows each
    // text change.
    Size s = sizeThatFits({ bounds().width(), 0 });
    setContentSize({ bounds().width(), s.height });
}

bool TextView::becomeFirstResponder()
{
    if (!m_editable)
        return false;
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textViewShouldBeginEditing(*this))
        return false;
    if (!ScrollView::becomeFirstResponder())
        return false;
    // Set before the delegate hears of it, so that the view already counts as editing inside the
    // callback. The checks before it leave the state untouched when they fail.
    m_editing = true;
    if (delegate)
        delegate->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder()
{
    // Without an editing session the delegate is not asked or told anything.
    if (!m_editing)
        return ScrollView::resignFirstResponder();
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textViewShouldEndEditing(*this))
        return false;
    if (!ScrollView::resignFirstResponder())
        return false;
    m_editing = false;
    if (delegate)
        delegate->textViewDidEndEditing(*this);
    return true;
}

bool TextView::replaceRange(TextRange range, const std::string& replacement)
{
    std::string current = text();
    // The location is clamped first, because the length's limit depends on it: in a text of 10
    // bytes, {8, 5} becomes {8, 2}.
    range.location = std::min(range.location, current.size());
    range.length = std::min(range.length, current.size() - range.location);
    // Keeps the view alive should a callback drop the last other reference. It requires the view
    // to be owned by a shared_ptr.
    auto keep = shared_from_this();
    if (auto delegate = m_delegate.lock()) {
        if (!delegate->textViewShouldChangeTextInRangeReplacementText(*this, range, replacement))
            return false;
    }
    if (m_attributedText) {
        // New text takes the attributes of the byte before the range, or those at byte 0 when the
        // range starts there, so typing continues the style in front of it.
        m_attributedText->replaceCharacters(range,
            AttributedString(replacement, m_attributedText->attributesAt(range.location ? range.location - 1 : 0)));
        m_plain = m_attributedText->string();
    } else {
        m_plain.replace(range.location, range.length, replacement);
    }
    textChanged();
    // Locked anew, since the delegate may have changed or gone since the first callback.
    if (auto delegate = m_delegate.lock())
        delegate->textViewDidChange(*this);
    EventCenter::defaultCenter().post(kTextViewTextDidChangeNotification, shared_from_this());
    return true;
}

void TextView::insertText(const std::string& text)
{
    if (!m_editable)
        return;
    // Text always goes in at the end; there is no insertion point in the middle.
    replaceRange({ this->text().size(), 0 }, text);
}

void TextView::deleteBackward()
{
    const std::string& t = text();
    if (t.empty() || !m_editable)
        return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so a whole code point
    // goes: for the bytes C3 A9 the range covers both.
    size_t start = t.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80)
        --start;
    replaceRange({ start, t.size() - start }, "");
}

void TextView::tapAtPoint(Point point)
{
    TextLayout layout = layoutFor(*this, bounds().width());
    Point inText { point.x - m_textContainerInset.left - m_lineFragmentPadding, point.y - m_textContainerInset.top };
    // Links come before editing: a tap on one never starts editing, even if the delegate refuses
    // to open it. Without a delegate the link is opened.
    if (auto link = layout.linkAtPoint(inText)) {
        bool open = true;
        if (auto delegate = m_delegate.lock())
            open = delegate->textViewShouldInteractWithURL(*this, *link, {});
        if (open) {
            if (auto app = Application::shared())
                app->openURL(*link);
        }
        return;
    }
    if (m_editable)
        becomeFirstResponder();
}

void TextView::touchesEnded(const TouchList& touches)
{
    if (touches.empty())
        return;
    tapAtPoint(touches.front().locationInView(this));
}

void TextView::drawRect(GraphicsContext& context, const Rect&)
{
    layoutFor(*this, bounds().width()).draw(context, { m_textContainerInset.left + 5, m_textContainerInset.top });
}

std::string TextView::screenTextLine() const
{
    std::string line = "TextView " + ScreenTextWriter::quoted(text());
    if (m_editing)
        line += " (editing)";
    return line;
}

}
