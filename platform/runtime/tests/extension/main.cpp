// An extension for the runtime's and the extension host's tests. What it does is named by its first input item:
// a dictionary whose "Behaviour" (or whose "Parameters" dictionary's "Behaviour") is "echo" (the input items
// come back), "answer" (the "Items" of the parameters come back), "cancel", "crash" or "hang".
#include "platform/foundation/BundleClassFactory.h"
#include "platform/runtime/ExtensionRuntime.h"

#include <cstdlib>

namespace {

class RuntimeTestExtension : public vyra::ExtensionRequestHandler {
public:
    std::string className() const override { return "RuntimeTestExtension"; }

    void beginRequestWithExtensionContext(const std::shared_ptr<vyra::ExtensionContext>& context) override
    {
        const auto& items = context->inputItems();
        vyra::Value first = items.empty() ? vyra::Value() : items.front();
        const vyra::Value& parameters = first["Parameters"];
        std::string behaviour = first["Behaviour"].toString(parameters["Behaviour"].toString("echo"));
        if (behaviour == "crash")
            std::abort();
        if (behaviour == "hang")
            return;
        if (behaviour == "cancel") {
            context->cancelRequestWithError(vyra::Error::withDescription("RuntimeTestExtension", 7, "refused"));
            return;
        }
        if (behaviour == "answer") {
            context->completeRequestReturningItems(parameters["Items"].array());
            return;
        }
        context->completeRequestReturningItems(items);
    }
};

}

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(RuntimeTestExtension));

int main(int argc, char** argv)
{
    return vyra::ExtensionRuntime::extensionMain(argc, argv);
}
