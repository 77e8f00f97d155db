#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInputTraits.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {

class TextView;

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) { }
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) { }
    virtual bool textViewShouldChangeTextInRangeReplacementText(TextView&, TextRange, const std::string&)
    {
        return true;
    }
    virtual void textViewDidChange(TextView&) { }
    // A tap on a link: answer false to keep the text view from opening it.
    virtual bool textViewShouldInteractWithURL(TextView&, const std::string&, TextRange) { return true; }
};

namespace DataDetectorTypes {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kPhoneNumber = 1 << 0;
inline constexpr unsigned kLink = 1 << 1;
inline constexpr unsigned kAddress = 1 << 2;
inline constexpr unsigned kCalendarEvent = 1 << 3;
inline constexpr unsigned kAll = 0xFFFFFFFF;
}

inline constexpr const char* kTextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";

// Scrollable multi-line text, editable or not; its content size follows the laid-out text.
class TextView : public ScrollView {
public:
    TextView();
    explicit TextView(const Rect& frame);
    std::string className() const override { return "TextView"; }

    const std::string& text() const;
    void setText(std::string text);
    const std::optional<AttributedString>& attributedText() const { return m_attributedText; }
    void setAttributedText(std::optional<AttributedString> text);
    const Font& font() const { return m_font; }
    void setFont(const Font& font);
    Color textColor() const { return m_textColor; }
    void setTextColor(Color color) { m_textColor = color; }
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment);
    bool isEditable() const { return m_editable; }
    void setEditable(bool value) { m_editable = value; }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool value) { m_selectable = value; }
    unsigned dataDetectorTypes() const { return m_dataDetectorTypes; }
    void setDataDetectorTypes(unsigned types) { m_dataDetectorTypes = types; }
    EdgeInsets textContainerInset() const { return m_textContainerInset; }
    void setTextContainerInset(EdgeInsets insets);
    TextInputTraits& inputTraits() { return m_traits; }
    // Space kept clear at both ends of every line, inside the container inset.
    double lineFragmentPadding() const { return m_lineFragmentPadding; }
    void setLineFragmentPadding(double padding);
    // Typing goes in at the end of the text, so the selection is the caret there.
    TextRange selectedRange() const { return { text().size(), 0 }; }
    // The caret at a byte position of the text (clamped to it), in the view's coordinates: one point wide,
    // the height of the line it stands on.
    Rect caretRectForPosition(size_t position) const;
    // The height the text needs at that width, insets included (sizeThatFits's height).
    double fittingHeightForWidth(double width) const { return sizeThatFits({ width, 0 }).height; }

    std::weak_ptr<TextViewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate);

    bool canBecomeFirstResponder() const override { return m_editable; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool hasTextInput() const override { return m_editable; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool replaceRange(TextRange range, const std::string& replacement);
    // A tap on a link asks the delegate and then opens the URL through the application.
    void tapAtPoint(Point point);

    AttributedString effectiveAttributedText() const;
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void touchesEnded(const TouchList& touches) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;
    bool screenTextIncludesSubviews() const override { return false; }

private:
    void textChanged();

    mutable std::string m_plain;
    std::optional<AttributedString> m_attributedText;
    Font m_font = Font::systemFont(12);
    Color m_textColor = Color::black();
    TextAlignment m_textAlignment = TextAlignment::Natural;
    bool m_editable = true;
    bool m_selectable = true;
    bool m_editing = false;
    unsigned m_dataDetectorTypes = DataDetectorTypes::kNone;
    EdgeInsets m_textContainerInset { 8, 0, 8, 0 };
    double m_lineFragmentPadding = 5;
    TextInputTraits m_traits;
    std::weak_ptr<TextViewDelegate> m_delegate;
};

}
