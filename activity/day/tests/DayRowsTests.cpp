/*
 * Checks the rows and panels for steps, awards and workouts: the texts they show, how a goal
 * becomes a colour and a completion factor, and how workout rows are stacked and tapped. Workouts
 * are built by one helper whose defaults enter the expected fractions. A workout row derives its
 * colours, ring and description from the goal, and the panel places one such row for each workout.
 * A tap on a row travels through the window to the panel's delegate, which receives the workout
 * and its formatted goal.
 */
#include "activity/day/AwardsView.h"
#include "activity/day/StepsDistanceView.h"
#include "activity/day/WorkoutDetailView.h"
#include "activity/day/WorkoutGoalDetail.h"
#include "activity/day/tests/DayTestFixture.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ActivityRingsKit/ActivityWorkoutFormatting.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vyra;

namespace {

class DayRowsTest : public DayTestFixture {
protected:
    // Makes a run with the given goal. The defaults matter to the results: with 200 calories
    // burned, an energy goal of 400 is half done, and with 1800 s a time goal of 1200 is exceeded.
    static std::shared_ptr<const Workout> workout(
        uint32_t goalType, double goal, double distance = 0, double duration = 1800, double energy = 200)
    {
        auto made = std::make_shared<Workout>();
        made->activityType = WorkoutActivityType::kRunning;
        made->goalType = goalType;
        made->goal = goal;
        made->totalDistance = distance;
        made->duration = duration;
        made->totalEnergyBurned = energy;
        return made;
    }
};

// Keeps what the panel last reported, so that a test can compare it after a tap.
struct RecordingDelegate : WorkoutDetailViewDelegate {
    void workoutSelectedFormattedGoalDetails(
        const std::shared_ptr<const Workout>& workout, const WorkoutGoalDetail& details) override
    {
        selected = workout;
        title = details.title();
        factor = details.completionFactor();
    }
    std::shared_ptr<const Workout> selected;
    std::string title;
    // Starts at a value that no case expects, so a missing callback can't pass for a factor of 0.
    double factor = -1;
};

}

TEST_F(DayRowsTest, StepsAndDistanceRead)
{
    // The locale chooses both unit and separators: 1609.344 m is one mile in en_US, while de_DE
    // keeps kilometres and writes a decimal comma.
    struct Case {
        const char* locale;
        double steps;
        double metres;
        const char* stepsText;
        const char* distanceText;
    } cases[] = {
        { "en_US", 12345, 0, "12,345", "0.00 mi" },
        { "en_US", 0, 1609.344, "0", "1.00 mi" },
        { "de_DE", 12345, 4250, "12.345", "4,25 km" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.locale);
        // The locale is set before the row is made and filled, so its texts are formatted for this
        // case.
        LocaleServices::setCurrentLocaleIdentifier(c.locale);
        StepsDistanceView row(Date {});
        // A dash stands for "not delivered yet". A delivered 0 is a real value and reads "0" or
        // "0.00 mi".
        EXPECT_EQ(shown(*row.stepsValue()), "-");
        EXPECT_EQ(shown(*row.distanceValue()), "-");
        row.setStepCount(c.steps);
        row.setDistance(c.metres);
        EXPECT_EQ(shown(*row.stepsValue()), c.stepsText);
        EXPECT_EQ(shown(*row.distanceValue()), c.distanceText);
        EXPECT_EQ(row.sizeThatFits({ 375, 999 }).height, 60);
    }
}

TEST_F(DayRowsTest, AwardsRowTakesTheDaysBadges)
{
    AwardsView awards;
    auto earned = std::make_shared<AchievementRecord>();
    earned->completionDate = Date { 100 };
    // The same record goes in twice and counts twice; the row doesn't merge duplicates.
    awards.setAchievements({ earned, earned });
    EXPECT_EQ(awards.achievementsView()->achievements().size(), 2u);
    awards.setFrame({ 0, 0, 375, 124 });
    awards.layoutSubviews();
    EXPECT_EQ(awards.achievementsView()->frame().size.height, 70);
    EXPECT_EQ(awards.sizeThatFits({ 375, 999 }).height, 124);
}

