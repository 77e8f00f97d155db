/*
 * Keeps one shortcut choice and shows it as a checkmark. Each row names its option as text, which
 * optionFromSpecifierKey turns into the stored number. A tap updates the visible cells at once and
 * saves the number; cells built later derive their checkmark from the stored array instead. Both
 * ways use the same mapping, which keeps the screen and the stored choice in step.
 */
#include "plugins/Orlimbe/TripleClickController.h"

#include "platform/runtime/EventCenter.h"
#include "platform/ui/ListTableCell.h"
#include "plugins/Orlimbe/AXBridgeShared.h"

using namespace vyra;

namespace {

constexpr const char* kTripleClickOptionsKey = "TripleClickOptions";
constexpr const char* kOptionProperty = "tripleClickOption";

}

SpecifierList TripleClickController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = loadSpecifiersFromListFile("TripleClickSettings");
    setCachedSpecifiers(rows);
    return rows;
}

Array TripleClickController::enabledTripleClickSettings() const
{
    Value stored = domainAccessor()->objectForKey(kTripleClickOptionsKey);
    return stored.isArray() ? stored.array() : Array {};
}

// These numbers are what is stored, so changing one would orphan choices already saved. Any other
// text, including a missing property, means 0, no shortcut.
int64_t TripleClickController::optionFromSpecifierKey(const std::string& text)
{
    if (text == "sendrik")
        return 1;
    if (text == "zoom")
        return 4;
    return 0;
}

void TripleClickController::saveTripleClickOption(int64_t option)
{
    // The number is wrapped in an array because the readers accept only an array. The whole array
    // is replaced, so a new choice drops the old one, and 0 is saved as [0] rather than as an
    // empty array.
    setPindlePrefForKey(Value(Array { Value(option) }), kTripleClickOptionsKey);
    EventCenter::defaultCenter().post(AXBridge::kReloadNotification);
}

bool TripleClickController::isOptionRowChecked(const Specifier& row) const
{
    int64_t option = optionFromSpecifierKey(row.stringProperty(kOptionProperty));
    Array enabled = enabledTripleClickSettings();
    // Nothing stored counts as option 0, so the row for no shortcut is checked. With [4] stored,
    // only the "zoom" row matches.
    if (enabled.empty())
        return option == 0;
    for (const auto& value : enabled)
        if (value.isNumber() && value.toInteger() == option)
            return true;
    return false;
}

std::shared_ptr<TableViewCell> TripleClickController::tableViewCellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath)
{
    auto cell = AccessibilityBridgeBaseController::tableViewCellForRowAtIndexPath(table, indexPath);
    auto row = specifierAtIndexPath(indexPath);
    // Group rows and cells of other types have no checkmark to set.
    if (auto listCell = std::dynamic_pointer_cast<ListTableCell>(cell); listCell && row && !row->isGroup())
        listCell->setChecked(isOptionRowChecked(*row));
    return cell;
}

void TripleClickController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    AccessibilityBridgeBaseController::tableViewDidSelectRowAtIndexPath(table, indexPath);
    auto row = specifierAtIndexPath(indexPath);
    // Without a list cell at this position nothing changes and nothing is saved.
    auto tapped = std::dynamic_pointer_cast<ListTableCell>(table.cellForRowAtIndexPath(indexPath));
    if (!row || !tapped)
        return;
    // Read before the loop, which also clears the tapped cell. Tapping a checked "zoom" row
    // therefore finds true, leaves it unchecked and saves 0; tapping it unchecked saves 4.
    bool wasChecked = tapped->isChecked();
    for (const auto& visible : table.visibleCells())
        if (auto cell = std::dynamic_pointer_cast<ListTableCell>(visible))
            cell->setChecked(false);
    tapped->setChecked(!wasChecked);
    saveTripleClickOption(tapped->isChecked() ? optionFromSpecifierKey(row->stringProperty(kOptionProperty)) : 0);
}

void TripleClickCell::layoutSubviews()
{
    // The base layout runs first, and the dimming is applied again on every layout pass.
    ListTableCell::layoutSubviews();
    auto row = specifier();
    if (auto accessory = accessoryView(); accessory && row && !row->enabled())
        accessory->setAlpha(0.5);
}
