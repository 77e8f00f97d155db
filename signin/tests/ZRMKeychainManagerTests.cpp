/*
 * Checks storing, finding and removing keychain items through a manager, and the item description
 * that serves as both the item to store and the search query. The fixture writes an entitlements
 * file for a made-up main bundle and limits which access groups the item store accepts, which
 * together decide where a shared item ends up. Results are checked by searching for the item again
 * and by reading the console log. Bundle and group limit are process-wide, so TearDown clears
 * them.
 */
#include "SigninTestSupport.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/security/CertificateTrust.h"
#include "platform/security/CertificateTrustTestAuthority.h"
#include "platform/security/SecretItemStore.h"
#include "signin/Mobile/Common/Sources/ZRMKeychainManager.h"

using vyra::SecretItemStore;

namespace {

// Names a universal access group, so sharing tries that group first. The plain manager is used
// where this step should not happen.
class UniversalKeychain : public ZRMKeychainManager {
public:
    std::optional<std::string> universalAccessGroup() override { return std::string("group.universal"); }
};

class ZRMKeychainManagerTest : public SigninTest {
protected:
    void SetUp() override
    {
        SigninTest::SetUp();
        // Several tests look for console lines, so the log level is set before any of them starts.
        storeLibraryValue(kZRFLogPreferencesKeyLogLevel, vyra::Value(5));
    }
    void TearDown() override
    {
        vyra::ResourceBundle::setMainBundle(nullptr);
        // Clearing the limit with nullopt differs from setting an empty list: with an empty list
        // the tests below see both group.universal and group.app refused.
        SecretItemStore::setProgramAccessGroups(std::nullopt);
        SigninTest::TearDown();
    }
    // A main bundle whose entitlements name these access groups.
    void entitle(const std::vector<std::string>& groups)
    {
        // Folder and file name are the same on each call, so a later call replaces the earlier
        // entitlements. An empty list still writes the key, with an empty array. Group names go
        // into the XML unescaped and must not contain markup characters. A failed ASSERT here
        // leaves only this helper, not the calling test.
        auto folder = vyra::ContainerPaths::ensureDirectory(m_root.path() / "Test.app");
        std::string plist = "<plist version=\"1.0\"><dict><key>keychain-access-groups</key><array>";
        for (auto& group : groups)
            plist += "<string>" + group + "</string>";
        plist += "</array></dict></plist>";
        ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(folder / "Entitlements.plist", plist).ok());
        vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(folder));
    }
    // Items differ only by account and share one service, so a query without an account matches
    // them all. The value spells "secret", the word later searched for in the log.
    static ZRMKeychainItemInfo password(const char* account)
    {
        ZRMKeychainItemInfo info;
        info.setClassCode(std::string(SecretItemStore::kClassGenericPassword));
        info.setService(std::string("tavrin"));
        info.setAccount(std::string(account));
        info.setValueData(vyra::Data { 's', 'e', 'c', 'r', 'e', 't' });
        return info;
    }
    static std::optional<std::string> storedGroup(const char* account)
    {
        ZRMKeychainManager manager;
        auto query = password(account);
        // The value is taken out so that the search goes by class, service and account alone.
        query.attributeDictionary().erase(SecretItemStore::kData);
        auto found = manager.searchItemWithInfo(query);
        auto* record = std::get_if<ZRMKeychainManager::Record>(&found);
        // Three outcomes must stay apart: a group name, nullopt for an item stored without a
        // group, and the marker text when no single record came back.
        return record ? (*record)->accessGroup() : std::optional<std::string>("<none found>");
    }
};

}

TEST_F(ZRMKeychainManagerTest, ItemInfoProperties)
{
    ZRMKeychainItemInfo info;
    EXPECT_FALSE(info.isInvisible());
    EXPECT_EQ(info.creator(), 0u);
    EXPECT_EQ(info.returnLimit(), 1u);
    // The limit "all" is kept as a word in the attributes but read back as the largest 32-bit
    // number, so callers can treat it as a count.
    info.setReturnLimit(ZRMKeychainItemInfo::kReturnLimitAll);
    EXPECT_EQ(info.returnLimit(), 0xFFFFFFFFu);
    EXPECT_EQ(info.attributes().at(ZRMKeychainItemInfo::kMatchLimitKey), vyra::Value("all"));
    info.setReturnLimit(7);
    EXPECT_EQ(info.returnLimit(), 7u);
    info.setGenericString(std::string("text"));
    EXPECT_EQ(info.generic(), vyra::Value(vyra::Data { 't', 'e', 'x', 't' }));
    // The setter stores text as bytes, yet the getter must also accept a plain string, as an item
    // written by another program may hold one.
    info.attributeDictionary()[SecretItemStore::kGeneric] = vyra::Value("stored by others");
    EXPECT_EQ(info.genericString(), std::optional<std::string>("stored by others"));
    info.setApplicationTagString(std::string("tag"));
    EXPECT_EQ(info.applicationTag(), (vyra::Data { 't', 'a', 'g' }));
    info.setAccessGroup(std::string("g"));
    // Clearing differs by property: nullopt removes the access group, while for the label it is
    // ignored and the old text stays.
    info.setAccessGroup(std::nullopt);
    EXPECT_FALSE(info.attributes().count(SecretItemStore::kAccessGroup));
    info.setLabel(std::string("L"));
    info.setLabel(std::nullopt);
    EXPECT_EQ(info.label(), std::optional<std::string>("L"));
    auto copy = info.copy();
    copy->setLabel(std::string("M"));
    EXPECT_EQ(info.label(), std::optional<std::string>("L"));
    EXPECT_FALSE(ZRMKeychainItemInfo::keychainItemInfoWithAttributes(nullptr));
}

