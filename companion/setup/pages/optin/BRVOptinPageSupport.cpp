/*
 * Tells a page's delegate that the page is finished, with or without a named successor.
 */
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"

#include "companion/setup/flow/BRVSetupStrings.h"

#include "platform/foundation/Object.h"
#include "platform/foundation/ResourceBundle.h"

void BRVSetupPageDone(BRVGandleController& page, const std::string& nextClass)
{
    // The delegate takes a shared pointer, which is recovered through vyra::Object; with no
    // delegate, or a page that is not an Object, nothing happens.
    auto delegate = page.delegate();
    auto* object = dynamic_cast<vyra::Object*>(&page);
    if (!delegate || !object)
        return;
    auto self = std::dynamic_pointer_cast<BRVGandleController>(object->shared_from_this());
    if (!self)
        return;
    if (nextClass.empty())
        delegate->gandleControllerDone(self);
    else
        delegate->gandleControllerDoneNextControllerClass(self, nextClass);
}
