/*
 * Checks counters kept in a file under the container root: scalars add up, and distributions list
 * their values in the order they were pushed. Each test sets up its own ScopedRoot first, because
 * the tests share key names and count on starting from nothing. The later tests reach the same
 * file from a forked process and start from a file that does not parse.
 */
#include "platform/system/AggregateCounters.h"

#include "platform/foundation/ContainerPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using vyra::AggregateCounters;

TEST(AggregateCounters, ScalarsAddUpAndDistributionsKeepTheirOrder)
{
    vyra::testing::ScopedRoot root;
    // A key that was never written reads as 0 or as an empty list, not as an error.
    EXPECT_EQ(AggregateCounters::scalarValueForKey("com.quelm.test.count"), 0);
    EXPECT_TRUE(AggregateCounters::distributionValuesForKey("com.quelm.test.ms").empty());
    ASSERT_TRUE(AggregateCounters::addValueForScalarKey("com.quelm.test.count", 2).ok());
    ASSERT_TRUE(AggregateCounters::addValueForScalarKey("com.quelm.test.count", 3).ok());
    ASSERT_TRUE(AggregateCounters::pushValueForDistributionKey("com.quelm.test.ms", 412.5).ok());
    ASSERT_TRUE(AggregateCounters::pushValueForDistributionKey("com.quelm.test.ms", 3.25).ok());
    // Keys keep whatever they hold, separators included.
    ASSERT_TRUE(AggregateCounters::pushValueForDistributionKey("com.quelm.test.+../x", 1).ok());
    EXPECT_EQ(AggregateCounters::scalarValueForKey("com.quelm.test.count"), 5);
    EXPECT_EQ(AggregateCounters::distributionValuesForKey("com.quelm.test.ms"), (std::vector<double> { 412.5, 3.25 }));
    EXPECT_EQ(AggregateCounters::distributionValuesForKey("com.quelm.test.+../x"), (std::vector<double> { 1 }));
    EXPECT_TRUE(std::filesystem::exists(vyra::ContainerPaths::resolve(AggregateCounters::kCountersPath)));
}

TEST(AggregateCounters, AnotherProcessReadsAndAddsToTheSameCounters)
{
    vyra::testing::ScopedRoot root;
    ASSERT_TRUE(AggregateCounters::addValueForScalarKey("com.quelm.test.count", 1).ok());
    // The child inherits the root set above, so both processes resolve the same counters file.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child answers by its exit status, since a test failure noted in its copy of memory would
    // not reach the parent. Leaving by _exit skips the cleanup that belongs to the parent.
    if (child == 0) {
        bool ok = AggregateCounters::scalarValueForKey("com.quelm.test.count") == 1
            && AggregateCounters::addValueForScalarKey("com.quelm.test.count", 10).ok();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // 1 from the parent and 10 from the child: the parent must see what the other process wrote
    // after its own last access.
    EXPECT_EQ(AggregateCounters::scalarValueForKey("com.quelm.test.count"), 11);
}

TEST(AggregateCounters, AnUnreadableFileStartsTheCountersAfresh)
{
    vyra::testing::ScopedRoot root;
    auto path = vyra::ContainerPaths::resolve(AggregateCounters::kCountersPath);
    // The stream does not create folders. Without this the write would fail silently and the test
    // would only cover a missing file.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "not a property list";
    EXPECT_EQ(AggregateCounters::scalarValueForKey("com.quelm.test.count"), 0);
    ASSERT_TRUE(AggregateCounters::addValueForScalarKey("com.quelm.test.count", 4).ok());
    EXPECT_EQ(AggregateCounters::scalarValueForKey("com.quelm.test.count"), 4);
}
