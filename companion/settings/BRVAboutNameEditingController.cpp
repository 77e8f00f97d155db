/*
 * Shows one text field for the watch's name and leaves both reading and storing to the about pane
 * that is its parent, reached through selector names. Ending the field's edit is what hands the
 * text over. Return, leaving the page and suspension all end it through one helper that acts only
 * while the field has focus, so a second call on the way out does nothing.
 */
#include "companion/settings/BRVAboutNameEditingController.h"

#include "companion/settings/BRVAboutController.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/NavigationController.h"

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVAboutNameEditingController> s_registrar("BRVAboutNameEditingController");

}

SpecifierList BRVAboutNameEditingController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    // With a parent of another class the cast gives null; the row is still made, but without a
    // target or a placeholder.
    auto about = std::dynamic_pointer_cast<BRVAboutController>(parentController());
    m_textSpecifier
        = Specifier::create({}, about, "setDeviceName:specifier:", "getDeviceName:", {}, CellType::EditText);
    // The current name remains readable as the placeholder once the user clears the field.
    if (about)
        m_textSpecifier->setStringProperty(
            SpecifierKey::kPlaceholder, about->getDeviceName(*m_textSpecifier).toString());
    return { Specifier::emptyGroupSpecifier(), m_textSpecifier };
}

std::shared_ptr<TableViewCell> BRVAboutNameEditingController::tableViewCellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath)
{
    auto cell = ListController::tableViewCellForRowAtIndexPath(table, indexPath);
    auto listCell = std::dynamic_pointer_cast<ListTableCell>(cell);
    auto field = listCell ? listCell->textField() : nullptr;
    // Only the name row's field is set up; other cells go back as the base class made them.
    if (!field || specifierAtIndexPath(indexPath) != m_textSpecifier)
        return cell;
    field->inputTraits().autocapitalizationType = TextAutocapitalizationType::Sentences;
    field->inputTraits().autocorrectionType = TextAutocorrectionType::No;
    field->setTextAlignment(TextAlignment::Left);
    field->setAdjustsFontSizeToFitWidth(true);
    field->setReturnKeyType(ReturnKeyType::Done);
    field->setClearButtonMode(TextFieldViewMode::Always);
    // Without the delegate, textFieldShouldReturn would not be called and return would not close
    // the page.
    field->setDelegate(std::static_pointer_cast<BRVAboutNameEditingController>(shared_from_this()));
    // Held weakly, so nameField() becomes null when the field goes away.
    m_field = field;
    return cell;
}

void BRVAboutNameEditingController::viewDidAppear(bool animated)
{
    ListController::viewDidAppear(animated);
    if (!shouldSelectResponderOnAppearance())
        return;
    if (auto field = nameField())
        field->becomeFirstResponder();
}

void BRVAboutNameEditingController::endEditing()
{
    if (auto field = nameField(); field && field->isFirstResponder())
        field->resignFirstResponder();
}

void BRVAboutNameEditingController::suspend()
{
    // The edit ends before the base class suspends, so the text is handed over first.
    endEditing();
    ListController::suspend();
}

bool BRVAboutNameEditingController::textFieldShouldReturn(TextField&)
{
    endEditing();
    std::weak_ptr<BRVAboutNameEditingController> weakSelf
        = std::static_pointer_cast<BRVAboutNameEditingController>(shared_from_this());
    // The page is popped in a later turn of the main queue, after the field has finished handling
    // return. By then the page may be gone or covered, so it pops only if it is still on top.
    TaskQueues::main()->async([weakSelf] {
        auto self = weakSelf.lock();
        auto navigation = self ? self->navigationController() : nullptr;
        if (navigation && navigation->topViewController() == self)
            navigation->popViewControllerAnimated(true);
    });
    // The edit has ended already: no second end for the same text.
    return false;
}

void BRVAboutNameEditingController::viewWillDisappear(bool animated)
{
    endEditing();
    // A rename may still be under way here; the about pane reloads the same row again when it
    // completes.
    if (auto about = std::dynamic_pointer_cast<BRVAboutController>(parentController()))
        about->reloadSpecifierID("NAME_CELL_ID");
    ListController::viewWillDisappear(animated);
}
