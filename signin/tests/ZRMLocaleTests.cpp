/*
 * Checks the built-in translation tables and the choice among them. A table is fetched by
 * identifier, or a chain of tables is chosen from the app's localizations, the current locale and
 * the preferred languages; a lookup walks that chain and falls back to the key. The chain is kept
 * in a shared instance once built, so tests must drop it before changing the inputs, which the
 * helper choose does. The first tests look at table contents, the later ones at chains and
 * lookups.
 */
#include "platform/foundation/LocaleServices.h"
#include "signin/Mobile/Common/Sources/ZRMLocale.h"
#include "signin/Mobile/Common/Sources/ZRMLocaleTables.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Must match the registered tables exactly: the first test compares both as sets, so adding a
// table means extending this list and the two totals checked there.
const char* const kIdentifiers[] = { "ar", "ca", "cs", "da", "Danish", "Dutch", "el", "en_GB", "English", "fi",
    "Finnish", "fr_CA", "French", "German", "he", "hr", "hu", "id", "Italian", "Japanese", "ko", "Korean", "ms", "no",
    "Norwegian", "pl", "Portuguese", "pt", "pt_BR", "pt_PT", "ro", "ru", "sk", "Spanish", "sv", "Swedish", "th", "tr",
    "uk", "vi", "zh_CN", "zh_Hans", "zh_Hans_HK", "zh_Hans_TW", "zh_Hant", "zh_HK", "zh_TW" };

class ZRMLocaleTest : public ::testing::Test {
protected:
    void SetUp() override { ZRMLocale::initResources(); }
    void TearDown() override
    {
        // The overrides are cleared and the shared chain dropped, so the next test neither
        // inherits these inputs nor a chain built from them.
        ZRMBaseLocale::setPreferredLocalizationsForTesting(std::nullopt);
        ZRMBaseLocale::resetSharedInstanceForTesting();
        vyra::LocaleServices::resetToDefaults();
    }

    // The identifiers of a chain, head first.
    static std::vector<std::string> chainOf(std::shared_ptr<ZRMBaseLocale> link)
    {
        std::vector<std::string> names;
        for (; link; link = link->nextLocale()) {
            // A link that is not a table is an instance of the base class, which has no strings of
            // its own. The marker makes that visible in the expected chains.
            auto* table = dynamic_cast<ZRMLocale*>(link.get());
            names.push_back(table ? table->identifier() : "(bare)");
        }
        return names;
    }
    static void choose(std::vector<std::string> localizations, const std::string& locale,
        std::vector<std::string> languages = { "en" })
    {
        // The chain is built when first asked for, not here, so dropping it before the new inputs
        // are set is enough. No lookup may come between these lines, or it would fix a chain from
        // half-changed inputs.
        ZRMBaseLocale::resetSharedInstanceForTesting();
        ZRMBaseLocale::setPreferredLocalizationsForTesting(std::move(localizations));
        vyra::LocaleServices::setCurrentLocaleIdentifier(locale);
        vyra::LocaleServices::setPreferredLanguages(std::move(languages));
    }
};

}

TEST_F(ZRMLocaleTest, FortySevenTablesOf962Entries)
{
    EXPECT_EQ(kZRMEmbeddedTableCount, 47u);
    size_t entries = 0;
    std::set<std::string> kinds;
    for (auto* identifier : kIdentifiers) {
        SCOPED_TRACE(identifier);
        auto table = ZRMBaseLocale::localeForIdentifier(identifier);
        ASSERT_TRUE(table);
        ASSERT_TRUE(table->localeStrings());
        entries += table->localeStrings()->size();
        kinds.insert(std::string("ZRMLocale_") + identifier);
    }
    EXPECT_EQ(entries, 962u);
    auto registered = ZRMLocale::registeredKindNames();
    // Comparing sets works both ways: it catches a registered table missing from the list as well
    // as a listed one that is not registered.
    EXPECT_EQ(std::set<std::string>(registered.begin(), registered.end()), kinds);
    // Unknown and empty identifiers give null, not a default table.
    EXPECT_FALSE(ZRMBaseLocale::localeForIdentifier("xx"));
    EXPECT_FALSE(ZRMBaseLocale::localeForIdentifier(""));
}

