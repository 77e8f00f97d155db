/*
 * Reads and writes two settings in a domain of the active watch. Each access goes through
 * openDomain(), which synchronizes before handing out the accessor, so no value is cached here.
 * Setters go through write(), which stores, synchronizes again and only then has the changed key
 * pushed.
 */
#include "platform/prefs/MarketQuotePrefs.h"

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"

namespace vyra {

namespace {

WatchPrefsDomainAccessorPtr openDomain()
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(MarketQuotePrefs::kDomain);
    (void)accessor->synchronize();
    return accessor;
}

void write(const Value& value, const char* key)
{
    auto accessor = openDomain();
    (void)accessor->setObjectForKey(value, key);
    (void)accessor->synchronize();
    (void)WatchPrefsSyncManager::create()->synchronizeVeskDomain(MarketQuotePrefs::kDomain, { key });
}

}

std::optional<MarketQuotePrefs::QuoteRecord> MarketQuotePrefs::QuoteRecord::fromDictionary(const Dictionary& dictionary)
{
    auto symbol = dictionary.find(kSymbolKey);
    // Without a non-empty text symbol the whole record is refused.
    if (symbol == dictionary.end() || !symbol->second.isString() || symbol->second.toString().empty())
        return std::nullopt;
    QuoteRecord record;
    record.symbol = symbol->second.toString();
    auto name = dictionary.find(kListNameKey);
    // A missing, non-text or empty name falls back to the symbol.
    record.listName = name != dictionary.end() && name->second.isString() && !name->second.toString().empty()
        ? name->second.toString()
        : record.symbol;
    return record;
}

MarketQuotePrefs& MarketQuotePrefs::sharedPreferences()
{
    static MarketQuotePrefs prefs;
    return prefs;
}

std::optional<std::string> MarketQuotePrefs::defaultSymbol() const
{
    return openDomain()->stringForKey(kDefaultSymbolKey);
}

void MarketQuotePrefs::setDefaultSymbol(const std::string& symbol)
{
    write(Value(symbol), kDefaultSymbolKey);
}

int64_t MarketQuotePrefs::complicationDisplayMode() const
{
    bool exists = false;
    int64_t mode = openDomain()->integerForKey(kComplicationDisplayModeKey, &exists);
    // The flag tells an absent key from a stored 0. A stored mode is returned without a range
    // check, so callers may get a number outside the enum.
    return exists ? mode : kCurrentPrice;
}

void MarketQuotePrefs::setComplicationDisplayMode(int64_t mode)
{
    write(Value(mode), kComplicationDisplayModeKey);
}

}
