// A two-page test settings bundle: its principal class is a plain list built from its own list file, naming a
// further class of the bundle as a detail page.
#include "platform/foundation/BundleClassFactory.h"
#include "platform/ui/ListController.h"

using namespace vyra;

// The bundle's second page: its rows, title and texts come from the bundle's own list file and strings table.
class TSTBetaDetailController : public ListController {
public:
    std::string className() const override { return "TSTBetaDetailController"; }
    SpecifierList specifiers() override
    {
        if (hasCachedSpecifiers())
            return cachedSpecifiers();
        SpecifierList rows = loadSpecifiersFromListFile("BetaDetail");
        setCachedSpecifiers(rows);
        return rows;
    }
};

class TSTBetaSettingsController : public ListController {
public:
    std::string className() const override { return "TSTBetaSettingsController"; }
    SpecifierList specifiers() override
    {
        if (hasCachedSpecifiers())
            return cachedSpecifiers();
        SpecifierList rows = loadSpecifiersFromListFile("Beta");
        setCachedSpecifiers(rows);
        return rows;
    }
};

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(TSTBetaSettingsController), VYRA_BUNDLE_CLASS(TSTBetaDetailController));
