/*
 * Builds an action sheet from a confirmation and shows it over the given view controller, turning
 * a button press into a call to one of the caller's two callbacks.
 */
#include "platform/ui/ConfirmationPresenter.h"

#include "platform/ui/AlertController.h"

namespace vyra {

void ConfirmationPresenter::present(ViewController& from, const Confirmation& confirmation,
    const std::string& fallbackTitle, std::function<void()> accepted, std::function<void()> cancelled)
{
    std::string title = confirmation.title;
    std::string message = confirmation.prompt;
    auto sheet = AlertController::create(title, message, AlertControllerStyle::ActionSheet);
    // The confirmation's own title wins, then the caller's fallback, then "OK", so the button has
    // a title even when both are empty.
    std::string okTitle = confirmation.okTitle.empty() ? fallbackTitle : confirmation.okTitle;
    if (okTitle.empty())
        okTitle = "OK";
    std::string cancelTitle = confirmation.cancelTitle.empty() ? std::string("Cancel") : confirmation.cancelTitle;
    // Each action holds its own copy of the callback; calling an empty std::function throws, hence
    // the test.
    sheet->addAction(AlertAction::create(okTitle,
        confirmation.destructive ? AlertActionStyle::Destructive : AlertActionStyle::Default, [accepted](AlertAction&) {
            if (accepted)
                accepted();
        }));
    sheet->addAction(AlertAction::create(cancelTitle, AlertActionStyle::Cancel, [cancelled](AlertAction&) {
        if (cancelled)
            cancelled();
    }));
    from.presentViewController(sheet, true);
}

}
