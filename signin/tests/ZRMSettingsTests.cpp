/*
 * Checks the settings object: the addresses, links, names and default certificates it derives from
 * a realm, the values it keeps in its preferences domain, and the notices it sends to a delegate.
 * Realms are matched without regard to case, and an unknown realm has its own fallback in each
 * lookup. Writes raise a mark and are reported together on a later turn of the task environment,
 * so tests of notices have to run the loop. The external settings class is used throughout except
 * in the last test, which shows what the base class does without a domain.
 */
#include "SigninTestSupport.h"
#include "TestFactory.h"

#include "platform/runtime/TaskEnvironment.h"
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"

namespace {

// Counts its calls, which tells one combined notice from several separate ones.
class CountingDelegate : public ZRMSettingsDelegate {
public:
    void settingsDidChange(ZRMSettings&) override { ++m_notices; }
    int m_notices = 0;
};

class ZRMSettingsTest : public SigninTest {
protected:
    // Declared before the settings and so destroyed after them: settings with a notice still
    // pending go away while the environment exists.
    vyra::testing::TaskEnvironment m_environment;
    std::shared_ptr<ZRMExternalSettings> m_settings = std::make_shared<ZRMExternalSettings>();
};

}

TEST_F(ZRMSettingsTest, SharedInstanceNeedsARegisteredEngine)
{
    // The fixture builds settings but registers no factory, so the lookup gives null until the
    // next line; making a settings object is not enough to become the shared one.
    EXPECT_FALSE(ZRMSettings::sharedInstance());
    auto factory = TestFactory::registered();
    EXPECT_EQ(ZRMSettings::sharedInstance(), factory->m_settings);
}