// The group is entitled and asked for by name, yet sharing through the plain manager stores the
// item without one. The nullopt expected here means the item was found and has no group.
TEST_F(ZRMKeychainManagerTest, SharingInThisClassDropsTheAccessGroup)
{
    entitle({ "group.app" });
    ZRMKeychainManager manager;
    auto info = password("one");
    info.setAccessGroup(std::string("group.app"));
    EXPECT_EQ(manager.storeItemWithInfo(info, true, nullptr), 0);
    EXPECT_EQ(storedGroup("one"), std::nullopt);
}

TEST_F(ZRMKeychainManagerTest, RefusedGroupsAreRetriedWithTheEntitledOneThenWithout)
{
    // The first attempt goes to group.universal and is refused in each case. If group.app is
    // entitled and allowed, the second attempt succeeds there; if it is entitled but refused, a
    // third goes without a group. With no entitlements there is no group to try second, and the
    // item is again stored without one.
    struct Case {
        const char* name;
        std::vector<std::string> entitled;
        std::vector<std::string> allowed;
        std::optional<std::string> group;
        const char* line;
    } cases[] = {
        { "second attempt with the entitled group", { "group.app" }, { "group.app" }, "group.app",
            "Successfully stored info to access group group.app" },
        { "third attempt without a group", { "group.app" }, {}, std::nullopt,
            "Trying to store item to access group = (null) (without access group)" },
        { "no entitlements", {}, {}, std::nullopt,
            "Failed to resolve access application group. SSO between applications not available." },
    };
    int index = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines left from the case before could satisfy the checks below, so the log starts empty
        // each time. The numbered account likewise keeps each case's item apart.
        vyra::SystemConsoleLog::clearRecentLines();
        entitle(c.entitled);
        SecretItemStore::setProgramAccessGroups(c.allowed);
        UniversalKeychain manager;
        auto account = "account" + std::to_string(index++);
        auto info = password(account.c_str());
        EXPECT_EQ(manager.storeItemWithInfo(info, true, nullptr), 0);
        EXPECT_TRUE(logged("Failed to add info to group.universal access group"));
        EXPECT_TRUE(logged(c.line));
        EXPECT_EQ(storedGroup(account.c_str()), c.group);
    }
    // Without sharing a refusal is final.
    UniversalKeychain manager;
    // The empty list of allowed groups from the last case is still in force, which is why this
    // store is refused.
    auto info = password("unshared");
    info.setAccessGroup(std::string("group.universal"));
    EXPECT_EQ(manager.storeItemWithInfo(info, false, nullptr), SecretItemStore::kNoAccessForItem);
}

TEST_F(ZRMKeychainManagerTest, SearchAndRemove)
{
    ZRMKeychainManager manager;
    auto first = password("a"), second = password("b");
    ASSERT_EQ(manager.storeItemWithInfo(first, false, nullptr), 0);
    ASSERT_EQ(manager.storeItemWithInfo(second, false, nullptr), 0);

    // Finding nothing is an ordinary result: the variant holds monostate and the log has a plain
    // line, not an error.
    ZRMKeychainItemInfo nothing;
    nothing.setClassCode(std::string(SecretItemStore::kClassGenericPassword));
    nothing.setService(std::string("elsewhere"));
    vyra::SystemConsoleLog::clearRecentLines();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(manager.searchItemWithInfo(nothing)));
    EXPECT_TRUE(logged("Item not found in the keychain"));
    EXPECT_FALSE(logged("ERROR:"));

    ZRMKeychainItemInfo all;
    all.setClassCode(std::string(SecretItemStore::kClassGenericPassword));
    all.setService(std::string("tavrin"));
    all.setReturnLimit(ZRMKeychainItemInfo::kReturnLimitAll);
    auto found = manager.searchItemWithInfo(all);
    ASSERT_TRUE(std::holds_alternative<std::vector<ZRMKeychainManager::Record>>(found));
    // The result's type follows the limit: asking for all gives a vector, while storedGroup, with
    // the default limit of 1, gets a single record.
    EXPECT_EQ(std::get<std::vector<ZRMKeychainManager::Record>>(found).size(), 2u);
    EXPECT_TRUE(all.returnAttributes());
    // Secrets stay out of the log.
    manager.dumpResults(found, true);
    EXPECT_TRUE(logged("FOUND 2 ITEMS"));
    EXPECT_FALSE(logged("secret"));

    ZRMKeychainItemInfo query;
    query.setClassCode(std::string(SecretItemStore::kClassGenericPassword));
    query.setService(std::string("tavrin"));
    // The query names no account, so both items go, although its own limit reads 1. The search for
    // all then comes back empty.
    EXPECT_TRUE(manager.removeItemWithInfo(query));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(manager.searchItemWithInfo(all)));
    // Removing what is not there is a success too.
    EXPECT_TRUE(manager.removeItemWithInfo(query));
}
