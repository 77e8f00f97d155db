#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHexAppNode.h"
#include "layout-editor/UI/Vorpa/Models/MRWHexLayoutAttributes.h"
#include "platform/ui/View.h"

#include <memory>

// What the icon field asks of the view of one app: follow the layout, lift and follow the finger during a drag,
// and carry its node.
class MRWUIHexIconView : public vyra::View {
public:
    using vyra::View::View;

    virtual void applyLayoutAttributes(const MRWHexLayoutAttributes& attributes) = 0;
    virtual void beginDraggingAtPoint(vyra::Point point) = 0;
    virtual void dragToPoint(vyra::Point point) = 0;
    virtual void endDraggingToLayoutAttributes(const MRWHexLayoutAttributes& attributes) = 0;
    virtual bool isJiggling() const = 0;
    virtual void setJiggling(bool jiggling) = 0;
    virtual MRWHexAppNodePtr node() const = 0;
    virtual void setNode(MRWHexAppNodePtr node) = 0;
};

using MRWUIHexIconViewPtr = std::shared_ptr<MRWUIHexIconView>;
