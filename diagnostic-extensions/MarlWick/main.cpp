// The stack-snapshot diagnostic extension: a process the extension host starts for each request.
#include "diagnostic-extensions/MarlWick/DEMarlWickExtension.h"
#include "platform/foundation/BundleClassFactory.h"

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(DEMarlWickExtension));

int main(int argc, char** argv)
{
    return vyra::ExtensionRuntime::extensionMain(argc, argv);
}
