/*
 * Checks the feedback settings: what each environment selects, the registered defaults, the OS
 * version texts, the log level and line format, and what the network log redacts. Tests store a
 * default and then ask for the derived value. The environment and version texts are cached at the
 * first ask, so a test that needs a second answer calls resetCachedValues() in between. The
 * fixture does the same around each test, so no test sees another's values.
 */
#include "feedback/core/settings/PLXDeployment.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "feedback/core/settings/uPLXNetworkLogger.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <gtest/gtest.h>

#include <regex>

using vyra::Value;

namespace {

class FeedbackSettingsTest : public ::testing::Test {
protected:
    FeedbackSettingsTest()
    {
        // The main bundle is shared by the process, so the destructor puts this one back for
        // whatever test runs next.
        m_previousBundle = vyra::ResourceBundle::mainBundle();
        vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(PLEXA_RESOURCE_DIR));
        vyra::PrefsDomainStore::setApplicationDomain("com.quelm.ondrel.Plexa");
        PLXSharedConstants::resetCachedValues();
    }
    ~FeedbackSettingsTest() override
    {
        PLXSharedConstants::resetCachedValues();
        vyra::ResourceBundle::setMainBundle(m_previousBundle);
    }
    // The ASSERT returns from this helper only: a failed write fails the test, but the calling
    // test still runs on.
    void setDefault(const char* key, Value value)
    {
        ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setObjectForKey(value, key).ok());
    }

    // As a member, the root is in place before the constructor body stores anything, and it
    // outlives the destructor body.
    vyra::testing::ScopedRoot m_root;
    vyra::ResourceBundlePtr m_previousBundle;
};

}

TEST_F(FeedbackSettingsTest, EnvironmentsAndWhatTheySelect)
{
    struct Case {
        Value text;
        PLXEnvironment environment;
        const char* url;
        const char* realm;
        const char* cookie;
        int64_t appID;
        const char* portal;
    } cases[] = {
        { Value(), PLXEnvironmentProduction, "https://feedback.quelm.test/", "PRODUCTION.TAVRIN", "myzrinfo", 3464,
            "https://feedback.quelm.test/sp" },
        { Value("Production"), PLXEnvironmentProduction, "https://feedback.quelm.test/", "PRODUCTION.TAVRIN",
            "myzrinfo", 3464, "https://feedback.quelm.test/sp" },
        { Value("internalProduction"), PLXEnvironmentInternalProduction, "https://feedback-internal.quelm.test/",
            "PRODUCTION.TAVRIN", "myzrinfo", 3464, "https://feedback-internal.quelm.test/sp" },
        { Value("staging"), PLXEnvironmentStaging, "https://feedback-staging.quelm.test/", "UAT.TAVRIN", "myzrinfo-uat",
            1912, "https://feedback-staging.quelm.test/sp" },
        { Value("development"), PLXEnvironmentDevelopment, "http://localhost:3000/feedback", "UAT.TAVRIN",
            "myzrinfo-uat", 1912, "http://localhost:3000/feedback/sp" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text.toString("none"));
        // Without this, each row after the first would get the environment cached by the row
        // before it.
        PLXSharedConstants::resetCachedValues();
        ASSERT_TRUE(vyra::PrefsDomainStore::standard()->setObjectForKey(c.text, PLXEnvironmentKey).ok());
        EXPECT_EQ(PLXSharedConstants::environment(), c.environment);
        EXPECT_EQ(PLXSharedConstants::ondrelURL().value_or("none"), c.url);
        EXPECT_EQ(PLXSharedConstants::seedPortalURL().value_or("none"), c.portal);
        EXPECT_EQ(PLXSharedConstants::DSAuthRequestRealm(), c.realm);
        EXPECT_EQ(PLXSharedConstants::DSCookieName(), c.cookie);
        EXPECT_EQ(uPLXConstants::DSAuthAppID(), c.appID);
        // Only the length is compared, so a failure prints a number and not the key.
        EXPECT_EQ(uPLXConstants::DSAuthAppKey().size(), 64u);
    }
    // Fixed for the process: a later change shows only after a restart.
    setDefault(PLXEnvironmentKey, Value("production"));
    // The loop's last row left development cached, and nothing has reset it since.
    EXPECT_EQ(PLXSharedConstants::environment(), PLXEnvironmentDevelopment);
}

