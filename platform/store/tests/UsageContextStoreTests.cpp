/*
 * Checks that a client id leads to one and the same context, that a repeated registration under a
 * stream's name changes nothing, and that an event is kept only if its stream was registered.
 */
#include "platform/store/UsageContextStore.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

TEST(UsageContextStore, EachClientHasOneContextWhoseRegisteredStreamsRecordEvents)
{
    // Contexts are shared beyond a single test, so the store is reset here and again at the end.
    UsageContextStore::resetForTesting();
    auto context = UsageContextStore::sharedContextForClient(11);
    EXPECT_EQ(UsageContextStore::sharedContextForClient(11), context);
    EXPECT_NE(UsageContextStore::sharedContextForClient(12), context);
    context->registerStream({ "calls.answered", 2, UsageContextStore::kProtectionComplete });
    context->registerStream({ "calls.answered", 5, UsageContextStore::kProtectionNone });
    ASSERT_EQ(context->streams().size(), 1u);
    EXPECT_EQ(context->streams()[0].attributeType, 2) << "the first registration stays";

    EXPECT_TRUE(context->recordEvent("calls.answered", Value("a"), 0).ok());
    EXPECT_FALSE(context->recordEvent("calls.declined", Value("b"), 0).ok()) << "a stream never registered";
    auto events = context->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].stream, "calls.answered");
    EXPECT_EQ(events[0].value, Value("a"));
    UsageContextStore::resetForTesting();
}

}
