/*
 * Walks a view tree depth first and paints each visible view before its subviews, so children and
 * later siblings land on top. renderPNG builds on renderImage, which prepares a white bitmap and
 * passes it to drawView; drawView starts the recursion without the root's own center and
 * transform. Each level saves the context on entry and restores it on exit, so one view's
 * transform and clip do not reach its siblings.
 */
#include "platform/ui/ViewRenderer.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"

namespace vyra {

namespace {

void drawTree(View& view, GraphicsContext& context, bool placeInSuperview)
{
    // Returning here skips the whole subtree: a visible child of a hidden view is not drawn
    // either.
    if (view.isHidden() || view.alpha() <= 0)
        return;
    Rect bounds = view.bounds();
    context.save();
    if (placeInSuperview) {
        // The transform applies about the center.
        Point c = view.center();
        context.translate(c.x, c.y);
        if (!view.transform().isIdentity())
            context.concatTransform(view.transform());
        // With center (50, 40), bounds of 20 by 10 and no transform, the top left corner lands at
        // (40, 35).
        context.translate(-bounds.width() / 2, -bounds.height() / 2);
    }
    context.translate(-bounds.x(), -bounds.y());
    // A translucent view is drawn into a layer and blended once as a whole, so overlapping
    // subviews do not show through each other.
    bool group = view.alpha() < 1;
    if (group)
        context.beginTransparencyLayer();

    auto layer = view.layerIfCreated();
    auto presentation = layer ? layer->presentationLayer() : nullptr;
    double radius = presentation ? presentation->cornerRadius() : 0;
    bool clips = view.clipsToBounds() || (presentation && presentation->masksToBounds());
    BezierPath shape = BezierPath::roundedRect(bounds, radius);

    if (presentation && presentation->shadowOpacity() > 0 && view.backgroundColor()) {
        Color shadow = presentation->shadowColor().value_or(Color::black());
        Size offset = presentation->shadowOffset();
        context.fillPath(BezierPath::roundedRect(bounds.offsetBy(offset.width, offset.height), radius),
            shadow.withAlpha(shadow.alpha * presentation->shadowOpacity()));
    }
    if (auto background = view.backgroundColor(); background && !background->isClear())
        context.fillPath(shape, *background);
    if (presentation && presentation->backgroundColor() && !presentation->backgroundColor()->isClear())
        context.fillPath(shape, *presentation->backgroundColor());

    context.save();
    if (clips)
        context.clipToPath(shape);
    // A save of its own, so state left over from drawRect does not affect the layer or the
    // subviews.
    context.save();
    view.drawRect(context, bounds);
    context.restore();
    if (layer)
        layer->renderContentsAndSublayers(context, bounds);
    // Copy: drawing may not change the tree, but a subview's drawRect must not invalidate our iteration.
    auto subviews = view.subviews();
    for (auto& sub : subviews) {
        if (sub)
            drawTree(*sub, context, true);
    }
    // Ends the clip first: the border goes over the subviews and is not cut by the view's shape.
    context.restore();
    if (presentation)
        presentation->renderBorder(context, bounds);

    if (group)
        context.endTransparencyLayer(view.alpha());
    context.restore();
}

}

void ViewRenderer::drawView(View& view, GraphicsContext& context)
{
    drawTree(view, context, false);
}

ImagePtr ViewRenderer::renderImage(View& view, double scale)
{
    Size size = view.bounds().size;
    auto context = GraphicsContext::createImageContext(size, false, scale);
    // A screen shows white where nothing is drawn, so unpainted areas do not come out transparent.
    context->fillRect({ 0, 0, size.width, size.height }, Color::whiteColor());
    drawView(view, *context);
    return context->makeImage();
}

Status ViewRenderer::renderPNG(View& view, const std::filesystem::path& path, double scale)
{
    auto image = renderImage(view, scale);
    if (!image)
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "nothing to render");
    return image->writePNG(path);
}

}
