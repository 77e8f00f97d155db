/*
 * Checks the device answers that DeviceInfo keeps in files under the container root. A getter
 * falls back to a default when its file or key is missing or unreadable, and a setter writes the
 * file so that later getters, answer and systemVersionDictionary agree. The two identifiers differ
 * from this: they are generated at the first request and then kept. Each test makes its own
 * ScopedRoot first, so it begins without files and leaves nothing to the next.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(DeviceInfo, DefaultsWhenNoFileExists)
{
    vyra::testing::ScopedRoot root;
    EXPECT_EQ(DeviceInfo::productVersion(), "1.0");
    EXPECT_EQ(DeviceInfo::buildVersion(), "1A001a");
    EXPECT_EQ(DeviceInfo::deviceClass(), "Phone");
    EXPECT_EQ(DeviceInfo::productType(), "Phone1,1");
    EXPECT_EQ(DeviceInfo::deviceName(), "Phone");
    EXPECT_FALSE(DeviceInfo::isInternalInstall());
    // A key with a default answers with a real value, here false, while a key without one answers
    // null, so "no" can be told from "unknown".
    EXPECT_EQ(DeviceInfo::answer("InternalBuild"), Value(false));
    EXPECT_TRUE(DeviceInfo::answer("CarrierInstallCapability").isNull());
    auto version = DeviceInfo::systemVersionDictionary();
    EXPECT_EQ(version.at("ProductVersion"), Value("1.0"));
    EXPECT_EQ(version.at("ProductBuildVersion"), Value("1A001a"));
    EXPECT_EQ(version.at("ProductName"), Value("Vyra"));
}

TEST(DeviceInfo, SettersWriteTheFilesAndAnswersFollow)
{
    vyra::testing::ScopedRoot root;
    ASSERT_TRUE(DeviceInfo::setProductVersion("2.1.3").ok());
    ASSERT_TRUE(DeviceInfo::setBuildVersion("2C77").ok());
    ASSERT_TRUE(DeviceInfo::setDeviceClass("Dromlet").ok());
    ASSERT_TRUE(DeviceInfo::setInternalInstall(true).ok());
    ASSERT_TRUE(DeviceInfo::setAnswer("assistant", true).ok());

    EXPECT_EQ(DeviceInfo::answer("ProductVersion"), Value("2.1.3"));
    EXPECT_EQ(DeviceInfo::answer("BuildVersion"), Value("2C77"));
    EXPECT_EQ(DeviceInfo::answer("DeviceClass"), Value("Dromlet"));
    EXPECT_TRUE(DeviceInfo::boolAnswer("quelm-internal-install"));
    // One setting is read under two keys, and both must follow setInternalInstall.
    EXPECT_TRUE(DeviceInfo::boolAnswer("InternalBuild"));
    EXPECT_TRUE(DeviceInfo::boolAnswer("assistant"));

    // The system version lives in its own file, with its own key for the build.
    auto systemVersion = PropertyListCodec::readFile(ContainerPaths::resolve(DeviceInfo::kSystemVersionPath));
    ASSERT_TRUE(systemVersion.ok());
    EXPECT_EQ((*systemVersion)["ProductBuildVersion"], Value("2C77"));
    EXPECT_EQ(DeviceInfo::systemVersionDictionary().at("ProductVersion"), Value("2.1.3"));

    // Storing a null Value takes the answer away again, and the getter returns to its default.
    ASSERT_TRUE(DeviceInfo::setAnswer("DeviceClass", Value()).ok());
    EXPECT_EQ(DeviceInfo::deviceClass(), "Phone");
}

TEST(DeviceInfo, UniqueIdentifierIsMadeOnceAndKept)
{
    vyra::testing::ScopedRoot root;
    std::string first = DeviceInfo::uniqueDeviceIdentifier();
    EXPECT_EQ(first.size(), 40u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(DeviceInfo::uniqueDeviceIdentifier(), first);
    EXPECT_EQ(DeviceInfo::answer("UniqueDeviceID"), Value(first));
    // A value set by hand is kept as given and need not have the form of a generated one.
    ASSERT_TRUE(DeviceInfo::setUniqueDeviceIdentifier("abc").ok());
    EXPECT_EQ(DeviceInfo::uniqueDeviceIdentifier(), "abc");
}

TEST(DeviceInfo, MalformedFileGivesDefaults)
{
    vyra::testing::ScopedRoot root;
    // The text breaks off inside a key element, so it cannot be parsed as a property list.
    ASSERT_TRUE(FileUtilities::writeFileAtomically(
        ContainerPaths::resolve(DeviceInfo::kDeviceInfoPath), std::string_view("<plist><dict><key>DeviceClass"))
                    .ok());
    EXPECT_EQ(DeviceInfo::deviceClass(), "Phone");
    // A later write replaces the unreadable file.
    ASSERT_TRUE(DeviceInfo::setDeviceName("Kitchen").ok());
    EXPECT_EQ(DeviceInfo::deviceName(), "Kitchen");
}

TEST(DeviceInfo, FoundationVersionNumberDefaultsToTheNewerLook)
{
    vyra::testing::ScopedRoot root;
    EXPECT_GT(DeviceInfo::foundationVersionNumber(), 993);
    // The stored number has a fraction to show that it is not cut to an integer.
    ASSERT_TRUE(DeviceInfo::setFoundationVersionNumber(993.1).ok());
    EXPECT_DOUBLE_EQ(DeviceInfo::foundationVersionNumber(), 993.1);
}

TEST(DeviceInfo, IdentifierForVendorIsAUuidMadeOnce)
{
    vyra::testing::ScopedRoot root;
    std::string first = DeviceInfo::identifierForVendor();
    ASSERT_EQ(first.size(), 36u);
    // A UUID has 32 hex digits in groups of 8-4-4-4-12; with four dashes that makes 36 characters
    // and puts the first dash at index 8.
    EXPECT_EQ(first[8], '-');
    EXPECT_EQ(first.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_EQ(DeviceInfo::identifierForVendor(), first);
    // A withheld device identifier reads empty; the vendor's stays.
    ASSERT_TRUE(DeviceInfo::setUniqueDeviceIdentifier("").ok());
    // An empty identifier counts as set: no new one is generated in its place.
    EXPECT_EQ(DeviceInfo::uniqueDeviceIdentifier(), "");
    EXPECT_EQ(DeviceInfo::identifierForVendor(), first);
}
