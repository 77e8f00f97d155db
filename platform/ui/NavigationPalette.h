#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace vyra {

class NavigationController;

// A strip a navigation controller shows under its bar, made by the controller for an edge and a size
// (`NavigationController::paletteForEdgeSize`). It is detached until attached; while attached and not hidden,
// the controller places it right under the bar and counts its height in the bar's height over the content,
// so content laid out below the bar starts below the strip. Resizing it lays the controller out again. Its
// content is clipped to its bounds. It sits in the bar's backdrop: without a background colour of its own it
// is filled with the bar's tint, so content scrolled under it does not show through.
class NavigationPalette : public View {
public:
    // The edge under the navigation bar.
    static constexpr int kEdgeBelowBar = 2;

    NavigationPalette(int edge, Size size);
    std::string className() const override { return "NavigationPalette"; }

    int boundaryEdge() const { return m_edge; }
    bool isAttached() const { return m_attached; }
    // Pinned: it stays in place while the content under the bar scrolls.
    bool isPinned() const { return m_pinned; }
    // Attached and shown: the height the bar's layout counts (0 otherwise).
    double countedHeight() const;
    std::shared_ptr<NavigationController> navigationController() const { return m_owner.lock(); }

    void setFrame(const Rect& frame) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    void setHidden(bool hidden);

private:
    friend class NavigationController;
    void ownerLaysOut() const;

    int m_edge;
    bool m_attached = false;
    bool m_pinned = false;
    std::weak_ptr<NavigationController> m_owner;
};

using NavigationPalettePtr = std::shared_ptr<NavigationPalette>;

}
