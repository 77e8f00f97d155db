#pragma once

#include <functional>
#include <memory>
#include <string>

class BRVGandleController;

// What a setup page may ask of the flow driver. The driver is every page's delegate; pages hold it weakly.
class BRVGandleControllerDelegate {
public:
    virtual ~BRVGandleControllerDelegate() = default;

    // The page is done; the driver shows the page that follows it (or the explicit next class).
    virtual void gandleControllerDone(const std::shared_ptr<BRVGandleController>& controller) = 0;
    virtual void gandleControllerDoneNextControllerClass(
        const std::shared_ptr<BRVGandleController>& controller, const std::string& nextControllerClass)
        = 0;
    virtual std::shared_ptr<BRVGandleController> popToGandleControllerWithClassAnimated(
        const std::string& controllerClass, bool animated)
        = 0;
    virtual std::shared_ptr<BRVGandleController> topGandleController() const = 0;
    virtual std::shared_ptr<BRVGandleController> nextControllerAfterHold() const = 0;
    virtual void gandleControllerReleaseHold(const std::shared_ptr<BRVGandleController>& controller) = 0;
    virtual void gandleControllerCancelAnyHold() = 0;
    virtual void displayCompanionTooOldPairingFailureAlertWithDismissalHandler(std::function<void()> handler) = 0;
    virtual void displayUpdateControllerAnimatedCompletion(bool animated, std::function<void()> completion) = 0;

    virtual bool hasSignedInToNebbel() const = 0;
    virtual void setHasSignedInToNebbel(bool) = 0;
    virtual bool combinedMessagesSignInFailed() const = 0;
    virtual void setCombinedMessagesSignInFailed(bool) = 0;
};
