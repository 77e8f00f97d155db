/*
 * Offers four fixed photo amounts as rows and stores the tapped count, which the cells read back
 * to place the checkmark. The text helpers here also serve the album chooser's title, and they
 * turn a missing bundle into empty text.
 */
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAmountChooser.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOPrefs.h"

using namespace vyra;

// The index is the table row, and the cell and tap code below assume exactly four entries.
const std::array<VPTOAmount, 4> amounts { { { 25, 5 }, { 100, 15 }, { 250, 40 }, { 500, 75 } } };

std::string vptoString(const std::string& key)
{
    auto bundle = ResourceBundle::bundleWithIdentifier("com.quelm.teshslideshow");
    return bundle ? bundle->localizedStringForKey(key, "", "VeskPhotosBridgeSettings") : std::string();
}

// Only one placeholder is replaced: "%u photos" with 25 becomes "25 photos". A format without one
// comes back unchanged.
std::string vptoFormatCount(std::string format, uint64_t value)
{
    for (const char* spec : { "%lu", "%u" }) {
        if (auto at = format.find(spec); at != std::string::npos)
            return format.replace(at, std::string(spec).size(), std::to_string(value));
    }
    return format;
}

VPTOBridgeAmountChooser::VPTOBridgeAmountChooser()
    : TableViewController(TableViewStyle::Grouped)
{
    setTitle(vptoString("AMOUNT_SPECIFIER_TITLE"));
}

std::string VPTOBridgeAmountChooser::sizeAmount(uint64_t count)
{
    // The fallback divides whole numbers: 70 gives 10, and a count below 7 gives 0. A count in the
    // table takes its listed size instead, so 100 gives 15 and not 14.
    uint64_t megabytes = count / 7;
    for (const auto& amount : amounts) {
        if (amount.count == count) {
            megabytes = amount.megabytes;
            break;
        }
    }
    return vptoFormatCount(vptoString("AMOUNT_SIZE"), megabytes);
}

std::shared_ptr<TableViewCell> VPTOBridgeAmountChooser::tableViewCellForRowAtIndexPath(
    TableView&, const IndexPath& indexPath)
{
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "A");
    // A row outside 0 to 3 shows the nearest amount instead of reading past the array.
    const auto& amount = amounts[size_t(std::clamp(indexPath.row, 0L, 3L))];
    cell->textLabel()->setText(vptoFormatCount(vptoString("AMOUNT_COUNT"), amount.count));
    cell->detailTextLabel()->setText(vptoFormatCount(vptoString("AMOUNT_SIZE"), amount.megabytes));
    cell->textLabel()->setTextColor(Color::white(1));
    cell->detailTextLabel()->setTextColor(Color::white(1));
    cell->setTintColor(CompanionPalette::tintColor());
    // A stored count that is none of the four leaves every row unchecked.
    cell->setAccessoryType(amount.count == VPTOPrefsSyncCount() ? TableViewCellAccessoryType::Checkmark
                                                                : TableViewCellAccessoryType::None);
    return cell;
}

void VPTOBridgeAmountChooser::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    // A tap outside the table is dropped, not clamped as for cells, because it would store an
    // amount nobody chose.
    if (indexPath.row < 0 || indexPath.row >= 4)
        return;
    for (const auto& visible : table.visibleCells())
        visible->setAccessoryType(TableViewCellAccessoryType::None);
    if (auto cell = table.cellForRowAtIndexPath(indexPath))
        cell->setAccessoryType(TableViewCellAccessoryType::Checkmark);
    VPTOPrefsSetSyncCount(amounts[size_t(indexPath.row)].count);
    table.deselectRowAtIndexPath(indexPath, true);
}
