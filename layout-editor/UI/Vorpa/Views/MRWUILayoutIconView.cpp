/*
 * Places an app's icon where the layout says, lets it follow the finger during a drag, and
 * prepares the round pictures the icon views show. The drag flag ties the methods together: while
 * it is set, layout updates are ignored and the drag methods alone move the view.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUILayoutIconView.h"

#include "layout-editor/UI/Vorpa/Models/MRWIconPositionsStore.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace {

constexpr double kDragAnimationDuration = 0.1;

// At scale 3, 10.3 becomes 30.9 pixels, rounds to 31 and gives 10.33 points.
double toPixels(float value, double scale)
{
    return std::round(static_cast<double>(value) * scale) / scale;
}

}

vyra::ImagePtr MRWUILayoutIconView::circleMaskImage(const vyra::ImagePtr& image)
{
    const vyra::Rect rect(0, 0, kDefaultDiameter, kDefaultDiameter);
    double scale = vyra::Screen::mainScreen().scale();
    auto context = vyra::GraphicsContext::createImageContext(rect.size, false, scale);
    context->setInterpolationQuality(vyra::GraphicsContext::InterpolationQuality::High);
    context->clipToPath(vyra::BezierPath::ovalInRect(rect));
    // The bitmap's rows go top-down here, so the context's vertical flip for bitmaps is not needed.
    if (image)
        context->drawImage(*image, rect);
    auto masked = context->makeImage();
    // The round trip through PNG is what changes the scale: at screen scale 2 the 40-point circle
    // becomes an image 80 by 80 in size. If encoding or decoding fails, the masked image is
    // returned as it is.
    auto png = masked->pngData();
    if (!png)
        return masked;
    // Scale 1: its size in points is its size in pixels.
    auto flat = vyra::Image::fromPNGData(*png, 1);
    return flat ? *flat : masked;
}

namespace {
// One slot for all icon views, filled at first use; it is returned by reference so that
// setResourceBundle can replace it.
vyra::ResourceBundlePtr& resourceBundleSlot()
{
    static vyra::ResourceBundlePtr bundle = MRWIconPositionsStore::bundleForClass();
    return bundle;
}
}

vyra::ResourceBundlePtr MRWUILayoutIconView::resourceBundle()
{
    return resourceBundleSlot();
}

void MRWUILayoutIconView::setResourceBundle(vyra::ResourceBundlePtr bundle)
{
    resourceBundleSlot() = std::move(bundle);
}

vyra::ImagePtr MRWUILayoutIconView::bundleImage(const std::string& name)
{
    auto bundle = resourceBundle();
    auto path = bundle ? bundle->pathForResource(name, "png") : std::nullopt;
    if (!path)
        return nullptr;
    auto image = vyra::Image::loadPNG(*path);
    return image ? *image : nullptr;
}

void MRWUILayoutIconView::setNode(MRWHexAppNodePtr node)
{
    m_node = std::move(node);
    setAccessibilityIdentifier(m_node ? m_node->bundleIdentifier() : std::string());
}

std::string MRWUILayoutIconView::screenTextLine() const
{
    if (!m_node)
        return {};
    return "icon " + m_node->bundleIdentifier() + " (" + std::to_string(m_node->hex().q) + ", "
        + std::to_string(m_node->hex().r) + ")";
}

void MRWUILayoutIconView::applyLayoutAttributes(const MRWHexLayoutAttributes& attributes)
{
    // A layout pass during a drag would pull the icon from under the finger.
    if (m_isDragging)
        return;
    double k = vyra::Screen::mainScreen().scale();
    // A diameter of 20 gives 0.5. The transform is replaced, not multiplied, which also removes
    // the enlargement of a drag.
    double s = static_cast<double>(attributes.diameter) / kDefaultDiameter;
    setTransform(vyra::AffineTransform::scale(s, s));
    setCenter({ toPixels(attributes.x, k), toPixels(attributes.y, k) });
}

void MRWUILayoutIconView::beginDraggingAtPoint(vyra::Point point)
{
    m_isDragging = true;
    vyra::View::animate(kDragAnimationDuration, 0, 0, [this, point] {
        setCenter(point);
        // Enlarges relative to the current size: an icon at 0.5 goes to 0.8.
        setTransform(transform().concat(vyra::AffineTransform::scale(1.6, 1.6)));
        setAlpha(0.9);
    });
}

void MRWUILayoutIconView::dragToPoint(vyra::Point point)
{
    setCenter(point);
}

void MRWUILayoutIconView::endDraggingToLayoutAttributes(const MRWHexLayoutAttributes& attributes)
{
    // Has to be cleared before the animation block, or applyLayoutAttributes would return early
    // and leave the icon lifted.
    m_isDragging = false;
    vyra::View::animate(kDragAnimationDuration, 0, 0, [this, attributes] {
        applyLayoutAttributes(attributes);
        setAlpha(1.0);
    });
}
