#include "companion/settings/BRVAboutNameEditingController.h"

#include "companion/settings/BRVAboutController.h"
#include "platform/ui/ClassRegistry.h"

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVAboutNameEditingController> s_registrar("BRVAboutNameEditingController");

}

SpecifierList BRVAboutNameEditingController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto about = std::dynamic_pointer_cast<BRVAboutController>(parentController());
    m_textSpecifier
        = Specifier::create({}, about, "setDeviceName:specifier:", "getDeviceName:", {}, CellType::EditText);
    if (about)
        m_textSpecifier->setStringProperty(
            SpecifierKey::kPlaceholder, about->getDeviceName(*m_textSpecifier).toString());
    return { Specifier::emptyGroupSpecifier(), m_textSpecifier };
}

void BRVAboutNameEditingController::viewWillDisappear(bool animated)
{
    if (auto about = std::dynamic_pointer_cast<BRVAboutController>(parentController()))
        about->reloadSpecifierID("NAME_CELL_ID");
    ListController::viewWillDisappear(animated);
}
