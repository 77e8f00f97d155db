/*
 * Installs a test extension under a temporary root, starts requests against it and checks how each
 * one ends, then checks the encoding of the runtime's messages. The fixture's extension() looks
 * the extension up and sets three handlers that all fulfil the same promise; outcome() waits for
 * that promise. A test therefore calls extension(), begins a request, and only then calls
 * outcome(). A promise takes one value and hands out one future, so a test that runs several
 * requests needs a new m_outcome for each.
 */
#include "platform/runtime/ExtensionRuntime.h"

#include "platform/foundation/ContainerPaths.h"

#include <cerrno>
#include <csignal>
#include <future>
#include <gtest/gtest.h>

using namespace vyra;
namespace fs = std::filesystem;

namespace {

constexpr const char* kIdentifier = "com.vyra.tests.RuntimeTestExtension";

// How one request ended.
struct Outcome {
    enum class Kind { Completed, Cancelled, Interrupted } kind;
    std::string request;
    Array items;
    Error error;
};

class ExtensionRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recursive copy below needs the parent folder to exist. m_root is a member, so it is
        // already constructed when SetUp resolves this path.
        fs::path folder = ContainerPaths::ensureDirectory(ContainerPaths::resolve(ExtensionRuntime::kExtensionsFolder));
        fs::copy(VYRA_TEST_EXTENSION_DIR, folder / "RuntimeTestExtension.extension", fs::copy_options::recursive);
    }

    std::shared_ptr<Extension> extension()
    {
        auto found = ExtensionRuntime::extensionWithIdentifier(kIdentifier);
        EXPECT_TRUE(found.ok());
        auto extension = found.valueOr(nullptr);
        // The handlers capture this local copy, not the fixture. The promise then lives as long as
        // the handlers do, and replacing m_outcome later does not redirect handlers that were set
        // before.
        auto outcome = m_outcome;
        extension->setRequestCompletionHandler([outcome](const std::string& request, const Array& items) {
            outcome->set_value({ Outcome::Kind::Completed, request, items, {} });
        });
        extension->setRequestCancellationHandler([outcome](const std::string& request, const Error& error) {
            outcome->set_value({ Outcome::Kind::Cancelled, request, {}, error });
        });
        extension->setRequestInterruptionHandler([outcome](const std::string& request) {
            outcome->set_value({ Outcome::Kind::Interrupted, request, {}, {} });
        });
        return extension;
    }

    // The request's end; its process is gone by then.
    Outcome outcome()
    {
        // get_future() may be called once per promise; a second call throws std::future_error.
        // Call outcome() once for each m_outcome.
        auto future = m_outcome->get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        return future.get();
    }

    // Signal 0 delivers nothing and only asks whether the pid exists. ESRCH is the one error that
    // means it does not, since EPERM would mean a process owned by someone else. A child that has
    // exited but was not yet waited for still exists, so true also means it has been reaped.
    static bool processIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

    vyra::testing::ScopedRoot m_root;
    std::shared_ptr<std::promise<Outcome>> m_outcome = std::make_shared<std::promise<Outcome>>();
};

}

TEST_F(ExtensionRuntimeTest, FindsInstalledExtensionsByIdentifierAndPoint)
{
    auto found = ExtensionRuntime::extensionWithIdentifier(kIdentifier);
    ASSERT_TRUE(found.ok());
    EXPECT_EQ((*found)->extensionPoint(), "vyra.diagnostic-extension");
    // Exactly one, because the bundle copied in SetUp is the only extension with this point under
    // the root.
    EXPECT_EQ(ExtensionRuntime::extensionsForExtensionPoint("vyra.diagnostic-extension").size(), 1u);
    EXPECT_TRUE(ExtensionRuntime::extensionsForExtensionPoint("vyra.other").empty());

    auto missing = ExtensionRuntime::extensionWithIdentifier("com.vyra.tests.absent");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().is(ExtensionRuntime::kErrorDomain, ExtensionRuntime::kErrorNoExtension));
}

TEST_F(ExtensionRuntimeTest, ARequestRunsInAProcessOfItsOwnThatEndsWithIt)
{
    auto runtime = extension();
    // The first item tells the extension what to do, and "echo" makes it complete with the items
    // it was given. Mixing a dictionary, an integer and a string shows that nested values and
    // their types come back equal.
    Array items { Value(Dictionary { { "Behaviour", Value("echo") }, { "n", Value(int64_t(7)) } }), Value("second") };
    auto request = runtime->beginExtensionRequestWithInputItems(items);
    ASSERT_TRUE(request.ok());
    // The pid has to be read while the request is running. Once the request has ended the lookup
    // gives -1, as the last check shows, and there would be nothing left to pass to
    // processIsGone().
    pid_t pid = runtime->pidForRequestIdentifier(*request);
    ASSERT_GT(pid, 0);
    EXPECT_NE(pid, ::getpid());

    auto result = outcome();
    EXPECT_EQ(result.kind, Outcome::Kind::Completed);
    EXPECT_EQ(result.request, *request);
    EXPECT_EQ(result.items, items);
    EXPECT_TRUE(processIsGone(pid)) << "no process is left behind";
    EXPECT_EQ(runtime->pidForRequestIdentifier(*request), -1);
}

