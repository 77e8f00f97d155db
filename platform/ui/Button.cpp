/*
 * Keeps a button's titles, colours and images per control state and shows the ones that fit the
 * current state. Setters change a map and then call updateContent(), which copies the resolved
 * values into a label and an image view that are made on first need. State changes take the same
 * route, so the subviews follow the maps and should not be set directly. The background image has
 * no view of its own and is painted in drawRect().
 */
#include "platform/ui/Button.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <cmath>

namespace vyra {

Button::Button(ButtonType type)
    : m_type(type)
{
    // drawRect() paints nothing without a background image, so what lies behind the button must
    // show through.
    setOpaque(false);
    // The symbol is an ordinary normal-state title, so setTitle() can replace it and the tint
    // colours it. It goes straight into the map, and the label is only made by a later
    // updateContent() or titleLabel().
    if (type == ButtonType::ContactAdd)
        m_titles[ControlState::kNormal] = "+";
    if (type == ButtonType::InfoDark || type == ButtonType::InfoLight || type == ButtonType::DetailDisclosure)
        m_titles[ControlState::kNormal] = "i";
}

// Tries the exact state first, then its single flags in the order disabled, selected, highlighted,
// and last the normal state. Disabled and selected together, with values for selected and normal
// only, gives the selected one.
template <typename T> std::optional<T> Button::lookup(const std::map<unsigned, T>& map, unsigned state)
{
    if (auto it = map.find(state); it != map.end())
        return it->second;
    // Highlighted+selected falls back to selected or highlighted before normal.
    for (unsigned single : { ControlState::kDisabled, ControlState::kSelected, ControlState::kHighlighted }) {
        if (state & single) {
            if (auto it = map.find(single); it != map.end())
                return it->second;
        }
    }
    if (auto it = map.find(ControlState::kNormal); it != map.end())
        return it->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state)
{
    // No title removes the entry, so the state falls back to another one. An empty string is
    // stored and hides the normal title in that state.
    if (title)
        m_titles[state] = std::move(*title);
    else
        m_titles.erase(state);
    updateContent();
}

std::optional<std::string> Button::titleForState(unsigned state) const
{
    return lookup(m_titles, state);
}

void Button::setTitleColor(std::optional<Color> color, unsigned state)
{
    if (color)
        m_titleColors[state] = *color;
    else
        m_titleColors.erase(state);
    updateContent();
}

bool Button::dimsInState(unsigned state, bool hasOwnDisabledValue)
{
    return (state & ControlState::kDisabled) && !hasOwnDisabledValue;
}

Color Button::titleColorForState(unsigned state) const
{
    // A colour set for this exact state or for disabled counts as the button's own disabled look
    // and is not dimmed. With just an opaque normal colour, a disabled title is drawn at alpha
    // 0.35.
    bool dim = dimsInState(state, m_titleColors.count(state) || m_titleColors.count(ControlState::kDisabled));
    if (auto c = lookup(m_titleColors, state))
        return dim ? c->withAlpha(c->alpha * kDisabledAlpha) : *c;
    // Without a colour from the maps, a Custom button is white and ignores the tint. The other
    // types use the tint, faded to 0.2 while highlighted, or gray when disabled, which is tested
    // first.
    if (m_type == ButtonType::Custom)
        return dim ? Color::whiteColor().withAlpha(kDisabledAlpha) : Color::whiteColor();
    if (state & ControlState::kDisabled)
        return Color::gray();
    Color tint = tintColor();
    return (state & ControlState::kHighlighted) ? tint.withAlpha(0.2) : tint;
}

void Button::setImage(ImagePtr image, unsigned state)
{
    if (image)
        m_images[state] = std::move(image);
    else
        m_images.erase(state);
    updateContent();
}

ImagePtr Button::imageForState(unsigned state) const
{
    return lookup(m_images, state).value_or(nullptr);
}

void Button::setBackgroundImage(ImagePtr image, unsigned state)
{
    if (image)
        m_backgroundImages[state] = std::move(image);
    else
        m_backgroundImages.erase(state);
    setNeedsDisplay();
}

ImagePtr Button::backgroundImageForState(unsigned state) const
{
    return lookup(m_backgroundImages, state).value_or(nullptr);
}

std::string Button::currentTitle() const
{
    return titleForState(state()).value_or(std::string());
}

ImagePtr Button::currentImage() const
{
    return imageForState(state());
}

ImagePtr Button::currentBackgroundImage() const
{
    return backgroundImageForState(state());
}

Color Button::currentTitleColor() const
{
    return titleColorForState(state());
}

std::shared_ptr<Label> Button::titleLabel()
{
    if (!m_titleLabel) {
        // The member must be set before updateContent() runs, because that method calls back here
        // as long as there is no label.
        m_titleLabel = std::make_shared<Label>();
        m_titleLabel->setFont(Font::systemFont(m_type == ButtonType::Custom ? 17 : 17));
        m_titleLabel->setTextAlignment(TextAlignment::Center);
        addSubview(m_titleLabel);
        updateContent();
    }
    return m_titleLabel;
}

std::shared_ptr<ImageView> Button::imageView()
{
    if (!m_imageView) {
        m_imageView = std::make_shared<ImageView>();
        // Index 0 puts the image beneath the title, which matters in the Fill layout where both
        // share the content rectangle.
        insertSubviewAtIndex(m_imageView, 0);
        updateContent();
    }
    return m_imageView;
}

void Button::setTitleShadowColor(std::optional<Color> color, unsigned state)
{
    if (color)
        m_titleShadowColors[state] = *color;
    else
        m_titleShadowColors.erase(state);
    updateContent();
}

std::optional<Color> Button::titleShadowColorForState(unsigned state) const
{
    return lookup(m_titleShadowColors, state);
}

void Button::setTitleShadowOffset(Size offset)
{
    m_titleShadowOffset = offset;
    updateContent();
}

void Button::setContentsScaledToFill(bool fill)
{
    auto alignment = fill ? ControlContentHorizontalAlignment::Fill : ControlContentHorizontalAlignment::Center;
    setContentHorizontalAlignment(alignment);
    setContentVerticalAlignment(fill ? ControlContentVerticalAlignment::Fill : ControlContentVerticalAlignment::Center);
    setNeedsLayout();
}

void Button::updateContent()
{
    std::string title = currentTitle();
    if (!m_titleLabel && !title.empty()) {
        // Making the label runs updateContent() again with the label in place, and that inner call
        // does the rest of the work. The image view below follows the same pattern.
        titleLabel();
        return;
    }
    if (m_titleLabel) {
        // An existing label is kept when the title becomes empty; its text is just cleared.
        m_titleLabel->setText(title);
        m_titleLabel->setTextColor(currentTitleColor());
        m_titleLabel->setShadowColor(titleShadowColorForState(state()));
        m_titleLabel->setShadowOffset(m_titleShadowOffset);
    }
    auto image = currentImage();
    if (!m_imageView && image) {
        imageView();
        return;
    }
    if (m_imageView) {
        m_imageView->setImage(image);
        // The image is judged by its own map, separately from the title. A button with a disabled
        // title colour but no disabled image dims the image alone.
        m_imageView->setAlpha(dimsInState(state(), m_images.count(state()) || m_images.count(ControlState::kDisabled))
                ? kDisabledAlpha
                : 1);
    }
    setNeedsLayout();
    // The background image also depends on the state and is painted by drawRect(), so new subview
    // content is not enough.
    setNeedsDisplay();
}

void Button::setContentEdgeInsets(EdgeInsets insets)
{
    m_contentEdgeInsets = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(EdgeInsets insets)
{
    m_titleEdgeInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(EdgeInsets insets)
{
    m_imageEdgeInsets = insets;
    setNeedsLayout();
}

void Button::setEnabled(bool enabled)
{
    // The base class must take the new flag first, since updateContent() resolves everything
    // through state(). The two setters below rely on the same order.
    Control::setEnabled(enabled);
    updateContent();
}

void Button::setSelected(bool selected)
{
    Control::setSelected(selected);
    updateContent();
}

void Button::setHighlighted(bool highlighted)
{
    Control::setHighlighted(highlighted);
    updateContent();
}

Size Button::sizeThatFits(Size) const
{
    // The proposed size is ignored. A 40 by 20 title beside a 16 by 16 image, with content insets
    // of 8 at the sides and 4 above and below, gives 72 by 28, and a type other than Custom raises
    // the height to 30. Title and image insets do not count here.
    Size title = m_titleLabel ? m_titleLabel->sizeThatFits({ 0, 0 }) : Size {};
    Size image = m_imageView && m_imageView->image() ? m_imageView->image()->size() : Size {};
    double w = title.width + image.width + m_contentEdgeInsets.left + m_contentEdgeInsets.right;
    double h = std::max(title.height, image.height) + m_contentEdgeInsets.top + m_contentEdgeInsets.bottom;
    if (auto background = currentBackgroundImage()) {
        w = std::max(w, background->size().width);
        h = std::max(h, background->size().height);
    }
    if (m_type != ButtonType::Custom && title.width > 0)
        h = std::max(h, 30.0);
    // Rounding up keeps a fractional text width from being cut off.
    return { std::ceil(w), std::ceil(h) };
}

Size Button::intrinsicContentSize() const
{
    return sizeThatFits({ 0, 0 });
}

void Button::layoutSubviews()
{
    Rect content = bounds().inset(m_contentEdgeInsets);
    // Only when both alignments are Fill do the image and title each take the whole content
    // rectangle; one alone gets the centred layout.
    if (contentHorizontalAlignment() == ControlContentHorizontalAlignment::Fill
        && contentVerticalAlignment() == ControlContentVerticalAlignment::Fill) {
        if (m_imageView) {
            m_imageView->setContentMode(ContentMode::ScaleToFill);
            m_imageView->setFrame(content.inset(m_imageEdgeInsets));
        }
        if (m_titleLabel) {
            m_titleLabel->setTextAlignment(TextAlignment::Center);
            m_titleLabel->setFrame(content.inset(m_titleEdgeInsets));
        }
        return;
    }
    Size title = m_titleLabel ? m_titleLabel->sizeThatFits({ 0, 0 }) : Size {};
    Size image = m_imageView && m_imageView->image() ? m_imageView->image()->size() : Size {};
    // The image keeps its size and the title gets what is left, never less than zero. In a content
    // width of 100, a 20 wide image limits a title of 120 to 80.
    title.width = std::min(title.width, std::max(0.0, content.width() - image.width));
    double total = title.width + image.width;
    // Image and title are centred as one block. At content width 100, an image of 20 and a title
    // of 60 start at 10 and 30.
    double x = content.x() + (content.width() - total) / 2;
    if (m_imageView) {
        m_imageView->setFrame(Rect(x, content.y() + (content.height() - image.height) / 2, image.width, image.height)
                                  .inset(m_imageEdgeInsets));
    }
    if (m_titleLabel) {
        m_titleLabel->setFrame(
            Rect(x + image.width, content.y() + (content.height() - title.height) / 2, title.width, title.height)
                .inset(m_titleEdgeInsets));
    }
}

void Button::drawRect(GraphicsContext& context, const Rect&)
{
    auto background = currentBackgroundImage();
    if (!background)
        return;
    bool dim
        = dimsInState(state(), m_backgroundImages.count(state()) || m_backgroundImages.count(ControlState::kDisabled));
    // The background fills the full bounds; the content insets do not apply to it.
    context.drawImage(*background, bounds(), dim ? kDisabledAlpha : 1);
}

std::string Button::screenTextLine() const
{
    std::string title = currentTitle();
    // The text falls back from the title to the accessibility label, and then to the identifier
    // marked with #. A selected button with only the identifier close gives: Button #close
    // (selected).
    if (title.empty())
        title = accessibilityLabel();
    std::string line = "Button";
    if (!title.empty())
        line += " " + ScreenTextWriter::quoted(title);
    else if (!accessibilityIdentifier().empty())
        line += " #" + accessibilityIdentifier();
    if (!isEnabled())
        line += " (disabled)";
    if (isSelected())
        line += " (selected)";
    return line;
}

}
