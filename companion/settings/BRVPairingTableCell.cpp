/*
 * Fills the paired watch's row with its name and a localized line made of case size and material.
 * The data comes from the device record attached to the specifier by the pairing pane; parts that
 * are not available stay empty, and the line is still shown.
 */
#include "companion/settings/BRVPairingTableCell.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionDeviceNames.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/watch/PairedWatchDevice.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVPairingTableCell);

namespace {

// The format's two object placeholders, in order.
std::string fillTwo(std::string format, const std::string& first, const std::string& second)
{
    // Each pass fills the first "%@" left: "%@, %@" with "42mm" and "Steel" becomes "42mm, %@" and
    // then "42mm, Steel". If the format has a single placeholder, the second text is left out.
    for (const std::string* text : { &first, &second }) {
        auto at = format.find("%@");
        if (at == std::string::npos)
            break;
        format.replace(at, 2, *text);
    }
    return format;
}

}

// The subtitle style is fixed here because the refresh puts the description into the detail label
// below the name.
BRVPairingTableCell::BRVPairingTableCell()
    : ListTableCell(CellType::TitleValue, TableViewCellStyle::Subtitle, "BRVPairingTableCell")
{
}

void BRVPairingTableCell::refreshCellContentsWithSpecifier(const SpecifierPtr& specifier, const Value& value)
{
    ListTableCell::refreshCellContentsWithSpecifier(specifier, value);
    // The base class still gets a null specifier, but there is then no name or device to show.
    if (!specifier)
        return;
    auto title = textLabel();
    title->setText(specifier->name());
    title->setTextColor(Color::whiteColor());
    title->setFont(Font::systemFont(17));

    std::string caseSize;
    std::string material;
    if (const auto* held = specifier->anyProperty(kDeviceKey)) {
        // The pointer form of any_cast gives null on a type mismatch instead of throwing, and the
        // second test covers a stored but null device, as when no watch was found.
        if (const auto* device = std::any_cast<PairedWatchDevicePtr>(held); device && *device) {
            caseSize = CompanionDeviceNames::localizedCaseSizeForProductType(
                (*device)->valueForProperty(PairedWatchDevice::kProductType).toString());
            Value attributes = (*device)->valueForProperty(PairedWatchDevice::kHardwareAttributes);
            if (attributes.isDictionary()) {
                const auto& byKey = attributes.dictionary();
                // The material is looked up only when the attribute exists and is a number;
                // otherwise it stays empty.
                if (auto it = byKey.find(PairedWatchDevice::kHardwareMaterialKey);
                    it != byKey.end() && it->second.isNumber())
                    material = CompanionDeviceNames::localizedMaterialName(it->second.toInteger());
            }
        }
    }
    auto format = ResourceBundle::mainBundle()->localizedStringForKey(
        "PINDLE_DESCRIPTION_FORMAT_%@_%@", "PINDLE_DESCRIPTION_FORMAT_%@_%@", "Pairing");
    auto detail = detailTextLabel();
    detail->setText(fillTwo(format, caseSize, material));
    detail->setTextColor(CompanionPalette::detailTextColor());
    detail->setFont(Font::systemFont(13));
    setNeedsLayout();
}
