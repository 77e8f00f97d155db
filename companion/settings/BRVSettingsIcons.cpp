/*
 * Decides which icon a settings row gets and marks the row for lazy loading. A row identifier is
 * first mapped to an app identifier, which then selects either the app's own icon or a named
 * square image. The root list runs the square pass before the app pass, because the second pass
 * recognises rows that the first has handled by the app identifier set on them. The lookup tables
 * are built on first use and do not change afterwards.
 */
#include "companion/settings/BRVSettingsIcons.h"

#include "platform/ui/IconRenderer.h"
#include "platform/ui/LazyIconLoader.h"
#include "platform/ui/Screen.h"

#include <map>

using namespace vyra;

namespace {

// Lists just the rows whose identifier differs from the app's. com.quelm.reminders, for instance,
// is absent here and passes through SettingsAppIDForRowID() unchanged.
const std::map<std::string, std::string, std::less<>>& appIDsByRowID()
{
    static const std::map<std::string, std::string, std::less<>> table {
        { "com.quelm.VeskMapsBridgeSettings", "com.quelm.VeskMaps" },
        { "com.quelm.VeskMusicBridgeSettings", "com.quelm.VeskMusic" },
        { "com.quelm.VeskMailBridgeSettings", "com.quelm.VeskMail" },
        { "com.quelm.Walbo", "com.quelm.VeskWalbo" },
        { "com.quelm.teshslideshow", "com.quelm.VeskPhotos" },
        { "com.quelm.VeskContactsSettings", "com.quelm.TeshAddressBook" },
        { "com.quelm.Tallisk", "com.quelm.TeshSMS" },
        { "com.quelm.teshtimer", "com.quelm.VeskAlarm" },
        { "com.quelm.Brannock", "com.quelm.VeskPhone" },
        { "com.quelm.VeskCalendarBridgeSettings", "com.quelm.VeskCalendar" },
        { "com.quelm.QJSettings", "com.quelm.QJ" },
        { "com.quelm.solvane", "com.quelm.weather.watchapp" },
        { "com.quelm.Ferrowind", "com.quelm.stocks.watchapp" },
        { "com.quelm.Gillmoor", "com.quelm.Quadrillo" },
        { "com.quelm.GrindleAppSettings", "com.quelm.GrindleApp" },
    };
    return table;
}

// The entries with false are the ones that squareIconNamesByAppID() has an image for. Keep the two
// in step: an app set to false without an image name there gets no square icon from the app pass.
const std::map<std::string, bool, std::less<>>& ownIconByAppID()
{
    static const std::map<std::string, bool, std::less<>> table {
        { "com.quelm.VeskMaps", true },
        { "com.quelm.VeskMusic", true },
        { "com.quelm.VeskMail", true },
        { "com.quelm.VeskWalbo", true },
        { "com.quelm.VeskPhotos", true },
        { "com.quelm.TeshAddressBook", false },
        { "com.quelm.TeshSMS", true },
        { "com.quelm.VeskAlarm", false },
        { "com.quelm.VeskPhone", true },
        { "com.quelm.VeskCalendar", true },
        { "com.quelm.QJ", false },
        { "com.quelm.Quadrillo", true },
        { "com.quelm.weather.watchapp", true },
        { "com.quelm.stocks.watchapp", true },
        { "com.quelm.reminders", false },
        { "com.quelm.GrindleApp", true },
    };
    return table;
}

const std::map<std::string, std::string, std::less<>>& squareIconNamesByAppID()
{
    static const std::map<std::string, std::string, std::less<>> table {
        { "com.quelm.QJ", "people" },
        { "com.quelm.TeshAddressBook", "contacts" },
        { "com.quelm.reminders", "reminders" },
        { "com.quelm.VeskAlarm", "clock" },
    };
    return table;
}

constexpr const char* kLinkCellClass = "BRVLinkCell";

}

std::string SettingsAppIDForRowID(const std::string& rowIdentifier)
{
    const auto& table = appIDsByRowID();
    auto it = table.find(rowIdentifier);
    return it == table.end() ? rowIdentifier : it->second;
}

std::optional<bool> SettingsAppHasOwnIcon(const std::string& appIdentifier)
{
    const auto& table = ownIconByAppID();
    auto it = table.find(appIdentifier);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> SettingsSquareIconName(const std::string& appIdentifier)
{
    const auto& table = squareIconNamesByAppID();
    auto it = table.find(appIdentifier);
    if (it == table.end())
        return std::nullopt;
    return it->second;
}

// A null image gives null back, so a caller can pass on the result of an image lookup unchecked.
// The scale picks the icon variant and is also used for the rendering.
std::shared_ptr<Image> MaskedSettingsIcon(const std::shared_ptr<Image>& image)
{
    if (!image)
        return nullptr;
    double scale = Screen::mainScreen().scale();
    return IconRenderer::homeScreenIcon(*image, IconRenderer::settingsIconVariantForScale(scale), scale);
}

OperationQueuePtr BRVSharedTopLevelIconsLazyLoadingQueue()
{
    static auto queue = std::make_shared<OperationQueue>("com.quelm.Bridge.topLevelIcons", 8);
    return queue;
}

void BRVSetUpSquareIconSpecifiers(const SpecifierList& rows)
{
    for (const auto& row : rows) {
        std::string square = row->stringProperty(kBRVSquareIconNameKey);
        if (square.empty())
            continue;
        row->setObjectProperty<OperationQueue>(
            LazyIconLoader::kLazyIconCustomQueueKey, BRVSharedTopLevelIconsLazyLoadingQueue());
        // The property holds an image name here, not an app identifier. Being non-empty, it also
        // makes BRVSetUpAppIconSpecifiers() leave the row alone when it is told to skip such rows.
        row->setProperty(SpecifierKey::kLazyIconAppIdentifier, square);
        row->setProperty(SpecifierKey::kLazyIconLoading, true);
        row->setCellClass(kLinkCellClass);
    }
}

// Handles link rows and ignores other cell types. It sets no custom queue, unlike the square pass.
void BRVSetUpAppIconSpecifiers(const SpecifierList& rows, bool skipRowsWithAppIdentifier)
{
    for (const auto& row : rows) {
        if (row->cellType() != CellType::Link)
            continue;
        if (skipRowsWithAppIdentifier && !row->stringProperty(SpecifierKey::kLazyIconAppIdentifier).empty())
            continue;
        row->setProperty(SpecifierKey::kLazyIconLoading, true);
        std::string app = SettingsAppIDForRowID(row->identifier());
        row->setProperty(SpecifierKey::kLazyIconAppIdentifier, app);
        // The result is optional, so both false and "not in the table" enter the branch.
        // com.quelm.VeskContactsSettings maps to com.quelm.TeshAddressBook, which is false, and
        // gets "contacts"; com.quelm.Tallisk maps to com.quelm.TeshSMS, which is true, and gets no
        // square name. An unlisted app enters too, but finds no image name.
        if (SettingsAppHasOwnIcon(app) != true) {
            if (auto square = SettingsSquareIconName(app))
                row->setProperty(kBRVSquareIconNameKey, *square);
        }
        row->setCellClass(kLinkCellClass);
    }
}
