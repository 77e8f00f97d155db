/*
 * Points the platform's language and region lists at the watch's settings. Each selector override
 * looks for the pane among its parents and hands out the pane's selector; without a pane the base
 * class's own is used.
 */
#include "companion/settings/BRVInternationalLanguageController.h"

#include "companion/settings/BRVInternationalController.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/SetupSheetController.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVLocaleController);

std::shared_ptr<BRVInternationalController> BRVInternationalLanguageController::internationalController() const
{
    // Two steps up: the list's parent is the sheet, and the sheet's parent is the pane. A missing
    // parent or one of another type gives null.
    auto sheet = std::dynamic_pointer_cast<SetupSheetController>(parentController());
    return sheet ? std::dynamic_pointer_cast<BRVInternationalController>(sheet->parentController()) : nullptr;
}

std::shared_ptr<LanguageSelector> BRVInternationalLanguageController::languageSelector()
{
    if (auto pane = internationalController())
        return pane->languageSelector();
    return LanguageListController::languageSelector();
}

std::shared_ptr<RegionSelector> BRVInternationalLanguageController::localeSelector()
{
    if (auto pane = internationalController())
        return pane->localeSelector();
    return LanguageListController::localeSelector();
}

void BRVInternationalLanguageController::updateNavigationItem()
{
    LanguageListController::updateNavigationItem();
    setTitle(localizedString("SET_LANGUAGE", "International"));
}

std::shared_ptr<RegionSelector> BRVLocaleController::localeSelector()
{
    // Here the pane is the direct parent, with no sheet between, so one step is enough.
    if (auto pane = std::dynamic_pointer_cast<BRVInternationalController>(parentController()))
        return pane->localeSelector();
    return RegionListController::localeSelector();
}
