/*
 * Exercises the diagnostic extension host with providers living in this process and with an
 * extension bundle copied into the scoped root. A test registers provider factories or installs
 * the bundle, has the host load its extensions, then looks them up by identifier and asks them for
 * attachments. What they offer can go on to removeAttachedItems, whose effect is checked on disk.
 * The host is one shared object, so the fixture resets it after each test.
 */
#include "platform/system/DiagnosticExtensionHost.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/runtime/ExtensionRuntime.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vyra;
namespace fs = std::filesystem;

namespace {

// Answers with a fixed list and records what it was asked, so a test can tell whether a request
// reached it and with which parameters.
class FakeProvider : public DiagnosticExtensionProvider {
public:
    explicit FakeProvider(std::vector<DiagnosticExtensionAttachment> items)
        : m_items(std::move(items))
    {
    }
    Dictionary extendedInformation() override
    {
        ++informationCalls;
        return { { "name", "Fake" } };
    }
    std::vector<DiagnosticExtensionAttachment> attachmentsForParameters(const Dictionary& parameters) override
    {
        lastParameters = parameters;
        return m_items;
    }

    int informationCalls = 0;
    Dictionary lastParameters;

private:
    std::vector<DiagnosticExtensionAttachment> m_items;
};

class DiagnosticExtensionHostTest : public ::testing::Test {
protected:
    // This body runs before m_root is destroyed, so the host is reset while the scoped root still
    // stands.
    ~DiagnosticExtensionHostTest() override { DiagnosticExtensionHost::shared().reset(); }
    vyra::testing::ScopedRoot m_root;
};

}

TEST_F(DiagnosticExtensionHostTest, ProvidersAreFoundByIdentifierOnceLoaded)
{
    auto& host = DiagnosticExtensionHost::shared();
    auto provider = std::make_shared<FakeProvider>(std::vector<DiagnosticExtensionAttachment> {});
    // The factory hands out the same provider the test holds, which lets the test read its counter
    // and parameters later.
    host.registerProvider("com.quelm.one", [provider] { return provider; });
    // A factory that yields nullptr leaves no extension: two are registered here, but the count
    // after loading is 1.
    host.registerProvider("com.quelm.failing", [] { return nullptr; });
    // Registering alone makes nothing findable; that takes loadExtensions.
    EXPECT_EQ(host.extensionWithIdentifier("com.quelm.one"), nullptr);

    host.loadExtensions();
    ASSERT_EQ(host.extensions().size(), 1u);
    auto extension = host.extensionWithIdentifier("com.quelm.one");
    ASSERT_NE(extension, nullptr);
    EXPECT_EQ(extension->identifier(), "com.quelm.one");
    EXPECT_EQ(host.extensionWithIdentifier("com.quelm.other"), nullptr);

    EXPECT_EQ(extension->loadExtendedInformation().at("name").toString(), "Fake");
    // The second call must be answered from the first result, so the provider's count stays at 1.
    extension->loadExtendedInformation();
    EXPECT_EQ(provider->informationCalls, 1);

    Dictionary parameters { { DiagnosticExtensionHost::kBundleIdentifierParameterKey, Array { "com.quelm.Maps" } } };
    extension->attachmentsForParameters(parameters);
    EXPECT_EQ(provider->lastParameters, parameters);

    host.unregisterProvider("com.quelm.one");
    // Unregistering leaves the loaded set as it is. The extension disappears with the next
    // loadExtensions.
    EXPECT_NE(host.extensionWithIdentifier("com.quelm.one"), nullptr);
    host.loadExtensions();
    EXPECT_EQ(host.extensionWithIdentifier("com.quelm.one"), nullptr);
}

TEST_F(DiagnosticExtensionHostTest, ALaterRegistrationReplacesTheEarlier)
{
    auto& host = DiagnosticExtensionHost::shared();
    auto first = std::make_shared<FakeProvider>(std::vector<DiagnosticExtensionAttachment> {});
    // The first provider offers nothing and the second one item, so the size of the answer shows
    // which of them was asked.
    auto second = std::make_shared<FakeProvider>(
        std::vector<DiagnosticExtensionAttachment> { DiagnosticExtensionAttachment::withPath("/x") });
    host.registerProvider("com.quelm.one", [first] { return first; });
    host.registerProvider("com.quelm.one", [second] { return second; });
    host.loadExtensions();
    ASSERT_EQ(host.extensions().size(), 1u);
    EXPECT_EQ(host.extensionWithIdentifier("com.quelm.one")->attachmentsForParameters({}).size(), 1u);
}

