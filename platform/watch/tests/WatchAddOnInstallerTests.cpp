/*
 * Drives install and remove requests through the add-on installer and watches the state of one
 * app. A request moves the app to an intermediate state at once, and the test clock moves it to
 * the final one after kStepSeconds. States are checked in two ways: by fetching the stored list,
 * and by an observer that keeps each report in order. The second test checks that failed requests
 * leave both untouched.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/watch/WatchAddOnInstaller.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace vyra;

namespace {

// The key under which the app stands in the list. Requests may name the app by this key or by the
// watch app identifier below; observers are given this key in both cases.
constexpr const char* kAppKey = "com.example.app01.watchkitapp";
constexpr const char* kWatchApp = "com.example.app01.watchkitapp.watchkitextension";

class WatchAddOnInstallRequestTest : public ::testing::Test {
protected:
    // Stores a list with a single app that is not installed, then adds the observer. In this
    // order, storing the list itself leaves nothing in the reports.
    void SetUp() override
    {
        Dictionary info;
        info[WatchAddOnInstaller::kContainerAppBundleIDKey] = Value("com.example.app01");
        info[WatchAddOnInstaller::kWatchAppBundleIDKey] = Value(kWatchApp);
        info[WatchAddOnInstaller::kAppNameKey] = Value("App 01");
        info[WatchAddOnInstaller::kInstallStateKey] = Value(int64_t(WatchAddOnInstaller::kNotInstalled));
        Dictionary apps;
        apps[kAppKey] = Value(std::move(info));
        ASSERT_TRUE(installer()->setInstalledApplications(apps).ok());
        token = installer()->addObserver([this](const std::string& key, int64_t state) {
            std::lock_guard lock(mutex);
            reports.emplace_back(key, state);
        });
    }
    void TearDown() override
    {
        // The installer is shared and outlives the fixture, while the observer writes to the
        // fixture's members, so it has to be removed before they are destroyed.
        installer()->removeObserver(token);
        environment.runUntilIdle();
    }
    std::shared_ptr<WatchAddOnInstaller> installer() { return WatchAddOnInstaller::sharedDeviceConnection(); }
    // Copies the reports under the lock, so the caller can compare them while the observer is free
    // to add more.
    std::vector<std::pair<std::string, int64_t>> heard()
    {
        std::lock_guard lock(mutex);
        return reports;
    }
    // Fetches the list afresh and takes the app's state from it, or -1 if there is none. The
    // callback writes to a local variable, so the queues must have run before this returns. The
    // clock is not advanced, which lets a test look at an intermediate state.
    int64_t storedState()
    {
        Dictionary applications;
        installer()->fetchInstalledApplications([&](Dictionary apps, std::optional<Error>) { applications = apps; });
        environment.runUntilIdle();
        return applications[kAppKey][WatchAddOnInstaller::kInstallStateKey].toInteger(-1);
    }

    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    std::mutex mutex;
    std::vector<std::pair<std::string, int64_t>> reports;
    int token = 0;
};

TEST_F(WatchAddOnInstallRequestTest, InstallAndRemoveGoThroughTheirStatesOnTheClock)
{
    std::optional<int64_t> answered;
    installer()->installApplication(kWatchApp, [&](std::optional<int64_t> state, std::optional<Error> error) {
        EXPECT_FALSE(error);
        answered = state;
    });
    environment.runUntilIdle();
    // The request is answered when the installation starts, not when it is finished: the callback
    // gets kInstalling, and kInstalled is seen only one step later.
    EXPECT_EQ(answered, WatchAddOnInstaller::kInstalling);
    EXPECT_EQ(storedState(), WatchAddOnInstaller::kInstalling);
    environment.advance(WatchAddOnInstaller::kStepSeconds);
    environment.runUntilIdle();
    EXPECT_EQ(storedState(), WatchAddOnInstaller::kInstalled);

    installer()->removeApplication(kAppKey, {});
    environment.runUntilIdle();
    EXPECT_EQ(storedState(), WatchAddOnInstaller::kRemoving);
    environment.advance(WatchAddOnInstaller::kStepSeconds);
    environment.runUntilIdle();
    EXPECT_EQ(storedState(), WatchAddOnInstaller::kNotInstalled);
    // The four states checked above, each reported once and in order: 1 and 2 for the
    // installation, 4 and 0 for the removal. The installation was asked for by the watch app
    // identifier, yet is reported under the app's key.
    EXPECT_EQ(heard(),
        (std::vector<std::pair<std::string, int64_t>> {
            { kAppKey, 1 }, { kAppKey, 2 }, { kAppKey, 4 }, { kAppKey, 0 } }));
}

TEST_F(WatchAddOnInstallRequestTest, AFailedOrUnknownRequestChangesNothing)
{
    installer()->failNextRequest(Error::withDescription(
        WatchAddOnInstaller::kErrorDomain, WatchAddOnInstaller::kErrorRequestFailed, "the watch refused"));
    std::optional<Error> failure;
    std::optional<int64_t> state;
    installer()->installApplication(kAppKey, [&](std::optional<int64_t> s, std::optional<Error> error) {
        state = s;
        failure = error;
    });
    // Two steps would be enough for an installation to finish, so the unchanged state shows that
    // none was started.
    environment.advance(WatchAddOnInstaller::kStepSeconds * 2);
    environment.runUntilIdle();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, WatchAddOnInstaller::kErrorRequestFailed);
    EXPECT_FALSE(state);
    EXPECT_EQ(storedState(), WatchAddOnInstaller::kNotInstalled);
    EXPECT_TRUE(heard().empty());

    // Cleared so that the next assertion cannot pass on the error of the first request.
    failure.reset();
    installer()->installApplication(
        "com.example.none", [&](std::optional<int64_t>, std::optional<Error> error) { failure = error; });
    environment.runUntilIdle();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, WatchAddOnInstaller::kErrorUnknownApp);
    EXPECT_TRUE(heard().empty()) << "only the next request fails; this one names no app";
}

}
