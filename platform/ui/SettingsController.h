#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Specifier.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {

class ViewController;

// What every page of a settings list answers, lists and other pages alike (a chooser built on a plain table
// controller adopts it too): the page that opened it, the navigation root of the lists, the row it was
// opened from, showing further pages, and the notices the root passes down the stack.
class SettingsController {
public:
    virtual ~SettingsController();

    virtual std::shared_ptr<ViewController> parentController() const = 0;
    virtual void setParentController(const std::shared_ptr<ViewController>& parent) = 0;
    virtual std::shared_ptr<ViewController> rootController() const = 0;
    virtual void setRootController(const std::shared_ptr<ViewController>& root) = 0;
    virtual SpecifierPtr specifier() const = 0;
    virtual void setSpecifier(const SpecifierPtr& specifier) = 0;

    // Shows `controller` above `page` (this controller as a view controller): a settings page learns its parent
    // and root first; then it is pushed on the page's navigation stack, else the root's, else presented.
    void showControllerAbove(ViewController& page, const std::shared_ptr<ViewController>& controller, bool animated);

    // Shows a page above this one (pushed on the navigation stack).
    virtual void showController(const std::shared_ptr<ViewController>& controller, bool animated) = 0;
    void showController(const std::shared_ptr<ViewController>& controller) { showController(controller, true); }
    virtual void pushController(const std::shared_ptr<ViewController>& controller, bool animated)
    {
        showController(controller, animated);
    }
    // A settings position: "path" names rows below this page.
    virtual void handleURL(const Dictionary&) { }
    // Asked before handleURL() with the first row the position names below this page: whether the page should
    // handle the URL at all, and (in `pushAnimated`) whether the push it makes should be animated. None: the
    // page does not take part.
    virtual std::optional<bool> prepareHandlingURLForSpecifierID(const std::string&, Dictionary&, bool&)
    {
        return std::nullopt;
    }

    // Notices the root passes down its stack.
    virtual void suspend() { }
    virtual void didLock() { }
    virtual void willUnlock() { }
    virtual void didUnlock() { }
    virtual void didWake() { }
    virtual void willResignActive() { }
    virtual void willBecomeActive() { }
    virtual void statusBarWillAnimateByHeight(double) { }

    // The stored preference of a row.
    virtual Value readPreferenceValue(Specifier& specifier);
    virtual void setPreferenceValueSpecifier(const Value& value, Specifier& specifier);

    // Whether the app may bring this page back when it resumes from the suspended state.
    virtual bool canBeShownFromSuspendedState() const { return true; }
};

}
