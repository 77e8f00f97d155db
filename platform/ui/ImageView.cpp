/*
 * Draws one image inside a view, choosing which image to show and where it lands at the moment of
 * drawing. The same choice is not used for measuring: both size methods look only at the main
 * image, so a highlighted or animation image of another size is fitted into whatever frame the
 * view has.
 */
#include "platform/ui/ImageView.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace vyra {

ImageView::ImageView()
    : ImageView(Rect {})
{
}

// The base is initialised before the member, so the image's size is read before the pointer is
// moved from.
ImageView::ImageView(ImagePtr image)
    : View(Rect({ 0, 0 }, image ? image->size() : Size {}))
    , m_image(std::move(image))
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

ImageView::ImageView(const Rect& frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

// Asks for a redraw but leaves the frame as it is.
void ImageView::setImage(ImagePtr image)
{
    m_image = std::move(image);
    setNeedsDisplay();
}

Size ImageView::sizeThatFits(Size) const
{
    return m_image ? m_image->size() : Size {};
}

Size ImageView::intrinsicContentSize() const
{
    return m_image ? m_image->size() : Size { -1, -1 };
}

void ImageView::drawRect(GraphicsContext& context, const Rect&)
{
    ImagePtr image = m_highlighted && m_highlightedImage ? m_highlightedImage : m_image;
    // Animation frames take precedence over the highlighted image; a null first frame draws
    // nothing.
    if (m_animating && !m_animationImages.empty())
        image = m_animationImages.front();
    if (!image)
        return;
    Rect b = bounds();
    Size s = image->size();
    Rect target = b;
    switch (contentMode()) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        break;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        if (s.width <= 0 || s.height <= 0)
            return;
        // A 100 × 50 image in 200 × 200 bounds has factors 2 and 4: fit uses 2, giving 200 × 100
        // at y 50, while fill uses 4, giving 400 × 200 at x -100.
        double sx = b.width() / s.width, sy = b.height() / s.height;
        double k = contentMode() == ContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        double w = s.width * k, h = s.height * k;
        target = { b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h };
        break;
    }
    default:
        // The image keeps its own size and is centred, so a larger one gets a negative offset and
        // overhangs evenly.
        target = { b.x() + (b.width() - s.width) / 2, b.y() + (b.height() - s.height) / 2, s.width, s.height };
        break;
    }
    // Keeps the clip and tint colour from reaching later drawing; the early returns above come
    // before it, so saves and restores stay paired.
    context.save();
    if (clipsToBounds())
        context.clipToRect(b);
    // A template image is drawn in the view's tint.
    if (image->renderingMode() == Image::RenderingMode::AlwaysTemplate)
        context.setFillColor(tintColor());
    context.drawImage(*image, target);
    context.restore();
}

std::string ImageView::screenTextLine() const
{
    if (!m_image)
        return {};
    std::string line = "Image";
    if (!m_imageName.empty())
        line += " " + ScreenTextWriter::quoted(m_imageName);
    else if (!accessibilityLabel().empty())
        line += " " + ScreenTextWriter::quoted(accessibilityLabel());
    return line;
}

}
