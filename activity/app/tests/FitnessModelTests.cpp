/*
 * Checks when FitnessModel posts its two date notifications, and in which order. The fixture
 * observes both names and records every post with its object; the tests then set a date or post a
 * significant time change themselves and compare the record.
 */
#include "activity/app/FitnessModel.h"
#include "platform/foundation/Clock.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

struct Post {
    std::string name;
    ObjectPtr object;
};

class FitnessModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto* name : { kFitnessCurrentDateChangedNotification, kFitnessTodayChangedNotification })
            m_tokens.push_back(EventCenter::defaultCenter().observe(name, [this](const Notification& note) {
                // The handler captures the fixture, so TearDown has to remove the tokens before
                // the fixture goes away.
                m_posts.push_back({ note.name, note.object });
            }));
    }
    void TearDown() override
    {
        for (auto& token : m_tokens)
            token->remove();
    }
    vyra::testing::TaskEnvironment m_env;
    std::vector<EventCenter::TokenPtr> m_tokens;
    std::vector<Post> m_posts;
};

}

TEST_F(FitnessModelTest, SettingTheDatePostsOnlyForADifferentInstant)
{
    auto model = FitnessModel::create();
    EXPECT_EQ(model->currentDate(), Clock::currentDate());
    // Any object will do as sender; the test compares the pointer that arrives with the
    // notification.
    auto sender = box(Value("pager"));
    model->setCurrentDateFrom(model->currentDate(), sender);
    EXPECT_TRUE(m_posts.empty());
    // One minute later is usually the same day, but instants are compared, so it still counts as a
    // change.
    model->setCurrentDateFrom(Date { model->currentDate().seconds + 60 }, sender);
    ASSERT_EQ(m_posts.size(), 1u);
    EXPECT_EQ(m_posts[0].name, kFitnessCurrentDateChangedNotification);
    EXPECT_EQ(m_posts[0].object, sender);
}

TEST_F(FitnessModelTest, ATimeChangeMovesYesterdayToNowButNotOlderDays)
{
    // One day back, the date follows to now and both notifications are posted, today's first. Two
    // days back, the date stays and just the first is posted.
    struct Case {
        const char* name;
        int daysBack;
        std::vector<std::string> expected;
    } cases[] = {
        { "yesterday", 1, { kFitnessTodayChangedNotification, kFitnessCurrentDateChangedNotification } },
        { "two days back", 2, { kFitnessTodayChangedNotification } },
    };
    auto calendar = Calendar::current();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = FitnessModel::create();
        auto back = calendar.dateByAddingDays(Clock::currentDate(), -c.daysBack);
        model->setCurrentDateFrom(back, nullptr);
        // Setting the date above posted too; clearing leaves the time change alone in the record.
        m_posts.clear();
        EventCenter::defaultCenter().post(kApplicationSignificantTimeChangeNotification);
        std::vector<std::string> names;
        for (auto& post : m_posts)
            names.push_back(post.name);
        EXPECT_EQ(names, c.expected);
        if (c.daysBack == 1) {
            EXPECT_EQ(m_posts[1].object, nullptr);
            EXPECT_EQ(model->currentDate(), Clock::currentDate());
        } else {
            EXPECT_EQ(model->currentDate(), back);
        }
    }
}
