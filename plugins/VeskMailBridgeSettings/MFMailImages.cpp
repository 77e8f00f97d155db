#include "MFMailImages.h"

#include "MFMailPlugInBundle.h"
#include "platform/ui/GraphicsContext.h"

namespace MFMailImages {

vyra::ImagePtr indicatorDot(vyra::Color color)
{
    auto context = vyra::GraphicsContext::createImageContext({ 10, 10 }, false, 2);
    context->setFillColor(color);
    context->fillEllipseInRect({ { 0, 0 }, { 10, 10 } });
    return context->makeImage();
}

vyra::ImagePtr tintedBundleImage(const char* name, vyra::Color color)
{
    auto image = MFMailPlugInBundle::image(name);
    return image ? image->imageWithTintColor(color) : nullptr;
}

}
