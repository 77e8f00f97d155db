/*
 * Checks that a guarded record can be accessed field by field with get(), set() and take(), or as
 * a whole with with() and copy(), and that concurrent updates through with() all count.
 */
#include "platform/runtime/Guarded.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

using namespace vyra;

namespace {

struct Record {
    int64_t count = 0;
    std::string name = "first";
    std::optional<int64_t> failure;
};

}

TEST(Guarded, FieldsAreReadAndWrittenOneAtATimeOrTogether)
{
    Guarded<Record> record;
    EXPECT_EQ(record.get(&Record::name), "first");
    record.set(&Record::name, std::string("second"));
    EXPECT_EQ(record.get(&Record::name), "second");
    // with() passes on what the callback returns: exchange() hands back the old count, 0, and
    // leaves 7 behind.
    auto before = record.with([](Record& r) { return std::exchange(r.count, 7); });
    EXPECT_EQ(before, 0);
    EXPECT_EQ(record.copy().count, 7);
}

TEST(Guarded, TakeEmptiesAnOptionalField)
{
    Guarded<Record> record;
    EXPECT_EQ(record.take(&Record::failure), std::nullopt);
    record.set(&Record::failure, int64_t(4));
    EXPECT_EQ(record.take(&Record::failure), 4);
    EXPECT_EQ(record.get(&Record::failure), std::nullopt);
}

TEST(Guarded, UpdatesFromManyThreadsAreNotLost)
{
    Guarded<Record> record;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // An increment reads and then writes, so both halves must happen inside one with()
            // call. Four threads of 10000 increments give 40000 only if none of them overlap.
            for (int i = 0; i < 10000; ++i)
                record.with([](Record& r) { ++r.count; });
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(record.get(&Record::count), 40000);
}
