/*
 * Builds a small settings bundle on disk for each test and checks what ResourceBundle reports
 * about it: info values, localized names, resource paths and lookup by identifier. The fixture
 * holds the scoped root for the length of a test, and SetUp writes the files before a bundle is
 * opened. Preferred languages, known folders and the main bundle are set through static calls, so
 * they are shared beyond a single bundle object.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

namespace fs = std::filesystem;

// ASSERT_TRUE returns from the function it is in, so this helper must return void. A failed write
// ends only the helper; the calling test goes on.
void writeText(const fs::path& path, std::string_view text)
{
    ASSERT_TRUE(FileUtilities::writeFileAtomically(path, text).ok());
}

void writeInfo(const fs::path& bundle, Dictionary info)
{
    ASSERT_TRUE(PropertyListCodec::writeFile(
        Value(std::move(info)), bundle / ResourceBundle::kInfoFileName, PropertyListCodec::Format::Xml)
                    .ok());
}

class ResourceBundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bundlePath = ContainerPaths::resolve(ResourceBundle::kSettingsPlugInFolder) / "Maps.bundle";
        writeInfo(m_bundlePath,
            Dictionary { { ResourceBundle::kIdentifierKey, "com.quelm.VeskMaps.settings" },
                { ResourceBundle::kNameKey, "Maps" }, { ResourceBundle::kDisplayNameKey, "Maps" },
                { ResourceBundle::kPrincipalClassKey, "VeskMapsSettingsController" },
                { ResourceBundle::kVersionKey, "1.0" }, { ResourceBundle::kExecutableKey, "libMaps.so" } });
        // Plain text stands where a shared library would be, so reading the info has to work
        // without loading it.
        writeText(m_bundlePath / "libMaps.so", "not really code");
        writeText(m_bundlePath / "icon.png", "png");
        writeText(m_bundlePath / "Lists/Maps.plist", "<plist/>");
        // The same file name exists in two languages with different folders, so the returned path
        // shows which language was chosen.
        writeText(m_bundlePath / "fr.lproj/hello.txt", "bonjour");
        writeText(m_bundlePath / "en.lproj/hello.txt", "hello");
        writeText(m_bundlePath / "en.lproj/Localizable.strings", "\"TURN_ALERTS\" = \"Turn Alerts\";");
        // Only French replaces the display name. With English preferred, the bundle has to fall
        // back to Maps from its info file.
        writeText(m_bundlePath / "fr.lproj/InfoPlist.strings", "\"BundleDisplayName\" = \"Plans\";");
    }
    // The preferred languages outlive the fixture. Without the reset, a test that ends with ja
    // selected would change the lookups of the next one in the same process.
    void TearDown() override { LocaleServices::resetToDefaults(); }

    vyra::testing::ScopedRoot m_root;
    fs::path m_bundlePath;
};

}

TEST_F(ResourceBundleTest, ReadsItsInfoWithoutLoadingCode)
{
    // The strings are joined with no separator, so the folder constant must end in a slash. This
    // is the device path; the host path used further down must lead to the same object.
    auto bundle = ResourceBundle::bundleWithPath(std::string(ResourceBundle::kSettingsPlugInFolder) + "Maps.bundle");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.quelm.VeskMaps.settings");
    EXPECT_EQ(bundle->name(), "Maps");
    EXPECT_EQ(bundle->displayName(), "Maps");
    EXPECT_EQ(bundle->principalClassName(), "VeskMapsSettingsController");
    EXPECT_EQ(bundle->version(), "1.0");
    EXPECT_EQ(bundle->executablePath(), m_bundlePath / "libMaps.so");
    EXPECT_EQ(bundle->devicePath(), std::string(ResourceBundle::kSettingsPlugInFolder) + "Maps.bundle");
    EXPECT_FALSE(bundle->infoError());
    // One object per folder.
    EXPECT_EQ(bundle, ResourceBundle::bundleWithHostPath(m_bundlePath));
    // A folder that does not exist gives a null pointer, unlike a folder with unreadable info,
    // which still gives a bundle.
    EXPECT_EQ(ResourceBundle::bundleWithPath("/System/Library/Nothing.bundle"), nullptr);
}

TEST_F(ResourceBundleTest, InfoValuesAreLocalized)
{
    // One object is asked under both languages, so the display name has to follow the current
    // preference rather than the one at first use. The raw dictionary keeps Maps even while French
    // is preferred.
    auto bundle = ResourceBundle::bundleWithHostPath(m_bundlePath);
    LocaleServices::setPreferredLanguages({ "fr" });
    EXPECT_EQ(bundle->displayName(), "Plans");
    EXPECT_EQ(bundle->infoDictionary().at(ResourceBundle::kDisplayNameKey), Value("Maps"));
    LocaleServices::setPreferredLanguages({ "en" });
    EXPECT_EQ(bundle->displayName(), "Maps");
}

TEST_F(ResourceBundleTest, FindsResourcesByNameSubfolderAndLanguage)
{
    auto bundle = ResourceBundle::bundleWithHostPath(m_bundlePath);
    EXPECT_EQ(bundle->pathForResource("icon", "png"), m_bundlePath / "icon.png");
    // The extension may sit in the name, or be passed with or without its dot; all three forms
    // lead to the same file.
    EXPECT_EQ(bundle->pathForResource("icon.png", ""), m_bundlePath / "icon.png");
    EXPECT_EQ(bundle->pathForResource("icon", ".png"), m_bundlePath / "icon.png");
    EXPECT_EQ(bundle->pathForResource("Maps", "plist", "Lists"), m_bundlePath / "Lists/Maps.plist");
    // The empty third argument means no subfolder, and the fourth names the language outright,
    // whatever the preferences are.
    EXPECT_EQ(bundle->pathForResource("hello", "txt", {}, "fr"), m_bundlePath / "fr.lproj/hello.txt");
    LocaleServices::setPreferredLanguages({ "fr" });
    EXPECT_EQ(bundle->pathForResource("hello", "txt"), m_bundlePath / "fr.lproj/hello.txt");
    // There is no ja.lproj, so the lookup falls back to the English copy although a French one
    // exists too. Japanese stays preferred for the string lookups below, which also end up with
    // the English table.
    LocaleServices::setPreferredLanguages({ "ja" });
    EXPECT_EQ(bundle->pathForResource("hello", "txt"), m_bundlePath / "en.lproj/hello.txt");
    EXPECT_EQ(bundle->pathForResource("missing", "png"), std::nullopt);
    EXPECT_EQ(bundle->pathsForResourcesOfType("png"), (std::vector<fs::path> { m_bundlePath / "icon.png" }));
    EXPECT_EQ(bundle->localizedStringForKey("TURN_ALERTS"), "Turn Alerts");
    // The second argument is what comes back when the key is in no table.
    EXPECT_EQ(bundle->localizedStringForKey("NOPE", "localized string not found"), "localized string not found");
}

TEST_F(ResourceBundleTest, ResourceNamesNeverLeaveTheBundle)
{
    writeText(m_root.path() / "secret.txt", "secret");
    auto bundle = ResourceBundle::bundleWithHostPath(m_bundlePath);
    EXPECT_EQ(bundle->pathForResource("../../../../../secret", "txt"), std::nullopt);
    EXPECT_EQ(bundle->pathForResource("secret", "txt", "../../../../.."), std::nullopt);
    // Joining an absolute path with the filesystem / operator discards the left side, so a plain
    // join would reach the secret file, which does exist. Nullopt here therefore means the lookup
    // was refused.
    EXPECT_EQ(bundle->pathForResource("secret", "txt", m_root.path().string()), std::nullopt);
    EXPECT_EQ(bundle->pathForResource("hello", "txt", {}, "../fr.lproj"), std::nullopt);
}

TEST_F(ResourceBundleTest, FoundByIdentifierInKnownFolders)
{
    auto bundle = ResourceBundle::bundleWithIdentifier("com.quelm.VeskMaps.settings");
    ASSERT_TRUE(bundle);
    // The lookup by identifier yields a canonical path, so the expected path is resolved the same
    // way in case the root contains symbolic links.
    EXPECT_EQ(bundle->bundlePath(), fs::weakly_canonical(m_bundlePath));
    EXPECT_EQ(ResourceBundle::bundleWithIdentifier("com.quelm.nothing"), nullptr);

    auto other = ContainerPaths::resolve("/opt/Bundles/Other.bundle");
    writeInfo(other, Dictionary { { ResourceBundle::kIdentifierKey, "com.example.other" } });
    // The folder is not searched yet. This miss must not be remembered, since the same identifier
    // has to be found right after the folder is added.
    EXPECT_EQ(ResourceBundle::bundleWithIdentifier("com.example.other"), nullptr);
    ResourceBundle::addKnownFolder("/opt/Bundles");
    auto found = ResourceBundle::bundleWithIdentifier("com.example.other");
    ASSERT_TRUE(found);
    // The info holds an identifier and no executable name, which is enough for a usable bundle.
    EXPECT_EQ(found->executablePath(), std::nullopt);
}

TEST_F(ResourceBundleTest, BadInfoIsReportedNotFatal)
{
    auto broken = ContainerPaths::resolve("/Applications/Broken.app");
    // The key has no value and neither dict nor plist is closed, so parsing fails. The bundle is
    // still returned, with an empty dictionary, an empty identifier and the parse error kept for
    // the caller.
    writeText(broken / ResourceBundle::kInfoFileName, "<plist><dict><key>x</key>");
    auto bundle = ResourceBundle::bundleWithHostPath(broken);
    ASSERT_TRUE(bundle);
    EXPECT_TRUE(bundle->infoDictionary().empty());
    ASSERT_TRUE(bundle->infoError());
    EXPECT_TRUE(bundle->infoError()->is(kPlatformErrorDomain, kErrorParse));
    EXPECT_EQ(bundle->bundleIdentifier(), "");

    // An executable name that tries to leave the bundle is not reported.
    auto sneaky = ContainerPaths::resolve("/Applications/Sneaky.app");
    // The target was written above and exists, so a missing file cannot explain the nullopt.
    writeInfo(sneaky, Dictionary { { ResourceBundle::kExecutableKey, "../Broken.app/Info.plist" } });
    EXPECT_EQ(ResourceBundle::bundleWithHostPath(sneaky)->executablePath(), std::nullopt);
}

TEST_F(ResourceBundleTest, MainBundleIsSettable)
{
    // The main bundle is shared by the whole process, so it is saved here and put back at the end.
    // The comparison in between uses EXPECT_EQ, which carries on after a failure and lets the
    // restore run.
    auto previous = ResourceBundle::mainBundle();
    ASSERT_TRUE(previous);
    auto bundle = ResourceBundle::bundleWithHostPath(m_bundlePath);
    ResourceBundle::setMainBundle(bundle);
    EXPECT_EQ(ResourceBundle::mainBundle(), bundle);
    ResourceBundle::setMainBundle(previous);
}