TEST_F(FeedbackSettingsTest, TheDeploymentCanBeOverriddenAndABadDevelopmentHostGivesNoURL)
{
    // The override has its own domain, apart from the application defaults that setDefault()
    // writes. No environment is stored here, so production applies and its host key is the one
    // that counts.
    auto overrides = vyra::PrefsDomainStore::forDomain(PLXDeployment::kOverrideDomain);
    ASSERT_TRUE(overrides->setObjectForKey(Value("https://127.0.0.1:8443"), PLXDeployment::kProductionHostKey).ok());
    EXPECT_EQ(PLXSharedConstants::ondrelURL().value_or("none"), "https://127.0.0.1:8443/");
    EXPECT_EQ(PLXSharedConstants::seedPortalURL().value_or("none"), "https://127.0.0.1:8443/sp");

    // The asks above have cached production; the development default would go unseen without a
    // reset.
    PLXSharedConstants::resetCachedValues();
    setDefault(PLXEnvironmentKey, Value("development"));
    setDefault(PLXDevelopmentHostKey, Value("not a url"));
    // A host that cannot be parsed gives no URL at all, rather than falling back to another host,
    // and the portal URL goes with it.
    EXPECT_FALSE(PLXSharedConstants::ondrelURL());
    EXPECT_FALSE(PLXSharedConstants::seedPortalURL());
}

TEST_F(FeedbackSettingsTest, RegisteredDefaultsAndAppValues)
{
    PLXSharedConstants::initialize();
    auto defaults = vyra::PrefsDomainStore::standard();
    EXPECT_EQ(defaults->stringForKey(PLXEnvironmentKey).value_or(""), "production");
    EXPECT_TRUE(defaults->boolForKey(PLXWebViewOverrideKey));
    EXPECT_FALSE(defaults->boolForKey(PLXShowFormsCountKey));
    // The log level is registered without a default, so an unset level can be told from a stored
    // one.
    EXPECT_FALSE(defaults->hasValueForKey(PLXLogLevelKey));
    auto tint = uPLXConstants::tintColor();
    // The components are fractions of 255: 151, 70 and 222. The tolerance covers their rounding to
    // six digits.
    EXPECT_NEAR(tint.red, 0.592157, 1e-6);
    EXPECT_NEAR(tint.green, 0.274510, 1e-6);
    EXPECT_NEAR(tint.blue, 0.870588, 1e-6);
    EXPECT_EQ(uPLXConstants::currentVyraLegalVersion(), 5);
    ASSERT_TRUE(uPLXConstants::currentVyraLegalDoc());
    EXPECT_EQ(uPLXConstants::currentVyraLegalDoc()->filename(), "EA1124_Plexa_Temp.rtf");
}

TEST_F(FeedbackSettingsTest, SystemVersionTexts)
{
    ASSERT_TRUE(vyra::DeviceInfo::setBuildVersion("14B72").ok());
    ASSERT_TRUE(vyra::DeviceInfo::setProductVersion("9.1").ok());
    EXPECT_EQ(PLXSharedConstants::swVers(), "14B72");
    EXPECT_EQ(PLXSharedConstants::productVersion().value_or("none"), "9.1");

    PLXSharedConstants::resetCachedValues();
    // The build override wins over the "14B72" that DeviceInfo still holds.
    setDefault(PLXBuildOverrideKey, Value("77Z999"));
    EXPECT_EQ(PLXSharedConstants::swVers(), "77Z999");
    // The override leaves the product version unset, so each ask derives again (and stays without one).
    EXPECT_FALSE(PLXSharedConstants::productVersion());
}

