/*
 * Checks the extension inside the test process, through four tests: the text and file of the tabs
 * list, the choice of crash reports, the paths and environment with an installed browser, and the
 * fallbacks without one. The first two run tables of cases and make a new extension for each, so
 * nothing an extension object remembers carries over. The files are placed under the test's root
 * first, and then the extension is asked for its attachments.
 */
#include "BrivelFixture.h"

#include <regex>
#include <sys/stat.h>

using vyra::Array;
using vyra::Dictionary;
using vyra::Value;
namespace fs = std::filesystem;

namespace {

// Keeps the order of the attachments, so comparing the result checks the order as well as the
// choice.
std::vector<std::string> names(const std::vector<vyra::DiagnosticExtensionAttachment>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.path.filename().string());
    return result;
}

}

// Runs each saved state through the whole path from the file on disk to the written list, and
// compares the text exactly.
TEST_F(BrivelTest, TheTabsListFromTheSavedState)
{
    installBrowser();
    struct Case {
        const char* name;
        // None means that no saved state is written at all, unlike an empty dictionary, which is
        // written and yields a list.
        std::optional<Value> state;
        bool privateBrowsing;
        // None means that no attachment is expected.
        std::optional<std::string> text;
    } cases[] = {
        { "two tabs, the second current",
            Value(Dictionary { { BrivelStateDocumentsKey,
                                   Value(Array { document("https://a.example/"), document("https://b.example/") }) },
                { BrivelStateActiveDocumentIndexKey, Value(int64_t(1)) } }),
            false, "https://a.example/\nhttps://b.example/ (Current)" },
        { "private browsing on: no private URL and no line marked",
            Value(Dictionary { { BrivelStateDocumentsKey,
                                   Value(Array { document("https://a.example/"), document("https://b.example/") }) },
                { BrivelStateActiveDocumentIndexKey, Value(int64_t(1)) },
                { BrivelStatePrivateDocumentsKey, Value(Array { document("https://secret.example/") }) },
                { BrivelStatePrivateActiveDocumentIndexKey, Value(int64_t(0)) } }),
            true, "https://a.example/\nhttps://b.example/" },
        { "private browsing off: private tabs are still left out",
            Value(Dictionary {
                { BrivelStatePrivateDocumentsKey, Value(Array { document("https://secret.example/") }) } }),
            false, "No tabs found." },
        { "a document without URL or of a wrong type is skipped",
            Value(Dictionary { { BrivelStateDocumentsKey,
                                   Value(Array { Value(Dictionary {}), Value("no document"), document(""),
                                       Value(Dictionary { { BrivelStateDocumentURLKey, Value(int64_t(5)) } }),
                                       document("https://c.example/") }) },
                { BrivelStateActiveDocumentIndexKey, Value(int64_t(4)) } }),
            false, "https://c.example/ (Current)" },
        { "an empty saved state", Value(Dictionary {}), false, "No tabs found." },
        { "a saved state that is no dictionary", Value(Array {}), false, std::nullopt },
        { "no saved state", std::nullopt, false, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are cleared, or the state written for one case would still be there for the
        // last one, which expects none.
        fs::remove_all(container() / "Library/Brivel");
        fs::remove_all(container() / "tmp");
        if (c.state)
            writeSavedState(*c.state);
        // Set in every case, also to false, since the domain outlives the case. It is the same
        // domain the extension asks for when it builds the list.
        auto domain = vyra::PrefsDomainStore::forDomain(BrivelPreferencesDomain());
        ASSERT_TRUE(domain->setBoolForKey(c.privateBrowsing, kPrivateBrowsingDefaultsKey).ok());

        BrivelDiagnosticExtension extension;
        auto item = extension._tabsListAttachment();
        // Comparing presence first makes it valid to dereference c.text further down: past the
        // check below, both hold a value.
        ASSERT_EQ(item.has_value(), c.text.has_value());
        if (!item)
            continue;
        EXPECT_TRUE(item->deleteAfterAttaching);
        EXPECT_EQ(item->path.parent_path(), container() / "tmp");
        // The six digits at the end are hours, minutes and seconds run together, as in
        // 2026-01-01-093005.
        EXPECT_TRUE(std::regex_match(
            item->path.filename().string(), std::regex(R"(Brivel URLs for All Tabs_\d{4}-\d{2}-\d{2}-\d{6}\.log)")));
        EXPECT_EQ(vyra::FileUtilities::readTextFile(item->path).valueOr(""), *c.text);
    }
}

// Offers a folder of lookalike names and expects only regular files that fit the host, the prefix
// and the exclusions.
TEST_F(BrivelTest, TheWebEngineReportsOfThisHost)
{
    fs::path folder = vyra::ContainerPaths::resolve("/var/user/Library/Logs/CrashLog");
    // Each name probes a rule: phoneXlocal would match if the dot in the host were a wildcard,
    // lowmemory and STACKS differ in case from the exclusion pattern, and .ips.synced has a
    // suffix. The file named target is there only for the link below to point at.
    for (const char* name : { "com.quelm.Cindral.WebContent-2026-01-01-phone.local.ips",
             "com.quelm.Cindral.Networking-phone.local.ips.synced", "com.quelm.Cindral.WebContent-phoneXlocal.ips",
             "stacks-com.quelm.Cindral-phone.local.ips", "Other-phone.local.ips", "lowmemory-phone.local.ips",
             "STACKS+App-hang-phone.local.ips", "com.quelm.Cindral.X-my(phone).ips", "com.quelm.Cindral.X-a[b.ips",
             "target" })
        writeCrashReport(name);
    // The link and the FIFO below have names that fit the pattern, so only their file type can
    // keep them out. Opening a FIFO for reading normally blocks until a writer appears.
    fs::create_symlink(folder / "target", folder / "com.quelm.Cindral.Link-phone.local.ips");
    ASSERT_EQ(::mkfifo((folder / "com.quelm.Cindral.Fifo-phone.local.ips").c_str(), 0644), 0);

    struct Case {
        const char* name;
        const char* host;
        std::optional<std::string> prefix;
        // Listed in the expected order, which is by byte value: Other comes before com because
        // capitals sort before small letters.
        std::vector<std::string> offered;
    } cases[] = {
        { "web-engine reports of the host, links and FIFOs never", "phone.local",
            BrivelDiagnosticExtension::kWebEngineProcessPattern,
            { "com.quelm.Cindral.Networking-phone.local.ips.synced",
                "com.quelm.Cindral.WebContent-2026-01-01-phone.local.ips" } },
        { "without a prefix, hang and low-memory reports in any case are left out", "phone.local", std::nullopt,
            { "Other-phone.local.ips", "com.quelm.Cindral.Networking-phone.local.ips.synced",
                "com.quelm.Cindral.WebContent-2026-01-01-phone.local.ips" } },
        { "a parenthesis in the host name is itself", "my(phone)", BrivelDiagnosticExtension::kWebEngineProcessPattern,
            { "com.quelm.Cindral.X-my(phone).ips" } },
        { "a bracket in the host name is itself", "a[b", BrivelDiagnosticExtension::kWebEngineProcessPattern,
            { "com.quelm.Cindral.X-a[b.ips" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host name has to be in place before the reports are asked for, as it becomes part of
        // the search pattern.
        ASSERT_TRUE(vyra::DeviceInfo::setHostName(c.host).ok());
        BrivelDiagnosticExtension extension;
        EXPECT_EQ(names(extension._getAttachmentsWithDisplayName(c.prefix)), c.offered);
    }
}

// Follows the case where the container is found through the installed browser and not through a
// sandbox of the test's own.
TEST_F(BrivelTest, InsideTheBrowsersContainer)
{
    installBrowser();
    BrivelDiagnosticExtension extension;
    EXPECT_FALSE(extension.loggingConsent());
    EXPECT_TRUE(extension.userAttachmentSelection());
    EXPECT_FALSE(extension.canGenerateNewAttachments());
    EXPECT_TRUE(extension.isLoggingEnabled());

    EXPECT_EQ(BrivelContainerPath(), kContainer);
    EXPECT_FALSE(BrivelContainerIsOwnSandbox());
    EXPECT_EQ(BrivelLibraryPath(), std::string(kContainer) + "/Library");
    // The domain is a full path because the container belongs to another app.
    EXPECT_EQ(BrivelPreferencesDomain(), std::string(kContainer) + "/Library/Preferences/com.quelm.teshbrivel");
    EXPECT_EQ(BrivelTemporaryDirectoryPath(), std::string(kContainer) + "/tmp");
    // No saved state exists yet, so this also shows that a path is given for a missing file. The
    // call creates the settings folder that the next line looks for.
    EXPECT_EQ(BrivelSavedStatePath(), std::string(kContainer) + "/Library/Brivel/SuspendState.plist");
    EXPECT_TRUE(fs::is_directory(container() / "Library/Brivel")) << "the settings folder is made";
    // The environment holds resolved paths, whereas the functions above return device paths.
    EXPECT_EQ(std::getenv("HOME"), container().string());
    EXPECT_EQ(std::getenv("FIXED_USER_HOME"), container().string());
    EXPECT_EQ(std::getenv("TMPDIR"), (container() / "tmp").string());

    // A saved state linked elsewhere in the root is read where the link leads; one leading out of it not at all.
    fs::path elsewhere = vyra::ContainerPaths::resolve("/var/elsewhere/State.plist");
    // The content is no property list, which does not matter here: only the path is worked out and
    // the file is never parsed.
    ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(elsewhere, "state").ok());
    fs::create_symlink(elsewhere, container() / "Library/Brivel/SuspendState.plist");
    // The new link is followed although the settings folder was already kept by the earlier call.
    EXPECT_EQ(BrivelSavedStatePath(), "/var/elsewhere/State.plist");
    // The first link has to go, since create_symlink throws when the name is already taken.
    fs::remove(container() / "Library/Brivel/SuspendState.plist");
    // The target is an absolute path in the real file system, outside the test's root, so no
    // device path can be formed for it.
    fs::create_symlink("/etc/hostname", container() / "Library/Brivel/SuspendState.plist");
    EXPECT_FALSE(BrivelSavedStatePath());
}

// No browser is installed here, so the lookup finds no container. HOME gets a recognisable value
// and TMPDIR is removed before the extension is made, which lets the checks tell an untouched
// environment from a changed one.
TEST_F(BrivelTest, WithoutAContainerTheEnvironmentStaysAndReportsAreStillListed)
{
    ::setenv("HOME", "/home/before", 1);
    ::unsetenv("TMPDIR");
    writeCrashReport("com.quelm.Cindral.WebContent-phone.local.ips");
    BrivelDiagnosticExtension extension;
    EXPECT_FALSE(BrivelContainerPath());
    EXPECT_STREQ(std::getenv("HOME"), "/home/before");
    EXPECT_EQ(std::getenv("TMPDIR"), nullptr);
    // The library falls back to the user's own, and the domain to the bare identifier.
    EXPECT_EQ(BrivelLibraryPath(), "/var/user/Library");
    EXPECT_EQ(BrivelPreferencesDomain(), "com.quelm.teshbrivel");

    writeSavedState(Value(Dictionary {}));
    // Puts a readable state where the fallback library leads. The tabs list is then missing only
    // for want of a temporary folder, and not because there was no state to read.
    ASSERT_TRUE(vyra::PropertyListCodec::writeFile(Value(Dictionary {}),
        vyra::ContainerPaths::resolve("/var/user/Library/Brivel/SuspendState.plist"),
        vyra::PropertyListCodec::Format::Xml)
                    .ok());
    EXPECT_EQ(names(extension.attachmentsWithParams({})),
        (std::vector<std::string> { "com.quelm.Cindral.WebContent-phone.local.ips" }))
        << "no tabs list without a temporary folder, the reports all the same";
}
