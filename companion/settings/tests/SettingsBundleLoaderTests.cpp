/*
 * Exercises the way from a settings row to the page of the bundle it names: the row's properties
 * give a bundle path, the bundle's library is loaded, and its principal class makes the page.
 * Tests install a prepared or deliberately broken bundle into the device root, build a row with
 * bundleRow() and open it through the loader. Failures are told apart by error domain and code,
 * because the bundle loader reports trouble with the library and its classes while the settings
 * loader reports a bundle not found or an object that is no page.
 */
#include "SettingsBundleTestSupport.h"

#include "platform/foundation/BundleLoader.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/SettingsBundleLoader.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

constexpr const char* kApplications = SettingsBundleLoader::kWatchApplicationsBundlePath;

// Builds the smallest row the loader accepts as a bundle row. The search flag is on by default
// because the tests install into the applications folder; when it is off the property is left out,
// not set to false.
SpecifierPtr bundleRow(const std::string& bundle, bool searchApplications = true)
{
    auto row = Specifier::create("row", nullptr, {}, {}, {}, CellType::Link);
    row->setProperty(SpecifierKey::kBundle, bundle);
    row->setProperty(SpecifierKey::kIsController, true);
    if (searchApplications)
        row->setProperty(SpecifierKey::kSearchApplicationsBundlePath, true);
    return row;
}

// The root is declared after the environment and is therefore destroyed before it.
class SettingsBundleLoaderTest : public ::testing::Test {
protected:
    vyra::testing::TaskEnvironment m_environment;
    vyra::testing::ScopedRoot m_root;
};

TEST_F(SettingsBundleLoaderTest, ReadingTheInfoLoadsNoCodeAndOpeningLoadsTheLibraryOnce)
{
    auto folder = vyra::testing::installTestBundle("TestAlphaSettings", kApplications);
    auto bundle = ResourceBundle::bundleWithHostPath(folder);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.quelm.TestAlphaSettings");
    EXPECT_EQ(bundle->objectForInfoDictionaryKey(ResourceBundle::kDisplayNameKey).toString(), "alpha Test");
    auto library = folder / "TestAlphaSettings.so";
    // Both checks come before the first opening and show that reading the identifier and display
    // name left the library alone.
    EXPECT_FALSE(vyra::testing::isLibraryMapped(library));
    EXPECT_FALSE(BundleLoader::isLoaded(*bundle));

    int loads = 0;
    // The observer must be in place before the first opening, since the load it counts happens
    // there. The second opening uses the loaded library, so the count stays at 1.
    auto token = EventCenter::defaultCenter().observe("TSTAlphaSettingsLoaded", [&](const Notification&) { ++loads; });
    auto first = SettingsBundleLoader::principalControllerForSpecifier(*bundleRow("TestAlphaSettings"));
    auto second = SettingsBundleLoader::principalControllerForSpecifier(*bundleRow("TestAlphaSettings"));
    token->remove();

    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(vyra::testing::isLibraryMapped(library));
    // This bundle object was made before either opening, yet it must report the load that the
    // loader did.
    EXPECT_TRUE(BundleLoader::isLoaded(*bundle));
    // Each opening makes a fresh page.
    EXPECT_NE(first.value(), second.value());
    // The object was created by code in the bundle's library, so the cast succeeds only if host
    // and library agree on the identity of the base class.
    auto pane = std::dynamic_pointer_cast<CompanionPaneController>(first.value());
    ASSERT_TRUE(pane) << "the bundle's pane derives from the host's pane base";
    EXPECT_EQ(pane->className(), "TSTAlphaSettingsController");
    EXPECT_EQ(pane->localizedPaneTitle(), "Alpha Pane");
    // The page takes its resources from the installed copy, not from the folder where the test
    // bundle was built.
    EXPECT_EQ(pane->bundleResourcePath(), folder);
}

