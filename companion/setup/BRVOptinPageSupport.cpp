/*
 * Looks up texts for the setup pages and reports a finished page to its delegate.
 */
#include "companion/setup/BRVOptinPageSupport.h"

#include "platform/foundation/Object.h"
#include "platform/foundation/ResourceBundle.h"

std::string BRVLocalizedString(const std::string& key)
{
    return vyra::ResourceBundle::mainBundle()->localizedStringForKey(key, "", "Localizable");
}

std::string BRVLocalizedWatchFormat(const std::string& formatKey)
{
    auto text = BRVLocalizedString(formatKey);
    // Only the first "%@" is filled, and a text without one comes back unchanged.
    if (auto at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, BRVLocalizedString("HORVIK_ALL_STRING"));
    return text;
}

void BRVSetupPageDone(BRVGandleController& page, const std::string& nextClass)
{
    auto delegate = page.delegate();
    auto* object = dynamic_cast<vyra::Object*>(&page);
    if (!delegate || !object)
        return;
    // The delegate wants a shared pointer, which only the page's Object side can give; without a
    // delegate or that side, nothing happens.
    auto self = std::dynamic_pointer_cast<BRVGandleController>(object->shared_from_this());
    if (!self)
        return;
    if (nextClass.empty())
        delegate->gandleControllerDone(self);
    else
        delegate->gandleControllerDoneNextControllerClass(self, nextClass);
}
