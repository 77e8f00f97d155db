/*
 * Checks the table that shows one workout: which rows it has, the texts in them, and how the
 * summary and calorie cells are laid out. The controller is made from a workout and a fixed goal
 * description, and its row list decides which index path leads to which cell. Heart rate and
 * resting calories arrive later through setters and update what the rows show. The text tests ask
 * the controller directly; the cell tests load its view first and then request cells by row.
 */
#include "activity/day/WorkoutCaloriesCell.h"
#include "activity/day/WorkoutRingSummaryCell.h"
#include "activity/day/WorkoutTableViewController.h"
#include "activity/day/tests/DayTestFixture.h"
#include "activity/util/FitnessViewAdditions.h"
#include "platform/ui/ActivityRingsKit/ActivityRingsViewController.h"
#include "platform/ui/TableView.h"

using namespace vyra;

namespace {

using Row = WorkoutRowType;

// Makes a workout that starts at second 0 and ends after its duration. Leaving out the indoor
// argument writes no metadata at all, which is not the same as storing false.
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
    // The goal title and the factor of 0.8 are fixed here and do not depend on the workout passed
    // in, so a summary reads "80% COMPLETE" for any distance.
    static std::shared_ptr<WorkoutTableViewController> table(std::shared_ptr<const Workout> w)
    {
        return WorkoutTableViewController::createWithWorkoutGoalInfo(
            std::move(w), WorkoutGoalDetail("5.00 km Outdoor Run", 0.8, ActivityColorSet::distance()));
    }
};

}

TEST_F(WorkoutTableTest, RowsByKindOfWorkout)
{
    // Cycling gets distance and pace rows when it is outdoors and has a distance. Running and
    // walking have them even at a distance of 0, and the other kind lacks them even with 5000 m.
    // Cycling is rated by speed and the other two by pace, which changes the title of the same
    // row.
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
        // Cases without a pace row have no title to compare.
        if (c.paceTitle) {
            EXPECT_EQ(t->textsForRow(Row::Pace).title, c.paceTitle);
        }
    }
}

TEST_F(WorkoutTableTest, PaceNeedsDistanceAndUnderAnHourPerUnit)
{
    // This locale measures pace per kilometre, which the expected values rely on.
    LocaleServices::setCurrentLocaleIdentifier("de_DE");
    // 1800 s over 5 km is 360 s for each, so "6:00". An hour per kilometre is still shown; one
    // second more gives dashes, and so does a distance of 0, which has no pace.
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
    // One controller serves the whole table, so the order matters: the case without a rate must
    // come first, while none has been set.
    auto t = table(workout(WorkoutActivityType::kRunning, 5000, 1800));
    for (auto& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.rate)
            t->updateHeartRateCellWithHeartRate(*c.rate);
        // 0.6 would round to 1 but still shows a dash, so the rate has to reach a whole beat
        // before it is shown. 72.4 then reads 72.
        EXPECT_EQ(t->textsForRow(Row::HeartRate).value, c.value);
    }
}

TEST_F(WorkoutTableTest, SummaryLinesAndRestingEnergy)
{
    auto w = workout(WorkoutActivityType::kRunning, 5000, 1800);
    // Real times replace the helper's start at second 0, because the summary prints them.
    w->startDate = utc(2026, 3, 10, 7);
    w->endDate = utc(2026, 3, 10, 7, 30);
    auto plain = table(w);
    auto summary = plain->textsForRow(Row::Summary);
    EXPECT_EQ(summary.title, "5.00 km Outdoor Run");
    EXPECT_EQ(summary.lines, (std::vector<std::string> { "80% COMPLETE", "7:00AM - 7:30AM" }));

    // The weather is added to the shared workout and read through a newly made table, where it
    // follows the time as the last line.
    w->metadata[Workout::kMetadataWeather] = Value("Clear");
    EXPECT_EQ(table(w)->textsForRow(Row::Summary).lines.back(), "Clear");

    // Until a rate is known the resting line has no number, and the total is the active 240 alone.
    // Afterwards it is 240 + 33 = 273.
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
    // Requesting the summary cell is what puts the ring in place, so the ring is fetched after
    // this call.
    auto cell = controller->tableViewCellForRowAtIndexPath(*controller->tableView(), IndexPath::forRowInSection(0, 0));
    auto rings = controller->summaryRings();
    ASSERT_TRUE(rings);
    EXPECT_EQ(rings->parentViewController(), controller);
    EXPECT_EQ(rings->view()->superview(), cell->contentView());
    // Made once: the same ring moves to the row made again.
    auto again = controller->tableViewCellForRowAtIndexPath(*controller->tableView(), IndexPath::forRowInSection(0, 0));
    EXPECT_EQ(controller->summaryRings(), rings);
    EXPECT_EQ(rings->view()->superview(), again->contentView());
    // The later checks must look at the new cell, since the ring's view has left the first one.
    cell = again;
    EXPECT_EQ(rings->displayedPercentages(), (std::vector<double> { 0.8 }));
    // The ring shows its value at once, without an animation towards it.
    EXPECT_FALSE(rings->isAnimating());
    controller->tableView()->setFrame({ 0, 0, 375, 667 });
    double height
        = controller->tableViewHeightForRowAtIndexPath(*controller->tableView(), IndexPath::forRowInSection(0, 0));
    // The height comes to 141, of which 96 is the side of the ring.
    EXPECT_EQ(height, 24 + 21 + 96);
    cell->setFrame({ 0, 0, 375, height });
    cell->layoutIfNeeded();
    // Centred on the row's height, its right edge 16 points in.
    EXPECT_EQ(rings->view()->frame(), (Rect { 375 - 16 - 96, std::floor((height - 96) / 2), 96, 96 }));
    auto summary = std::dynamic_pointer_cast<WorkoutRingSummaryCell>(cell);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->descriptionLabel()->text(), "5.00 km Outdoor Run");
    EXPECT_EQ(summary->descriptionLabel()->textColor(), ActivityColorSet::distance().textColor);
    // The description must end before the ring begins, so a long title can't run beneath it. The
    // labels below it follow without gaps.
    EXPECT_LE(summary->descriptionLabel()->frame().maxX(), rings->view()->frame().x());
    EXPECT_EQ(summary->goalLabel()->frame().y(), summary->descriptionLabel()->frame().maxY());
    EXPECT_EQ(summary->timeLabel()->frame().y(), summary->goalLabel()->frame().maxY());
    // The workout carries no weather metadata, so the label is hidden.
    EXPECT_TRUE(summary->weatherLabel()->isHidden());
    // No other row has a ring.
    auto calories
        = controller->tableViewCellForRowAtIndexPath(*controller->tableView(), IndexPath::forRowInSection(1, 0));
    // Making the calorie row must not pull the ring out of the summary cell.
    EXPECT_EQ(rings->view()->superview(), cell->contentView());
    EXPECT_NE(rings->view()->superview(), calories->contentView());
}