TEST_F(ExtensionRuntimeTest, EachWayARequestEnds)
{
    struct Case {
        const char* name;
        const char* behaviour;
        Outcome::Kind kind;
        // True when the test itself has to end the request because the extension will not.
        bool cancelByHost;
    } cases[] = {
        { "the extension cancels with an error", "cancel", Outcome::Kind::Cancelled, false },
        { "the extension crashes mid-request", "crash", Outcome::Kind::Interrupted, false },
        { "the host ends an extension that never answers", "hang", Outcome::Kind::Interrupted, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh promise for each case, set before extension() because the handlers capture
        // whichever promise m_outcome holds at that moment. Reusing the old one would throw on the
        // second set_value() or get_future().
        m_outcome = std::make_shared<std::promise<Outcome>>();
        auto runtime = extension();
        auto request = runtime->beginExtensionRequestWithInputItems(
            { Value(Dictionary { { "Behaviour", Value(c.behaviour) } }) });
        ASSERT_TRUE(request.ok());
        pid_t pid = runtime->pidForRequestIdentifier(*request);
        // A request ended by the host is reported as interrupted, like a crash. The cancellation
        // handler is expected only when the extension itself cancels with an error.
        if (c.cancelByHost)
            runtime->cancelExtensionRequestWithIdentifier(*request);
        auto result = outcome();
        EXPECT_EQ(result.kind, c.kind);
        EXPECT_EQ(result.request, *request);
        if (c.kind == Outcome::Kind::Cancelled) {
            EXPECT_EQ(result.error.domain, "RuntimeTestExtension");
            EXPECT_EQ(result.error.code, 7);
        }
        EXPECT_TRUE(processIsGone(pid));
    }
}

TEST_F(ExtensionRuntimeTest, AnExtensionWithoutItsExecutableDoesNotStart)
{
    // Only the executable goes; the rest of the bundle stays. The lookup in extension() must still
    // succeed, so the failure shows up when the request begins, as kErrorLaunchFailed instead of
    // kErrorNoExtension.
    fs::remove(ContainerPaths::resolve(ExtensionRuntime::kExtensionsFolder)
        / "RuntimeTestExtension.extension/RuntimeTestExtension");
    auto request = extension()->beginExtensionRequestWithInputItems({});
    ASSERT_FALSE(request.ok());
    EXPECT_TRUE(request.error().is(ExtensionRuntime::kErrorDomain, ExtensionRuntime::kErrorLaunchFailed));
}

TEST(ExtensionRuntimeMessageTest, MessagesSurviveTheirEncodingAndStrangersAreRefused)
{
    using Kind = ExtensionRuntimeMessage::Kind;
    // Fields that a kind does not use are left empty. The comparisons below cover them too, so an
    // absent list or error has to decode to the same empty value.
    ExtensionRuntimeMessage sent[] = {
        { Kind::BeginRequest, "r#1", { Value("a"), Value(int64_t(2)) }, {} },
        { Kind::CompleteRequest, "r#2", {}, {} },
        { Kind::CancelRequest, "r#3", {}, Error::withDescription("D", 4, "why") },
    };
    for (const auto& message : sent) {
        auto decoded = ExtensionRuntimeMessage::decode(message.encode());
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->kind, message.kind);
        EXPECT_EQ(decoded->request, message.request);
        EXPECT_EQ(decoded->items, message.items);
        EXPECT_EQ(decoded->error, message.error);
    }

    // Each message breaks one rule of decode(): a known kind, a request identifier, a list for the
    // items and a number for the error code. The text "4" is refused as a code, not converted.
    struct Case {
        const char* name;
        Dictionary message;
    } refused[] = {
        { "empty", {} },
        { "unknown kind", { { "ExtensionMessage", Value("Other") }, { "RequestIdentifier", Value("r") } } },
        { "no request", { { "ExtensionMessage", Value("BeginRequest") }, { "Items", Value(Array {}) } } },
        { "items no list",
            { { "ExtensionMessage", Value("CompleteRequest") }, { "RequestIdentifier", Value("r") },
                { "Items", Value("x") } } },
        { "error code no number",
            { { "ExtensionMessage", Value("CancelRequest") }, { "RequestIdentifier", Value("r") },
                { "ErrorDomain", Value("D") }, { "ErrorCode", Value("4") } } },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ExtensionRuntimeMessage::decode(c.message).ok());
    }
}
