// A test settings bundle whose principal class is a plain list built from its own list file, naming a further
// class of the bundle as a detail page.
#include "platform/foundation/BundleClassFactory.h"
#include "platform/ui/ListController.h"

using namespace vyra;

class TSTBetaDetailController : public ListController {
public:
    std::string className() const override { return "TSTBetaDetailController"; }
    SpecifierList specifiers() override
    {
        if (hasCachedSpecifiers())
            return cachedSpecifiers();
        setTitle("Beta Detail");
        auto self = std::static_pointer_cast<ListController>(shared_from_this());
        auto row = Specifier::create("Beta Detail Row", self, {}, {}, {}, CellType::StaticText);
        SpecifierList rows { Specifier::emptyGroupSpecifier(), row };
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
