#pragma once

#include "companion/setup/flow/BRVGandleControllerDelegate.h"

#include <memory>
#include <string>

namespace vyra {
class NavigationController;
class ViewController;
}

// The page contract of the setup flow. A page is any object implementing it: most pages are view controllers
// (pushed themselves), some are plain controllers that supply the view controller to push. The optional
// members have the defaults an absent member has: back navigation allowed, no hold, no view controller of
// its own, does not leave the hierarchy.
class BRVGandleController {
public:
    virtual ~BRVGandleController() = default;

    // The page's class name; pages are concrete objects of the system, so this is their Object::className().
    virtual std::string className() const = 0;

    virtual std::shared_ptr<BRVGandleControllerDelegate> delegate() const = 0;
    virtual void setDelegate(std::weak_ptr<BRVGandleControllerDelegate> delegate) = 0;

    // May the user go back to this page from the next one / from this page.
    virtual bool controllerAllowsNavigatingBackTo() { return true; }
    virtual bool controllerAllowsNavigatingBackFrom() { return true; }

    // A page answering YES leaves the navigation stack once the page after it is shown.
    virtual bool respondsToRemoveFromNavHierarchy() const { return false; }
    virtual void removeFromNavHierarchyOf(const std::shared_ptr<vyra::NavigationController>&) { }

    // A page answering YES supplies the view controller pushed for it (which may be none: the page is then
    // finished at once). Otherwise the page itself is pushed.
    virtual bool suppliesViewController() const { return false; }
    virtual std::shared_ptr<vyra::ViewController> viewController() { return nullptr; }

    // YES: the previous page stays visible with a spinner until this page releases the hold.
    virtual bool holdBeforeDisplaying() { return false; }
};

using BRVGandleControllerPtr = std::shared_ptr<BRVGandleController>;

// Pages the account and terms services describe (remote pages) are not mirrored to the watch on push.
class BRVRemoteSetupPage {
public:
    virtual ~BRVRemoteSetupPage() = default;
};
