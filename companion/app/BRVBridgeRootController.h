#pragma once

#include "platform/ui/ListRootController.h"

// The settings kit's root controller with the companion app's habits: no toolbar under any pane, the first
// pane connected to the root list, and pushes without animation that take effect at once.
class BRVBridgeRootController : public vyra::ListRootController {
public:
    BRVBridgeRootController() = default;
    BRVBridgeRootController(std::string title, std::string identifier)
        : vyra::ListRootController(std::move(title), std::move(identifier))
    {
    }
    std::string className() const override { return "BRVBridgeRootController"; }

    void setupControllerForToolbar(const std::shared_ptr<vyra::ViewController>& controller);
    void setViewControllers(std::vector<std::shared_ptr<vyra::ViewController>> controllers, bool animated) override;
    void pushViewController(const std::shared_ptr<vyra::ViewController>& controller, bool animated) override;
};