TEST_F(SettingsBundleLoaderTest, SettingsModeOneLeavesOnlyTheNotificationPart)
{
    vyra::testing::installTestBundle("TestAlphaSettings", kApplications);
    auto full = SettingsBundleLoader::principalControllerForSpecifier(*bundleRow("TestAlphaSettings"));
    // Two pages of one bundle: the mode is set on the second alone, and the first shows that it
    // belongs to a page and not to the bundle or class.
    auto notifications = SettingsBundleLoader::principalControllerForSpecifier(*bundleRow("TestAlphaSettings"));
    ASSERT_TRUE(full.ok() && notifications.ok());
    auto fullPane = std::dynamic_pointer_cast<CompanionPaneController>(full.value());
    auto notificationsPane = std::dynamic_pointer_cast<CompanionPaneController>(notifications.value());
    // The mode is set before the rows are first asked for, as it decides which of them the page
    // has.
    notificationsPane->setSettingsMode(CompanionPaneController::kNotificationsOnly);
    EXPECT_TRUE(fullPane->specifierForID("ALPHA_ROW_ID"));
    EXPECT_FALSE(notificationsPane->specifierForID("ALPHA_ROW_ID"));
}

TEST_F(SettingsBundleLoaderTest, ClassesNamedByTheBundlesListFilesBecomeKnown)
{
    auto folder = vyra::testing::installTestBundle("TestBetaSettings", kApplications);
    auto page = SettingsBundleLoader::principalControllerForSpecifier(*bundleRow("TestBetaSettings"));
    ASSERT_TRUE(page.ok()) << page.error();
    auto list = std::dynamic_pointer_cast<ListController>(page.value());
    ASSERT_TRUE(list);
    // This row exists only in the bundle's list file, so finding it proves that the file was read.
    auto details = list->specifierForID("BETA_DETAILS_ID");
    ASSERT_TRUE(details) << "rows come from the list file in the bundle's folder";
    EXPECT_EQ(list->title(), "Beta Pane");
    // The row leads to a class that lives in the bundle's library. The page can be made because
    // opening the bundle has already loaded that library.
    auto detail = list->controllerForSpecifier(details);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->className(), "TSTBetaDetailController");
    EXPECT_TRUE(ClassRegistry::shared().hasClass("TSTBetaSettingsController"));
}

TEST_F(SettingsBundleLoaderTest, RowsFindTheirBundleInTheFolderTheyName)
{
    // One combination of search flags and the folder it must lead to. With neither flag the bundle
    // is looked for directly in the common bundles folder.
    struct Case {
        bool applications;
        bool internal;
        std::string expected;
    };
    const Case cases[] = {
        { true, false, "/System/Library/VeskPreferenceBundles/Applications/Name.bundle" },
        { false, true, "/System/Library/VeskPreferenceBundles/Internal/Name.bundle" },
        { false, false, "/System/Library/VeskPreferenceBundles/Name.bundle" },
    };
    for (const auto& c : cases) {
        auto row = bundleRow("Name", c.applications);
        if (c.internal)
            row->setProperty(SettingsBundleLoader::kSearchInternalBundlePathKey, true);
        EXPECT_EQ(SettingsBundleLoader::bundlePathForSpecifier(*row), c.expected);
    }
    // A bundle name is one folder name, never a path out of the folder.
    for (const char* name : { "../Escape", "a/b", "..", "." })
        EXPECT_EQ(SettingsBundleLoader::bundlePathForSpecifier(*bundleRow(name)), "") << name;
    // This row carries neither a bundle name nor the controller flag, so it must not be taken for
    // a bundle row.
    auto plain = Specifier::create("plain", nullptr, {}, {}, {}, CellType::Link);
    EXPECT_FALSE(SettingsBundleLoader::isBundleSpecifier(*plain));
    EXPECT_TRUE(SettingsBundleLoader::isBundleSpecifier(*bundleRow("Name")));
}

