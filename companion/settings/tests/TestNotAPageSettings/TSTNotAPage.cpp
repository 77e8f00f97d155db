// A test settings bundle whose principal class is an object but no page.
#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/Object.h"

using namespace vyra;

class TSTNotAPage : public Object {
public:
    std::string className() const override { return "TSTNotAPage"; }
};

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(TSTNotAPage));
