/*
 * Checks the icon fetcher and the list side of the add-on installer. Icons are put in place with
 * storeIcon, fetched with a time-out, and afterwards looked up without waiting. The installer
 * tests store a list, fetch it through a callback and count the notification that tells of a
 * change. In both cases the answer arrives through a callback, so the queues are run before the
 * result is read.
 */
#include "WatchTestFixture.h"

#include "platform/runtime/CrossProcessNotify.h"
#include "platform/watch/WatchAddOnInstaller.h"
#include "platform/watch/WatchIconFetcher.h"

#include <memory>
#include <mutex>
#include <optional>

using namespace vyra;

namespace {

class WatchIconFetcherTest : public vyra::testing::WatchTest {
protected:
    // What one fetch has brought so far. answered is kept apart from icon because an answer
    // without an icon is valid and must not look like no answer at all.
    struct Answer {
        std::mutex mutex;
        bool answered = false;
        std::optional<Data> icon;
    };
    // Asks for an icon; the answer lands in the returned record whenever it comes.
    std::shared_ptr<Answer> fetch(const std::string& identifier, int variant)
    {
        // Shared with the callback, because a fetch from an unreachable watch is answered long
        // after this function has returned.
        auto answer = std::make_shared<Answer>();
        // The 60 is the time-out in seconds; the unreachable test below gets its answer after 59 +
        // 1 of them.
        WatchIconFetcher::sharedInstance().fetchIconForBundleIdentifier(
            identifier, variant, 60, [answer](std::optional<Data> png) {
                std::lock_guard lock(answer->mutex);
                answer->icon = std::move(png);
                answer->answered = true;
            });
        env.runUntilIdle();
        return answer;
    }
};

TEST_F(WatchIconFetcherTest, AnswersTheCachedIconOfTheVariantAsked)
{
    addWatch();
    const Data png { 0x89, 'P', 'N', 'G' };
    ASSERT_TRUE(WatchIconFetcher::storeIcon("com.quelm.VeskMaps", 59, png).ok());
    auto cached = fetch("com.quelm.VeskMaps", 59);
    EXPECT_TRUE(cached->answered);
    EXPECT_EQ(cached->icon, png);
    auto otherVariant = fetch("com.quelm.VeskMaps", 58);
    EXPECT_TRUE(otherVariant->answered) << "a missing icon is answered at once";
    EXPECT_EQ(otherVariant->icon, std::nullopt);
}

TEST_F(WatchIconFetcherTest, AnUnreachableWatchAnswersNothingWhenTheTimeOutPasses)
{
    auto watch = addWatch();
    watch->setReachable(false);
    // The icon is there, so the empty answer below comes from the watch being out of reach and not
    // from a missing file.
    ASSERT_TRUE(WatchIconFetcher::storeIcon("com.quelm.VeskMaps", 58, Data { 1 }).ok());
    auto answer = fetch("com.quelm.VeskMaps", 58);
    EXPECT_FALSE(answer->answered);
    // One second before the time-out there is still no answer; the next second brings it, without
    // an icon.
    env.advance(59);
    EXPECT_FALSE(answer->answered);
    env.advance(1);
    EXPECT_TRUE(answer->answered);
    EXPECT_EQ(answer->icon, std::nullopt);
}

TEST_F(WatchIconFetcherTest, IdentifiersThatAreNoFileNameAreRefused)
{
    addWatch();
    // The identifier becomes part of a file path, so one with path separators is refused both when
    // storing and when fetching. The fetch is answered at once and does not wait for the time-out.
    EXPECT_FALSE(WatchIconFetcher::storeIcon("../escape", 58, Data { 1 }).ok());
    auto answer = fetch("../escape", 58);
    EXPECT_TRUE(answer->answered);
    EXPECT_EQ(answer->icon, std::nullopt);
}

class WatchAddOnInstallerTest : public vyra::testing::WatchTest { };

TEST_F(WatchAddOnInstallerTest, DeliversTheInstalledApplicationsOffTheMainThreadAndAnnouncesChanges)
{
    auto installer = WatchAddOnInstaller::sharedDeviceConnection();
    int updates = 0;
    // The callback is sent to the main queue, so the counter changes only when the environment
    // runs that queue.
    auto token = CrossProcessNotify::registerDispatch(
        WatchAddOnInstaller::kApplicationsUpdatedNotification, TaskQueues::main(), [&](int) { ++updates; });
    ASSERT_TRUE(token.ok());

    Dictionary app;
    app[WatchAddOnInstaller::kContainerAppBundleIDKey] = Value("com.example.phone");
    app[WatchAddOnInstaller::kWatchAppBundleIDKey] = Value("com.example.phone.watchapp");
    app[WatchAddOnInstaller::kAppNameKey] = Value("Example");
    app[WatchAddOnInstaller::kInstallStateKey] = Value(int64_t(WatchAddOnInstaller::kInstalled));
    ASSERT_TRUE(
        installer->setInstalledApplications(Dictionary { { "com.example.phone.watchkitapp", Value(app) } }).ok());

    Dictionary delivered;
    bool offMain = false;
    installer->fetchInstalledApplications([&](Dictionary applications, std::optional<Error> error) {
        EXPECT_FALSE(error);
        delivered = std::move(applications);
        // Noted inside the callback, as the thread can only be told while it runs. The expectation
        // follows after the queues are idle.
        offMain = !TaskQueues::isMainThread();
    });
    env.runUntilIdle();
    // Cancelled before the checks: the callback refers to the local counter, and a failed
    // assertion below would leave the test early.
    CrossProcessNotify::cancel(token.value());
    EXPECT_TRUE(offMain);
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(
        Value(delivered)["com.example.phone.watchkitapp"][WatchAddOnInstaller::kAppNameKey].toString(), "Example");
    EXPECT_EQ(updates, 1);
}

// With no list stored, the fetch gives an empty dictionary and no error. The flag shows that the
// callback ran, since its expectations would otherwise never be checked.
TEST_F(WatchAddOnInstallerTest, NoListIsNoApplications)
{
    bool called = false;
    WatchAddOnInstaller::sharedDeviceConnection()->fetchInstalledApplications(
        [&](Dictionary applications, std::optional<Error> error) {
            called = true;
            EXPECT_TRUE(applications.empty());
            EXPECT_FALSE(error);
        });
    env.runUntilIdle();
    EXPECT_TRUE(called);
}

}

