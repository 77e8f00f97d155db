#pragma once

#include "layout-editor/UI/Vorpa/Views/MRWUIHexIconView.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/Image.h"

// The base of every icon view: it follows the layout on whole device pixels, scaled from its 40-point
// diameter, lifts towards the finger while dragged and settles back into its cell. Its accessibility
// identifier is its app's bundle identifier.
class MRWUILayoutIconView : public MRWUIHexIconView {
public:
    static constexpr float kDefaultDiameter = 40;

    using MRWUIHexIconView::MRWUIHexIconView;
    std::string className() const override { return "MRWUILayoutIconView"; }

    static float defaultDiameter() { return kDefaultDiameter; }
    // The image stretched into a 40-point circle, at the screen's scale (an image of scale 1).
    static vyra::ImagePtr circleMaskImage(const vyra::ImagePtr& image);
    // The bundle that holds the editor's pictures: the one this code was loaded from, unless one is set.
    static vyra::ResourceBundlePtr resourceBundle();
    static void setResourceBundle(vyra::ResourceBundlePtr bundle);
    // A PNG of the bundle by name ("Clock@2x"); null when missing.
    static vyra::ImagePtr bundleImage(const std::string& name);

    void applyLayoutAttributes(const MRWHexLayoutAttributes& attributes) override;
    void beginDraggingAtPoint(vyra::Point point) override;
    void dragToPoint(vyra::Point point) override;
    void endDraggingToLayoutAttributes(const MRWHexLayoutAttributes& attributes) override;
    bool isJiggling() const override { return m_isJiggling; }
    void setJiggling(bool jiggling) override { m_isJiggling = jiggling; }
    MRWHexAppNodePtr node() const override { return m_node; }
    void setNode(MRWHexAppNodePtr node) override;

    // "icon BUNDLE (q, r)": the screen text lists the arrangement.
    std::string screenTextLine() const override;

    bool isDragging() const { return m_isDragging; }
    void setDragging(bool dragging) { m_isDragging = dragging; }

private:
    bool m_isDragging = false;
    bool m_isJiggling = false;
    MRWHexAppNodePtr m_node;
};
