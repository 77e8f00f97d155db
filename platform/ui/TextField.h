#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ParagraphStyle.h"
#include "platform/ui/TextInputTraits.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {

class TextField;
class UndoManager;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) { }
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) { }
    // `range` is in UTF-8 bytes of the current text.
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(TextField&, TextRange, const std::string&)
    {
        return true;
    }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };

// Notification names posted with the field as object.
inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "TextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "TextFieldTextDidEndEditingNotification";

// One line of editable text. Typing goes to the field while it is the first responder: each insertion at the
// caret asks the delegate, changes the text, sends editing-changed and posts the did-change notification.
// Each field has its own undo manager: a run of typed characters is one step, every other change its own.
class TextField : public Control {
public:
    TextField();
    explicit TextField(const Rect& frame);
    std::string className() const override { return "TextField"; }

    const std::string& text() const { return m_text; }
    // Setting the text sends no events (as typing does) and puts the caret at its end.
    void setText(std::string text);
    // The selection in UTF-8 bytes of the text; an empty one is the caret. Clamped to the text.
    TextRange selectedRange() const { return m_selectedRange; }
    void setSelectedRange(TextRange range);
    // Made on first use; steps are registered by editing through replaceRange (typing, deleting, clearing).
    std::shared_ptr<UndoManager> undoManager();
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(std::string placeholder);
    const std::optional<AttributedString>& attributedPlaceholder() const { return m_attributedPlaceholder; }
    void setAttributedPlaceholder(std::optional<AttributedString> placeholder);
    Color placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(Color color)
    {
        m_placeholderColor = color;
        setNeedsDisplay();
    }
    const Font& font() const { return m_font; }
    // A field that may shrink draws text wider than it in a smaller font, down to the minimum size (points).
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool value) { m_adjustsFontSizeToFitWidth = value; }
    double minimumFontSize() const { return m_minimumFontSize; }
    void setMinimumFontSize(double size) { m_minimumFontSize = size; }
    // The font the shown text is drawn in within this width.
    Font fontForWidth(double width) const;
    void setFont(const Font& font);
    Color textColor() const { return m_textColor; }
    void setTextColor(Color color);
    TextAlignment textAlignment() const { return m_textAlignment; }
    void setTextAlignment(TextAlignment alignment) { m_textAlignment = alignment; }
    // Drawn stretched over the bounds (behind the text), in place of the border style's frame.
    ImagePtr background() const { return m_background; }
    void setBackground(ImagePtr image)
    {
        m_background = std::move(image);
        setNeedsDisplay();
    }
    // A field marked not enabled for accessibility is left out of what assistive reading announces.
    bool isAccessibilityEnabled() const { return m_accessibilityEnabled; }
    void setAccessibilityEnabled(bool enabled) { m_accessibilityEnabled = enabled; }
    TextBorderStyle borderStyle() const { return m_borderStyle; }
    void setBorderStyle(TextBorderStyle style) { m_borderStyle = style; }
    TextFieldViewMode clearButtonMode() const { return m_clearButtonMode; }
    void setClearButtonMode(TextFieldViewMode mode) { m_clearButtonMode = mode; }
    bool clearsOnBeginEditing() const { return m_clearsOnBeginEditing; }
    void setClearsOnBeginEditing(bool value) { m_clearsOnBeginEditing = value; }
    std::shared_ptr<View> leftView() const { return m_leftView; }
    void setLeftView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> rightView() const { return m_rightView; }
    void setRightView(const std::shared_ptr<View>& view);
    TextFieldViewMode leftViewMode() const { return m_leftViewMode; }
    void setLeftViewMode(TextFieldViewMode mode) { m_leftViewMode = mode; }
    TextFieldViewMode rightViewMode() const { return m_rightViewMode; }
    void setRightViewMode(TextFieldViewMode mode) { m_rightViewMode = mode; }
    // Most characters allowed (0: no limit); extra typed characters are dropped.
    TextInputTraits& inputTraits() { return m_traits; }
    const TextInputTraits& inputTraits() const { return m_traits; }
    bool isSecureTextEntry() const { return m_traits.secureTextEntry; }
    void setSecureTextEntry(bool secure) { m_traits.secureTextEntry = secure; }
    KeyboardType keyboardType() const { return m_traits.keyboardType; }
    void setKeyboardType(KeyboardType type) { m_traits.keyboardType = type; }
    KeyboardAppearance keyboardAppearance() const { return m_traits.keyboardAppearance; }
    void setKeyboardAppearance(KeyboardAppearance appearance) { m_traits.keyboardAppearance = appearance; }
    ReturnKeyType returnKeyType() const { return m_traits.returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_traits.returnKeyType = type; }

    std::weak_ptr<TextFieldDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { m_delegate = std::move(delegate); }

    bool isEditing() const { return m_editing; }
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool canResignFirstResponder() const override;

    // Keyboard input.
    bool hasTextInput() const override { return true; }
    // A "\n" is the return key: asks the delegate's should-return and sends editing-did-end-on-exit.
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    // Replaces a byte range as typing does (delegate, events, notification); false when refused.
    bool replaceRange(TextRange range, const std::string& replacement);
    // The clear button.
    void clear();

    // The text as drawn (bullets for secure entry).
    std::string displayedText() const;
    // Where the text is drawn, while editing and not, where the placeholder and the clear button go; a subclass
    // may move them. The clear button shows while its mode allows and there is text.
    virtual Rect textRectForBounds(const Rect& bounds) const;
    virtual Rect editingRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
    virtual Rect placeholderRectForBounds(const Rect& bounds) const { return textRectForBounds(bounds); }
    virtual Rect clearButtonRectForBounds(const Rect& bounds) const;
    bool isClearButtonShown() const;
    Size sizeThatFits(Size size) const override;
    void tapEndedInside(Point point) override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;
    void applyAppearance(const AppearanceSettings& settings) override;
    bool screenTextIncludesSubviews() const override { return false; }

private:
    // Replaces the text as one undo step: undo puts `before` back (with its caret) and registers the way back.
    void applyUndoableText(const std::string& text, TextRange caret);
    void registerTextStep(const std::string& before, TextRange beforeCaret);

    std::string m_text;
    TextRange m_selectedRange;
    std::shared_ptr<UndoManager> m_undoManager;
    // The end of the typing run that the last step covers (a further character there joins that step).
    std::optional<size_t> m_typingRunEnd;
    ImagePtr m_background;
    bool m_accessibilityEnabled = true;
    std::string m_placeholder;
    std::optional<AttributedString> m_attributedPlaceholder;
    Font m_font = Font::systemFont(17);
    bool m_adjustsFontSizeToFitWidth = false;
    double m_minimumFontSize = 0;
    Color m_textColor = Color::black();
    Color m_placeholderColor = Color::white(0.7);
    TextAlignment m_textAlignment = TextAlignment::Natural;
    TextBorderStyle m_borderStyle = TextBorderStyle::None;
    TextFieldViewMode m_clearButtonMode = TextFieldViewMode::Never;
    bool m_clearsOnBeginEditing = false;
    std::shared_ptr<View> m_leftView;
    std::shared_ptr<View> m_rightView;
    TextFieldViewMode m_leftViewMode = TextFieldViewMode::Never;
    TextFieldViewMode m_rightViewMode = TextFieldViewMode::Never;
    TextInputTraits m_traits;
    std::weak_ptr<TextFieldDelegate> m_delegate;
    bool m_editing = false;
};

using TextFieldPtr = std::shared_ptr<TextField>;

}