TEST_F(DayRowsTest, GoalKindsChooseColoursAndCompletion)
{
    // The factor is the amount done divided by the goal: 4000 / 5000 = 0.8. It may pass 1, as 1800
    // / 1200 = 1.5 does. A distance goal of 0 gives 0 without dividing, and having no goal counts
    // as complete with 1. An unknown kind has no colours, a factor of 0 and no ring picture.
    struct Case {
        const char* name;
        std::shared_ptr<const Workout> workout;
        std::optional<ActivityColorSet> colors;
        double factor;
        bool ring;
    } cases[] = {
        { "4 of 5 km", workout(WorkoutGoalType::kDistance, 5000, 4000), ActivityColorSet::distance(), 0.8, true },
        { "a distance goal of 0", workout(WorkoutGoalType::kDistance, 0, 4000), ActivityColorSet::distance(), 0, true },
        { "time past its goal", workout(WorkoutGoalType::kTime, 1200, 0, 1800), ActivityColorSet::elapsedTime(), 1.5,
            true },
        { "energy", workout(WorkoutGoalType::kEnergy, 400, 0, 1800, 100), ActivityColorSet::calorie(), 0.25, true },
        { "no goal", workout(WorkoutGoalType::kNone, 0), ActivityColorSet::noMetric(), 1, true },
        { "an unknown kind", workout(9, 100), std::nullopt, 0, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkoutRowView row(c.workout);
        EXPECT_EQ(row.colors(), c.colors);
        EXPECT_DOUBLE_EQ(row.completionFactor(), c.factor);
        EXPECT_EQ(row.ringImageView()->image() != nullptr, c.ring);
        EXPECT_DOUBLE_EQ(row.workoutGoalDetail().completionFactor(), c.factor);
    }
}

TEST_F(DayRowsTest, DescriptionShowsTheGoalValueLarger)
{
    WorkoutRowView distance(workout(WorkoutGoalType::kDistance, 5000, 4000));
    auto described = distance.formattedWorkoutDescriptionString();
    // The text shows the goal and not the distance covered: 5000 / 1609.344 = 3.11 miles, where
    // the 4000 m run would read 2.49.
    EXPECT_EQ(described.string(), "3.11 mi Outdoor Run");
    ASSERT_EQ(described.runs().size(), 2u);
    // The larger run ends with the unit; the space after it already belongs to the smaller run.
    EXPECT_EQ(described.runs()[0].range.length, std::string("3.11 mi").size());
    EXPECT_EQ(described.runs()[0].attributes.font->pointSize(), 22);
    EXPECT_EQ(described.runs()[1].attributes.font->pointSize(), 18);
    EXPECT_EQ(distance.workoutGoalDetail().title(), "3.11 mi Outdoor Run");

    WorkoutRowView open(workout(WorkoutGoalType::kNone, 0));
    EXPECT_EQ(open.formattedWorkoutDescriptionString().string(), "Open Outdoor Run");
    // Without a goal value there is nothing to enlarge, so the text stays in a single run.
    EXPECT_EQ(open.formattedWorkoutDescriptionString().runs().size(), 1u);
}

TEST_F(DayRowsTest, RowRingAndChevronAreSeeThroughPictures)
{
    WorkoutRowView row(workout(WorkoutGoalType::kDistance, 5000, 4000));
    // The ring's corner and hole show the panel behind, not a white square.
    auto ring = row.ringImageView()->image();
    ASSERT_TRUE(ring);
    EXPECT_NEAR(ring->pixelAt(0, 0).alpha, 0, 1e-9);
    EXPECT_NEAR(ring->pixelAt(ring->pixelWidth() / 2, ring->pixelHeight() / 2).alpha, 0, 1e-9);
    // The chevron is the bundle's picture: a stroke on a clear ground, 8 by 13 points.
    auto chevron = WorkoutRowView::chevronImage();
    ASSERT_TRUE(chevron);
    EXPECT_EQ(chevron->size(), (Size { 8, 13 }));
    EXPECT_NEAR(chevron->pixelAt(chevron->pixelWidth() - 1, 0).alpha, 0, 1e-9);
    EXPECT_GT(chevron->pixelAt(3, 2).alpha, 0.5);
}

TEST_F(DayRowsTest, PanelStacksRowsWithHairlinesBetweenThem)
{
    auto panel = std::make_shared<WorkoutDetailView>();
    auto three = std::vector<std::shared_ptr<const Workout>> { workout(WorkoutGoalType::kDistance, 5000, 4000),
        workout(WorkoutGoalType::kTime, 1200), workout(WorkoutGoalType::kNone, 0) };
    panel->setWorkouts(three);
    // The title takes 27 points and each row 40.5, so three rows need 27 + 3 x 40.5 = 148.5.
    EXPECT_EQ(panel->sizeThatFits({ 375, 999 }).height, 148.5);
    ASSERT_EQ(panel->rowViews().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panel->rowViews()[i]->workout(), three[i]);
        // The last row's border is taken out of the view tree, which leaves lines between rows and
        // none at the bottom.
        EXPECT_EQ(panel->rowViews()[i]->bottomBorder()->superview() != nullptr, i < 2);
    }
    // A later delivery replaces every row; an empty one leaves none and trims nothing.
    panel->setWorkouts({ three[2] });
    EXPECT_EQ(panel->rowViews().size(), 1u);
    // Two subviews belong to the panel itself and the third is the one row. Rows left over from
    // the first delivery would raise this count.
    EXPECT_EQ(panel->subviews().size(), 3u);
    panel->setWorkouts({});
    EXPECT_TRUE(panel->rowViews().empty());
    EXPECT_EQ(panel->sizeThatFits({ 375, 999 }).height, 27);
    EXPECT_EQ(panel->subviews().size(), 2u);
}

