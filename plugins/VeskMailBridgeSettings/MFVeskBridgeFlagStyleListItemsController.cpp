/*
 * Takes the rows that the base choice list builds and gives each choice an orange icon, the flag
 * style key and the phone mail preference domain. The decorated list is cached, so the work is
 * done once per load.
 */
#include "MFVeskBridgeFlagStyleListItemsController.h"

#include "MFMailImages.h"
#include "platform/mail/MailboxDirectory.h"
#include "platform/mail/WatchMailService.h"
#include "platform/ui/ClassRegistry.h"

VYRA_REGISTER_CLASS(MFVeskBridgeFlagStyleListItemsController);

vyra::SpecifierList MFVeskBridgeFlagStyleListItemsController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    vyra::SpecifierList rows = ChoiceListController::specifiers();
    const vyra::Color orange = vyra::Color::rgb255(255, 149, 0);
    for (const auto& row : rows) {
        // Other rows, such as group headers, carry no choice and stay untouched.
        if (row->cellType() != vyra::CellType::ListItem)
            continue;
        // "1" is the shape value that the settings pane gives its flag style row; any other value
        // gets the dot.
        bool shape = row->property(vyra::SpecifierKey::kValue).toString() == "1";
        row->setIcon(shape ? MFMailImages::tintedBundleImage("list-flag", orange) : MFMailImages::indicatorDot(orange));
        row->setKey(WatchMailServiceFlagStyleKey);
        row->setDefaultsDomain(vyra::MailboxDirectory::phoneMailPreferenceDomain());
    }
    setCachedSpecifiers(rows);
    return rows;
}
