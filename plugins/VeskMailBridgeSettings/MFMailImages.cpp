/*
 * Draws the dot and the check mark in code and re-tints pictures from the plug-in's bundle. The
 * drawing functions make a new image on each call, so a caller that needs one often should keep
 * it.
 */
#include "MFMailImages.h"

#include "MFMailPlugInBundle.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace MFMailImages {

vyra::ImagePtr indicatorDot(vyra::Color color)
{
    auto context = vyra::GraphicsContext::createImageContext({ 10, 10 }, false, 2);
    context->setFillColor(color);
    context->fillEllipseInRect({ { 0, 0 }, { 10, 10 } });
    return context->makeImage();
}

vyra::ImagePtr checkmark(vyra::Color color)
{
    auto context = vyra::GraphicsContext::createImageContext({ 14, 14 }, false, 2);
    vyra::BezierPath path;
    // The points stay at least 1.5 from the 14-point edges, which leaves room for half of the line
    // width of 2.
    path.moveTo({ 1.5, 7.5 });
    path.lineTo({ 5.5, 11.5 });
    path.lineTo({ 12.5, 2.5 });
    context->setLineWidth(2);
    context->strokePath(path, color);
    return context->makeImage();
}

vyra::ImagePtr tintedBundleImage(const char* name, vyra::Color color)
{
    auto image = MFMailPlugInBundle::image(name);
    return image ? image->imageWithTintColor(color) : nullptr;
}

}
