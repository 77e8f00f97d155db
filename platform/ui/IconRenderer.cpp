#include "platform/ui/IconRenderer.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace vyra {

ImagePtr IconRenderer::homeScreenIcon(const Image& picture, int variant, double scale)
{
    (void)variant; // every settings variant is 29 points; the scale sets its pixels
    double pixelScale = std::max(1.0, scale);
    Rect bounds(0, 0, kSettingsIconPoints, kSettingsIconPoints);
    auto context = GraphicsContext::createImageContext(bounds.size, false, pixelScale);
    // The home screen's icon corner: about 22% of the side.
    context->clipToPath(BezierPath::roundedRect(bounds, kSettingsIconPoints * 0.2237));
    context->drawImage(picture, bounds);
    return context->makeImage();
}

}
