#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <memory>

namespace vyra {

class GraphicsContext;
class View;

// Draws a view tree (a window is a view) the way the screen would show it: for each visible view in order,
// its background colour, drawRect, its layer's border, corners and sublayers, then its subviews (clipped
// when it clips to bounds), with alpha and transforms.
class ViewRenderer {
public:
    // The view with its bounds at the origin, at `scale` pixels per point.
    static ImagePtr renderImage(View& view, double scale = 2);
    static Status renderPNG(View& view, const std::filesystem::path& path, double scale = 2);
    // Draws the view in the context's current space (its bounds' origin at the current origin).
    static void drawView(View& view, GraphicsContext& context);
};

}
