/*
 * Checks the token that opens a sign-in: a request, a password and facts about the device go in,
 * and an ordered list of entries, a property-list text and an encrypted envelope come out. The
 * fixture pins addresses, carrier, locale and time zone through process-wide setters, so that the
 * entries have known values. Tests then build a token from a request, hash a password into it
 * where a proof is wanted, and read the entries back by key. The last tests go to the device facts
 * directly, without a token.
 */
#include "SigninTestSupport.h"
#include "TestFactory.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/security/CertificateTrust.h"
#include "platform/security/CertificateTrustTestAuthority.h"
#include "platform/system/CarrierInfo.h"
#include "platform/ui/Calendar.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFCrypt.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"
#include "signin/Mobile/Common/Sources/ZRMSystemInfo.h"
#include "signin/Mobile/External/Sources/ZRMExternalInitialToken.h"

using vyra::NetworkInterfaces;

namespace {

class ZRMInitialTokenTest : public SigninTest {
protected:
    void SetUp() override
    {
        SigninTest::SetUp();
        // An identifier worked out in an earlier test would otherwise be kept, since it is held
        // per process and not per object.
        ZRMSystemInfo::resetUniqueDeviceIdentifierForTesting();
        // The interface en0 appears twice because an IP address and a hardware address come as
        // separate records. The first becomes entry f; the six bytes of the second become entry g,
        // two lower-case digits per byte with zeros kept, so 0x02 0xAB 0 0 0 1 reads 02ab00000001.
        NetworkInterfaces::setAddressesForTesting(std::vector<NetworkInterfaces::Address> {
            { "en0", std::string("192.168.1.20"), std::nullopt },
            { "en0", std::nullopt, vyra::Data { 0x02, 0xAB, 0, 0, 0, 1 } },
        });
        ASSERT_TRUE(vyra::CarrierInfo::setCarrierName(std::string("Kestrel")).ok());
        vyra::LocaleServices::setCurrentLocaleIdentifier("de_CH");
        vyra::TimeZone::setDeviceZoneName("Europe/Zurich");
    }
    void TearDown() override
    {
        // The fixture's own settings are undone before the base class tears down, the reverse of
        // the order in SetUp.
        vyra::TimeZone::setDeviceZoneName("");
        vyra::LocaleServices::resetToDefaults();
        NetworkInterfaces::setAddressesForTesting(std::nullopt);
        ZRMSystemInfo::resetUniqueDeviceIdentifierForTesting();
        SigninTest::TearDown();
    }
    // The defaults give a request with both a user and a realm. Tests override just the part they
    // are about, such as a user name with control characters or an empty realm. The number 4711
    // comes back as entry m.
    static std::shared_ptr<ZRMExternalAuthenticationRequest> request(
        std::optional<std::string> user = std::string("ada"), std::optional<std::string> realm = std::string("R.X"))
    {
        auto made = std::make_shared<ZRMExternalAuthenticationRequestImpl>();
        made->setUserName(std::move(user));
        made->setRealm(std::move(realm));
        made->setAppID(4711);
        made->setAppIDKey(std::string("key"));
        return made;
    }
    static std::vector<std::string> keysOf(const ZRMInitialToken::Entries& entries)
    {
        std::vector<std::string> keys;
        for (auto& entry : entries)
            keys.push_back(entry.first);
        return keys;
    }
    // Searches from the front and returns a null Value when the key is missing. A missing entry
    // and an entry holding null therefore look the same to callers, which use isNull to mean "left
    // out".
    static vyra::Value entry(const ZRMInitialToken::Entries& entries, const std::string& key)
    {
        for (auto& [name, value] : entries) {
            if (name == key)
                return value;
        }
        return {};
    }

    vyra::testing::TaskEnvironment m_environment;
    // Built with the fixture object, so the factory is in place before SetUp runs. Its
    // m_systemInfo supplies the device identifier that the old proof is compared with.
    std::shared_ptr<TestFactory> m_factory = TestFactory::registered();
};

}

