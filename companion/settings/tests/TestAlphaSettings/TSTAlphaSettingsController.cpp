// A test settings bundle whose principal class is an app settings pane.
#include "platform/foundation/BundleClassFactory.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/CompanionPaneController.h"

using namespace vyra;

namespace {

// Announced once when the library's initialisers run, through the host's own event centre.
struct AnnounceLoad {
    AnnounceLoad() { EventCenter::defaultCenter().post("TSTAlphaSettingsLoaded"); }
} announceLoad;

}

class TSTAlphaSettingsController : public CompanionPaneController {
public:
    std::string className() const override { return "TSTAlphaSettingsController"; }
    std::string applicationBundleIdentifier() const override { return "com.quelm.TestAlpha"; }
    std::string localizedPaneTitle() const override { return "Alpha Pane"; }
    bool suppressAllMirrorSpecifiers() const override { return true; }
    SpecifierList applicationGroupSpecifiers() override
    {
        if (settingsMode() == kNotificationsOnly)
            return {};
        auto self = std::static_pointer_cast<ListController>(shared_from_this());
        auto row = Specifier::create("Alpha Row", self, {}, {}, {}, CellType::StaticText);
        row->setIdentifier("ALPHA_ROW_ID");
        return { Specifier::emptyGroupSpecifier(), row };
    }
};

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(TSTAlphaSettingsController));
