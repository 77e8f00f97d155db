/*
 * Prepares the environment for the bundle's tests and gives them direct access to the watch
 * preferences. The bundle is installed before the base fixture is set up, and the helpers then
 * read, write and list pushes through the active watch's domains.
 */
#include "OrlimbeTestSupport.h"

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"

extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

namespace orlimbe::testing {

using namespace vyra;

void OrlimbeTest::SetUp()
{
    // If the installation fails, this returns before the base setup has run, so a derived fixture
    // has to check for a fatal failure before it goes on.
    ASSERT_TRUE(installBundle(
        VYRA_BUNDLE_UNDER_TEST_DIR, "/System/Library/VeskPreferenceBundles/Orlimbe.bundle", VyraBundleClassFactory())
                    .ok());
    PlugInPaneTest::SetUp();
}

Value OrlimbeTest::stored(const std::string& domain, const std::string& key)
{
    // Synchronizing first picks up writes made through other accessors. A key that was not set
    // comes back as a null value.
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
    (void)accessor->synchronize();
    return accessor->objectForKey(key);
}

void OrlimbeTest::store(const std::string& domain, const std::string& key, const Value& value)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
    // A failed assertion leaves only this helper; the calling test is marked as failed but keeps
    // running.
    ASSERT_TRUE(accessor->setObjectForKey(value, key).ok());
    ASSERT_TRUE(accessor->synchronize().ok());
}

std::vector<std::set<std::string>> OrlimbeTest::pushedKeys(const std::string& domain)
{
    // Pushes aren't merged: two pushes of the same key give two sets.
    std::vector<std::set<std::string>> keys;
    for (const auto& push : WatchPrefsSync::pushLog())
        if (push.domain == domain)
            keys.push_back(push.keys);
    return keys;
}

}
