#include "plugins/VeskClockBridgeSettings/VCBSMonogramEntryViewController.h"

#include "platform/ui/Application.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/Window.h"
#include "platform/watch/WatchFaceSettings.h"
#include "plugins/VeskClockBridgeSettings/VCBSEntryText.h"

using namespace vyra;

const MethodTable& VCBSMonogramEntryViewController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("VCBSMonogramEntryViewController", &ListController::classMethodTable());
        t.add("setCustomMonogram:specifier:", &VCBSMonogramEntryViewController::setCustomMonogram);
        t.add("customMonogram:", &VCBSMonogramEntryViewController::customMonogram);
        return t;
    }();
    return table;
}

SpecifierList VCBSMonogramEntryViewController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    m_entryRow = Specifier::create({}, self, "setCustomMonogram:specifier:", "customMonogram:", {}, CellType::EditText);
    SpecifierList rows { Specifier::emptyGroupSpecifier(), m_entryRow };
    setCachedSpecifiers(rows);
    return rows;
}

std::shared_ptr<TableViewCell> VCBSMonogramEntryViewController::tableViewCellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    auto cell = ListController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    auto row = std::dynamic_pointer_cast<ListTableCell>(cell);
    if (auto field = row ? row->textField() : nullptr) {
        m_monogramEntry = field;
        field->setClearButtonMode(TextFieldViewMode::Always);
        field->setDelegate(std::dynamic_pointer_cast<TextFieldDelegate>(shared_from_this()));
        field->becomeFirstResponder();
    }
    return cell;
}

void VCBSMonogramEntryViewController::returnPressedAtEnd()
{
    auto app = Application::shared();
    if (auto window = app ? app->keyWindow() : nullptr)
        window->endEditing(false);
}

bool VCBSMonogramEntryViewController::textFieldShouldChangeCharactersInRangeReplacementString(
    TextField&, TextRange, const std::string& replacement)
{
    return VCBSEntryText::containsOnlyValidMonogramCharacters(replacement);
}

void VCBSMonogramEntryViewController::textFieldDidEndEditing(TextField& field)
{
    field.setText(VCBSEntryText::normalizedEntry(field.text(), MonogramMaxLength));
    if (m_entryRow)
        setCustomMonogram(Value(field.text()), *m_entryRow);
}

void VCBSMonogramEntryViewController::setCustomMonogram(const Value& text, Specifier&)
{
    // The field is normalised before the row hears its text, so the text is judged as given.
    auto monogram = text.toString();
    if (!VCBSEntryText::isValidMonogram(monogram)) {
        // A refused entry must not look saved: show the stored monogram again.
        resetEntryField();
        return;
    }
    // The row's own report follows the page's store of the same text.
    if (monogram == WatchFaceSettings::shared().customMonogram())
        return;
    (void)WatchFaceSettings::shared().setCustomMonogram(monogram);
}

Value VCBSMonogramEntryViewController::customMonogram(Specifier&)
{
    return Value(WatchFaceSettings::shared().customMonogram());
}

void VCBSMonogramEntryViewController::resetEntryField()
{
    if (auto field = monogramEntry(); field && m_entryRow)
        field->setText(customMonogram(*m_entryRow).toString());
}