// The whole key list is compared, so a key that is added, dropped or moved fails the test. Here i,
// q and r are missing: q needs a session token, and r is the proof of the old format.
TEST_F(ZRMInitialTokenTest, SourceKeysInOrderWithTheUnknownLeftOut)
{
    auto token = ZRMInitialToken::initialTokenWithRequest<ZRMExternalInitialToken>(request());
    // The proof entry sh needs this call first: the token further down, which never gets a
    // password, has neither sh nor r.
    token->createEncryptionHashWithKeycode("pw");
    auto entries = token->parametersDictionary();
    EXPECT_EQ(keysOf(entries),
        (std::vector<std::string> { "a", "b", "c", "d", "e", "f", "g", "h", "j", "k", "l", "m", "n", "o", "t", "sh",
            "ca", "lc", "lr", "tz", "s" }));
    EXPECT_EQ(entry(entries, "f"), vyra::Value("192.168.1.20"));
    EXPECT_EQ(entry(entries, "g"), vyra::Value("02ab00000001"));
    EXPECT_EQ(entry(entries, "l"), vyra::Value("2.5.1"));
    EXPECT_EQ(entry(entries, "m"), vyra::Value(int64_t(4711)));
    EXPECT_EQ(entry(entries, "t"), vyra::Value("1.0"));
    EXPECT_EQ(entry(entries, "ca"), vyra::Value("Kestrel"));
    // The locale de_CH is split in two: the language goes to lc and the region to lr.
    EXPECT_EQ(entry(entries, "lc"), vyra::Value("de"));
    EXPECT_EQ(entry(entries, "lr"), vyra::Value("CH"));
    EXPECT_EQ(entry(entries, "tz"), vyra::Value("Europe/Zurich"));
    EXPECT_EQ(entry(entries, "s"), vyra::Value(int64_t(0)));

    // The source text keeps that order on the wire.
    auto text = token->tokenSourceString();
    // Sorted keys would put ca before sh and sh before t, so these two checks fail if the entries
    // ever pass through a sorted map. A missing sh or t fails as well, because find then returns
    // npos, the largest value.
    EXPECT_LT(text.find("<key>sh</key>"), text.find("<key>ca</key>"));
    EXPECT_LT(text.find("<key>t</key>"), text.find("<key>sh</key>"));

    // Unknown parts are left out: no application, no carrier, no session token, no proof.
    auto bare = ZRMInitialToken::initialTokenWithRequest(request());
    bare->setAppID(std::nullopt);
    bare->setAppIDKey(std::string());
    bare->setDsKeyVersion(std::nullopt);
    // The carrier is cleared after the token was made, and ca is still expected to be gone, so the
    // name must be read when the entries are built and not when the token is created.
    ASSERT_TRUE(vyra::CarrierInfo::setCarrierName(std::nullopt).ok());
    auto keys = keysOf(bare->parametersDictionary());
    for (const char* absent : { "m", "n", "t", "sh", "r", "q", "ca", "s" })
        EXPECT_EQ(std::count(keys.begin(), keys.end(), absent), 0) << absent;
    // The entries are built anew for each call: a session token set after the first reading shows
    // up in the next one.
    bare->setSessionToken(std::string("session"));
    EXPECT_EQ(entry(bare->parametersDictionary(), "q"), vyra::Value("session"));
}

