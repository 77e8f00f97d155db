#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <vector>

namespace vyra {

// Shows an image (fitted by the content mode); highlighted image while highlighted.
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(ImagePtr image);
    explicit ImageView(const Rect& frame);
    std::string className() const override { return "ImageView"; }

    ImagePtr image() const { return m_image; }
    void setImage(ImagePtr image);
    ImagePtr highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(ImagePtr image) { m_highlightedImage = std::move(image); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool value) { m_highlighted = value; }
    // Frame animation images; while animating the first is shown (frames advance only when drawn).
    const std::vector<ImagePtr>& animationImages() const { return m_animationImages; }
    void setAnimationImages(std::vector<ImagePtr> images) { m_animationImages = std::move(images); }
    double animationDuration() const { return m_animationDuration; }
    void setAnimationDuration(double duration) { m_animationDuration = duration; }
    void startAnimating() { m_animating = true; }
    void stopAnimating() { m_animating = false; }
    bool isAnimating() const { return m_animating; }
    // Name of the image for screen text (the image itself has no name).
    const std::string& imageName() const { return m_imageName; }
    void setImageName(std::string name) { m_imageName = std::move(name); }

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string screenTextLine() const override;

private:
    ImagePtr m_image;
    ImagePtr m_highlightedImage;
    std::vector<ImagePtr> m_animationImages;
    double m_animationDuration = 0;
    bool m_highlighted = false;
    bool m_animating = false;
    std::string m_imageName;
};

}