TEST_F(ZRMLocaleTest, KeySets)
{
    auto keysOf = [](const char* identifier) {
        std::set<std::string> keys;
        auto table = ZRMBaseLocale::localeForIdentifier(identifier);
        for (auto& [key, value] : *table->localeStrings())
            keys.insert(key);
        return keys;
    };
    // Two tables serve as patterns for the rest. English has 21 keys and fr_CA 32; the other 45
    // tables must have exactly one of the two pattern sets. This agrees with the total of 962: 21
    // tables of 17 and 24 of 23 make 357 + 552 = 909, and 909 + 21 + 32 = 962.
    auto base17 = keysOf("ar");
    auto base23 = keysOf("cs");
    EXPECT_EQ(base17.size(), 17u);
    EXPECT_EQ(base23.size(), 23u);
    for (auto* identifier : kIdentifiers) {
        SCOPED_TRACE(identifier);
        auto keys = keysOf(identifier);
        std::string name = identifier;
        if (name == "English") {
            EXPECT_EQ(keys.size(), 21u);
            auto table = ZRMBaseLocale::localeForIdentifier(identifier);
            // In English each key is its own translation, so a hit in this table and a miss that
            // falls back to the key give the same text.
            for (auto& [key, value] : *table->localeStrings())
                EXPECT_EQ(key, value);
        } else if (name == "fr_CA") {
            EXPECT_EQ(keys.size(), 32u);
        } else {
            EXPECT_TRUE(keys == base17 || keys == base23);
        }
    }
    // The key ends in the single ellipsis character U+2026, so three full stops would not find it.
    EXPECT_TRUE(keysOf("English").count("Ombrid\u2026"));
    EXPECT_TRUE(keysOf("fr_CA").count("Production"));
}

TEST_F(ZRMLocaleTest, TellingRows)
{
    // These rows tell apart tables that are easily mixed up: pt and pt_PT differ here only in one
    // capital letter, and Danish and da are separate tables, the first holding English text for a
    // key that the second translates.
    struct Case {
        const char* table;
        const char* key;
        const char* value;
    } cases[] = {
        { "ar", "Sign In", "تسجيل الدخول" },
        { "Japanese", "Sign In", "サインイン" },
        { "pt", "Sign In", "Iniciar Sessão" },
        { "pt_PT", "Sign In", "Iniciar sessão" },
        { "zh_TW", "Sign In", "登入" },
        { "en_GB", "Password field is empty", "Please enter your password." },
        { "en_GB", "Authentication was canceled by user", "Authentication was canceled" },
        { "en_GB", "Vellor password", "Vellor Password" },
        { "Danish", "Invalid token data is returned by server", "There was an error logging in. Please try again." },
        { "da", "Invalid token data is returned by server", "Der opstod en fejl under log ind. Prøv igen." },
        { "da", "Authentication was canceled by user", "Godkendelse blev annulleret" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.key);
        EXPECT_EQ(ZRMBaseLocale::localeForIdentifier(c.table)->objectForKey(c.key), c.value);
    }
}