TEST_F(WorkoutTableTest, CaloriesShowRestingAndTotalInColumnsAndEachRowItsMetricsColour)
{
    auto controller = table(workout(WorkoutActivityType::kRunning, 4000, 1800));
    controller->loadViewIfNeeded();
    auto cell = std::dynamic_pointer_cast<WorkoutCaloriesCell>(
        controller->tableViewCellForRowAtIndexPath(*controller->tableView(), IndexPath::forRowInSection(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->valueLabel()->text(), "240 CAL");
    EXPECT_EQ(cell->totalValueLabel()->text(), "240") << "active alone until the resting calories are known";
    EXPECT_EQ(cell->restingValueLabel()->text(), "");
    // The cell fetched above is updated in place; it isn't requested again before its labels are
    // read.
    controller->setRestingCaloriesFromBmr(0.0185);
    EXPECT_EQ(cell->restingValueLabel()->text(), "33");
    EXPECT_EQ(cell->totalValueLabel()->text(), "273");
    EXPECT_EQ(cell->titleLabel()->textColor(), ActivityColorSet::calorie().textColor);
    EXPECT_EQ(cell->restingTitleLabel()->textColor(), Color::rgb255(142, 142, 147));

    cell->setFrame({ 0, 0, 320, WorkoutTableViewController::kRowHeight });
    cell->layoutIfNeeded();
    // The margin depends on the cell's width, so it comes from the helper and is not written as a
    // number.
    double m = FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*cell, 16, 24);
    EXPECT_EQ(cell->titleLabel()->frame().origin, (Point { m, 5 }));
    EXPECT_EQ(cell->topBorder()->frame().x(), m);
    EXPECT_EQ(cell->topBorder()->frame().width(), 320 - m);
    // The columns start at one half and three quarters of the 320-point width. The title and the
    // active value have to stay within the left half, the value ending one margin before the
    // middle.
    EXPECT_EQ(cell->restingValueLabel()->frame().x(), 160);
    EXPECT_EQ(cell->totalValueLabel()->frame().x(), 240);
    // The smaller texts end one point above the bottom of the larger label beside them.
    EXPECT_EQ(cell->restingValueLabel()->frame().maxY(), cell->titleLabel()->frame().maxY() - 1);
    EXPECT_EQ(cell->totalTitleLabel()->frame().maxY(), cell->valueLabel()->frame().maxY() - 1);
    EXPECT_LE(cell->titleLabel()->frame().maxX(), 160);
    EXPECT_EQ(cell->valueLabel()->frame().maxX(), 160 - m);

    // The indexes follow the row order of a run: 2 is time, 3 distance, 4 pace and 5 heart rate. A
    // change to that order would shift the colours expected here.
    struct Case {
        long row;
        Color color;
    };
    for (const Case& c :
        { Case { 2, ActivityColorSet::elapsedTime().textColor }, Case { 3, ActivityColorSet::distance().textColor },
            Case { 4, ActivityColorSet::pace().textColor }, Case { 5, ActivityColorSet::heartRate().textColor } }) {
        SCOPED_TRACE(c.row);
        auto row = std::dynamic_pointer_cast<WorkoutCell>(
            controller->tableViewCellForRowAtIndexPath(*controller->tableView(), IndexPath::forRowInSection(c.row, 0)));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->titleLabel()->textColor(), c.color);
        EXPECT_EQ(controller->tableViewHeightForRowAtIndexPath(
                      *controller->tableView(), IndexPath::forRowInSection(c.row, 0)),
            WorkoutTableViewController::kRowHeight);
    }
}
