/*
 * Fills the sheet with one language list and, on commit, hands the pick to the row it was opened
 * for.
 */
#include "companion/settings/BRVInternationalLanguageSetupController.h"

#include "companion/settings/BRVInternationalLanguageController.h"

using namespace vyra;

void BRVInternationalLanguageSetupController::setupController()
{
    auto self = std::static_pointer_cast<BRVInternationalLanguageSetupController>(shared_from_this());
    auto list = std::make_shared<BRVInternationalLanguageController>();
    list->setRootController(self);
    // The list finds the pane, and with it the watch's selectors, by climbing through this parent.
    list->setParentController(self);
    list->setSpecifier(specifier());
    list->setSheet(self);
    setViewControllers({ list }, false);
}

void BRVInternationalLanguageSetupController::commit()
{
    auto row = specifier();
    // Without a pick, a target or a setter, only the base commit runs.
    if (row && row->target() && !row->setter().empty() && m_languageToSet)
        row->performSetter(Value(*m_languageToSet));
    SetupSheetController::commit();
}