TEST_F(ZRMLocaleTest, Chains)
{
    // The first localization with a table sets the language, so xx is passed over for de. The
    // locale's region may put a regional table in front: pt-BR in pt_PT gives pt_PT and then
    // Portuguese, but in pt_AO just Portuguese. For zh_TW the preferred languages decide first and
    // the region second: en_CN without a Chinese preference gives zh_CN, while en_US gives a bare
    // link. A bare link also results when nothing matches.
    struct Case {
        const char* name;
        std::vector<std::string> localizations;
        const char* locale;
        std::vector<std::string> languages;
        std::vector<std::string> chain;
    } cases[] = {
        { "en in the US", { "en" }, "en_US", { "en" }, { "English" } },
        { "en in the UK", { "en" }, "en_GB", { "en" }, { "en_GB", "English" } },
        { "fr in Canada", { "fr" }, "fr_CA", { "fr" }, { "fr_CA", "French" } },
        { "da", { "da" }, "da_DK", { "da" }, { "Danish" } },
        { "pt in Brazil", { "pt-BR" }, "pt_BR", { "pt" }, { "pt_BR", "Portuguese" } },
        { "pt in Portugal", { "pt-BR" }, "pt_PT", { "pt" }, { "pt_PT", "Portuguese" } },
        { "pt elsewhere", { "pt-BR" }, "pt_AO", { "pt" }, { "Portuguese" } },
        { "zh-Hans in Taiwan", { "zh-Hans" }, "zh_TW", { "zh-Hans" }, { "zh_Hans_TW", "zh_Hans" } },
        { "zh-Hans in China", { "zh-Hans" }, "zh_CN", { "zh-Hans" }, { "zh_Hans" } },
        { "zh with zh-Hant preferred", { "zh_TW" }, "en_US", { "en", "zh-Hant" }, { "zh_Hant" } },
        { "zh with zh-HK preferred", { "zh_TW" }, "en_US", { "zh-HK" }, { "zh_HK" } },
        { "zh with zh-TW preferred", { "zh_TW" }, "en_US", { "zh-TW" }, { "zh_TW" } },
        { "zh without preference, China", { "zh_TW" }, "en_CN", { "en" }, { "zh_CN" } },
        { "zh without preference, Hong Kong", { "zh_TW" }, "en_HK", { "en" }, { "zh_HK" } },
        { "zh without preference, elsewhere", { "zh_TW" }, "en_US", { "en" }, { "(bare)" } },
        { "no table for the first", { "xx", "de" }, "de_DE", { "de" }, { "German" } },
        { "no table at all", { "xx" }, "en_US", { "en" }, { "(bare)" } },
        { "no localizations", {}, "en_US", { "en" }, { "(bare)" } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        choose(c.localizations, c.locale, c.languages);
        // Asking for the shared instance builds the chain from the inputs just set, so choose must
        // come first in each round.
        EXPECT_EQ(chainOf(ZRMBaseLocale::sharedInstance()), c.chain);
    }
}

TEST_F(ZRMLocaleTest, LookupsFollowTheChainAndEndInTheKey)
{
    choose({ "en" }, "en_GB");
    EXPECT_EQ(ZRMBaseLocale::localizedString("Password field is empty"), "Please enter your password.");
    auto oops = "Oops, an error occurred. Thanks for your patience, please try again later.";
    // The chain en_GB, English has no different wording for this text, so the lookup ends with the
    // key itself and never with an empty string.
    EXPECT_EQ(ZRMBaseLocale::localizedString(oops), oops);
    EXPECT_EQ(ZRMBaseLocale::localizedString("Response from server is malformed"), "Response from server is malformed");

    choose({ "en" }, "en_US");
    EXPECT_EQ(ZRMBaseLocale::localizedString("Password field is empty"), "Password field is empty");

    // fr_CA holds only the capitalized sample account name: the lower-case one comes from French.
    choose({ "fr" }, "fr_CA");
    auto chain = ZRMBaseLocale::sharedInstance();
    auto french = ZRMBaseLocale::localeForIdentifier("French");
    auto fr = ZRMBaseLocale::localeForIdentifier("fr_CA");
    std::string lowerSample;
    // The account name is found by its @ sign and by being absent from fr_CA, so the test need not
    // spell it out. If several keys fit, the last one is used.
    for (auto& [key, value] : *french->localeStrings()) {
        if (key.find('@') != std::string::npos && !fr->localeStrings()->count(key))
            lowerSample = key;
    }
    // Without this check an empty key could be looked up in both places and the comparison would
    // prove nothing.
    ASSERT_FALSE(lowerSample.empty());
    EXPECT_EQ(chain->objectForKey(lowerSample), french->objectForKey(lowerSample));
}

// The locale changes without a reset, and the British text must stay. A chain built afresh for
// en_US would return the key itself, as the test above shows, so a change of locale takes effect
// only after the shared instance is dropped.
TEST_F(ZRMLocaleTest, ChainIsChosenOnce)
{
    choose({ "en" }, "en_GB");
    EXPECT_EQ(ZRMBaseLocale::localizedString("Password field is empty"), "Please enter your password.");
    vyra::LocaleServices::setCurrentLocaleIdentifier("en_US");
    EXPECT_EQ(ZRMBaseLocale::localizedString("Password field is empty"), "Please enter your password.");
}
