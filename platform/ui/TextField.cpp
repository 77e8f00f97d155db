/*
 * Edits and draws one line of UTF-8 text whose positions are byte offsets. Typing, deleting and
 * clearing go through replaceRange, which asks the delegate, enforces the length limit, registers
 * undo, then sends the change event and notification; setText skips all of that. Undo steps swap
 * whole-text snapshots through applyUndoableText. Drawing, measuring and the screen text line take
 * their string from displayedText or the placeholder, so secure text appears as bullets. Methods
 * that call shared_from_this need the field to be owned by a shared_ptr.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/Appearance.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/UndoManager.h"

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), one per code point: "é" is
// 0xC3 0xA9 and counts as 1.
size_t codePointCount(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

}

TextField::TextField()
    : TextField(Rect {})
{
}

TextField::TextField(const Rect& frame)
    : Control(frame)
{
    setOpaque(false);
}

void TextField::setText(std::string text)
{
    m_text = std::move(text);
    m_selectedRange = { m_text.size(), 0 };
    // Ends the run, so the next typed character registers a fresh undo step holding this text
    // rather than joining a step from before it was set.
    m_typingRunEnd.reset();
    setNeedsDisplay();
}

void TextField::setSelectedRange(TextRange range)
{
    // The location is clamped first, so the subtraction below cannot wrap around: with 5 bytes of
    // text, {9, 3} becomes {5, 0}.
    range.location = std::min(range.location, m_text.size());
    range.length = std::min(range.length, m_text.size() - range.location);
    // A typing run survives only when the caret is put exactly where the run ends; a selection or
    // any other position makes the next character a new step.
    if (range.length || !m_typingRunEnd || *m_typingRunEnd != range.location)
        m_typingRunEnd.reset();
    m_selectedRange = range;
}

std::shared_ptr<UndoManager> TextField::undoManager()
{
    if (!m_undoManager)
        m_undoManager = std::make_shared<UndoManager>();
    return m_undoManager;
}

void TextField::registerTextStep(const std::string& before, TextRange beforeCaret)
{
    auto manager = undoManager();
    // During undo or redo, applyUndoableText has already registered the way back, so an edit made
    // by a change handler must not add a step of its own.
    if (manager->isUndoing() || manager->isRedoing())
        return;
    // The field owns the manager, which holds this closure; a strong pointer here would form a
    // cycle and neither would be freed.
    std::weak_ptr<TextField> weak = std::static_pointer_cast<TextField>(shared_from_this());
    manager->registerUndo([weak, before, beforeCaret] {
        if (auto field = weak.lock())
            field->applyUndoableText(before, beforeCaret);
    });
}

void TextField::applyUndoableText(const std::string& text, TextRange caret)
{
    // Keeps the field alive through the action and notification handlers below, which may drop its
    // last other owner.
    auto keep = shared_from_this();
    std::string current = m_text;
    TextRange currentCaret = m_selectedRange;
    std::weak_ptr<TextField> weak = std::static_pointer_cast<TextField>(keep);
    // Registered before m_text changes, from copies of the state being left, so each application
    // leaves behind the step that reverses it.
    undoManager()->registerUndo([weak, current, currentCaret] {
        if (auto field = weak.lock())
            field->applyUndoableText(current, currentCaret);
    });
    m_text = text;
    m_typingRunEnd.reset();
    // Must follow the assignment to m_text, because the caret is clamped against the current text;
    // in the other order a caret beyond the old text's end would be cut short.
    setSelectedRange(caret);
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvents::kEditingChanged);
    EventCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, keep);
}

void TextField::setPlaceholder(std::string placeholder)
{
    m_placeholder = std::move(placeholder);
    m_attributedPlaceholder.reset();
    setNeedsDisplay();
}

void TextField::setAttributedPlaceholder(std::optional<AttributedString> placeholder)
{
    m_attributedPlaceholder = std::move(placeholder);
    // The plain string is kept in step because drawing, measuring and the screen text line read
    // only m_placeholder; passing no value empties both.
    m_placeholder = m_attributedPlaceholder ? m_attributedPlaceholder->string() : std::string();
    setNeedsDisplay();
}

void TextField::setFont(const Font& font)
{
    m_font = font;
    setNeedsDisplay();
}

void TextField::setTextColor(Color color)
{
    m_textColor = color;
    setNeedsDisplay();
}

void TextField::setLeftView(const std::shared_ptr<View>& view)
{
    if (m_leftView)
        m_leftView->removeFromSuperview();
    m_leftView = view;
    if (view)
        addSubview(view);
    setNeedsLayout();
}

void TextField::setRightView(const std::shared_ptr<View>& view)
{
    if (m_rightView)
        m_rightView->removeFromSuperview();
    m_rightView = view;
    if (view)
        addSubview(view);
    setNeedsLayout();
}

bool TextField::canResignFirstResponder() const
{
    return true;
}

bool TextField::becomeFirstResponder()
{
    // A repeated call while already editing succeeds without asking the delegate, clearing the
    // text or sending the begin events again.
    if (m_editing && isFirstResponder())
        return true;
    auto keep = shared_from_this();
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldBeginEditing(*this))
        return false;
    if (!Control::becomeFirstResponder())
        return false;
    m_editing = true;
    // This clears the text directly rather than through replaceRange, so no should-change
    // question, editing-changed event or undo step comes with it.
    if (m_clearsOnBeginEditing) {
        m_text.clear();
        m_selectedRange = {};
        m_typingRunEnd.reset();
    }
    if (delegate)
        delegate->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvents::kEditingDidBegin);
    EventCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification, shared_from_this());
    setNeedsDisplay();
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!m_editing)
        return Control::resignFirstResponder();
    auto keep = shared_from_this();
    auto delegate = m_delegate.lock();
    if (delegate && !delegate->textFieldShouldEndEditing(*this))
        return false;
    if (!Control::resignFirstResponder())
        return false;
    // Cleared before the callbacks, so the delegate and the handlers already see isEditing() as
    // false.
    m_editing = false;
    if (delegate)
        delegate->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvents::kEditingDidEnd);
    EventCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification, shared_from_this());
    setNeedsDisplay();
    return true;
}

bool TextField::replaceRange(TextRange range, const std::string& replacement)
{
    // Clamped before the delegate is asked, so the range it sees lies within the text.
    if (range.location > m_text.size())
        range.location = m_text.size();
    range.length = std::min(range.length, m_text.size() - range.location);
    auto keep = shared_from_this();
    if (auto delegate = m_delegate.lock()) {
        if (!delegate->textFieldShouldChangeCharactersInRangeReplacementString(*this, range, replacement))
            return false;
    }
    std::string next = m_text;
    next.replace(range.location, range.length, replacement);
    // The limit counts code points, not bytes: with a limit of 5, adding "f" to "abcde" gives 6
    // and is refused. An empty replacement is exempt, so text that setText made too long can still
    // be deleted.
    if (m_traits.maximumLength && codePointCount(next) > m_traits.maximumLength && !replacement.empty())
        return false;
    std::string before = std::move(m_text);
    TextRange beforeCaret = m_selectedRange;
    // Typing "abc" into an empty field registers one step: "a" finds no run and saves "", then "b"
    // at 1 and "c" at 2 match the run's end, so a single undo restores "".
    bool typing = range.length == 0 && !replacement.empty();
    // A character typed where the last one ended joins that step.
    if (!typing || !m_typingRunEnd || *m_typingRunEnd != range.location)
        registerTextStep(before, beforeCaret);
    m_text = std::move(next);
    m_selectedRange = { range.location + replacement.size(), 0 };
    m_typingRunEnd.reset();
    if (typing)
        m_typingRunEnd = m_selectedRange.location;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvents::kEditingChanged);
    EventCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, shared_from_this());
    return true;
}

void TextField::insertText(const std::string& text)
{
    auto keep = shared_from_this();
    size_t start = 0;
    // The bound includes text.size() so that a trailing newline ends cleanly: for "ab\n" the last
    // pass starts at 3, finds an empty piece and no newline, and breaks.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string piece = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // One character at a time, as a keyboard types.
        size_t i = 0;
        while (i < piece.size()) {
            size_t len = 1;
            while (i + len < piece.size() && (static_cast<unsigned char>(piece[i + len]) & 0xC0) == 0x80)
                ++len;
            // The first character replaces any selection and later ones go in at the moved caret.
            // The result is ignored: a refused character is dropped and the next one is still
            // tried.
            replaceRange(m_selectedRange, piece.substr(i, len));
            i += len;
        }
        if (nl == std::string::npos)
            break;
        bool shouldReturn = true;
        if (auto delegate = m_delegate.lock())
            shouldReturn = delegate->textFieldShouldReturn(*this);
        if (shouldReturn)
            sendActionsForControlEvents(ControlEvents::kEditingDidEndOnExit);
        start = nl + 1;
    }
}

void TextField::deleteBackward()
{
    if (m_selectedRange.length) {
        replaceRange(m_selectedRange, "");
        return;
    }
    size_t end = std::min(m_selectedRange.location, m_text.size());
    if (end == 0)
        return;
    // Steps back over continuation bytes to delete a whole code point: in "aé" with the caret at
    // 3, start goes from 2 to 1 and the range is {1, 2}.
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(m_text[start]) & 0xC0) == 0x80)
        --start;
    replaceRange({ start, end - start }, "");
}

void TextField::clear()
{
    if (auto delegate = m_delegate.lock()) {
        if (!delegate->textFieldShouldClear(*this))
            return;
    }
    // After should-clear agrees, the delegate's should-change question is still asked in
    // replaceRange and can refuse the clearing too.
    replaceRange({ 0, m_text.size() }, "");
}

std::string TextField::displayedText() const
{
    if (!m_traits.secureTextEntry)
        return m_text;
    std::string bullets;
    for (size_t i = 0; i < codePointCount(m_text); ++i)
        bullets += "•";
    return bullets;
}

Rect TextField::textRectForBounds(const Rect& bounds) const
{
    double left = m_borderStyle == TextBorderStyle::None ? 0 : 7;
    double right = left;
    // Any mode but Never reserves the side view's width, whether editing or not. For a bordered
    // field 200 wide with a left view of 20, left is 27, right is 7 and the text gets 166.
    if (m_leftView && m_leftViewMode != TextFieldViewMode::Never)
        left += m_leftView->bounds().width();
    if (m_rightView && m_rightViewMode != TextFieldViewMode::Never)
        right += m_rightView->bounds().width();
    return { bounds.x() + left, bounds.y(), std::max(0.0, bounds.width() - left - right), bounds.height() };
}

bool TextField::isClearButtonShown() const
{
    if (m_text.empty())
        return false;
    switch (m_clearButtonMode) {
    case TextFieldViewMode::Never:
        return false;
    case TextFieldViewMode::WhileEditing:
        return m_editing;
    case TextFieldViewMode::UnlessEditing:
        return !m_editing;
    case TextFieldViewMode::Always:
        return true;
    }
    return false;
}

Rect TextField::clearButtonRectForBounds(const Rect& bounds) const
{
    constexpr double kSide = 19;
    constexpr double kMargin = 6;
    double right = m_rightView && m_rightViewMode != TextFieldViewMode::Never ? m_rightView->bounds().width() : 0;
    // Placed inward of the right view and centred vertically: in bounds of 200 by 30 at the
    // origin, with no right view, x is 175 and y is 5.5.
    return { bounds.maxX() - right - kMargin - kSide, bounds.y() + (bounds.height() - kSide) / 2, kSide, kSide };
}

Size TextField::sizeThatFits(Size size) const
{
    Size text = m_font.measure(m_text.empty() ? m_placeholder : displayedText());
    double h = std::ceil(m_font.lineHeight()) + (m_borderStyle == TextBorderStyle::RoundedRect ? 12 : 4);
    return { size.width > 0 ? size.width : std::ceil(text.width) + 14, std::max(h, 30.0) };
}

void TextField::tapEndedInside(Point point)
{
    // The same rectangle is used in drawRect, so the tap area matches the drawn button. A tap on
    // it clears the text without starting to edit.
    if (isClearButtonShown() && clearButtonRectForBounds(bounds()).contains(point)) {
        clear();
        return;
    }
    becomeFirstResponder();
}

void TextField::layoutSubviews()
{
    Rect b = bounds();
    if (m_leftView) {
        Size s = m_leftView->bounds().size;
        m_leftView->setFrame({ 0, (b.height() - s.height) / 2, s.width, s.height });
    }
    if (m_rightView) {
        Size s = m_rightView->bounds().size;
        m_rightView->setFrame({ b.width() - s.width, (b.height() - s.height) / 2, s.width, s.height });
    }
}

Font TextField::fontForWidth(double width) const
{
    std::string shown = m_text.empty() ? m_placeholder : displayedText();
    double natural = m_font.measure(shown).width;
    // Past this check natural is greater than a positive width, so the division below never sees
    // zero, even for empty text.
    if (!m_adjustsFontSizeToFitWidth || width <= 0 || natural <= width)
        return m_font;
    double size = std::max(m_minimumFontSize, m_font.pointSize() * width / natural);
    // The cap stops a minimum above the font's own size from enlarging the text. At 17 points,
    // text 200 wide in a width of 100 gets 8.5, or 12 if that is the minimum.
    return m_font.withSize(std::min(size, m_font.pointSize()));
}

void TextField::drawRect(GraphicsContext& context, const Rect&)
{
    Rect b = bounds();
    if (m_background) {
        context.drawImage(*m_background, b);
    } else if (m_borderStyle == TextBorderStyle::RoundedRect || m_borderStyle == TextBorderStyle::Line
        || m_borderStyle == TextBorderStyle::Bezel) {
        context.save();
        context.setStrokeColor(Color::white(0.8));
        context.setLineWidth(1);
        // A stroke is centred on its path, so the half-unit inset keeps the full line width inside
        // the bounds.
        context.strokeRect(b.insetBy(0.5, 0.5));
        context.restore();
    }
    bool placeholder = m_text.empty();
    Rect r = placeholder ? placeholderRectForBounds(b) : m_editing ? editingRectForBounds(b) : textRectForBounds(b);
    if (isClearButtonShown()) {
        Rect button = clearButtonRectForBounds(b);
        context.setFillColor(Color::white(0.7));
        context.fillEllipseInRect(button);
        context.drawText("×", { button.x() + 5, button.y() + 1 }, Font::systemFont(14), Color::white(1));
    }
    std::string shown = placeholder ? m_placeholder : displayedText();
    if (shown.empty())
        return;
    Color color = placeholder ? m_placeholderColor : m_textColor;
    Font font = fontForWidth(r.width());
    double y = r.y() + (r.height() - font.lineHeight()) / 2;
    if (contentVerticalAlignment() == ControlContentVerticalAlignment::Top)
        y = r.y();
    else if (contentVerticalAlignment() == ControlContentVerticalAlignment::Bottom)
        y = r.maxY() - font.lineHeight();
    // Measured in the possibly reduced font, since centring and right alignment depend on the
    // width actually drawn.
    double w = font.measure(shown).width;
    double x = r.x();
    if (m_textAlignment == TextAlignment::Center)
        x += (r.width() - w) / 2;
    else if (m_textAlignment == TextAlignment::Right)
        x += r.width() - w;
    context.save();
    // Text can still be wider than the rectangle when shrinking is off or stops at the minimum
    // size; the clip keeps it off the side views.
    context.clipToRect(r);
    context.drawText(shown, { x, y }, font, color);
    context.restore();
}

std::string TextField::screenTextLine() const
{
    std::string line = m_traits.secureTextEntry ? "SecureTextField" : "TextField";
    if (!m_text.empty())
        line += " " + ScreenTextWriter::quoted(displayedText());
    else if (!m_placeholder.empty())
        line += " placeholder " + ScreenTextWriter::quoted(m_placeholder);
    if (m_editing)
        line += " (editing)";
    if (!isEnabled())
        line += " (disabled)";
    if (!m_accessibilityEnabled)
        line += " (not accessible)";
    return line;
}

void TextField::applyAppearance(const AppearanceSettings& settings)
{
    Control::applyAppearance(settings);
    // Without this key in the settings, the field keeps the keyboard appearance it already has.
    if (auto appearance = settings.get<int64_t>(AppearanceKey::kKeyboardAppearance))
        setKeyboardAppearance(static_cast<KeyboardAppearance>(*appearance));
}

}
