#pragma once

#include "layout-editor/MRWUILayoutViewController.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/NavigationController.h"

// The bundle's principal class. The settings host shows its first page (the layout pane), or, for a reset,
// makes a fresh instance and calls resetIconPositions without loading any view.
class MRWUILayoutNavController : public vyra::NavigationController, public vyra::MethodTarget {
public:
    std::string className() const override { return "MRWUILayoutNavController"; }
    void didCreate();

    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    void resetIconPositions();
    const std::shared_ptr<MRWUILayoutViewController>& layoutViewController() const { return m_layoutViewController; }

private:
    std::shared_ptr<MRWUILayoutViewController> m_layoutViewController;
};
