/*
 * Keeps the replies a simulated watch gives to settings requests, as dictionaries in one guarded
 * state that starts from built-in defaults. Setters replace a reply whole or by key, and the next
 * read returns the changed reply. Purging edits the usage reply itself and records the identifier.
 * Injected outcomes are only stored here: whoever answers a request has to call takeInjected for
 * its kind and act on what it gets.
 */
#include "platform/watch/SimulatedWatchSystemSettings.h"

#include <algorithm>

namespace vyra {

namespace {

// Serves both lookups below, so a new kind needs a row here; without one its name is empty and no
// name leads to it.
constexpr std::pair<SimulatedWatchSystemSettings::RequestKind, const char*> kKindNames[] = {
    { SimulatedWatchSystemSettings::RequestKind::Usage, "usage" },
    { SimulatedWatchSystemSettings::RequestKind::Purge, "purge" },
    { SimulatedWatchSystemSettings::RequestKind::AboutInfo, "about" },
    { SimulatedWatchSystemSettings::RequestKind::Rename, "rename" },
    { SimulatedWatchSystemSettings::RequestKind::Erase, "erase" },
    { SimulatedWatchSystemSettings::RequestKind::LegalDocuments, "legal" },
    { SimulatedWatchSystemSettings::RequestKind::LocalesInfo, "locales" },
    { SimulatedWatchSystemSettings::RequestKind::CloudAccountInfo, "accounts" },
};

// Decimal megabytes, typed 64-bit because 5400 * kMB is 5,400,000,000, more than 32 bits hold.
constexpr int64_t kMB = 1000 * 1000;

// Builds the record shape shared by apps and bundles; purgeBundle finds records by the
// bundleIdentifier key set here.
Value appRecord(const char* name, const char* identifier, int64_t size)
{
    return Dictionary { { "name", Value(name) }, { "bundleIdentifier", Value(identifier) },
        { "totalSize", Value(size) } };
}

}

const char* SimulatedWatchSystemSettings::nameForKind(RequestKind kind)
{
    for (const auto& [k, name] : kKindNames) {
        if (k == kind)
            return name;
    }
    return "";
}

// The match is exact and case-sensitive: "usage" is found, "Usage" is not.
std::optional<SimulatedWatchSystemSettings::RequestKind> SimulatedWatchSystemSettings::kindForName(
    std::string_view name)
{
    for (const auto& [k, n] : kKindNames) {
        if (name == n)
            return k;
    }
    return std::nullopt;
}

Dictionary SimulatedWatchSystemSettings::defaultUsage()
{
    // The only default record purgeBundle can remove, since that searches bundleUsages and not
    // appUsages. Its categories, 400 and 12 MB, add up to the total of 412 MB; keep them in step.
    Dictionary update = appRecord("Software Update", "com.quelm.VeskSettings", 412 * kMB).dictionary();
    update["purgeable"] = Value(true);
    update["categories"] = Array {
        Dictionary { { "name", Value("Update") }, { "size", Value(int64_t(400 * kMB)) } },
        Dictionary { { "name", Value("Documents") }, { "size", Value(int64_t(12 * kMB)) } },
    };
    // Times are in seconds: 3 h 25 min is 12300 and 17 h 40 min is 63600. The used storage is a
    // figure of its own, not a sum: the sizes listed here come to 1358 MB of the 1800.
    return Dictionary {
        { "usedStorage", Value(int64_t(1800 * kMB)) },
        { "availableStorage", Value(int64_t(5400 * kMB)) },
        { "usageTime", Value(3.0 * 3600 + 25 * 60) },
        { "standbyTime", Value(17.0 * 3600 + 40 * 60) },
        { "trusted", Value(true) },
        { "partiallyCharged", Value(false) },
        { "appUsages",
            Array { appRecord("Maps", "com.quelm.VeskMaps", 38 * kMB),
                appRecord("Contacts", "com.quelm.TeshAddressBook", 4 * kMB),
                appRecord("Weather", "com.quelm.VeskWeather", 9 * kMB) } },
        { "bundleUsages", Array { Value(update) } },
        { "songsUsage", Value(int64_t(820 * kMB)) },
        { "audiobooksUsage", Value(int64_t(0)) },
        { "audioPodcastsUsage", Value(int64_t(0)) },
        { "audioCoursesUsage", Value(int64_t(0)) },
        { "photoLibraryUsage", Value(int64_t(75 * kMB)) },
        { "musicBundleIdentifier", Value("com.quelm.VeskMusic") },
        { "photosBundleIdentifier", Value("com.quelm.VeskPhotos") },
    };
}

// The available storage repeats the figure in the usage reply. The two are stored apart, so a test
// that changes one must change the other if they are to agree.
Dictionary SimulatedWatchSystemSettings::defaultAboutInfo()
{
    return Dictionary {
        { "numberOfApps", Value(int64_t(14)) },
        { "numberOfSongs", Value(int64_t(212)) },
        { "numberOfPhotos", Value(int64_t(96)) },
        { "storageAvailable", Value(int64_t(5400 * kMB)) },
    };
}

Dictionary SimulatedWatchSystemSettings::defaultLegalDocuments()
{
    return Dictionary {
        { "legalNotices",
            Value("<html><body><h3>Legal Notices</h3><p>Portions of this software are provided under the terms shown "
                  "in the licence.</p></body></html>") },
        { "license",
            Value("<html><body><h3>Software Licence Agreement</h3><p>Please read this licence carefully before using "
                  "the watch.</p><p><a href=\"https://www.example.com/legal/\">www.example.com/legal</a></p></body>"
                  "</html>") },
        { "rfExposure",
            Value("<html><body><h3>RF Exposure</h3><p>The watch has been tested and meets the applicable limits for "
                  "radio frequency exposure.</p></body></html>") },
    };
}

Dictionary SimulatedWatchSystemSettings::defaultLocalesInfo()
{
    Array available;
    for (const char* identifier : { "en", "en_US", "en_GB", "en_AU", "fr", "fr_FR", "fr_CA", "de", "de_DE", "ja",
             "ja_JP", "zh", "zh_Hans_CN", "zh_Hant_TW", "ar", "ar_SA", "th", "th_TH" })
        available.push_back(Value(identifier));
    // Languages are written with hyphens ("en-GB") and locales with underscores ("en_GB"), so the
    // lists cannot be compared as they stand. The default calendars mix whole locales with "*_"
    // patterns that cover a region in any language.
    return Dictionary {
        { "systemLanguages", Array { "en", "en-GB", "fr", "de", "ja", "zh-Hans", "zh-Hant", "ar", "th" } },
        { "availableLocaleIdentifiers", Value(std::move(available)) },
        { "supportedCalendars", Array { "gregorian", "buddhist", "japanese" } },
        { "defaultCalendars",
            Dictionary { { "*_TH", Value("buddhist") }, { "*_SA", Value("islamic-umalqura") },
                { "ja_JP", Value("gregorian") } } },
    };
}

Dictionary SimulatedWatchSystemSettings::legalDocuments() const
{
    return m_state.get(&State::legalDocuments);
}

// No markup removes the key, so the reply lacks that document; an empty string keeps the key with
// empty text.
void SimulatedWatchSystemSettings::setLegalDocument(const std::string& key, std::optional<std::string> markup)
{
    m_state.with([&](State& s) {
        if (markup)
            s.legalDocuments[key] = Value(std::move(*markup));
        else
            s.legalDocuments.erase(key);
    });
}

Dictionary SimulatedWatchSystemSettings::localesInfo() const
{
    return m_state.get(&State::localesInfo);
}

void SimulatedWatchSystemSettings::setLocalesInfo(Dictionary info)
{
    m_state.set(&State::localesInfo, std::move(info));
}

// Neither key nor type is checked, so a test can also store a malformed reply.
void SimulatedWatchSystemSettings::setLocalesInfoValue(const std::string& key, Value value)
{
    m_state.with([&](State& s) { s.localesInfo[key] = std::move(value); });
}

Dictionary SimulatedWatchSystemSettings::cloudAccountInfo() const
{
    return m_state.get(&State::cloudAccountInfo);
}

// Replaces the whole list. An empty vector gives the empty accounts array a new watch starts with,
// and repeated IDs are kept as separate accounts.
void SimulatedWatchSystemSettings::setCloudAccountPersonIDs(const std::vector<std::string>& personIDs)
{
    Array accounts;
    for (const auto& personID : personIDs)
        accounts.push_back(Dictionary { { "personID", Value(personID) } });
    m_state.set(&State::cloudAccountInfo, Dictionary { { "accounts", Value(std::move(accounts)) } });
}

Dictionary SimulatedWatchSystemSettings::usage() const
{
    return m_state.get(&State::usage);
}

void SimulatedWatchSystemSettings::setUsage(Dictionary usage)
{
    m_state.set(&State::usage, std::move(usage));
}

void SimulatedWatchSystemSettings::setUsageValue(const std::string& key, Value value)
{
    m_state.with([&](State& s) { s.usage[key] = std::move(value); });
}

Dictionary SimulatedWatchSystemSettings::aboutInfo() const
{
    return m_state.get(&State::aboutInfo);
}

void SimulatedWatchSystemSettings::setAboutInfo(Dictionary info)
{
    m_state.set(&State::aboutInfo, std::move(info));
}

void SimulatedWatchSystemSettings::setAboutInfoValue(const std::string& key, Value value)
{
    m_state.with([&](State& s) { s.aboutInfo[key] = std::move(value); });
}

bool SimulatedWatchSystemSettings::purgeBundle(const std::string& bundleIdentifier)
{
    return m_state.with([&](State& s) {
        auto* bundles = s.usage["bundleUsages"].ifArray();
        // A usage reply set from outside may have no list under this key; that counts as nothing
        // to purge.
        if (!bundles)
            return false;
        auto it = std::find_if(bundles->begin(), bundles->end(), [&](const Value& record) {
            const Value* identifier = record.find("bundleIdentifier");
            // Records whose identifier is absent or not a string are passed over.
            return identifier && identifier->isString() && identifier->string() == bundleIdentifier;
        });
        if (it == bundles->end())
            return false;
        // Removes the first match only, and leaves the storage figures as they were; a test that
        // expects freed space sets them with setUsageValue.
        bundles->erase(it);
        // Recorded only after a removal, so purging the same bundle again returns false and adds
        // nothing.
        s.purged.push_back(bundleIdentifier);
        return true;
    });
}

// Lists purges in the order they happened; replacing the usage reply does not clear it.
std::vector<std::string> SimulatedWatchSystemSettings::purgedBundles() const
{
    return m_state.get(&State::purged);
}

// Appends to the queue, so several failures for one kind are handed out in the order they were
// added.
void SimulatedWatchSystemSettings::failNextRequest(RequestKind kind, int64_t code)
{
    m_state.with([&](State& s) { s.injected.push_back({ kind, Injected { false, code } }); });
}

void SimulatedWatchSystemSettings::silenceNextRequest(RequestKind kind)
{
    // The zero code carries no meaning here, so takers must test silent before reading the code.
    m_state.with([&](State& s) { s.injected.push_back({ kind, Injected { true, 0 } }); });
}

// Hands out the oldest entry of the kind. After failing Usage with 5, silencing Rename and failing
// Usage with 7, calls for Usage give 5, then 7, then nothing, and the Rename entry remains. Search
// and removal share one m_state.with, so two threads cannot take the same entry.
std::optional<SimulatedWatchSystemSettings::Injected> SimulatedWatchSystemSettings::takeInjected(RequestKind kind)
{
    return m_state.with([&](State& s) -> std::optional<Injected> {
        auto it = std::find_if(
            s.injected.begin(), s.injected.end(), [kind](const auto& entry) { return entry.first == kind; });
        if (it == s.injected.end())
            return std::nullopt;
        Injected injected = it->second;
        s.injected.erase(it);
        return injected;
    });
}

}
