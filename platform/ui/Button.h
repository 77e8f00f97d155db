#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vyra {

class ImageView;
class Label;

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

// A control with per-state titles, title colours, images and background images. A state without its own
// value uses the normal state's.
class Button : public Control {
public:
    // A disabled button without titles, colours or images of its own for that state draws its normal ones at
    // this opacity.
    static constexpr double kDisabledAlpha = 0.35;

    explicit Button(ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> buttonWithType(ButtonType type) { return std::make_shared<Button>(type); }
    std::string className() const override { return "Button"; }

    ButtonType buttonType() const { return m_type; }

    void setTitle(std::optional<std::string> title, unsigned state = 0);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state = 0);
    Color titleColorForState(unsigned state) const;
    // The title's shadow: a colour per state (none: no shadow) and one offset for all (the title label's).
    void setTitleShadowColor(std::optional<Color> color, unsigned state = 0);
    std::optional<Color> titleShadowColorForState(unsigned state) const;
    Size titleShadowOffset() const { return m_titleShadowOffset; }
    void setTitleShadowOffset(Size offset);
    // Both content alignments Fill: the image and the title take the whole content rectangle, the image scaled.
    void setContentsScaledToFill(bool fill);
    void setImage(ImagePtr image, unsigned state = 0);
    ImagePtr imageForState(unsigned state) const;
    void setBackgroundImage(ImagePtr image, unsigned state = 0);
    ImagePtr backgroundImageForState(unsigned state) const;

    std::string currentTitle() const;
    ImagePtr currentImage() const;
    ImagePtr currentBackgroundImage() const;
    Color currentTitleColor() const;

    // The title label's font (the label itself is made on first use).
    std::shared_ptr<Label> titleLabel();
    std::shared_ptr<ImageView> imageView();
    EdgeInsets contentEdgeInsets() const { return m_contentEdgeInsets; }
    void setContentEdgeInsets(EdgeInsets insets);
    EdgeInsets titleEdgeInsets() const { return m_titleEdgeInsets; }
    void setTitleEdgeInsets(EdgeInsets insets);
    EdgeInsets imageEdgeInsets() const { return m_imageEdgeInsets; }
    void setImageEdgeInsets(EdgeInsets insets);
    bool adjustsImageWhenHighlighted() const { return m_adjustsImageWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool value) { m_adjustsImageWhenHighlighted = value; }

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    // A title that follows the tint takes the new one.
    void tintColorDidChange() override { updateContent(); }

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    void layoutSubviews() override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;
    bool screenTextIncludesSubviews() const override { return false; }

private:
    // Whether the state is disabled and draws the normal look dimmed (it has no look of its own).
    static bool dimsInState(unsigned state, bool hasOwnDisabledValue);
    void updateContent();
    template <typename T> static std::optional<T> lookup(const std::map<unsigned, T>& map, unsigned state);

    ButtonType m_type;
    std::map<unsigned, std::string> m_titles;
    std::map<unsigned, Color> m_titleColors;
    std::map<unsigned, Color> m_titleShadowColors;
    Size m_titleShadowOffset { 0, -1 };
    std::map<unsigned, ImagePtr> m_images;
    std::map<unsigned, ImagePtr> m_backgroundImages;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<ImageView> m_imageView;
    EdgeInsets m_contentEdgeInsets;
    EdgeInsets m_titleEdgeInsets;
    EdgeInsets m_imageEdgeInsets;
    bool m_adjustsImageWhenHighlighted = true;
};

using ButtonPtr = std::shared_ptr<Button>;

}
