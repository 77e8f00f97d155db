/*
 * Shows the secure-element identifier that the parent about pane's device record holds.
 * SEIDString() reads it afresh on each call; specifiers() uses it to decide whether there is a
 * row, and the row's getter uses it again for the displayed value.
 */
#include "companion/settings/BRVSEIDDetailsController.h"

#include "companion/settings/BRVAboutController.h"
#include "platform/ui/ClassRegistry.h"

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVSEIDDetailsController> s_registrar("BRVSEIDDetailsController");

}

const MethodTable& BRVSEIDDetailsController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVSEIDDetailsController", &ListController::classMethodTable());
        t.add("SEIDString:", &BRVSEIDDetailsController::SEIDStringForSpecifier);
        return t;
    }();
    return table;
}

std::optional<std::string> BRVSEIDDetailsController::SEIDString() const
{
    // The cast gives null when the parent is not a BRVAboutController, so under a different parent
    // the page has no identifier and stays empty.
    auto about = std::dynamic_pointer_cast<BRVAboutController>(parentController());
    if (!about || !about->device())
        return std::nullopt;
    Value identifier = about->device()->valueForProperty(PairedWatchDevice::kSecureElementID);
    if (!identifier.isString() || identifier.string().empty())
        return std::nullopt;
    return identifier.string();
}

Value BRVSEIDDetailsController::SEIDStringForSpecifier(Specifier&)
{
    auto identifier = SEIDString();
    return identifier ? Value(*identifier) : Value();
}

SpecifierList BRVSEIDDetailsController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    if (!SEIDString())
        return {};
    // The row has no title and no setter. "SEIDString:" must match the key in classMethodTable(),
    // which leads to SEIDStringForSpecifier().
    auto row = Specifier::create(
        {}, std::dynamic_pointer_cast<MethodTarget>(shared_from_this()), {}, "SEIDString:", {}, CellType::TitleValue);
    row->setCellClass("BRVShrinkingTextCell");
    row->setProperty(SpecifierKey::kIsCopyable, Value(true));
    return { row };
}