// Three failures at different steps: a library that cannot be loaded, a bundle folder that does
// not exist, and a bundle whose library file is gone. Each must come back as its own error code.
TEST_F(SettingsBundleLoaderTest, FailuresAreErrorsNotCrashes)
{
    // The library file exists but holds plain text, so the failure comes from loading it and not
    // from finding it.
    vyra::testing::installBrokenBundle("Broken", kApplications, "com.quelm.Broken", "Broken");
    auto broken = SettingsBundleLoader::principalControllerForSpecifier(*bundleRow("Broken"));
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.error().is(BundleLoader::kErrorDomain, BundleLoader::kErrorLoadFailed)) << broken.error();

    auto missing = SettingsBundleLoader::principalControllerForSpecifier(*bundleRow("Absent"));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().is(SettingsBundleLoader::kErrorDomain, SettingsBundleLoader::kErrorNoBundle));

    // A bundle folder without its library.
    auto folder = vyra::testing::installTestBundle("TestAlphaSettings", kApplications);
    // The folder and its info file stay, so the bundle is still found and the error is about the
    // executable, not about a missing bundle.
    std::filesystem::remove(folder / "TestAlphaSettings.so");
    auto noLibrary = SettingsBundleLoader::principalControllerForSpecifier(*bundleRow("TestAlphaSettings"));
    ASSERT_FALSE(noLibrary.ok());
    EXPECT_TRUE(noLibrary.error().is(BundleLoader::kErrorDomain, BundleLoader::kErrorNoExecutable));
}

// The first library loads but offers no entry point, which is the bundle loader's error. The
// second gets as far as a principal class, and the settings loader then rejects the object because
// it is no page.
TEST_F(SettingsBundleLoaderTest, ALibraryWithoutEntryPointAndAPrincipalClassThatIsNoPageAreErrors)
{
    vyra::testing::installTestBundle("TestNoEntrySettings", kApplications);
    auto noEntry = SettingsBundleLoader::principalControllerForSpecifier(*bundleRow("TestNoEntrySettings"));
    ASSERT_FALSE(noEntry.ok());
    EXPECT_TRUE(noEntry.error().is(BundleLoader::kErrorDomain, BundleLoader::kErrorNoEntryPoint)) << noEntry.error();

    vyra::testing::installTestBundle("TestNotAPageSettings", kApplications);
    auto notAPage = SettingsBundleLoader::principalControllerForSpecifier(*bundleRow("TestNotAPageSettings"));
    ASSERT_FALSE(notAPage.ok());
    EXPECT_TRUE(notAPage.error().is(SettingsBundleLoader::kErrorDomain, SettingsBundleLoader::kErrorNotAPage))
        << notAPage.error();
}

TEST_F(SettingsBundleLoaderTest, APrincipalClassTheLibraryLacksIsAnError)
{
    // Only the installed copy is changed below; the built bundle stays as it is for other tests.
    auto folder = vyra::testing::installTestBundle("TestBetaSettings", kApplications);
    auto info = PropertyListCodec::readFile(folder / ResourceBundle::kInfoFileName);
    ASSERT_TRUE(info.ok());
    // The whole dictionary is taken over and a single key replaced, so the missing class is the
    // only thing wrong with the bundle.
    Dictionary dictionary = info.value().dictionary();
    dictionary[ResourceBundle::kPrincipalClassKey] = Value("NoSuchController");
    // The changed info must be on disk before the row is opened, as this is where the principal
    // class is named.
    ASSERT_TRUE(PropertyListCodec::writeFile(
        Value(dictionary), folder / ResourceBundle::kInfoFileName, PropertyListCodec::Format::Xml)
                    .ok());
    auto page = SettingsBundleLoader::principalControllerForSpecifier(*bundleRow("TestBetaSettings"));
    ASSERT_FALSE(page.ok());
    EXPECT_TRUE(page.error().is(BundleLoader::kErrorDomain, BundleLoader::kErrorNoPrincipalClass)) << page.error();
}

}
