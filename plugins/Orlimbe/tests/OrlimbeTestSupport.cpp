#include "OrlimbeTestSupport.h"

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"

extern "C" const vyra::BundleClassFactory* VyraBundleClassFactory();

namespace orlimbe::testing {

using namespace vyra;

void OrlimbeTest::SetUp()
{
    harness = std::make_unique<vyra::testing::PluginBundleHarness>(environment);
    ASSERT_TRUE(harness
                    ->installBundle(VYRA_BUNDLE_UNDER_TEST_DIR, "/System/Library/VeskPreferenceBundles/Orlimbe.bundle",
                        VyraBundleClassFactory())
                    .ok());
    ASSERT_TRUE(harness->pairWatch().ok());
}

void OrlimbeTest::TearDown()
{
    driver = nullptr;
    navigation.reset();
    harness.reset();
}

std::shared_ptr<ListController> OrlimbeTest::makePage(const std::string& className)
{
    return harness->makePage(className);
}

void OrlimbeTest::show(const std::shared_ptr<ListController>& page)
{
    harness->show(page);
    navigation = harness->navigation();
    driver = &harness->driver();
}

Value OrlimbeTest::stored(const std::string& domain, const std::string& key)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
    (void)accessor->synchronize();
    return accessor->objectForKey(key);
}

void OrlimbeTest::store(const std::string& domain, const std::string& key, const Value& value)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(domain);
    ASSERT_TRUE(accessor->setObjectForKey(value, key).ok());
    ASSERT_TRUE(accessor->synchronize().ok());
}

std::vector<std::set<std::string>> OrlimbeTest::pushedKeys(const std::string& domain)
{
    std::vector<std::set<std::string>> keys;
    for (const auto& push : WatchPrefsSync::pushLog())
        if (push.domain == domain)
            keys.push_back(push.keys);
    return keys;
}

}
