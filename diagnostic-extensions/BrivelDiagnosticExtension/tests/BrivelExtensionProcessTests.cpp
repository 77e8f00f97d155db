// The extension as the feedback app meets it: installed, started by the extension host as a process of its own.
#include "BrivelFixture.h"

#include "platform/runtime/ExtensionRuntime.h"

namespace fs = std::filesystem;

// Installs the built extension, asks the shared host for attachments and checks both what comes
// back and what is left on disk after removal.
TEST_F(BrivelTest, TheHostStartsTheExtensionAndRemovesTheTabsListOnceAttached)
{
    installBrowser();
    fs::path extensions = vyra::ContainerPaths::ensureDirectory(
        vyra::ContainerPaths::resolve(vyra::ExtensionRuntime::kExtensionsFolder));
    // The whole bundle is copied before loadExtensions(), which can only find what is in the
    // folder by then.
    fs::copy(
        VYRA_EXTENSION_UNDER_TEST_DIR, extensions / "BrivelDiagnosticExtension.extension", fs::copy_options::recursive);
    writeSavedState(vyra::Value(
        vyra::Dictionary { { BrivelStateDocumentsKey, vyra::Value(vyra::Array { document("https://a.example/") }) },
            { BrivelStateActiveDocumentIndexKey, vyra::Value(int64_t(0)) } }));
    writeCrashReport("com.quelm.Cindral.WebContent-phone.local.ips");
    // A report that must not be offered: its name does not begin with the web-engine prefix, and
    // -0 stands between the host name and .ips.
    writeCrashReport("stacks+App-hang-phone.local-0.ips");

    auto& host = vyra::DiagnosticExtensionHost::shared();
    host.loadExtensions();
    auto extension = host.extensionWithIdentifier("com.quelm.teshbrivel.BrivelDiagnosticExtension");
    ASSERT_TRUE(extension);
    auto items = extension->attachmentsForParameters({ { vyra::DiagnosticExtensionHost::kBundleIdentifierParameterKey,
        vyra::Value(vyra::Array { "com.quelm.teshbrivel" }) } });
    // An assertion rather than an expectation, because the lines below index both items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path.parent_path(), container() / "tmp") << "written in the browser's container";
    EXPECT_TRUE(items[0].deleteAfterAttaching);
    // The single document has index 0 and is the active one, so its line carries the mark.
    EXPECT_EQ(vyra::FileUtilities::readTextFile(items[0].path).valueOr(""), "https://a.example/ (Current)");
    EXPECT_EQ(items[1].path.filename(), "com.quelm.Cindral.WebContent-phone.local.ips");
    EXPECT_FALSE(items[1].deleteAfterAttaching);

    // Only items flagged deleteAfterAttaching are expected to go: the list was made for this
    // request, while the report belongs to the system.
    host.removeAttachedItems(items);
    EXPECT_FALSE(fs::exists(items[0].path)) << "the tabs list is gone once attached";
    EXPECT_TRUE(fs::exists(items[1].path)) << "the report stays";
    // The host is shared by the process, so it is reset to keep the loaded extension out of later
    // tests.
    host.reset();
}