TEST_F(ZRMSettingsTest, ServersAndLinksMatchUpperCasedRealms)
{
    auto production = ZRFDeployment::stringForKey(ZRFDeployment::kProductionServerKey);
    // With an empty host, expected and actual addresses would still agree, and the cases below
    // would prove nothing.
    ASSERT_FALSE(production.empty());
    // The fallbacks differ for an unknown realm: its server is the bare scheme with neither host
    // nor path, but its link is the production one.
    struct Case {
        const char* name;
        std::string realm;
        std::string server;
        std::string link;
    } cases[] = {
        { "production", kProductionRealm, "https://" + production + "/zrmob",
            ZRFDeployment::stringForKey(ZRFDeployment::kProductionOmbridLinkKey) },
        { "production in lower case", "production.tavrin", "https://" + production + "/zrmob",
            ZRFDeployment::stringForKey(ZRFDeployment::kProductionOmbridLinkKey) },
        { "old acceptance test", kAcceptanceTestRealm,
            "https://" + ZRFDeployment::stringForKey(ZRFDeployment::kAcceptanceTestServerKey) + "/zrmob",
            ZRFDeployment::stringForKey(ZRFDeployment::kAcceptanceTestOmbridLinkKey) },
        { "unknown realm", "ELSEWHERE", "https://",
            ZRFDeployment::stringForKey(ZRFDeployment::kProductionOmbridLinkKey) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(m_settings->serverForRealm(c.realm), c.server);
        EXPECT_EQ(m_settings->OmbridLinkForRealm(c.realm), c.link);
    }
    EXPECT_EQ(m_settings->serverForRealm(std::nullopt), std::nullopt);
    EXPECT_EQ(m_settings->authenticateURLStringForRealm(kProductionRealm),
        "https://" + production + "/zrmob/profileservice/authenticate");
    EXPECT_EQ(m_settings->verifyTicketURLStringForRealm(kProductionRealm),
        "https://" + production + "/zrmob/profileservice/validateserviceticket");
}

TEST_F(ZRMSettingsTest, LocalTestEndPointIsReachedOverTls)
{
    m_settings->setIsUsingLocalTestEndPoint(true);
    auto host = ZRFDeployment::stringForKey(ZRFDeployment::kDeveloperTestHostKey);
    // With the local end point switched on the realm no longer matters: even the unknown "ANY"
    // gets the same host and port, and the path lacks the "/zrmob" part used by the realm servers.
    for (auto* realm : { kProductionRealm, kAcceptanceTestNewRealm, "ANY" }) {
        SCOPED_TRACE(realm);
        EXPECT_EQ(
            m_settings->authenticateURLStringForRealm(realm), "https://" + host + ":14277/profileservice/authenticate");
    }
}

TEST_F(ZRMSettingsTest, RealmNamesComeThroughTheStringTables)
{
    // The locale object and its preferred languages are shared by the whole process. It is reset
    // so that the names are looked up afresh in English, and the preference is withdrawn and the
    // object reset again at the end for the tests that follow.
    ZRMBaseLocale::resetSharedInstanceForTesting();
    ZRMBaseLocale::setPreferredLocalizationsForTesting(std::vector<std::string> { "en" });
    auto names = m_settings->realmNames();
    EXPECT_EQ(names.at(kProductionRealm), "Production");
    EXPECT_EQ(names.at(kAcceptanceTestRealm), "Acceptance Test (Old)");
    EXPECT_EQ(m_settings->realmShortNames().at(kAcceptanceTestNewRealm), "UAT");
    EXPECT_FALSE(names.count(kNewFeaturesDevelopmentRealm));
    ZRMBaseLocale::setPreferredLocalizationsForTesting(std::nullopt);
    ZRMBaseLocale::resetSharedInstanceForTesting();
}

TEST_F(ZRMSettingsTest, DefaultCertificates)
{
    auto production = ZRFDeployment::stringForKey(ZRFDeployment::kProductionCertificateKey);
    auto other = ZRFDeployment::stringForKey(ZRFDeployment::kNonProductionCertificateKey);
    // If both certificates were the same, the checks below could not tell which one had been
    // chosen.
    ASSERT_NE(production, other);
    EXPECT_EQ(m_settings->defaultPublicKeyStringForRealm(kProductionRealm), production);
    EXPECT_EQ(m_settings->defaultPublicKeyStringForRealm("production.tavrin"), production);
    EXPECT_EQ(m_settings->defaultPublicKeyStringForRealm(kAcceptanceTestRealm), other);
    // An unknown realm falls to the non-production certificate, whereas its link, tested above,
    // falls to production.
    EXPECT_EQ(m_settings->defaultPublicKeyStringForRealm("NOWHERE"), other);
}

TEST_F(ZRMSettingsTest, ValuesLiveInTheLibraryDomain)
{
    m_settings->setRecentUserName(std::string("recent"));
    m_settings->setDefaultUserName(std::string("default"));
    m_settings->setLogLevel(4);
    m_settings->setPublicKeyCertificateNameForRealm(std::string("Cert"), kProductionRealm);
    m_settings->setPublicKeyVersionForRealm(std::string("3"), kProductionRealm);
    EXPECT_EQ(m_settings->recentUserName(), std::optional<std::string>("recent"));
    EXPECT_EQ(m_settings->defaultUserName(), std::optional<std::string>("default"));
    EXPECT_EQ(m_settings->logLevel(), 4u);
    // The level is not only stored: the log function reads the same value.
    EXPECT_EQ(ZRFLogSettingsGetLevel(), 4u);
    auto all = m_settings->allValues();
    // Keys that belong to a realm are a prefix, a hyphen and the realm name. The literal texts pin
    // the stored names, since renaming a key would leave values already saved under the old name
    // unread.
    EXPECT_EQ(all.at("PublicKeyCertificateNameKey-PRODUCTION.TAVRIN"), vyra::Value("Cert"));
    EXPECT_EQ(all.at("ZRMDSKeyVersionKey-PRODUCTION.TAVRIN"), vyra::Value("3"));
    EXPECT_EQ(all.at("ZRMRecentUserName"), vyra::Value("recent"));
    EXPECT_EQ(all.at("ZRCDefaultUserName"), vyra::Value("default"));
    m_settings->setRecentUserName(std::nullopt);
    EXPECT_EQ(m_settings->recentUserName(), std::nullopt);
    // The call replaces the whole domain and does not merge, so an empty dictionary removes the
    // six values written above or whatever is left of them.
    m_settings->setAllValues({});
    EXPECT_TRUE(m_settings->allValues().empty());
    m_settings->setAllValues({ { "A", vyra::Value(1) } });
    m_settings->purgeAllValues();
    EXPECT_TRUE(m_settings->allValues().empty());
}

TEST_F(ZRMSettingsTest, ThreeWritesGiveOneNoticeOnTheNextTurn)
{
    auto delegate = std::make_shared<CountingDelegate>();
    m_settings->setDelegate(delegate);
    m_settings->setRecentUserName(std::string("a"));
    m_settings->setDefaultUserName(std::string("b"));
    m_settings->setLogLevel(3);
    // The writes so far have only raised the mark. The delegate hears nothing until the loop runs,
    // and then once for all three.
    EXPECT_EQ(delegate->m_notices, 0);
    EXPECT_TRUE(m_settings->shouldNotifyDelegate());
    m_environment.runUntilIdle();
    EXPECT_EQ(delegate->m_notices, 1);
    EXPECT_FALSE(m_settings->shouldNotifyDelegate());
    // Delivery lowered the mark, so this write starts a new round and the count goes from 1 to 2.
    m_settings->setLogLevel(2);
    m_environment.runUntilIdle();
    EXPECT_EQ(delegate->m_notices, 2);
}

TEST_F(ZRMSettingsTest, WithoutDelegateTheMarkIsClearedAnyway)
{
    m_settings->setLogLevel(3);
    m_environment.runUntilIdle();
    EXPECT_FALSE(m_settings->shouldNotifyDelegate());
    // Settings that go away before the turn cancel their notice.
    auto delegate = std::make_shared<CountingDelegate>();
    auto doomed = std::make_shared<ZRMExternalSettings>();
    doomed->setDelegate(delegate);
    doomed->setLogLevel(1);
    // The test still holds the delegate, so a count of 0 shows that the notice itself was dropped,
    // not that its receiver had gone.
    doomed.reset();
    m_environment.runUntilIdle();
    EXPECT_EQ(delegate->m_notices, 0);
}

TEST_F(ZRMSettingsTest, BaseSettingsHaveNoDomain)
{
    auto base = std::make_shared<ZRMSettings>();
    // With no domain to write to, the value is lost without an error and reads back as absent.
    base->setRecentUserName(std::string("x"));
    EXPECT_EQ(base->recentUserName(), std::nullopt);
    EXPECT_EQ(base->authenticateURLStringForRealm("R"),
        std::optional<std::string>("https:///plist/profileservice/authenticate"));
}
