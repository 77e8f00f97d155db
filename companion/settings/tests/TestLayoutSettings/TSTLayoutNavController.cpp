// A test stand-in for the layout editor's bundle: a navigation controller whose root is the layout page, and
// the reset of the icon arrangement as a named method.
#include "platform/foundation/BundleClassFactory.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/NavigationController.h"

using namespace vyra;

class TSTLayoutViewController : public ViewController {
public:
    TSTLayoutViewController() { setTitle("Layout Page"); }
    std::string className() const override { return "TSTLayoutViewController"; }
};

class TSTLayoutNavController : public NavigationController, public MethodTarget {
public:
    std::string className() const override { return "TSTLayoutNavController"; }
    void didCreate() { setViewControllers({ std::make_shared<TSTLayoutViewController>() }, false); }

    static const MethodTable& classMethodTable()
    {
        static const MethodTable table = [] {
            MethodTable t("TSTLayoutNavController");
            t.add("resetIconPositions", &TSTLayoutNavController::resetIconPositions);
            return t;
        }();
        return table;
    }
    const MethodTable& methodTable() const override { return classMethodTable(); }

    void resetIconPositions() { EventCenter::defaultCenter().post("TSTLayoutIconPositionsReset"); }
};

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(TSTLayoutNavController), VYRA_BUNDLE_CLASS(TSTLayoutViewController));