TEST_F(FeedbackSettingsTest, LogLevelsAndTheLine)
{
    // A message kind is on when the level is above its threshold: error 0, warn 1, info 2, debug
    // 3. Level 2 thus lets through warnings and errors, while unset and -1 let through nothing.
    struct Case {
        Value level;
        bool debug, info, warn, error;
    } cases[] = {
        { Value(), false, false, false, false },
        { Value(int64_t(-1)), false, false, false, false },
        { Value(int64_t(1)), false, false, false, true },
        { Value(int64_t(2)), false, false, true, true },
        { Value(int64_t(4)), true, true, true, true },
    };
    // The cache is not reset between rows, so the level must be read afresh at each ask.
    for (auto& c : cases) {
        SCOPED_TRACE(c.level.toString("unset"));
        setDefault(PLXLogLevelKey, c.level);
        auto level = PLXLog::logLevel();
        EXPECT_EQ(level > 3, c.debug);
        EXPECT_EQ(level > 2, c.info);
        EXPECT_EQ(level > 1, c.warn);
        EXPECT_EQ(level > 0, c.error);
    }
    // A C++ signature is cut down to class and method: return type, "static", outer namespace and
    // arguments go. Text already in bracket form passes unchanged, and a function without a class
    // gives "Unknown".
    EXPECT_EQ(
        PLXLog::lineBody("void PLXData::saveToStore(std::string*)", "saved"), "PLX: -[PLXData saveToStore] - saved");
    EXPECT_EQ(PLXLog::lineBody("-[PLXLoginManager logIn:]", "x"), "PLX: -[PLXLoginManager logIn:] - x");
    EXPECT_EQ(PLXLog::methodName("int main()"), "Unknown");
    EXPECT_EQ(PLXLog::methodName("static void plx::PLXLoginManager::start()"), "-[PLXLoginManager start]");
}

TEST_F(FeedbackSettingsTest, NetworkLogEntries)
{
    std::string body = R"({"device_token":"secret-1","user":{"token":"secret-2","name":"ann"}})";
    vyra::Data data(body.begin(), body.end());
    // The spam key decides whether there is an entry; the data key only adds the body to it. Data
    // alone therefore still gives none.
    EXPECT_FALSE(uPLXNetworkLogger::entryForRequest("https://h/sp/x", "GET", data, std::nullopt));
    setDefault(PLXNetworkLoggerDataKey, Value(true));
    EXPECT_FALSE(uPLXNetworkLogger::entryForRequest("https://h/sp/x", "GET", data, std::nullopt));

    setDefault(PLXNetworkLoggerSpamKey, Value(true));
    auto entry = uPLXNetworkLogger::entryForRequest("https://h/sp/x", "POST", data, std::nullopt);
    ASSERT_TRUE(entry);
    // Searching backwards from position 0 can match only there, which makes this a "starts with"
    // check.
    EXPECT_EQ(entry->rfind("\n(" + uPLXNetworkLogger::buildTime() + ") POST: https://h/sp/x \n", 0), 0u);
    // Both tokens contain "secret", so one search covers the top-level and the nested one.
    EXPECT_EQ(entry->find("secret"), std::string::npos);
    EXPECT_NE(entry->find("\"<redacted>\""), std::string::npos);
    EXPECT_NE(entry->find("\"ann\""), std::string::npos);
    // Pretty-printed: one member a line.
    EXPECT_NE(entry->find("\n"), entry->rfind("\n"));

    // This is not JSON and cannot be parsed, so redaction has to work on the raw text and leave
    // the rest as it was.
    std::string broken = R"(oops "token": "secret-3", more)";
    auto text = uPLXNetworkLogger::formattedData(vyra::Data(broken.begin(), broken.end()), std::nullopt);
    EXPECT_EQ(text, R"(oops "token": "<redacted>", more)");

    setDefault(PLXNetworkLoggerDataKey, Value(false));
    entry = uPLXNetworkLogger::entryForRequest("https://h/sp/x", "GET", data, std::nullopt);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry, "\n(" + uPLXNetworkLogger::buildTime() + ") GET: https://h/sp/x \n\n");
}

TEST_F(FeedbackSettingsTest, TheAppKeysAreNeverLogged)
{
    setDefault(PLXLogLevelKey, Value(int64_t(4)));
    // At level 4 every kind of message is on, so a line that held the key would show up among the
    // recent ones.
    std::string key = uPLXConstants::DSAuthAppKey();
    ASSERT_EQ(key.size(), 64u);
    for (auto& line : vyra::SystemConsoleLog::recentLines(1000))
        EXPECT_EQ(line.find(key), std::string::npos);
}
