#pragma once

#include "platform/ui/NavigationController.h"

#include <string>

namespace vyra {

class ListController;

// The navigation root of the settings lists: a navigation controller that knows its root list, gives every
// list page it shows this controller as root, and passes the application's notices down its stack.
class ListRootController : public NavigationController {
public:
    ListRootController();
    ListRootController(std::string title, std::string identifier);
    std::string className() const override { return "ListRootController"; }

    const std::string& identifier() const { return m_identifier; }
    // The root list of the stack; none in this class.
    virtual std::shared_ptr<ListController> rootListController() { return nullptr; }

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated) override;
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) override;

    // The notices, passed to each settings page of the stack, top first.
    void suspend();
    void willResignActive();
    void willBecomeActive();
    void didLock();
    void willUnlock();
    void didUnlock();
    void didWake();

private:
    void adopt(const std::shared_ptr<ViewController>& controller);
    template <typename F> void forEachSettingsController(F function);

    std::string m_identifier;
};

}
