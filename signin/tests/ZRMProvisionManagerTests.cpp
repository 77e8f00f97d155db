/*
 * Checks which public key and key version the provision manager gives for a realm: a stored
 * certificate issued under a realm anchor is used, while an unusable one gives way to the built-in
 * certificate and version "0". The fixture shares one certificate authority across the suite and
 * writes it as the realm anchor before each test, so certificates it issues are accepted while
 * they are valid. Keys are compared as public key bytes, and settings, keychain and cryptograph
 * are reached through the same registered factory as the manager. The closing tests cover the size
 * limits of the cryptograph and the life of the shared instances.
 */
#include "SigninTestSupport.h"
#include "TestFactory.h"

#include "platform/foundation/Base64.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/security/CertificateTrust.h"
#include "platform/security/CertificateTrustTestAuthority.h"
#include "platform/security/SecretItemStore.h"

using vyra::Certificate;
using vyra::testing::TestCertificateAuthority;

namespace {

// The factory is a member and so already registered when SetUp writes the anchors; the tests
// therefore rely on the anchors being read later than construction. The task environment is
// declared first, so it outlives the factory.
class ZRMProvisionManagerTest : public SigninTest {
protected:
    static void SetUpTestSuite() { s_ca = new TestCertificateAuthority("Test Realm Authority"); }
    static void TearDownTestSuite() { delete s_ca; }
    void SetUp() override
    {
        SigninTest::SetUp();
        // The realm anchors of this test's deployment: its own authority.
        auto anchor = Certificate::createWithPem(s_ca->certificatePem());
        // The anchor list is an array of Base64 texts made from the certificate's data, not from
        // its PEM text. A single element makes this authority the one anchor.
        auto overrides = vyra::PrefsDomainStore::forDomain(ZRFDeployment::kOverrideDomain);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with the
        // anchors missing.
        ASSERT_TRUE(
            overrides
                ->setObjectForKey(vyra::Value(vyra::Array { vyra::Value(vyra::Base64::encode(anchor->data())) }),
                    ZRFDeployment::kRealmAnchorsKey)
                .ok());
    }
    static vyra::Data keyOf(const std::shared_ptr<vyra::AsymmetricKey>& key)
    {
        // A missing key becomes empty data, so a comparison fails cleanly instead of dereferencing
        // null. Two missing keys would compare equal, though, so the first test asserts that the
        // production key is not empty.
        return key ? key->publicKeyData() : vyra::Data();
    }
    // Reads the fallback key straight from the default certificate, past any stored one, which
    // gives the tests a reference value that storing a certificate does not change.
    vyra::Data builtInKey(const std::string& realm)
    {
        auto certificate = m_factory->m_provision->defaultPublicKeyCertificateForRealm(realm);
        return certificate ? keyOf(vyra::AsymmetricKey::publicKeyOfCertificate(*certificate)) : vyra::Data();
    }

    static TestCertificateAuthority* s_ca;
    vyra::testing::TaskEnvironment m_environment;
    std::shared_ptr<TestFactory> m_factory = TestFactory::registered();
};

TestCertificateAuthority* ZRMProvisionManagerTest::s_ca = nullptr;

}

TEST_F(ZRMProvisionManagerTest, FreshInstallUsesTheBuiltInCertificateAndVersionZero)
{
    auto& provision = *m_factory->m_provision;
    auto production = builtInKey(kProductionRealm);
    ASSERT_FALSE(production.empty());
    EXPECT_EQ(keyOf(provision.publicKeyForRealm(kProductionRealm)), production);
    EXPECT_EQ(provision.publicKeyVersionForRealm(kProductionRealm), std::optional<std::string>("0"));
    // The lower-case production realm is production too; other realms take the other certificate.
    EXPECT_EQ(keyOf(provision.publicKeyForRealm("production.tavrin")), production);
    EXPECT_NE(keyOf(provision.publicKeyForRealm(kAcceptanceTestRealm)), production);
}

TEST_F(ZRMProvisionManagerTest, StoredCertificateAndVersionGoTogether)
{
    auto& provision = *m_factory->m_provision;
    auto certificate = Certificate::createWithPem(s_ca->issue("Realm Server").certificatePem);
    ASSERT_TRUE(provision.setPublicKeyWithCertificateVersionForRealm(*certificate, "3", kProductionRealm));
    // The settings remember the certificate by name, here the one passed to issue(). The
    // certificate itself lies in the secret item store, as the removal below shows.
    EXPECT_EQ(m_factory->m_settings->publicKeyCertificateNameForRealm(kProductionRealm),
        std::optional<std::string>("Realm Server"));
    EXPECT_EQ(keyOf(provision.publicKeyForRealm(kProductionRealm)),
        keyOf(vyra::AsymmetricKey::publicKeyOfCertificate(*certificate)));
    EXPECT_EQ(provision.publicKeyVersionForRealm(kProductionRealm), std::optional<std::string>("3"));

    // The item gone from the store: back to the built-in certificate and "0".
    ASSERT_EQ(vyra::SecretItemStore::shared().remove(
                  { { vyra::SecretItemStore::kClass, vyra::Value(vyra::SecretItemStore::kClassCertificate) } }),
        vyra::SecretItemStore::kSuccess);
    // Only the store was emptied, so no one has reset the "3" in the settings. The manager must
    // still answer "0", or the version would describe a different key from the one in use.
    EXPECT_EQ(provision.publicKeyVersionForRealm(kProductionRealm), std::optional<std::string>("0"));
    EXPECT_EQ(keyOf(provision.publicKeyForRealm(kProductionRealm)), builtInKey(kProductionRealm));
}

