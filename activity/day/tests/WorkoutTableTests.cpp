#include "activity/day/WorkoutTableViewController.h"
#include "activity/day/tests/DayTestFixture.h"
#include "platform/ui/ActivityRingsKit/ActivityRingsViewController.h"
#include "platform/ui/TableView.h"

using namespace vyra;

namespace {

using Row = WorkoutRowType;

std::shared_ptr<Workout> workout(uint32_t type, double metres, double seconds, std::optional<bool> indoor = {})
{
    auto made = std::make_shared<Workout>();
    made->activityType = type;
    made->totalDistance = metres;
    made->duration = seconds;
    made->totalEnergyBurned = 240;
    made->startDate = Date { 0 };
    made->endDate = Date { seconds };
    if (indoor)
        made->metadata[Workout::kMetadataIndoor] = Value(*indoor);
    return made;
}

class WorkoutTableTest : public DayTestFixture {
protected:
    static std::shared_ptr<WorkoutTableViewController> table(std::shared_ptr<const Workout> w)
    {
        return WorkoutTableViewController::createWithWorkoutGoalInfo(
            std::move(w), WorkoutGoalDetail("5.00 km Outdoor Run", 0.8, ActivityColorSet::distance()));
    }
};

}

TEST_F(WorkoutTableTest, RowsByKindOfWorkout)
{
    struct Case {
        const char* name;
        std::shared_ptr<Workout> workout;
        std::vector<Row> rows;
        const char* paceTitle;
    } cases[] = {
        { "indoor cycling", workout(WorkoutActivityType::kCycling, 20000, 3600, true),
            { Row::Summary, Row::Calories, Row::Time, Row::HeartRate }, nullptr },
        { "outdoor cycling without distance", workout(WorkoutActivityType::kCycling, 0, 3600, false),
            { Row::Summary, Row::Calories, Row::Time, Row::HeartRate }, nullptr },
        { "outdoor cycling with distance", workout(WorkoutActivityType::kCycling, 20000, 3600, false),
            { Row::Summary, Row::Calories, Row::Time, Row::Distance, Row::Pace, Row::HeartRate }, "Average Speed" },
        { "running", workout(WorkoutActivityType::kRunning, 5000, 1800),
            { Row::Summary, Row::Calories, Row::Time, Row::Distance, Row::Pace, Row::HeartRate }, "Average Pace" },
        { "walking without distance", workout(WorkoutActivityType::kWalking, 0, 1800),
            { Row::Summary, Row::Calories, Row::Time, Row::Distance, Row::Pace, Row::HeartRate }, "Average Pace" },
        { "another kind", workout(WorkoutActivityType::kOther, 5000, 1800),
            { Row::Summary, Row::Calories, Row::Time, Row::HeartRate }, nullptr },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = table(c.workout);
        EXPECT_EQ(t->rowTypesForTableRowIndex(), c.rows);
        if (c.paceTitle) {
            EXPECT_EQ(t->textsForRow(Row::Pace).title, c.paceTitle);
        }
    }
}

TEST_F(WorkoutTableTest, PaceNeedsDistanceAndUnderAnHourPerUnit)
{
    LocaleServices::setCurrentLocaleIdentifier("de_DE");
    struct Case {
        double metres;
        double seconds;
        const char* pace;
    } cases[] = {
        { 0, 1800, "--" },
        { 5000, 1800, "6:00" },
        { 1000, 3600, "1:00:00" },
        { 1000, 3601, "--" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.metres);
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(
            WorkoutTableViewController::paceText(*workout(WorkoutActivityType::kRunning, c.metres, c.seconds)), c.pace);
    }
}

TEST_F(WorkoutTableTest, HeartRateNeedsAWholeBeat)
{
    struct Case {
        std::optional<double> rate;
        const char* value;
    } cases[] = { { std::nullopt, "-" }, { 0.6, "-" }, { 72.4, "72 BPM" } };
    auto t = table(workout(WorkoutActivityType::kRunning, 5000, 1800));
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.rate)
            t->updateHeartRateCellWithHeartRate(*c.rate);
        EXPECT_EQ(t->textsForRow(Row::HeartRate).value, c.value);
    }
}

TEST_F(WorkoutTableTest, SummaryLinesAndRestingEnergy)
{
    auto w = workout(WorkoutActivityType::kRunning, 5000, 1800);
    w->startDate = utc(2026, 3, 10, 7);
    w->endDate = utc(2026, 3, 10, 7, 30);
    auto plain = table(w);
    auto summary = plain->textsForRow(Row::Summary);
    EXPECT_EQ(summary.title, "5.00 km Outdoor Run");
    EXPECT_EQ(summary.lines, (std::vector<std::string> { "80% COMPLETE", "7:00AM - 7:30AM" }));

    w->metadata[Workout::kMetadataWeather] = Value("Clear");
    EXPECT_EQ(table(w)->textsForRow(Row::Summary).lines.back(), "Clear");

    auto calories = plain->textsForRow(Row::Calories);
    EXPECT_EQ(calories.value, "240 CAL");
    EXPECT_EQ(calories.lines, (std::vector<std::string> { "Resting ", "Total 240" }));
    // round(0.0185 kcal/s x 1800 s) = round(33.3).
    plain->setRestingCaloriesFromBmr(0.0185);
    EXPECT_EQ(plain->textsForRow(Row::Calories).lines, (std::vector<std::string> { "Resting 33", "Total 273" }));
}

TEST_F(WorkoutTableTest, TheSummaryRowShowsTheGoalRingBesideItsTexts)
{
    auto controller = table(workout(WorkoutActivityType::kRunning, 4000, 1800));
    controller->loadViewIfNeeded();
    auto cell = controller->tableViewCellForRowAtIndexPath(*controller->tableView(), IndexPath::forRowInSection(0, 0));
    auto rings = controller->summaryRings();
    ASSERT_TRUE(rings);
    EXPECT_EQ(rings->parentViewController(), controller);
    EXPECT_EQ(rings->view()->superview(), cell->contentView());
    // Made once: the same ring moves to the row made again.
    auto again = controller->tableViewCellForRowAtIndexPath(*controller->tableView(), IndexPath::forRowInSection(0, 0));
    EXPECT_EQ(controller->summaryRings(), rings);
    EXPECT_EQ(rings->view()->superview(), again->contentView());
    cell = again;
    EXPECT_EQ(rings->displayedPercentages(), (std::vector<double> { 0.8 }));
    EXPECT_FALSE(rings->isAnimating());
    cell->setFrame({ 0, 0, 375, 120 });
    cell->layoutIfNeeded();
    EXPECT_EQ(rings->view()->frame(), (Rect { 375 - 16 - 96, 21, 96, 96 }));
    // No other row has a ring.
    auto calories
        = controller->tableViewCellForRowAtIndexPath(*controller->tableView(), IndexPath::forRowInSection(1, 0));
    EXPECT_EQ(rings->view()->superview(), cell->contentView());
    EXPECT_NE(rings->view()->superview(), calories->contentView());
}
