/*
 * Checks how a certificate chain is judged against given anchors and the platform's anchors
 * folder, how certificates are parsed, and what their keys can do. Two throwaway authorities, made
 * once for the suite, issue the leaves: one serves as the anchor, the other as a stranger to it.
 * The tests read these authorities through the fixture's static pointers.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/net/UrlSession.h"
#include "platform/security/CertificateTrust.h"
#include "platform/security/CertificateTrustTestAuthority.h"

#include <gtest/gtest.h>

using vyra::Certificate;
using vyra::CertificateTrust;
using vyra::Data;
using vyra::testing::TestCertificateAuthority;

namespace {

using Verdict = CertificateTrust::Verdict;

class CertificateTrustTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share one pair of authorities.
    static void SetUpTestSuite()
    {
        s_ca = new TestCertificateAuthority("Trust Test Root");
        s_otherCa = new TestCertificateAuthority("Other Root");
    }
    static void TearDownTestSuite()
    {
        delete s_ca;
        delete s_otherCa;
    }
    static std::shared_ptr<Certificate> pem(const std::string& text) { return Certificate::createWithPem(text); }

    // gtest builds a new fixture object for each test, so this root lives for one test while the
    // authorities outlive it.
    vyra::testing::ScopedRoot m_root;
    static TestCertificateAuthority* s_ca;
    static TestCertificateAuthority* s_otherCa;
};

TestCertificateAuthority* CertificateTrustTest::s_ca = nullptr;
TestCertificateAuthority* CertificateTrustTest::s_otherCa = nullptr;

}

TEST_F(CertificateTrustTest, VerdictsOverGivenAnchors)
{
    // The two numbers given to issue() place the validity period around the present: -30 to -1 has
    // passed, 2 to 30 is still to come.
    struct Case {
        const char* name;
        std::string leaf;
        Verdict expected;
    } cases[] = {
        { "issued by the anchor", s_ca->issue("server.example").certificatePem, Verdict::kProceed },
        { "self-signed", TestCertificateAuthority::selfSigned("self.example").certificatePem,
            Verdict::kRecoverableTrustFailure },
        { "expired", s_ca->issue("old.example", -30, -1).certificatePem, Verdict::kRecoverableTrustFailure },
        { "not yet valid", s_ca->issue("new.example", 2, 30).certificatePem, Verdict::kRecoverableTrustFailure },
        { "issued by another authority", s_otherCa->issue("elsewhere.example").certificatePem,
            Verdict::kRecoverableTrustFailure },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        CertificateTrust trust({ pem(c.leaf) });
        // The anchor is the first authority's in all the cases, so the leaf of the other one finds
        // no path to it.
        trust.setAnchorCertificates({ pem(s_ca->certificatePem()) });
        EXPECT_EQ(trust.evaluate(), c.expected) << trust.failureReason();
    }
}

TEST_F(CertificateTrustTest, PlatformAnchorsFolderGivesUnspecified)
{
    auto leaf = pem(s_ca->issue("server.example").certificatePem);
    {
        // Evaluated before the folder holds the root, to show that the later change of verdict
        // comes from the file.
        CertificateTrust trust({ leaf });
        EXPECT_EQ(trust.evaluate(), Verdict::kRecoverableTrustFailure);
    }
    auto folder
        = vyra::ContainerPaths::ensureDirectory(vyra::ContainerPaths::resolve(vyra::UrlSession::kAnchorsFolder));
    // Kept in a variable because both iterators below must come from the same string.
    auto text = s_ca->certificatePem();
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(folder / "test.pem", Data(text.begin(), text.end())).ok());
    CertificateTrust trust({ leaf });
    // An anchor from the folder gives kUnspecified, where one set on the trust object gives
    // kProceed.
    EXPECT_EQ(trust.evaluate(), Verdict::kUnspecified);
    CertificateTrust onlyGiven({ leaf });
    // No anchors are given here, so with the folder's left out the same leaf has nothing to end
    // at.
    onlyGiven.setAnchorCertificatesOnly(true);
    EXPECT_EQ(onlyGiven.evaluate(), Verdict::kRecoverableTrustFailure);
}

TEST_F(CertificateTrustTest, FatalWithoutCertificate)
{
    CertificateTrust trust({});
    EXPECT_EQ(trust.evaluate(), Verdict::kFatalTrustFailure);
    EXPECT_FALSE(CertificateTrust::isTrusted(Verdict::kFatalTrustFailure));
}

TEST_F(CertificateTrustTest, DerAndPemGiveTheSameCertificate)
{
    auto fromPem = pem(s_ca->issue("Summary Name").certificatePem);
    ASSERT_TRUE(fromPem);
    auto fromDer = Certificate::createWithData(fromPem->data());
    ASSERT_TRUE(fromDer);
    EXPECT_EQ(fromDer->data(), fromPem->data());
    EXPECT_EQ(fromDer->subjectSummary(), "Summary Name");
    Data trailing = fromPem->data();
    // One byte after the DER must be refused: the parser has to use up the whole input.
    trailing.push_back(0);
    EXPECT_FALSE(Certificate::createWithData(trailing));
    EXPECT_FALSE(Certificate::createWithData(Data { 1, 2, 3 }));
    EXPECT_FALSE(Certificate::createWithPem("no certificate"));
}

TEST_F(CertificateTrustTest, EncryptsForTheKeyAndSignsRaw)
{
    auto issued = s_ca->issue("key.example");
    CertificateTrust trust({ pem(issued.certificatePem) });
    auto key = trust.publicKey();
    ASSERT_TRUE(key);
    // 256 bytes is a 2048-bit RSA modulus; the sizes below follow from it.
    EXPECT_EQ(key->blockSize(), 256u);
    auto encrypted = key->encryptPkcs1(Data(16, 7));
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(encrypted->size(), 256u);
    // PKCS #1 v1.5 encryption padding takes at least 11 bytes, so 256 - 11 = 245 is the longest
    // message and 246 is one too many.
    EXPECT_FALSE(key->encryptPkcs1(Data(246, 7)));
    auto privateKey = vyra::AsymmetricKey::createPrivateWithPem(issued.privateKeyPem);
    ASSERT_TRUE(privateKey);
    Data block(256, 1);
    // The leading zero keeps the block, read as a number, below the modulus, as raw RSA requires.
    block[0] = 0;
    auto signature = privateKey->signRaw(block);
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->size(), 256u);
    // Raw signing adds no padding, so a block one byte short is refused rather than filled up.
    EXPECT_FALSE(privateKey->signRaw(Data(255, 1)));
    // The public half cannot sign, even with a block of the right size.
    EXPECT_FALSE(key->signRaw(block));
}
