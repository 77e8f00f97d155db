#pragma once

#include "platform/prefs/MarketQuotePrefs.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ListController.h"

#include <vector>

// Shared by the stocks pane and its chooser.
namespace StocksZV {
// Wakes the stocks watch app's extension, so it reads the shared preferences anew.
void wakeWatchApp();
// Announces a write of the shared preferences ("stock" or "complication").
void postPreferencesChanged(const char* type);
}

// The default stock: mirror the phone, or one stock of the phone's stocks app.
class StocksZVSettingsDefaultStockController : public vyra::ListController {
public:
    ~StocksZVSettingsDefaultStockController() override;
    void didCreate();
    std::string className() const override { return "StocksZVSettingsDefaultStockController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    // The radio group's value: the title of the ticked row.
    vyra::Value checkedStockTitle(vyra::Specifier&);
    void setDefaultStocks(const vyra::Value& title, vyra::Specifier&);

    // The stocks of the phone's stocks app in their order: none when the app, its container, the file or its
    // array is missing.
    static std::vector<vyra::MarketQuotePrefs::QuoteRecord> stocksList();

private:
    vyra::EventCenter::TokenPtr m_becomeActiveToken;
    std::string m_checkedTitle;
};
