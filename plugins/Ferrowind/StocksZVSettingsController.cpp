/*
 * Builds the stocks page as a list of rows whose getters and setters are named by strings, which
 * must match the selectors registered in the method table. The row list is built once and cached,
 * while the values shown are read from the shared preferences each time a getter runs. A choice in
 * the complication group goes through the group's setter, which stores the row's position and
 * posts the change. The default stock is only displayed here; the chooser page writes it and then
 * asks its parent to reload that row.
 */
#include "plugins/Ferrowind/StocksZVSettingsController.h"

#include "platform/foundation/BundleClassFactory.h"
#include "plugins/Ferrowind/StocksZVSettingsDefaultStockController.h"

using namespace vyra;

namespace {

// A key's index is the number that gets stored: PERCENTAGE_CHANGE is at index 2, so choosing it
// writes 2, and reordering the array would change what stored numbers mean. The row loop and the
// range check in complicationDisplayMode() repeat the size as 4 and 3, so they must change with
// the array.
constexpr const char* kModeRows[] = { "CURRENT_PRICE", "POINTS_CHANGE", "PERCENTAGE_CHANGE", "MARKET_CAP" };

}

StocksZVSettingsController::StocksZVSettingsController()
    : m_manager(GlanceSettingsStore::create())
{
}

void StocksZVSettingsController::didCreate()
{
    // Registration waits for this step because shared_from_this() cannot work inside the
    // constructor, where no shared pointer owns the object yet.
    m_manager->setListDelegate(std::static_pointer_cast<StocksZVSettingsController>(shared_from_this()));
}

StocksZVSettingsController::~StocksZVSettingsController()
{
    m_manager->setListDelegate({});
}

const MethodTable& StocksZVSettingsController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("StocksZVSettingsController", &ListController::classMethodTable());
        t.add("defaultStockChoice:", &StocksZVSettingsController::defaultStockChoice);
        t.add("complicationDisplayMode:", &StocksZVSettingsController::complicationDisplayMode);
        t.add("_setComplicationDisplayDefault:specifier:", &StocksZVSettingsController::setComplicationDisplayDefault);
        return t;
    }();
    return table;
}

void StocksZVSettingsController::viewWillAppear(bool animated)
{
    ListController::viewWillAppear(animated);
    m_manager->reloadSettings();
}

SpecifierList StocksZVSettingsController::specifiers()
{
    // The bundle's strings are known once the list kit gave the page its bundle.
    setTitle(localizedPaneTitle());
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    auto text = [this](const char* key) { return localizedString(key, "Ferrowind"); };
    SpecifierList rows;
    // A null glance specifier is left out, and the page then starts with the limit group.
    if (auto glance = m_manager->glanceSpecifierForApplication("com.quelm.stocks"))
        rows.push_back(glance);
    auto limit = Specifier::emptyGroupSpecifier();
    limit->setFooterText(text("STOCKS_LIMIT_TEXT"));
    rows.push_back(limit);
    auto stockGroup = Specifier::groupSpecifier();
    stockGroup->setFooterText(text("DEFAULT_STOCK_TEXT"));
    rows.push_back(stockGroup);
    // The row has a getter but no setter, since the chooser page it opens does the writing.
    auto stock = Specifier::create(text("DEFAULT_STOCK"), self, {},
        "defaultStockChoice:", "StocksZVSettingsDefaultStockController", CellType::LinkList);
    stock->setIdentifier("DEFAULT_STOCK_ID");
    rows.push_back(stock);
    auto modes = Specifier::groupSpecifierWithIdentifier("COMPLICATION_GROUP_ID", text("COMPLICATION_SHOWS"));
    modes->setRadioGroup(true);
    modes->setTarget(self);
    modes->setGetter("complicationDisplayMode:");
    modes->setSetter("_setComplicationDisplayDefault:specifier:");
    rows.push_back(modes);
    for (int64_t mode = 0; mode < 4; ++mode) {
        auto row = Specifier::create(text(kModeRows[mode]), self, {}, {}, {}, CellType::ListItem);
        row->setIdentifier(kModeRows[mode]);
        // The getter also returns an int64_t, so the row whose value equals the stored mode is the
        // ticked one.
        row->setValue(Value(mode));
        rows.push_back(row);
    }
    setCachedSpecifiers(rows);
    return rows;
}

// The stored string is matched against list names, not ticker symbols: with Brent (BRNT) in the
// list, "Brent" is shown as it is, while "BRNT" gives the mirror text. The same fallback covers
// nothing stored and a stock that has left the list.
Value StocksZVSettingsController::defaultStockChoice(Specifier&)
{
    StocksZV::wakeWatchApp();
    auto symbol = MarketQuotePrefs::sharedPreferences().defaultSymbol();
    if (symbol) {
        for (auto& stock : StocksZVSettingsDefaultStockController::stocksList()) {
            if (stock.listName == *symbol)
                return Value(*symbol);
        }
    }
    return Value(localizedString("MIRROR_FENDO", "Ferrowind"));
}

Value StocksZVSettingsController::complicationDisplayMode(Specifier&)
{
    StocksZV::wakeWatchApp();
    int64_t mode = MarketQuotePrefs::sharedPreferences().complicationDisplayMode();
    // A mode outside the four rows ticks none of them rather than a row of another group.
    if (mode < 0 || mode > 3)
        return {};
    return Value(mode);
}

void StocksZVSettingsController::setComplicationDisplayDefault(const Value& mode, Specifier&)
{
    StocksZV::wakeWatchApp();
    MarketQuotePrefs::sharedPreferences().setComplicationDisplayMode(mode.toInteger());
    // Posted after the write, so that a receiver that reads the preferences in response finds the
    // new mode.
    StocksZV::postPreferencesChanged("complication");
}

// The link row names the chooser by string, so that class is registered along with the pane.
VYRA_BUNDLE_CLASSES(
    VYRA_BUNDLE_CLASS(StocksZVSettingsController), VYRA_BUNDLE_CLASS(StocksZVSettingsDefaultStockController));