TEST_F(ZRMProvisionManagerTest, UntrustedStoredCertificateIsNotUsed)
{
    auto& provision = *m_factory->m_provision;
    // Each case fails for a different reason: no issuer but itself, a validity range that ended
    // before now (-30 to -1), or an issuer that is not the anchor.
    struct Case {
        const char* name;
        std::string pem;
    } cases[] = {
        { "self-signed", TestCertificateAuthority::selfSigned("Impostor").certificatePem },
        { "expired", s_ca->issue("Old Server", -30, -1).certificatePem },
        { "another authority", TestCertificateAuthority("Other").issue("Elsewhere").certificatePem },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto certificate = Certificate::createWithPem(c.pem);
        // Storing succeeds even for these certificates. Trust is judged when the key or version is
        // read, and a refusal there shows as the built-in key, version "0" and a log line.
        ASSERT_TRUE(provision.setPublicKeyWithCertificateVersionForRealm(*certificate, "5", kAcceptanceTestRealm));
        EXPECT_EQ(keyOf(provision.publicKeyForRealm(kAcceptanceTestRealm)), builtInKey(kAcceptanceTestRealm));
        EXPECT_EQ(provision.publicKeyVersionForRealm(kAcceptanceTestRealm), std::optional<std::string>("0"));
        EXPECT_TRUE(logged("is not trusted"));
    }
}

TEST_F(ZRMProvisionManagerTest, ClearingForgetsBothSettings)
{
    auto& provision = *m_factory->m_provision;
    auto certificate = Certificate::createWithPem(s_ca->issue("Realm Server").certificatePem);
    ASSERT_TRUE(provision.setPublicKeyWithCertificateVersionForRealm(*certificate, "3", kProductionRealm));
    provision.clearPublicKeyForRealm(kProductionRealm);
    // Clearing leaves empty strings, not absent values, so a reader of these settings has to take
    // an empty name or version as nothing stored.
    EXPECT_EQ(
        m_factory->m_settings->publicKeyCertificateNameForRealm(kProductionRealm), std::optional<std::string>(""));
    EXPECT_EQ(m_factory->m_settings->publicKeyVersionForRealm(kProductionRealm), std::optional<std::string>(""));
    EXPECT_EQ(provision.publicKeyVersionForRealm(kProductionRealm), std::optional<std::string>("0"));
    EXPECT_EQ(keyOf(provision.publicKeyForRealm(kProductionRealm)), builtInKey(kProductionRealm));
    EXPECT_FALSE(provision.isDeviceIdentityValidForRealm(kProductionRealm));
    EXPECT_FALSE(provision.deviceIdentityForRealm(kProductionRealm));
}

TEST_F(ZRMProvisionManagerTest, CryptographBlockSizeBoundary)
{
    auto& cryptograph = *m_factory->m_cryptograph;
    auto key = m_factory->m_provision->publicKeyForRealm(kProductionRealm);
    ASSERT_TRUE(key);
    // The block size is in bytes. PKCS#1 v1.5 encryption padding needs at least 11 of them, so a
    // 256-byte block, for example, carries at most 245 bytes of data; the 16 random bytes fit and
    // come out as one whole block.
    size_t block = key->blockSize();
    auto random = cryptograph.randomBytesWithSize(16);
    ASSERT_TRUE(random);
    auto encrypted = cryptograph.encryptDataWithKey(*random, key.get());
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(encrypted->size(), block);
    // Earlier lines are dropped so that only the oversized call can satisfy the next log check.
    vyra::SystemConsoleLog::clearRecentLines();
    EXPECT_EQ(cryptograph.encryptDataWithKey(vyra::Data(block + 1, 1), key.get()), std::nullopt);
    EXPECT_TRUE(logged("Invalid parameters"));
    EXPECT_EQ(cryptograph.encryptDataWithKey(vyra::Data(), key.get()), std::nullopt);
    EXPECT_EQ(cryptograph.encryptDataWithKey(vyra::Data(4), nullptr), std::nullopt);
    // A block of the full size does not fit PKCS#1 padding: a failure of the key operation.
    EXPECT_EQ(cryptograph.encryptDataWithKey(vyra::Data(block, 1), key.get()), std::nullopt);
    EXPECT_TRUE(logged("Failed to encrypt random key with public key."));
    auto issued = s_ca->issue("Signer");
    auto privateKey = vyra::AsymmetricKey::createPrivateWithPem(issued.privateKeyPem);
    vyra::Data block0(privateKey->blockSize(), 1);
    // A leading zero byte keeps the block, read as a big-endian number, below the modulus, which
    // the RSA operation requires. For signing, the full block size is therefore allowed and one
    // byte more is refused.
    block0[0] = 0;
    EXPECT_TRUE(cryptograph.signatureForDataWithKey(block0, privateKey.get()));
    EXPECT_EQ(
        cryptograph.signatureForDataWithKey(vyra::Data(privateKey->blockSize() + 1), privateKey.get()), std::nullopt);
}

TEST_F(ZRMProvisionManagerTest, SharedInstancesNeedARegisteredEngine)
{
    EXPECT_EQ(ZRMProvisionManager::sharedInstance(), m_factory->m_provision);
    EXPECT_EQ(ZRMKeychainManager::sharedInstance(), m_factory->m_keychain);
    // Once the test lets go of the factory both lookups give null, so registration alone does not
    // keep the managers reachable.
    m_factory.reset();
    EXPECT_FALSE(ZRMProvisionManager::sharedInstance());
    EXPECT_FALSE(ZRMKeychainManager::sharedInstance());
}