namespace {

TEST_F(WatchIconFetcherTest, TheCachedLookupAnswersAtOnceWithAHash)
{
    addWatch();
    const Data red { 0x89, 'P', 'N', 'G', 1 }, blue { 0x89, 'P', 'N', 'G', 2 };
    auto& fetcher = WatchIconFetcher::sharedInstance();
    ASSERT_TRUE(WatchIconFetcher::storeIcon("com.quelm.VeskMaps", 53, red).ok());
    // Storing an icon does not make it available to the direct lookup; a completed fetch of the
    // same identifier and variant does.
    EXPECT_FALSE(fetcher.cachedIconForBundleIdentifier("com.quelm.VeskMaps", 53)) << "not fetched yet";
    EXPECT_EQ(fetch("com.quelm.VeskMaps", 53)->icon, red);
    auto first = fetcher.cachedIconForBundleIdentifier("com.quelm.VeskMaps", 53);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->png, red);
    EXPECT_EQ(first->hash.size(), 16u);
    EXPECT_FALSE(fetcher.cachedIconForBundleIdentifier("com.quelm.VeskMaps", 58)) << "another variant";
    // The watch sends a new icon: the old one is no longer answered, the next fetch brings the new one.
    ASSERT_TRUE(WatchIconFetcher::storeIcon("com.quelm.VeskMaps", 53, blue).ok());
    // Storing a new icon drops the remembered one, so a stale picture is not answered. Until the
    // next fetch the lookup has nothing.
    EXPECT_FALSE(fetcher.cachedIconForBundleIdentifier("com.quelm.VeskMaps", 53));
    EXPECT_EQ(fetch("com.quelm.VeskMaps", 53)->icon, blue);
    // Red and blue differ only in their last byte, and the hash tells them apart, so a caller can
    // compare hashes to notice a new icon.
    EXPECT_NE(fetcher.cachedIconForBundleIdentifier("com.quelm.VeskMaps", 53)->hash, first->hash);
}

}
