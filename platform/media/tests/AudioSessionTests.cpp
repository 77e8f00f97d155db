/*
 * Checks that the shared audio session accepts known categories, keeps its category when it
 * refuses another, and ties its options to the call that set them. Both tests end in the solo
 * ambient category because the session is shared between them.
 */
#include "platform/media/AudioSession.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(AudioSession, TakesKnownCategoriesOnly)
{
    auto& session = AudioSession::sharedInstance();
    ASSERT_TRUE(session.setCategory(AudioSession::kCategoryPlayback).ok());
    EXPECT_EQ(session.category(), AudioSession::kCategoryPlayback);
    auto refused = session.setCategory("NoSuchCategory");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, kErrorInvalidArgument);
    // The refused call must leave the earlier category in force, not an empty or default one.
    EXPECT_EQ(session.category(), AudioSession::kCategoryPlayback);
    ASSERT_TRUE(session.setCategory(AudioSession::kCategorySoloAmbient).ok());
}

TEST(AudioSession, KeepsTheOptionsOfItsCategory)
{
    auto& session = AudioSession::sharedInstance();
    ASSERT_TRUE(
        session.setCategoryWithOptions(AudioSession::kCategoryAmbient, AudioSession::kCategoryOptionMixWithOthers)
            .ok());
    EXPECT_EQ(session.category(), AudioSession::kCategoryAmbient);
    EXPECT_EQ(session.categoryOptions(), AudioSession::kCategoryOptionMixWithOthers);
    // Setting a category without options clears those of the call before, so mixing with others
    // does not carry over.
    ASSERT_TRUE(session.setCategory(AudioSession::kCategorySoloAmbient).ok());
    EXPECT_EQ(session.categoryOptions(), 0u);
}
