/*
 * Drives a page holding one text field, with the setter, getter, length limit and character test
 * supplied by the subclass. Replacements are screened while typing; once editing ends, the text is
 * normalised, put back in the field and handed to the row's setter, which can refuse it and call
 * resetEntryField. The field is held weakly and the row exists only after specifiers() has run, so
 * both are tested before use.
 */
#include "plugins/VeskClockBridgeSettings/VCBSEntryViewController.h"

#include "platform/ui/Application.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/Window.h"
#include "plugins/VeskClockBridgeSettings/VCBSEntryText.h"

using namespace vyra;

SpecifierList VCBSEntryViewController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    m_entryRow = Specifier::create({}, self, entrySetter(), entryGetter(), {}, CellType::EditText);
    SpecifierList rows { Specifier::emptyGroupSpecifier(), m_entryRow };
    setCachedSpecifiers(rows);
    return rows;
}

std::shared_ptr<TableViewCell> VCBSEntryViewController::tableViewCellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    auto cell = ListController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    auto row = std::dynamic_pointer_cast<ListTableCell>(cell);
    // A cell that is not a list cell, or has no text field, is returned as the base class made it.
    if (auto field = row ? row->textField() : nullptr) {
        m_entryField = field;
        field->inputTraits().autocorrectionType = TextAutocorrectionType::No;
        field->setClearButtonMode(TextFieldViewMode::Always);
        field->setDelegate(std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this()));
        field->becomeFirstResponder();
    }
    return cell;
}

void VCBSEntryViewController::viewDidAppear(bool animated)
{
    ListController::viewDidAppear(animated);
    if (auto field = entryField(); field && !field->isFirstResponder())
        field->becomeFirstResponder();
}

void VCBSEntryViewController::viewWillDisappear(bool animated)
{
    // The isEditing test keeps a page left after Return from offering the same text twice.
    if (auto field = entryField(); field && field->isEditing())
        field->resignFirstResponder();
    ListController::viewWillDisappear(animated);
}

bool VCBSEntryViewController::textFieldShouldReturn(TextField& field)
{
    field.resignFirstResponder();
    return true;
}

void VCBSEntryViewController::returnPressedAtEnd()
{
    auto app = Application::shared();
    if (auto window = app ? app->keyWindow() : nullptr)
        window->endEditing(false);
}

bool VCBSEntryViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    TextField&, TextRange, const std::string& replacement)
{
    // Only the inserted piece is judged, and not its length: a long entry can be typed and is cut
    // when editing ends.
    return containsOnlyValidEntryCharacters(replacement);
}

void VCBSEntryViewController::textFieldDidEndEditing(TextField& field)
{
    // The field is rewritten before the setter runs, because a refusing setter puts the stored
    // text back and a later write here would cover it.
    field.setText(VCBSEntryText::normalizedEntry(field.text(), entryMaximumLength()));
    if (m_entryRow)
        m_entryRow->performSetter(Value(field.text()));
}

void VCBSEntryViewController::resetEntryField()
{
    if (auto field = entryField(); field && m_entryRow)
        field->setText(valueForSpecifier(m_entryRow).toString());
}
