/*
 * Keeps a list of workout rows in step with the workouts it is given and turns touches into
 * delegate calls. Setting the workouts rebuilds the rows; the size and the layout both follow from
 * the row count and the fixed row height, so they must use the same constants.
 */
#include "activity/day/WorkoutDetailView.h"

#include "activity/day/DayViewStyle.h"
#include "activity/day/WorkoutGoalDetail.h"
#include "activity/util/FitnessStrings.h"
#include "platform/ui/Touch.h"

using namespace vyra;

WorkoutDetailView::WorkoutDetailView()
    : m_title(DayViewStyle::greyTitle(FitnessStrings::localized("WORKOUTS")))
    , m_topBorderView(DayViewStyle::filledView(Color::white(0.15)))
{
    addSubview(m_title);
    addSubview(m_topBorderView);
}

void WorkoutDetailView::setWorkouts(const std::vector<std::shared_ptr<const Workout>>& workouts)
{
    // Old rows must leave the view tree before the list is cleared, or they would stay on screen
    // with nothing here to remove them.
    for (auto& row : m_rowViews)
        row->removeFromSuperview();
    m_rowViews.clear();
    for (auto& workout : workouts) {
        auto row = std::make_shared<WorkoutRowView>(workout);
        addSubview(row);
        m_rowViews.push_back(row);
    }
    if (!m_rowViews.empty())
        m_rowViews.back()->bottomBorder()->removeFromSuperview();
    setNeedsLayout();
}

Size WorkoutDetailView::sizeThatFits(Size size) const
{
    // Three rows need 3 * 40.5 + 27 = 148.5 points.
    return { size.width, static_cast<double>(m_rowViews.size()) * WorkoutRowView::kHeight + kTitleHeight };
}

void WorkoutDetailView::layoutSubviews()
{
    double w = bounds().size.width;
    Size title = DayViewStyle::fittedSize(*m_title);
    m_title->setFrame({ 16, 5, title.width, title.height });
    m_topBorderView->setFrame({ 16, 0, w, 1 });
    for (size_t i = 0; i < m_rowViews.size(); ++i) {
        m_rowViews[i]->setFrame(
            { 0, kTitleHeight + static_cast<double>(i) * WorkoutRowView::kHeight, w, WorkoutRowView::kHeight });
        m_rowViews[i]->layoutSubviews();
    }
}

void WorkoutDetailView::touchesEnded(const TouchList& touches)
{
    // Just the first touch counts. The walk goes from the touched view up through its parents and
    // stops at this view, so a touch on the title selects nothing, and an expired delegate is
    // skipped.
    if (touches.empty())
        return;
    auto hit = hitTest(touches.front().locationInView(this));
    // A row's labels and pictures count as the row.
    for (auto view = hit; view && view.get() != this; view = view->superview()) {
        auto row = std::dynamic_pointer_cast<WorkoutRowView>(view);
        if (!row)
            continue;
        if (auto delegate = m_delegate.lock())
            delegate->workoutSelectedFormattedGoalDetails(row->workout(), row->workoutGoalDetail());
        return;
    }
}
