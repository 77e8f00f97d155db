// The browser's diagnostic extension: a process the extension host starts for each request.
#include "diagnostic-extensions/BrivelDiagnosticExtension/BrivelDiagnosticExtension.h"
#include "platform/foundation/BundleClassFactory.h"

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(BrivelDiagnosticExtension));

int main(int argc, char** argv)
{
    return vyra::ExtensionRuntime::extensionMain(argc, argv);
}
