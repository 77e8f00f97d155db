#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHex.h"
#include "layout-editor/UI/Vorpa/Models/MRWHexLayoutAttributes.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

#include <memory>
#include <string>

// Converts between grid cells and points of the icon field, whose origin is the field's centre (y grows
// downwards). The base keeps the content offset, the target cell and the completion percentage and has no
// geometry of its own: every point is the centre cell, and every cell has zero attributes.
//
//   auto layout = std::make_shared<MRWScrollableUniformHexLayout>(40);
//   layout->setContentOffset({ 10, 0 });
//   MRWHexLayoutAttributes a = layout->layoutAttributesForItemAtHex({ 0, 0 }); // centre (-10, 0)
//
// Points are single precision, as on the watch; offsets are stored that way too.
class MRWHexLayout : public vyra::Object {
public:
    static constexpr float kDefaultPixelDiameter = 40;

    MRWHexLayout()
        : MRWHexLayout(kDefaultPixelDiameter)
    {
    }
    explicit MRWHexLayout(float defaultPixelDiameter)
        : m_defaultPixelDiameter(defaultPixelDiameter)
    {
    }
    std::string className() const override { return "MRWHexLayout"; }

    vyra::Point contentOffset() const { return m_contentOffset; }
    void setContentOffset(vyra::Point offset);
    float percentComplete() const { return m_percentComplete; }
    void setPercentComplete(float percent) { m_percentComplete = percent; }
    float defaultPixelDiameter() const { return m_defaultPixelDiameter; }
    MRW::Hex targetHex() const { return m_targetHex; }
    void setTargetHex(MRW::Hex hex) { m_targetHex = hex; }
    // The cell under the field's centre.
    MRW::Hex centeredHex() const { return hexAtPoint({ 0, 0 }); }

    virtual MRWHexLayoutAttributes layoutAttributesForItemAtHex(MRW::Hex hex) const;
    virtual MRW::Hex hexAtPoint(vyra::Point point) const;
    // For layouts whose geometry follows the field's size.
    virtual void updateWithBounds(const vyra::Rect&) { }

    vyra::Point scrolledPointFromContentPoint(vyra::Point point) const;
    vyra::Point contentPointFromScrolledPoint(vyra::Point point) const;

    // "<%@ %.2f%% offset:{%.2f,%.2f}>" around the default object description.
    std::string description() const;

private:
    float m_defaultPixelDiameter;
    vyra::Point m_contentOffset;
    float m_percentComplete = 0;
    MRW::Hex m_targetHex;
};

using MRWHexLayoutPtr = std::shared_ptr<MRWHexLayout>;
