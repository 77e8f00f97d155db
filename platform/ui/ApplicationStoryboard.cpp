/*
 * Reads the storyboard's name from the main bundle's info dictionary, loads it and puts its
 * initial controller in a window the size of the main screen. The delegate is handed the window
 * before the caller gets it. When a step yields nothing, the result is a null window and the
 * delegate is not called.
 */
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Window.h"

// The main storyboard's window, made at launch.

namespace vyra {

std::shared_ptr<Window> Application::loadMainStoryboard()
{
    auto bundle = ResourceBundle::mainBundle();
    // Without a bundle the name stays empty, so the early return below also protects the later
    // uses of the bundle.
    std::string name = bundle ? bundle->objectForInfoDictionaryKey(kMainStoryboardFileKey).toString() : std::string();
    if (name.empty())
        return nullptr;
    auto path = bundle->pathForResource(name, "storyboard");
    if (!path) {
        SystemConsoleLog::logf(
            LogLevel::Error, "ui", "No main storyboard \"%s\" in %s", name.c_str(), bundle->bundlePath().c_str());
        return nullptr;
    }
    // Texts of the storyboard are keys of the bundle's string tables.
    std::weak_ptr<ResourceBundle> weakBundle = bundle;
    // The lookup holds the bundle weakly, so it does not keep it alive; once the bundle is gone,
    // keys come back unchanged.
    auto storyboard = Storyboard::load(*path, [weakBundle](const std::string& key, const std::string& table) {
        auto bundle = weakBundle.lock();
        return bundle ? bundle->localizedStringForKey(key, key, table) : key;
    });
    if (!storyboard.ok())
        return nullptr;
    auto root = (*storyboard)->instantiateInitialViewController();
    if (!root.ok())
        return nullptr;
    auto window = std::make_shared<Window>(Screen::mainScreen().bounds());
    window->setRootViewController(*root);
    if (auto d = delegate())
        d->setWindow(window);
    return window;
}

}
