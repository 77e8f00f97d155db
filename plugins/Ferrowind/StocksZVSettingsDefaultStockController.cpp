/*
 * Provides the page for choosing the default stock, together with the wake, announce and
 * stock-list helpers that the stocks pane also uses. Building the rows combines the stored choice
 * with the phone's stock list and leaves the title to tick in m_checkedTitle, which the group's
 * getter returns afterwards. A tap stores the row's title, posts the change and reloads the rows,
 * so the tick is worked out again from what was stored. The page also reloads when the application
 * becomes active, since the stock list may have changed meanwhile.
 */
#include "plugins/Ferrowind/StocksZVSettingsDefaultStockController.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/DistributedNotificationCenter.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/Application.h"
#include "platform/watch/WatchAddOnInstaller.h"

using namespace vyra;

void StocksZV::wakeWatchApp()
{
    WatchAddOnInstaller::sharedDeviceConnection()->wakeExtensionForWatchApp("com.quelm.stocks.watchapp");
}

void StocksZV::postPreferencesChanged(const char* type)
{
    // The notification carries the kind of change but not the new value, so it has to follow the
    // write it announces.
    DistributedNotificationCenter::defaultCenter().post("com.quelm.stocks.bridgeprefs",
        DistributedNotificationCenter::processName(), { { "type", Value(type) } }, true);
}

StocksZVSettingsDefaultStockController::~StocksZVSettingsDefaultStockController()
{
    // The token is empty if didCreate() never ran.
    if (m_becomeActiveToken)
        m_becomeActiveToken->remove();
}

void StocksZVSettingsDefaultStockController::didCreate()
{
    // The page owns the token and the observer holds this lambda, so a strong pointer here could
    // keep the page alive and its destructor, which removes the observer, from running.
    std::weak_ptr<StocksZVSettingsDefaultStockController> weakSelf
        = std::static_pointer_cast<StocksZVSettingsDefaultStockController>(shared_from_this());
    m_becomeActiveToken = EventCenter::defaultCenter().observe(
        kApplicationDidBecomeActiveNotification,
        [weakSelf](const Notification&) {
            if (auto page = weakSelf.lock())
                page->reloadSpecifiers();
        },
        nullptr, TaskQueues::main());
}

const MethodTable& StocksZVSettingsDefaultStockController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("StocksZVSettingsDefaultStockController", &ListController::classMethodTable());
        t.add("checkedStockTitle:", &StocksZVSettingsDefaultStockController::checkedStockTitle);
        t.add("_setDefaultStocks:specifier:", &StocksZVSettingsDefaultStockController::setDefaultStocks);
        return t;
    }();
    return table;
}

std::vector<MarketQuotePrefs::QuoteRecord> StocksZVSettingsDefaultStockController::stocksList()
{
    std::vector<MarketQuotePrefs::QuoteRecord> stocks;
    auto container = InstalledAppDirectory::groupContainerPath("com.quelm.stocks", "group.com.quelm.stocks");
    if (!container)
        return stocks;
    auto file = PropertyListCodec::readFile(
        ContainerPaths::resolve(*container + "/Library/Preferences/group.com.quelm.stocks.plist"));
    if (!file.ok() || !file->isDictionary())
        return stocks;
    // This is a reference into the decoded file, so `file` has to stay in scope until the loop is
    // done.
    const auto& top = file->dictionary();
    auto list = top.find("stocks");
    if (list == top.end() || !list->second.isArray())
        return stocks;
    for (auto& element : list->second.array()) {
        // A bad element is skipped on its own and the rest of the list survives, in its original
        // order.
        if (!element.isDictionary())
            continue;
        if (auto record = MarketQuotePrefs::QuoteRecord::fromDictionary(element.dictionary()))
            stocks.push_back(*record);
    }
    return stocks;
}

SpecifierList StocksZVSettingsDefaultStockController::specifiers()
{
    // Every request reads the stored choice afresh, so the tick follows what another program wrote.
    StocksZV::wakeWatchApp();
    auto symbol = MarketQuotePrefs::sharedPreferences().defaultSymbol();
    std::string mirror = localizedString("MIRROR_FENDO", "Ferrowind");
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    auto group = Specifier::groupSpecifierWithIdentifier(
        "DEFAULT_STOCK_GROUP_ID", localizedString("DEFAULT_STOCK", "Ferrowind"));
    group->setRadioGroup(true);
    group->setFooterText(localizedString("MIRROR_FENDO_HELP", "Ferrowind"));
    group->setTarget(self);
    group->setGetter("checkedStockTitle:");
    group->setSetter("_setDefaultStocks:specifier:");
    SpecifierList rows { group };
    auto mirrorRow = Specifier::create(mirror, self, {}, {}, {}, CellType::ListItem);
    // The mirror row's value is its localized title, and choosing the row stores that very text.
    mirrorRow->setValue(Value(mirror));
    rows.push_back(mirrorRow);
    // Mirroring is the starting assumption, replaced only if a listed stock matches. A stored
    // "Delta" that is missing from the list therefore leaves the mirror row ticked.
    m_checkedTitle = mirror;
    for (auto& stock : stocksList()) {
        auto row = Specifier::create(stock.listName, self, {}, {}, {}, CellType::ListItem);
        row->setValue(Value(stock.listName));
        rows.push_back(row);
        if (symbol && *symbol == stock.listName)
            m_checkedTitle = stock.listName;
    }
    setTitle(localizedString("DEFAULT_STOCK", "Ferrowind"));
    setCachedSpecifiers(rows);
    return rows;
}

Value StocksZVSettingsDefaultStockController::checkedStockTitle(Specifier&)
{
    return Value(m_checkedTitle);
}

void StocksZVSettingsDefaultStockController::setDefaultStocks(const Value& title, Specifier&)
{
    StocksZV::wakeWatchApp();
    MarketQuotePrefs::sharedPreferences().setDefaultSymbol(title.toString());
    StocksZV::postPreferencesChanged("stock");
    // Reloading comes after the write because specifiers() reads the stored symbol back to find
    // the tick.
    reloadSpecifiers();
    // The parent's row for this page shows the same choice, so it is refreshed too; a parent that
    // is no list controller makes the cast null and is skipped.
    if (auto parent = std::dynamic_pointer_cast<ListController>(parentController()))
        parent->reloadSpecifier(specifier());
}
