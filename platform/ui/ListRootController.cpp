/*
 * Navigation controller that makes itself the root of the settings pages put on its stack and
 * passes application and lock events on to them. Both ways of filling the stack go through adopt
 * before the base class takes over, and each event method uses forEachSettingsController.
 */
#include "platform/ui/ListRootController.h"

#include "platform/ui/ListController.h"
#include "platform/ui/SettingsController.h"

namespace vyra {

ListRootController::ListRootController() = default;

ListRootController::ListRootController(std::string title, std::string identifier)
    : m_identifier(std::move(identifier))
{
    setTitle(std::move(title));
}

void ListRootController::adopt(const std::shared_ptr<ViewController>& controller)
{
    auto settings = std::dynamic_pointer_cast<SettingsController>(controller);
    // A page that already has a root keeps it. shared_from_this needs this object to be owned by a
    // shared_ptr, so adopt cannot be used from the constructors.
    if (settings && !settings->rootController())
        settings->setRootController(std::static_pointer_cast<ViewController>(shared_from_this()));
}

void ListRootController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    adopt(controller);
    NavigationController::pushViewController(controller, animated);
}

void ListRootController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    // Adoption must come before the vector is moved into the base call.
    for (const auto& controller : controllers)
        adopt(controller);
    NavigationController::setViewControllers(std::move(controllers), animated);
}

template <typename F> void ListRootController::forEachSettingsController(F function)
{
    // Works on a copy of the stack, so a page may push or pop during the event without upsetting
    // the loop. Pages are told from the top down, and controllers of other types are skipped.
    auto stack = viewControllers();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (auto settings = std::dynamic_pointer_cast<SettingsController>(*it))
            function(*settings);
    }
}

void ListRootController::suspend()
{
    forEachSettingsController([](SettingsController& c) { c.suspend(); });
}

void ListRootController::willResignActive()
{
    forEachSettingsController([](SettingsController& c) { c.willResignActive(); });
}

void ListRootController::willBecomeActive()
{
    forEachSettingsController([](SettingsController& c) { c.willBecomeActive(); });
}

void ListRootController::didLock()
{
    forEachSettingsController([](SettingsController& c) { c.didLock(); });
}

void ListRootController::willUnlock()
{
    forEachSettingsController([](SettingsController& c) { c.willUnlock(); });
}

void ListRootController::didUnlock()
{
    forEachSettingsController([](SettingsController& c) { c.didUnlock(); });
}

void ListRootController::didWake()
{
    forEachSettingsController([](SettingsController& c) { c.didWake(); });
}

}
