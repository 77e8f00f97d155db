#include "platform/foundation/ContainerPaths.h"
#include "platform/security/SecretItemStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using vyra::Data;
using vyra::Dictionary;
using vyra::SecretItemStore;
using vyra::Value;

namespace {

Data bytes(const std::string& text)
{
    return Data(text.begin(), text.end());
}

Dictionary password(const char* service, const char* account, const char* secret, const char* label = "Label")
{
    return { { SecretItemStore::kClass, Value(SecretItemStore::kClassGenericPassword) },
        { SecretItemStore::kService, Value(service) }, { SecretItemStore::kAccount, Value(account) },
        { SecretItemStore::kLabel, Value(label) }, { SecretItemStore::kData, Value(bytes(secret)) } };
}

Dictionary query(const char* service, const char* account = nullptr)
{
    Dictionary found { { SecretItemStore::kClass, Value(SecretItemStore::kClassGenericPassword) },
        { SecretItemStore::kService, Value(service) } };
    if (account)
        found[SecretItemStore::kAccount] = Value(account);
    return found;
}

class SecretItemStoreTest : public ::testing::Test {
protected:
    std::string secretOf(const Dictionary& match)
    {
        std::vector<Dictionary> results;
        if (store().copyMatching(match, { .data = true }, results) != SecretItemStore::kSuccess)
            return "<none>";
        auto& data = results.front().at(SecretItemStore::kData).data();
        return std::string(data.begin(), data.end());
    }
    SecretItemStore& store() { return SecretItemStore::shared(); }
    std::filesystem::path folder() { return vyra::ContainerPaths::root() / "var/vyra/secrets"; }

    vyra::testing::ScopedRoot m_root;
};

}

TEST_F(SecretItemStoreTest, AddCopyUpdateDelete)
{
    EXPECT_EQ(store().add(password("svc", "alice", "one")), SecretItemStore::kSuccess);
    EXPECT_EQ(store().add(password("svc", "bob", "two")), SecretItemStore::kSuccess);
    EXPECT_EQ(store().add(password("svc", "alice", "again", "Other label")), SecretItemStore::kDuplicateItem);
    EXPECT_EQ(store().add({ { SecretItemStore::kService, Value("no class") } }), SecretItemStore::kParam);

    EXPECT_EQ(secretOf(query("svc", "alice")), "one");
    std::vector<Dictionary> results;
    EXPECT_EQ(
        store().copyMatching(query("svc"), { .attributes = true, .all = true }, results), SecretItemStore::kSuccess);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].contains(SecretItemStore::kData)) << "attributes only";
    EXPECT_EQ(results[0].at(SecretItemStore::kLabel), Value("Label"));
    EXPECT_EQ(store().copyMatching(query("svc"), { .data = true }, results), SecretItemStore::kSuccess);
    EXPECT_EQ(results.size(), 1u) << "a limit of one";
    EXPECT_EQ(store().copyMatching(query("other"), { .data = true }, results), SecretItemStore::kItemNotFound);
    EXPECT_TRUE(results.empty());

    // Found by class, service and account whatever label it was written with.
    EXPECT_EQ(store().update(query("svc", "alice"),
                  { { SecretItemStore::kData, Value(bytes("new")) }, { SecretItemStore::kLabel, Value("Étiquette") } }),
        SecretItemStore::kSuccess);
    EXPECT_EQ(secretOf(query("svc", "alice")), "new");
    EXPECT_EQ(store().update(query("svc", "alice"), { { SecretItemStore::kAccount, Value("bob") } }),
        SecretItemStore::kDuplicateItem);
    EXPECT_EQ(secretOf(query("svc", "bob")), "two") << "the refused update changed nothing";
    EXPECT_EQ(
        store().update(query("none"), { { SecretItemStore::kLabel, Value("x") } }), SecretItemStore::kItemNotFound);

    EXPECT_EQ(store().remove(query("svc", "alice")), SecretItemStore::kSuccess);
    EXPECT_EQ(store().remove(query("svc", "alice")), SecretItemStore::kItemNotFound);
    EXPECT_EQ(secretOf(query("svc", "alice")), "<none>");
    EXPECT_EQ(secretOf(query("svc")), "two");
}

TEST_F(SecretItemStoreTest, EncryptedAtRestWithAPrivateKey)
{
    ASSERT_EQ(store().add(password("svc", "alice", "plain-secret-text")), SecretItemStore::kSuccess);
    std::ifstream in(folder() / "items", std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("plain-secret-text"), std::string::npos);
    EXPECT_EQ(stored.find("alice"), std::string::npos) << "attributes are sealed too";
    struct stat info { };
    ASSERT_EQ(::stat((folder() / "key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Another store on the same folder (a relaunch) reads the items.
    SecretItemStore again(folder());
    std::vector<Dictionary> results;
    EXPECT_EQ(again.copyMatching(query("svc"), { .data = true }, results), SecretItemStore::kSuccess);

    // A changed byte fails the seal: an error, never a wrong secret.
    stored[stored.size() / 2] ^= 1;
    std::ofstream(folder() / "items", std::ios::binary | std::ios::trunc) << stored;
    EXPECT_EQ(again.copyMatching(query("svc"), { .data = true }, results), SecretItemStore::kDecode);
    EXPECT_EQ(again.add(password("svc", "carol", "x")), SecretItemStore::kDecode) << "nothing overwritten";
}