TEST_F(ZRMInitialTokenTest, TheFormatChoosesVersionAndProof)
{
    // Each case names the proof that must be there and the one that must not, so a token carrying
    // both proofs, or none, fails.
    struct Case {
        bool old;
        const char* version;
        const char* present;
        const char* absent;
    } cases[] = { { false, "2.0", "sh", "r" }, { true, "1.0", "r", "sh" } };
    for (auto& test : cases) {
        SCOPED_TRACE(test.version);
        auto token = ZRMInitialToken::initialTokenWithRequest(request());
        token->setShouldUseOldEncryptionFormat(test.old);
        token->createEncryptionHashWithKeycode("correct horse");
        auto entries = token->parametersDictionary();
        EXPECT_EQ(entry(entries, "a"), vyra::Value(test.version));
        EXPECT_FALSE(entry(entries, test.present).isNull());
        EXPECT_TRUE(entry(entries, test.absent).isNull());
    }
    auto current = ZRMInitialToken::initialTokenWithRequest(request());
    current->createEncryptionHashWithKeycode("correct horse");
    // Lower-case hexadecimal SHA-256 of the password's bytes.
    EXPECT_EQ(current->encryptionHash(),
        std::optional<std::string>("4104d36f8da2c254349f85836793ebe029e0c957063a34c91c2e9203187b5631"));

    // The old proof opens under the password's MD5 to who, where, when and the nonce.
    auto old = ZRMInitialToken::initialTokenWithRequest(request());
    old->setShouldUseOldEncryptionFormat(true);
    old->createEncryptionHashWithKeycode("correct horse");
    std::string passwordText = "correct horse";
    // An MD5 digest has 16 bytes, which is exactly the key length AES-128 takes. The result is
    // checked before use because decryption may yield nothing.
    auto plain = ZRFAES128_ECB_Decrypt(*old->encryptionHashInOldFormat(), *ZRFMD5(&passwordText), true);
    ASSERT_TRUE(plain);
    auto proof = vyra::PropertyListCodec::parse(*plain);
    ASSERT_TRUE(proof);
    // The proof repeats values the token also holds, so each is compared with its source. The date
    // is a whole number of milliseconds, not seconds.
    EXPECT_EQ((*proof)["b"], vyra::Value("ada"));
    EXPECT_EQ((*proof)["o"], vyra::Value(*old->nonce()));
    EXPECT_EQ((*proof)["h"], vyra::Value(m_factory->m_systemInfo->uniqueDeviceIdentifier()));
    EXPECT_EQ((*proof)["d"], vyra::Value(int64_t(ZRMToken::millisecondsSince1970(old->creationDate()))));
}

// The creation date is replaced after construction and the expiry must follow it. Entries d and e
// count milliseconds, so five minutes is 300 * 1000 = 300000 there, but plain 300 in the Date,
// which counts seconds.
TEST_F(ZRMInitialTokenTest, AnExpiryNeverSetIsFiveMinutesAfterCreation)
{
    auto token = ZRMInitialToken::initialTokenWithRequest(request());
    token->setCreationDate(vyra::Date { 123456.789 });
    auto entries = token->parametersDictionary();
    EXPECT_EQ(entry(entries, "e").toInteger(), entry(entries, "d").toInteger() + 300000);
    EXPECT_EQ(token->expirationDate(), (vyra::Date { 123456.789 + 300 }));
}

// Tabs and line feeds are removed from the finished text, not just from its layout, so a user name
// holding them is changed too: a, tab, b, line feed, c arrives as abc.
TEST_F(ZRMInitialTokenTest, TheSourceTextHasNoLineFeedOrTabAlsoInsideValues)
{
    auto token = ZRMInitialToken::initialTokenWithRequest(request(std::string("a\tb\nc")));
    auto text = token->tokenSourceString();
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_NE(text.find("<string>abc</string>"), std::string::npos);
    // A search backwards from position 0 can match only at the start, so this tests that the text
    // begins with the XML declaration.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
}

// An empty realm empties the entries even though the user name is set. The envelope is still built
// around the empty dictionary.
TEST_F(ZRMInitialTokenTest, AnEmptyRealmGivesAnEmptySourceStillEnveloped)
{
    auto token = ZRMInitialToken::initialTokenWithRequest<ZRMExternalInitialToken>(request("ada", std::string()));
    EXPECT_TRUE(token->parametersDictionary().empty());
    EXPECT_NE(token->tokenSourceString().find("<dict/>"), std::string::npos);

    vyra::testing::TestCertificateAuthority authority("Envelope Authority");
    auto certificate = vyra::Certificate::createWithPem(authority.issue("Realm Server").certificatePem);
    auto key = vyra::AsymmetricKey::publicKeyOfCertificate(*certificate);
    auto envelope = token->tokenEnvelopeWithPublicKeyDeviceIdentity(key.get(), nullptr);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->at("t"), vyra::Value("1.0"));
    EXPECT_EQ(envelope->at("ex"), vyra::Value("external"));
    // The ek entry is as long as one block of the public key, whatever the size of the key the
    // authority issued. No device identity is passed, and so si is absent.
    EXPECT_EQ(envelope->at("ek").data().size(), key->blockSize());
    EXPECT_EQ(envelope->count("si"), 0u);
    // Without a key there is no envelope.
    EXPECT_EQ(token->tokenEnvelopeWithPublicKeyDeviceIdentity(nullptr, nullptr), std::nullopt);
}

