#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vyra {

// The stocks app's preferences shared with its watch app: the default stock and what its complication
// shows. They live in a domain of the paired watch; every write is pushed there, so the watch app reads it
// once its extension wakes.
class MarketQuotePrefs {
public:
    static constexpr const char* kDomain = "com.quelm.stocks.watchapp";
    static constexpr const char* kDefaultSymbolKey = "DefaultStockSymbol";
    static constexpr const char* kComplicationDisplayModeKey = "ComplicationDisplayMode";
    // The key of a quote record's symbol in the stocks app's list.
    static constexpr const char* kSymbolKey = "symbol";
    static constexpr const char* kListNameKey = "listName";

    enum ComplicationDisplayMode : int64_t {
        kCurrentPrice = 0,
        kPointsChange = 1,
        kPercentageChange = 2,
        kMarketCap = 3
    };

    // One stock of the phone's list; a record needs a symbol, and shows its list name (the symbol when the
    // record names none).
    struct QuoteRecord {
        std::string symbol;
        std::string listName;
        static std::optional<QuoteRecord> fromDictionary(const Dictionary& dictionary);
    };

    static MarketQuotePrefs& sharedPreferences();

    std::optional<std::string> defaultSymbol() const;
    void setDefaultSymbol(const std::string& symbol);
    // Absent reads as the current price.
    int64_t complicationDisplayMode() const;
    void setComplicationDisplayMode(int64_t mode);

private:
    MarketQuotePrefs() = default;
};

}
