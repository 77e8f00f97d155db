/*
 * Checks what the base class gives a provider: listing a folder by pattern, a few flags, the host
 * name and the handling of an incoming request. The Provider here adds just an empty attachment
 * list, so the behaviour under test is that of the base. Requests go in through an extension
 * context whose callback collects the replies, and decoding these tells a completed request from a
 * cancelled one.
 */
#include "platform/system/DiagnosticExtensionProviderBase.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileUtilities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vyra;
namespace fs = std::filesystem;

namespace {

class Provider : public DiagnosticExtensionProviderBase {
public:
    std::vector<DiagnosticExtensionAttachment> attachmentsWithParams(const Dictionary&) override { return {}; }
};

// Keeps the order of the items, so a comparison with the result checks the order of the listing
// too.
std::vector<std::string> names(const std::vector<DiagnosticExtensionAttachment>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(item.path.filename().string());
    return result;
}

}

TEST(DiagnosticExtensionProviderBase, ListsRegularFilesWhoseWholeNameMatchesWithoutRegardToCase)
{
    vyra::testing::ScopedRoot root;
    fs::path folder = ContainerPaths::ensureDirectory(ContainerPaths::resolve("/var/user/Library/Logs/CrashLog"));
    // a.ips.txt and xa.ips contain a match for [a-z]\.ips without being one as a whole, and B.IPS
    // matches it only when case is ignored.
    for (const char* name : { "a.ips", "B.IPS", "a.ips.txt", "xa.ips", "skip-a.ips", "target.txt" })
        ASSERT_TRUE(FileUtilities::writeFileAtomically(folder / name, "x").ok());
    // The names of the link, the FIFO and the folder fit .*\.ips, so it is their kind that keeps
    // them out.
    fs::create_symlink(folder / "target.txt", folder / "link.ips");
    ASSERT_EQ(::mkfifo((folder / "fifo.ips").c_str(), 0644), 0);
    fs::create_directory(folder / "dir.ips");

    // The expected names stand in byte order, capitals first, hence B.IPS before a.ips. In the
    // third case X.* drops xa.ips, which shows that the exclude pattern ignores case as well.
    struct Case {
        const char* name;
        const char* include;
        const char* exclude;
        std::vector<std::string> listed;
    } cases[] = {
        { "whole name, any case", "[a-z]\\.ips", "", { "B.IPS", "a.ips" } },
        { "exclude wins", ".*\\.ips", "skip.*", { "B.IPS", "a.ips", "xa.ips" } },
        { "exclude in any case", ".*\\.ips", "X.*", { "B.IPS", "a.ips", "skip-a.ips" } },
        { "an invalid pattern lists nothing", "(", "", {} },
        { "an invalid exclude lists nothing", ".*", "[", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto listed
            = Provider::filesInDirectoryMatchingPattern("/var/user/Library/Logs/CrashLog", c.include, c.exclude);
        EXPECT_EQ(names(listed), c.listed);
        for (const auto& item : listed)
            EXPECT_TRUE(item.modificationDate.has_value());
    }
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(Provider::filesInDirectoryMatchingPattern("/var/user/none", ".*").empty());
}

TEST(DiagnosticExtensionProviderBase, FlagsAndHostName)
{
    vyra::testing::ScopedRoot root;
    Provider provider;
    EXPECT_FALSE(provider.loggingConsent());
    EXPECT_FALSE(provider.canGenerateNewAttachments());
    provider.setUserAttachmentSelection(true);
    EXPECT_TRUE(provider.userAttachmentSelection());
    // The name depends on the machine running the test, so it is just checked for not being empty.
    EXPECT_FALSE(provider.hostName().empty()) << "the machine's own name without an answer";
    ASSERT_TRUE(DeviceInfo::setHostName("phone.local").ok());
    EXPECT_EQ(provider.hostName(), "phone.local");
}

TEST(DiagnosticExtensionProviderBase, AnswersOnlyTheServicesRequest)
{
    vyra::testing::ScopedRoot root;
    auto provider = std::make_shared<Provider>();
    // Filled by the callback in ask. The size of 2 checked below means one reply for each request,
    // with no waiting needed.
    std::vector<Dictionary> replies;
    auto ask = [&](Array items) {
        provider->beginRequestWithExtensionContext(std::make_shared<ExtensionContext>(
            "r", std::move(items), [&](const Dictionary& reply) { replies.push_back(reply); }));
    };
    // Provider has no attachments to offer, so this also shows that an empty list completes the
    // request and does not cancel it.
    ask({ Value(Dictionary {
        { DiagnosticExtensionHost::kRequestKey, Value(DiagnosticExtensionHost::kAttachmentsRequest) } }) });
    ask({ Value("something else") });
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(ExtensionRuntimeMessage::decode(replies[0])->kind, ExtensionRuntimeMessage::Kind::CompleteRequest);
    EXPECT_EQ(ExtensionRuntimeMessage::decode(replies[1])->kind, ExtensionRuntimeMessage::Kind::CancelRequest);
}
