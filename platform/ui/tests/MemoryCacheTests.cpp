/*
 * Checks a size-limited cache from four sides: which entry leaves when it is full, what a memory
 * warning does, when dropped values are destroyed, and whether threads can use it together.
 */
#include "platform/runtime/EventCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/MemoryCache.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vyra;

namespace {

// Calls back into its cache when freed, as a holder that stops its query does.
struct Reentrant {
    MemoryCache<int, std::shared_ptr<Reentrant>>* cache;
    // count() needs the cache's lock, so a value destroyed while that lock is held would hang the
    // test.
    ~Reentrant() { (void)cache->count(); }
};

}

TEST(MemoryCacheTest, OverTheLimitTheLeastRecentlyUsedEntryGoes)
{
    MemoryCache<int, std::string> cache(3);
    cache.setObject(1, "one");
    cache.setObject(2, "two");
    cache.setObject(3, "three");
    EXPECT_EQ(cache.objectForKey(1), "one"); // 2 is now the oldest
    cache.setObject(4, "four");
    EXPECT_EQ(cache.count(), 3u);
    EXPECT_FALSE(cache.objectForKey(2));
    EXPECT_TRUE(cache.objectForKey(1) && cache.objectForKey(3) && cache.objectForKey(4));
    // Replacing a key in a full cache adds no entry, so nothing is evicted and the count stays at
    // three.
    cache.setObject(3, "THREE");
    EXPECT_EQ(cache.objectForKey(3), "THREE");
    EXPECT_EQ(cache.count(), 3u);
    cache.removeObjectForKey(3);
    EXPECT_FALSE(cache.objectForKey(3));
}

TEST(MemoryCacheTest, AMemoryWarningEmptiesIt)
{
    MemoryCache<int, int> cache(10);
    cache.setObject(1, 1);
    cache.setObject(2, 2);
    EventCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification);
    EXPECT_EQ(cache.count(), 0u);
}

TEST(MemoryCacheTest, DroppedValuesAreFreedOutsideTheLock)
{
    MemoryCache<int, std::shared_ptr<Reentrant>> cache(1);
    cache.setObject(1, std::make_shared<Reentrant>(Reentrant { &cache }));
    cache.setObject(2, std::make_shared<Reentrant>(Reentrant { &cache })); // evicts 1: no deadlock
    cache.removeObjectForKey(2);
    cache.setObject(3, std::make_shared<Reentrant>(Reentrant { &cache }));
    cache.removeAllObjects();
    EXPECT_EQ(cache.count(), 0u);
}

TEST(MemoryCacheTest, ThreadsShareIt)
{
    MemoryCache<int, std::shared_ptr<int>> cache(8);
    std::vector<std::thread> threads;
    // Sixteen keys compete for eight places, so the threads keep evicting each other's entries.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                cache.setObject((i + t) % 16, std::make_shared<int>(i));
                // A miss is normal here, because another thread may have evicted the key.
                if (auto found = cache.objectForKey(i % 16)) {
                    EXPECT_GE(**found, 0);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_LE(cache.count(), 8u);
}
