/*
 * Checks what the language, region and calendar writers leave in the watch's global preferences
 * domain, by calling them directly instead of tapping. Set-up brings the locales info in and
 * counts both change notifications. The writer tests mostly store a starting value, forget the
 * traces of doing so, call one writer and run the queue. They then compare the stored value, the
 * push log and the notification counts. The remaining tests check how stored values are read and
 * how a locale is matched to the languages the watch has.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVInternationalController.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"

#include <map>

using namespace vyra;
namespace Keys = BRVGlobalPreferences;

namespace {

// The pane with the simulated watch's locales info in, and what its writers leave behind.
class LanguageRegionWritersTest : public vyra::testing::PairedPaneTest<BRVInternationalController> {
protected:
    void SetUp() override
    {
        PairedPaneTest::SetUp();
        pane = BRVInternationalController::create();
        // The simulated answer arrives within this time. The two assertions stop a test from
        // running on a pane that has no list of the watch's locales, where the fallbacks would
        // give other results.
        environment.advance(2);
        ASSERT_TRUE(pane->hasFetchedLocalesInfo());
        ASSERT_FALSE(pane->errorHasOccurred());
        for (const char* name : { Keys::kLanguageChangedNotification, Keys::kLocaleChangedNotification }) {
            // The handler runs on the main queue, so a count changes only when the environment
            // runs. It holds its own copy of the name but a plain pointer to the fixture, which is
            // why TearDown() must cancel each token.
            auto token = CrossProcessNotify::registerDispatch(
                name, TaskQueues::main(), [this, name = std::string(name)](int) { ++posted[name]; });
            ASSERT_TRUE(token.ok());
            tokens.push_back(token.value());
        }
    }
    void TearDown() override
    {
        for (int token : tokens)
            CrossProcessNotify::cancel(token);
        pane.reset();
        // Undoes setPreferredLanguages(), which would otherwise carry over into the next test.
        LocaleServices::resetToDefaults();
        SettingsHostTest::TearDown();
    }
    std::shared_ptr<WatchPrefsDomainAccessor> global()
    {
        // A new accessor is made and synchronised on each call, so the tests read what is stored
        // and not what an earlier accessor held.
        auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(Keys::kDomain);
        (void)accessor->synchronize();
        return accessor;
    }
    void store(const char* key, Value value)
    {
        // A failed assertion here leaves only this helper; the calling test goes on.
        auto accessor = global();
        ASSERT_TRUE(accessor->setObjectForKey(value, key).ok());
        ASSERT_TRUE(accessor->synchronize().ok());
    }
    // Forgets what the arrangement wrote and posted.
    void settleAndForget()
    {
        // The queue runs first so that notifications still waiting are counted and then cleared.
        // The other way round they would arrive later and be counted as the writer's.
        environment.runUntilIdle();
        WatchPrefsSync::clearPushLog();
        posted.clear();
    }
    std::vector<WatchPrefsPush> pushes(std::set<std::string> keys)
    {
        // Builds a log with a single entry, so comparing it with the whole log also rules out
        // further pushes. The keys form a set, so their order does not matter.
        return { { Keys::kDomain, std::move(keys), WatchPrefsSync::activeWatch()->pairingID, false } };
    }
    // A locale write pushes these together, because it removes both hour settings along with
    // storing the locale.
    const std::set<std::string> localeKeys { Keys::kLocaleKey, Keys::kForce12HourKey, Keys::kForce24HourKey };

    // Reading a name that was never posted creates its entry with 0, so the tests can compare
    // without looking it up first.
    std::map<std::string, int> posted;
    std::vector<int> tokens;
};

TEST_F(LanguageRegionWritersTest, TheLanguageWriteStoresLanguageThenFallbackPushesOneKeyAndNotifies)
{
    struct Case {
        const char* name;
        std::optional<std::string> language;
        std::optional<std::string> fallback;
        std::optional<Array> stored;
    };
    // The fallback is appended as given, with no check for duplicates: "zh-Hans" with fallback
    // "zh-Hans" stores two equal entries. An absent fallback leaves a list of one.
    const Case cases[] = {
        { "fallback absent", "fr", std::nullopt, Array { "fr" } },
        { "fallback equal, kept twice", "zh-Hans", "zh-Hans", Array { "zh-Hans", "zh-Hans" } },
        { "fallback different", "de", "ja", Array { "de", "ja" } },
        { "both absent writes nothing", std::nullopt, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case writes "it", so finding it afterwards proves that nothing was written.
        store(Keys::kLanguagesKey, Array { "it" });
        settleAndForget();
        pane->languageSelector()->setLanguageFallback(c.language, c.fallback);
        environment.runUntilIdle();
        if (!c.stored) {
            EXPECT_EQ(global()->arrayForKey(Keys::kLanguagesKey), (Array { "it" }));
            EXPECT_TRUE(WatchPrefsSync::pushLog().empty());
            EXPECT_EQ(posted[Keys::kLanguageChangedNotification], 0);
            continue;
        }
        EXPECT_EQ(global()->arrayForKey(Keys::kLanguagesKey), c.stored);
        EXPECT_EQ(WatchPrefsSync::pushLog(), pushes({ Keys::kLanguagesKey }));
        // The log shows that a push was made; this shows that the value arrived on the watch's
        // side.
        EXPECT_EQ(WatchPrefsSync::watchSideValue(
                      WatchPrefsSync::activeWatch()->pairingID, Keys::kDomain, Keys::kLanguagesKey),
            Value(*c.stored));
        EXPECT_EQ(posted[Keys::kLanguageChangedNotification], 1);
        // The selector leaves the region alone. Adapting the region to a new language is done by
        // the pane's setPindleLanguageSpecifier().
        EXPECT_EQ(posted[Keys::kLocaleChangedNotification], 0);
    }
}

TEST_F(LanguageRegionWritersTest, TheFallbackIsThePhonesPreferredChineseOrJapaneseLanguage)
{
    struct Case {
        const char* name;
        std::vector<std::string> phone;
        Array stored;
    };
    // The phone's whole list is searched, not just its first entry: { "en", "zh-TW" } still gives
    // "zh-Hant". Identifiers are reduced to the form stored for the watch, so "ja-JP" becomes
    // "ja".
    const Case cases[] = {
        { "traditional Chinese", { "en", "zh-TW" }, Array { "fr", "zh-Hant" } },
        { "Japanese", { "ja-JP" }, Array { "fr", "ja" } },
        { "neither", { "en", "de" }, Array { "fr" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocaleServices::setPreferredLanguages(c.phone);
        pane->languageSelector()->setLanguage("fr");
        EXPECT_EQ(global()->arrayForKey(Keys::kLanguagesKey), c.stored);
    }
}

TEST_F(LanguageRegionWritersTest, StoredValuesThatCannotServeReadAsTheDefaults)
{
    struct Case {
        const char* name;
        const char* key;
        Value stored;
        std::vector<std::string> languages;
        std::optional<std::string> locale;
    };
    // A list counts only as a whole: { "fr", 3 } reads as { "en" }, not as { "fr" }. The locale
    // distinguishes two states: an absent key reads as "en_US", while a value of the wrong type
    // reads as no locale at all.
    const Case cases[] = {
        { "nothing stored", nullptr, Value(), { "en" }, "en_US" },
        { "languages stored", Keys::kLanguagesKey, Array { "fr", "de" }, { "fr", "de" }, "en_US" },
        { "an empty list", Keys::kLanguagesKey, Array {}, { "en" }, "en_US" },
        { "a list with a number", Keys::kLanguagesKey, Array { "fr", int64_t(3) }, { "en" }, "en_US" },
        { "languages not a list", Keys::kLanguagesKey, Value("fr"), { "en" }, "en_US" },
        { "a locale", Keys::kLocaleKey, Value("fr_CA"), { "en" }, "fr_CA" },
        { "a locale that is no string", Keys::kLocaleKey, Value(int64_t(7)), { "en" }, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are removed before each case, since a case stores at most one of them and
        // would otherwise see the other left by its predecessor.
        auto accessor = global();
        (void)accessor->removeObjectForKey(Keys::kLanguagesKey);
        (void)accessor->removeObjectForKey(Keys::kLocaleKey);
        (void)accessor->synchronize();
        if (c.key)
            store(c.key, c.stored);
        EXPECT_EQ(pane->languageSelector()->preferredLanguages(), c.languages);
        EXPECT_EQ(pane->languageSelector()->deviceLanguageIdentifier(), c.languages.front());
        EXPECT_EQ(pane->localeSelector()->currentLocale(), c.locale);
    }
}

TEST_F(LanguageRegionWritersTest, ARegionWriteRemovesBothHourKeysPushesThreeKeysAndNotifiesEvenWhenUnchanged)
{
    // "US" is already the stored region, yet it is written like "GB": "en_US" becomes
    // "en_Latn_US", with a push and a notification.
    for (const char* region : { "US", "GB" }) {
        SCOPED_TRACE(region);
        store(Keys::kLocaleKey, Value("en_US"));
        // Both hour keys are set so that the removal of each one can be seen; the writer does not
        // choose between them.
        store(Keys::kForce12HourKey, Value(true));
        store(Keys::kForce24HourKey, Value(true));
        settleAndForget();
        pane->localeSelector()->setLocaleFromRegionCode(region);
        environment.runUntilIdle();
        auto accessor = global();
        EXPECT_EQ(accessor->stringForKey(Keys::kLocaleKey), std::string("en_Latn_") + region);
        EXPECT_TRUE(accessor->objectForKey(Keys::kForce12HourKey).isNull());
        EXPECT_TRUE(accessor->objectForKey(Keys::kForce24HourKey).isNull());
        // Removed keys belong to the push as much as the written one, so that the watch drops them
        // as well.
        EXPECT_EQ(WatchPrefsSync::pushLog(), pushes(localeKeys));
        EXPECT_EQ(posted[Keys::kLocaleChangedNotification], 1);
        EXPECT_EQ(posted[Keys::kLanguageChangedNotification], 0);
    }
}

TEST_F(LanguageRegionWritersTest, ALanguageChangeWritesTheRegionOnlyWhenTheDerivedIdentifierDiffers)
{
    struct Case {
        const char* name;
        const char* storedLocale;
        const char* language;
        std::optional<std::string> writtenLocale;
    };
    // The derived identifier is compared with the stored one. "fr" on "en_US" gives "fr_US", which
    // is written. The watch lacks "ko", so the result falls back to "en_US", which equals the
    // stored value and is not written. With no usable stored locale, "en" gives "en_US", and that
    // is written because nothing equal is stored.
    const Case cases[] = {
        { "a language the watch has", "en_US", "fr", "fr_US" },
        { "the same language", "en_GB", "en", std::nullopt },
        { "a language the watch lacks falls back to the canonical region", "en_US", "ko", std::nullopt },
        { "a script the new language brings", "en_TW", "zh-Hant", "zh_Hant_TW" },
        { "a stored locale that is no string is replaced", nullptr, "en", "en_US" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(Keys::kLocaleKey, c.storedLocale ? Value(c.storedLocale) : Value(int64_t(1)));
        settleAndForget();
        auto row = pane->specifierForID(BRVInternationalController::kLanguageRowID);
        ASSERT_TRUE(row);
        pane->setPindleLanguageSpecifier(Value(c.language), *row);
        environment.runUntilIdle();
        EXPECT_EQ(posted[Keys::kLanguageChangedNotification], 1) << "the language is always written";
        // The logs are compared as sequences, so the language push must come before the locale
        // push.
        auto expected = pushes({ Keys::kLanguagesKey });
        if (c.writtenLocale) {
            EXPECT_EQ(global()->stringForKey(Keys::kLocaleKey), c.writtenLocale);
            expected.push_back(pushes(localeKeys).front());
        }
        EXPECT_EQ(WatchPrefsSync::pushLog(), expected);
        EXPECT_EQ(posted[Keys::kLocaleChangedNotification], c.writtenLocale ? 1 : 0);
    }
}

TEST_F(LanguageRegionWritersTest, CalendarChoicesWriteTheKeywordOnlyWhereItIsNotTheDefault)
{
    struct Case {
        const char* name;
        const char* stored;
        const char* calendar;
        std::optional<std::string> written;
    };
    // Whether the keyword appears depends on the region. For TH the default is "buddhist", so
    // choosing it removes the keyword, while "gregorian" has to be spelled out there. For US it is
    // "japanese" that needs the keyword.
    const Case cases[] = {
        { "the region's default removes the keyword", "th_TH@calendar=gregorian", "buddhist", "th_TH" },
        { "another calendar adds it", "th_TH", "gregorian", "th_TH@calendar=gregorian" },
        { "another calendar on a Gregorian region", "en_US", "japanese", "en_US@calendar=japanese" },
        { "the calendar already named writes nothing", "en_US@calendar=japanese", "japanese", std::nullopt },
        { "the default already implied writes nothing", "th_TH", "buddhist", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(Keys::kLocaleKey, Value(c.stored));
        settleAndForget();
        pane->localeSelector()->setLocaleFromCalendarID(c.calendar);
        environment.runUntilIdle();
        EXPECT_EQ(global()->stringForKey(Keys::kLocaleKey), c.written.value_or(c.stored));
        // Unlike the region writer, the calendar writer stays silent when the resulting identifier
        // equals the stored one.
        EXPECT_EQ(WatchPrefsSync::pushLog().size(), c.written ? 1u : 0u);
        EXPECT_EQ(posted[Keys::kLocaleChangedNotification], c.written ? 1 : 0);
    }
}

TEST_F(LanguageRegionWritersTest, ARegionWhoseDefaultCalendarTheWatchLacksGetsAnExplicitGregorian)
{
    store(Keys::kLocaleKey, Value("ar_EG"));
    pane->localeSelector()->setLocaleFromRegionCode("SA");
    // The language "ar" is kept from "ar_EG" and the script is added. The default for SA is
    // "islamic-umalqura", which this watch does not offer, so Gregorian is named; without the
    // keyword the identifier would imply the missing calendar.
    EXPECT_EQ(global()->stringForKey(Keys::kLocaleKey), "ar_Arab_SA@calendar=gregorian");
    EXPECT_EQ(pane->defaultCalendarForLocaleID("ar_SA"), "islamic-umalqura");
    EXPECT_EQ(pane->defaultCalendarForLocaleID("ja_JP@calendar=japanese"), "gregorian") << "keywords dropped";
    EXPECT_EQ(pane->defaultCalendarForLocaleID("de_DE"), LocaleServices::kGregorianCalendar);
}

TEST_F(LanguageRegionWritersTest, ValidateLocaleFallsBackThroughTheWatchLanguagesThenTheRegion)
{
    struct Case {
        const char* name;
        Value languages;
        Value locale;
        const char* identifier;
        const char* validated;
    };
    // For "ko_KR" with { "ko", "de", "fr" }, "ko" is skipped as unavailable and "de" is taken,
    // keeping the region: "de_KR". If no listed language is available, the identifier is given up
    // and the current locale is used, so KR is lost and "fr-FR" comes back as "fr_FR". An empty
    // list does not reach that step, because it reads as { "en" } and gives "en_KR".
    const Case cases[] = {
        { "an available language stays", Array { "ko" }, Value("en_US"), "fr_CA", "fr_CA" },
        { "the first available watch language", Array { "ko", "de", "fr" }, Value("en_US"), "ko_KR", "de_KR" },
        { "none available: the current region, canonical", Array { "ko" }, Value("fr-FR"), "ko_KR", "fr_FR" },
        { "an empty stored list reads as en", Array {}, Value("fr_FR"), "ko_KR", "en_KR" },
        { "a locale that is no string derives from en_US", Array { "ko" }, Value(true), "ko_KR", "en_US" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both values are set in each case, since both steer the fallback and would otherwise
        // remain from the case before.
        store(Keys::kLanguagesKey, c.languages);
        store(Keys::kLocaleKey, c.locale);
        EXPECT_EQ(pane->validateLocale(c.identifier), c.validated);
    }
}

}
