#pragma once

#include "layout-editor/UI/Vorpa/Views/MRWUIFieldOfIconsView.h"
#include "layout-editor/UI/Vorpa/Views/MRWUILayoutIconView.h"
#include "layout-editor/tests/GraphTestSupport.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <set>
#include <string>
#include <vector>

namespace layouttest {

// Every cell within `rings` of the centre.
std::vector<MRW::Hex> cellsWithin(int32_t rings);

// Plain icon views, none for the apps listed as missing.
class TestIconFactory : public MRWUIHexIconViewFactory {
public:
    float defaultPixelDiameter() override { return 40; }
    MRWUIHexIconViewPtr createIconViewWithBundleIdentifier(const std::string& bundleIdentifier) override;
    std::set<std::string> missing;
};

class RecordingActions : public MRWUIHexIconActionDelegate {
public:
    void tappedIconWithBundleIdentifier(const std::string& id) override { events.push_back("tapped " + id); }
    void tappedEmptyHex(MRW::Hex hex) override { events.push_back("empty " + hex.toString()); }
    void handleLongPress() override { events.push_back("long press"); }
    void iconsEdited() override { events.push_back("edited"); }
    std::vector<std::string> events;
};

// A field of 320 × 568 points filling its window, over a graph of the given cells.
class FieldTest : public GraphTest {
protected:
    explicit FieldTest(
        std::vector<MRW::Hex> cells = cellsWithin(2), uint32_t options = MRWFieldOptionEditing | MRWFieldOptionZoom);
    void makeField(uint32_t options);
    // Where a cell's icon centre lies in the window now.
    vyra::Point windowPointOfHex(MRW::Hex hex) const;
    // The cell whose centre is in the window's centre, from the offset.
    vyra::Point iconCentreInField(const std::string& bundleIdentifier) const;

    vyra::testing::TaskEnvironment m_env;
    std::shared_ptr<MRWHexAppGraph> m_graph;
    std::shared_ptr<TestIconFactory> m_factory = std::make_shared<TestIconFactory>();
    std::shared_ptr<RecordingActions> m_actions = std::make_shared<RecordingActions>();
    std::shared_ptr<vyra::Window> m_window = std::make_shared<vyra::Window>(vyra::Rect(0, 0, 320, 568));
    std::shared_ptr<MRWUIFieldOfIconsView> m_field;
    vyra::testing::UIDriver m_driver { m_window, &m_env };
};

}
