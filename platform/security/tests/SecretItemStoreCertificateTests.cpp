/*
 * Checks how the secret store treats certificate items and access groups. Each test gets its own
 * store in a folder below a scoped root, with "group.one" as the program's only access group from
 * set-up to tear-down. Certificates are self-signed during the test, and their raw bytes go into
 * add and are compared with what copyMatching hands back. The group list belongs to the store
 * class and not to one store, so changing it inside a test affects later calls on m_store too.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/security/CertificateTrust.h"
#include "platform/security/CertificateTrustTestAuthority.h"
#include "platform/security/SecretItemStore.h"

#include <gtest/gtest.h>

using vyra::Certificate;
using vyra::Dictionary;
using vyra::SecretItemStore;
using vyra::Value;

namespace {

class SecretItemStoreCertificateTest : public ::testing::Test {
protected:
    void SetUp() override { SecretItemStore::setProgramAccessGroups(std::vector<std::string> { "group.one" }); }
    // Clears the class-wide list, so the group does not carry over into tests that run later in
    // the same process.
    void TearDown() override { SecretItemStore::setProgramAccessGroups(std::nullopt); }

    static vyra::Data certificateData(const std::string& name)
    {
        return Certificate::createWithPem(vyra::testing::TestCertificateAuthority::selfSigned(name).certificatePem)
            ->data();
    }

    vyra::testing::ScopedRoot m_root;
    // Must stay below m_root: members are initialised in declaration order, and this path is built
    // from the root. Destruction runs the other way, so the store goes first.
    SecretItemStore m_store { m_root.path() / "secrets" };
};

}

TEST_F(SecretItemStoreCertificateTest, UnlabelledCertificateTakesItsSubjectSummary)
{
    auto first = certificateData("First Server");
    auto second = certificateData("Second Server");
    ASSERT_EQ(m_store.add({ { SecretItemStore::kClass, Value(SecretItemStore::kClassCertificate) },
                  { SecretItemStore::kValueRef, Value(first) } }),
        SecretItemStore::kSuccess);
    ASSERT_EQ(m_store.add({ { SecretItemStore::kClass, Value(SecretItemStore::kClassCertificate) },
                  { SecretItemStore::kValueRef, Value(second) }, { SecretItemStore::kLabel, Value("Own") } }),
        SecretItemStore::kSuccess);
    // Still a duplicate although neither add of this certificate gave a label. The second
    // certificate was accepted, so sharing the class alone is not enough to collide.
    EXPECT_EQ(m_store.add({ { SecretItemStore::kClass, Value(SecretItemStore::kClassCertificate) },
                  { SecretItemStore::kValueRef, Value(first) } }),
        SecretItemStore::kDuplicateItem);

    std::vector<Dictionary> found;
    SecretItemStore::ReturnOptions options;
    options.ref = true;
    options.persistentRef = true;
    // No add supplied this label, so a match means it was taken from the certificate's subject.
    ASSERT_EQ(m_store.copyMatching({ { SecretItemStore::kClass, Value(SecretItemStore::kClassCertificate) },
                                       { SecretItemStore::kLabel, Value("First Server") } },
                  options, found),
        SecretItemStore::kSuccess);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].at(SecretItemStore::kValueRef), Value(first));
    auto persistent = found[0].at(SecretItemStore::kPersistentRef);
    EXPECT_EQ(persistent.data().size(), 16u);

    // The persistent reference finds the item again.
    SecretItemStore::ReturnOptions attributes;
    attributes.attributes = true;
    // The reference is the whole query; not even the class is needed beside it.
    ASSERT_EQ(m_store.copyMatching({ { SecretItemStore::kPersistentRef, persistent } }, attributes, found),
        SecretItemStore::kSuccess);
    EXPECT_EQ(found[0].at(SecretItemStore::kLabel), Value("First Server"));
    // A label given to add wins over the subject: this certificate was made for "Second Server"
    // but is found as "Own".
    ASSERT_EQ(m_store.copyMatching({ { SecretItemStore::kLabel, Value("Own") } }, attributes, found),
        SecretItemStore::kSuccess);
}

TEST_F(SecretItemStoreCertificateTest, CertificateItemsMustHoldACertificate)
{
    // Bytes that do not parse as a certificate and a missing value get the same status.
    EXPECT_EQ(m_store.add({ { SecretItemStore::kClass, Value(SecretItemStore::kClassCertificate) },
                  { SecretItemStore::kValueRef, Value(vyra::Data { 1, 2, 3 }) } }),
        SecretItemStore::kParam);
    EXPECT_EQ(m_store.add({ { SecretItemStore::kClass, Value(SecretItemStore::kClassCertificate) } }),
        SecretItemStore::kParam);
}

TEST_F(SecretItemStoreCertificateTest, AccessGroupsOutsideTheEntitlementsAreRefused)
{
    // A null group leaves the attribute out altogether, which is a different request from naming a
    // group.
    auto item = [](const char* group) {
        Dictionary attributes { { SecretItemStore::kClass, Value(SecretItemStore::kClassGenericPassword) },
            { SecretItemStore::kService, Value("svc") }, { SecretItemStore::kData, Value(vyra::Data { 1 }) } };
        if (group)
            attributes[SecretItemStore::kAccessGroup] = Value(group);
        return attributes;
    };
    EXPECT_EQ(m_store.add(item("group.other")), SecretItemStore::kNoAccessForItem);
    EXPECT_EQ(m_store.add(item("group.one")), SecretItemStore::kSuccess);
    // Not a duplicate, though class and service equal those of the item just added; only the
    // absent group differs.
    EXPECT_EQ(m_store.add(item(nullptr)), SecretItemStore::kSuccess);
    // Without a program's own list, the main bundle's entitlements (none here) allow no group.
    SecretItemStore::setProgramAccessGroups(std::nullopt);
    // An equal item is already stored, yet the answer is the access refusal and not a duplicate.
    EXPECT_EQ(m_store.add(item("group.one")), SecretItemStore::kNoAccessForItem);
}