TEST_F(DiagnosticExtensionHostTest, ItemsCarryTheirOwnModificationDate)
{
    fs::path file = m_root.path() / "a.log";
    ASSERT_TRUE(FileUtilities::writeFileAtomically(file, "a").ok());
    // utimensat takes the access time first and the modification time second. The two differ, so
    // reading the wrong one would show, and 500000000 nanoseconds must come back as the .5 in the
    // expected time.
    struct timespec times[2] = { { 1500000000, 0 }, { 1600000000, 500000000 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // The link's target does not exist, so a date for this item can only be that of the link
    // itself.
    fs::create_symlink("missing-target", m_root.path() / "dangling");

    auto item = DiagnosticExtensionAttachment::withPath(file, true);
    EXPECT_TRUE(item.deleteAfterAttaching);
    ASSERT_TRUE(item.modificationDate.has_value());
    EXPECT_DOUBLE_EQ(item.modificationDate->unixTime(), 1600000000.5);
    EXPECT_TRUE(DiagnosticExtensionAttachment::withPath(m_root.path() / "dangling").modificationDate.has_value());
    EXPECT_FALSE(DiagnosticExtensionAttachment::withPath(m_root.path() / "none").modificationDate.has_value());
}

TEST_F(DiagnosticExtensionHostTest, RemovesOnlyMarkedRegularFiles)
{
    fs::path kept = m_root.path() / "kept.log";
    fs::path marked = m_root.path() / "marked.log";
    fs::path folder = m_root.path() / "folder";
    fs::path target = m_root.path() / "store/feedback.sqlite";
    fs::path link = m_root.path() / "link";
    // Writing these paths also creates their parent folders, which the directory link below relies
    // on.
    for (auto& path : { kept, marked, folder / "inner/x.log", target })
        ASSERT_TRUE(FileUtilities::writeFileAtomically(path, "x").ok());
    fs::create_symlink(target, link);
    // Leads from inside the marked folder to the store, so a recursive removal that followed links
    // would reach target.
    fs::create_directory_symlink(target.parent_path(), folder / "inner/to-store");

    // The marked items cover a file, a folder, a link and a path that was never made; the file is
    // the one that may go.
    DiagnosticExtensionHost::shared().removeAttachedItems({
        DiagnosticExtensionAttachment::withPath(kept, false),
        DiagnosticExtensionAttachment::withPath(marked, true),
        DiagnosticExtensionAttachment::withPath(folder, true),
        DiagnosticExtensionAttachment::withPath(link, true),
        DiagnosticExtensionAttachment::withPath(m_root.path() / "never-there", true),
    });
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(marked));
    EXPECT_TRUE(fs::exists(folder / "inner/x.log")) << "a folder is no file to remove";
    EXPECT_TRUE(fs::is_symlink(link)) << "nor is a link";
    EXPECT_TRUE(fs::exists(target));
}

namespace {

constexpr const char* kTestExtension = "com.vyra.tests.RuntimeTestExtension";

// Copies the test bundle into the extensions folder of the scoped root and reloads the host. A
// provider meant to compete with the bundle must therefore be registered before this call. Callers
// check the result, since the lookup gives nullptr when the identifier was not loaded.
std::shared_ptr<DiagnosticExtension> installedTestExtension()
{
    fs::path folder = ContainerPaths::ensureDirectory(ContainerPaths::resolve(ExtensionRuntime::kExtensionsFolder));
    fs::copy(VYRA_TEST_EXTENSION_DIR, folder / "RuntimeTestExtension.extension", fs::copy_options::recursive);
    DiagnosticExtensionHost::shared().loadExtensions();
    return DiagnosticExtensionHost::shared().extensionWithIdentifier(kTestExtension);
}

// Builds an attachment in its value form for the extension to offer. The date is left out, so a
// date on the item that comes back was not supplied by the test.
Value offered(const fs::path& path, bool marked)
{
    return DiagnosticExtensionAttachment { path, marked, std::nullopt }.toValue();
}

}

TEST_F(DiagnosticExtensionHostTest, AnInstalledExtensionAnswersFromItsOwnProcess)
{
    auto extension = installedTestExtension();
    ASSERT_TRUE(extension);
    fs::path own = ContainerPaths::temporaryDirectory() / "own.log";
    fs::path outside = m_root.path() / "store/feedback.sqlite";
    fs::path link = ContainerPaths::temporaryDirectory() / "link.log";
    for (auto& path : { own, outside })
        ASSERT_TRUE(FileUtilities::writeFileAtomically(path, "x").ok());
    fs::create_symlink(outside, link);

    // Four values go in and three items come back, because the plain string is no attachment. All
    // three items are offered with the mark set, so a mark missing below was taken away on the
    // way.
    auto items = extension->attachmentsForParameters({ { "Behaviour", Value("answer") },
        { "Items",
            Value(Array { offered(own, true), offered(outside, true), offered(link, true), Value("no item") }) } });
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].path, own);
    EXPECT_TRUE(items[0].deleteAfterAttaching) << "its own temporary file may go";
    EXPECT_TRUE(items[0].modificationDate.has_value());
    EXPECT_FALSE(items[1].deleteAfterAttaching) << "a file outside its folders may not";
    EXPECT_FALSE(items[2].deleteAfterAttaching) << "nor a link in them";

    // Passes the items on just as they were received, so the marks left on them decide what is
    // deleted.
    DiagnosticExtensionHost::shared().removeAttachedItems(items);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(DiagnosticExtensionHostTest, AnExtensionThatCrashesMidRequestOffersNothing)
{
    auto extension = installedTestExtension();
    ASSERT_TRUE(extension);
    // The same object is asked again after the crash. A crash and a cancelled request both end in
    // an empty list rather than an error for the caller.
    EXPECT_TRUE(extension->attachmentsForParameters({ { "Behaviour", Value("crash") } }).empty());
    EXPECT_TRUE(extension->attachmentsForParameters({ { "Behaviour", Value("cancel") } }).empty());
}

TEST_F(DiagnosticExtensionHostTest, ARegisteredProviderWinsOverAnInstalledExtensionOfItsIdentifier)
{
    auto provider = std::make_shared<FakeProvider>(std::vector<DiagnosticExtensionAttachment> {});
    // Must come before installedTestExtension, which loads the extensions; that one load then
    // meets both under the same identifier.
    DiagnosticExtensionHost::shared().registerProvider(kTestExtension, [provider] { return provider; });
    auto extension = installedTestExtension();
    ASSERT_TRUE(extension);
    extension->attachmentsForParameters({ { "k", Value("v") } });
    // The parameters turning up in the fake show that it was asked, and the count of 1 that the
    // bundle was not added beside it.
    EXPECT_EQ(provider->lastParameters, (Dictionary { { "k", Value("v") } }));
    EXPECT_EQ(DiagnosticExtensionHost::shared().extensions().size(), 1u);
}