TEST_F(ZRMInitialTokenTest, NoncesAreThirtyTwoLowerCaseHexDigitsAndDiffer)
{
    auto first = ZRMInitialToken::initialTokenWithRequest(request());
    auto second = ZRMInitialToken::initialTokenWithRequest(request());
    ASSERT_TRUE(first->nonce());
    EXPECT_EQ(first->nonce()->size(), 32u);
    EXPECT_EQ(first->nonce()->find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first->nonce(), second->nonce());
    // A token for service tickets has none.
    EXPECT_EQ(ZRMInitialToken().nonce(), std::nullopt);
}

TEST_F(ZRMInitialTokenTest, TheDeviceAddressPrefersCellularThenWifiThenLoopback)
{
    using Address = NetworkInterfaces::Address;
    struct Case {
        const char* name;
        std::vector<Address> addresses;
        std::string ip;
        std::optional<std::string> mac;
    } cases[] = {
        { "cellular over wifi",
            { { "ppp0", std::string("10.0.0.1"), std::nullopt }, { "en0", std::string("192.168.0.2"), std::nullopt },
                { "ppp0", std::string("10.0.0.9"), std::nullopt } },
            "10.0.0.9", std::nullopt },
        { "the last wifi address",
            { { "en0", std::string("192.168.0.2"), std::nullopt }, { "lo", std::string("127.0.0.1"), std::nullopt },
                { "en0", std::string("192.168.0.3"), std::nullopt } },
            "192.168.0.3", std::nullopt },
        { "neither", { { "eth1", std::string("172.16.0.4"), std::nullopt } }, "127.0.0.1", std::nullopt },
        { "the last Ethernet address wins",
            { { "en0", std::nullopt, vyra::Data { 0, 1, 2, 3, 4, 5 } },
                { "en1", std::nullopt, vyra::Data { 0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5 } } },
            "127.0.0.1", std::string("a0b1c2d3e4f5") },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        NetworkInterfaces::setAddressesForTesting(test.addresses);
        ZRMSystemInfo info;
        EXPECT_EQ(info.IPAddress(), test.ip);
        EXPECT_EQ(info.MACAddress(), test.mac);
    }
}

// The order of steps matters. The first reading keeps the device's own identifier, so emptying it
// later has no effect until the reset; the next reading then falls back to the vendor's. The
// system version, in contrast, is looked at again on each call.
TEST_F(ZRMInitialTokenTest, DeviceFacts)
{
    ZRMSystemInfo info;
    EXPECT_EQ(info.uniqueDeviceIdentifier(), vyra::DeviceInfo::uniqueDeviceIdentifier());
    EXPECT_TRUE(info.isRunningOnModernMobileSystem());
    ASSERT_TRUE(vyra::DeviceInfo::setFoundationVersionNumber(993.9).ok());
    EXPECT_FALSE(info.isRunningOnModernMobileSystem());
    EXPECT_EQ(info.randomBytesWithSize(16)->size(), 16u);
    // A device that withholds its identifier: the vendor's, worked out once per process.
    ASSERT_TRUE(vyra::DeviceInfo::setUniqueDeviceIdentifier("").ok());
    EXPECT_NE(info.uniqueDeviceIdentifier(), vyra::DeviceInfo::identifierForVendor());
    ZRMSystemInfo::resetUniqueDeviceIdentifierForTesting();
    EXPECT_EQ(info.uniqueDeviceIdentifier(), vyra::DeviceInfo::identifierForVendor());
}