TEST_F(DayRowsTest, TapsOnARowOpenItsWorkoutAndOnTheTitleNothing)
{
    auto window = std::make_shared<Window>(Rect(0, 0, 375, 667));
    auto panel = std::make_shared<WorkoutDetailView>();
    auto delegate = std::make_shared<RecordingDelegate>();
    panel->setDelegate(delegate);
    auto first = workout(WorkoutGoalType::kDistance, 5000, 4000), second = workout(WorkoutGoalType::kEnergy, 400);
    panel->setWorkouts({ first, second });
    panel->setFrame({ 0, 100, 375, panel->sizeThatFits({ 375, 999 }).height });
    window->addSubview(panel);
    window->makeKeyAndVisible();
    // The rows need their frames before a tap can be matched to one of them.
    panel->layoutSubviews();
    vyra::testing::UIDriver driver(window, &m_env);
    // Points are in window coordinates. The panel starts at y 100, the title takes 27 and a row
    // 40.5, so the second row starts at 167.5.
    struct Case {
        const char* name;
        Point at;
        std::shared_ptr<const Workout> opened;
    } cases[] = {
        { "the title", { 30, 110 }, nullptr },
        { "the first row's label", { 30, 100 + 27 + 20 }, first },
        { "the second row's ring", { 375 - 44, 100 + 27 + 40.5 + 20 }, second },
        { "the second row's right edge", { 370, 100 + 27 + 40.5 + 5 }, second },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each tap, so that a workout opened by an earlier case can't satisfy this
        // one.
        delegate->selected = nullptr;
        driver.tapAt(c.at);
        EXPECT_EQ(delegate->selected, c.opened);
    }
    // The last tap opened the second workout, so its goal is what remains recorded: 200 of 400
    // calories gives 0.5.
    EXPECT_EQ(delegate->title, "400 CAL Outdoor Run");
    EXPECT_DOUBLE_EQ(delegate->factor, 0.5);
}
