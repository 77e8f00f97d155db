/*
 * Drives icon dragging through real window touches on a simulated clock and checks the field view,
 * the graph and the reported actions together. A press held past the long-press time lifts an
 * icon, moves shift nodes tentatively, and the lift either makes the arrangement final or restores
 * it. The fixture keeps the finger position between steps, so pressAndMove has to come before lift
 * unless a test sets m_finger itself. Tests compare the arrangement as text before and after, and
 * expect "edited" among the actions only when a drop changed something.
 */
#include "layout-editor/tests/FieldTestSupport.h"

using namespace layouttest;
using vyra::TouchPhase;

namespace {

class IconDraggingTest : public FieldTest {
protected:
    // The finger that puts the dragged icon (drawn 50 pt above it) over a cell's centre.
    vyra::Point fingerForHex(MRW::Hex hex) const { return windowPointOfHex(hex) + vyra::Point { 0, 50 }; }
    // Long press on a cell (editing: 0.4 s), then steps towards `to`.
    void pressAndMove(MRW::Hex from, vyra::Point to, int steps = 6)
    {
        // Half a second is held so that the 0.4 s long press has fired before the first move;
        // moving earlier would not be a press on a resting finger.
        m_finger = windowPointOfHex(from);
        m_window->sendTouches(TouchPhase::Began, { { 1, m_finger } });
        m_env.advance(0.5);
        // The start is kept apart because m_finger is overwritten in the loop. Each step is a
        // fixed fraction of the whole way, one per 60 Hz frame, and i == steps lands exactly on
        // the target.
        vyra::Point start = m_finger;
        for (int i = 1; i <= steps; ++i) {
            m_env.advance(1.0 / 60);
            m_finger = { start.x + (to.x - start.x) * i / steps, start.y + (to.y - start.y) * i / steps };
            m_window->sendTouches(TouchPhase::Moved, { { 1, m_finger } });
        }
    }
    void lift(bool cancel = false)
    {
        // The touch ends where the last move left it. The second that follows lets the settling
        // animations finish, and the explicit layout brings view positions up to date before a
        // test reads them.
        m_window->sendTouches(cancel ? TouchPhase::Cancelled : TouchPhase::Ended, { { 1, m_finger } });
        m_env.advance(1);
        m_window->layoutNow();
    }

    vyra::Point m_finger;
};

TEST_F(IconDraggingTest, TheCentreIconIsNeverLifted)
{
    std::string before = arrangement(*m_graph);
    // The long press is still reported for the centre icon; only the lift is refused, so the later
    // moves have nothing to drag.
    pressAndMove({ 0, 0 }, fingerForHex({ 1, 0 }));
    EXPECT_FALSE(m_field->isDragging());
    lift();
    EXPECT_EQ(m_actions->events, (std::vector<std::string> { "long press" }));
    EXPECT_EQ(arrangement(*m_graph), before);
}

TEST_F(IconDraggingTest, ALongPressReleasedUnmovedSettlesWithoutAnEdit)
{
    std::string before = arrangement(*m_graph);
    // The view is looked up before the press so that the same object can be checked both lifted
    // and settled.
    auto view = m_field->iconViewForBundleIdentifier(nameOf({ 1, 0 }));
    m_window->sendTouches(TouchPhase::Began, { { 1, windowPointOfHex({ 1, 0 }) } });
    m_env.advance(0.5);
    ASSERT_TRUE(m_field->isDragging());
    EXPECT_EQ(m_field->draggingNode(), m_graph->nodeAtHex({ 1, 0 }));
    EXPECT_DOUBLE_EQ(view->transform().a, 1.6) << "lifted";
    // The last subview is drawn on top, so the lifted icon must be moved to the back of the list.
    EXPECT_EQ(m_field->contentView()->subviews().back(), view) << "in front of the others";
    // This test sends its own touch instead of calling pressAndMove, so m_finger has to be set for
    // lift to end the touch on the same spot.
    m_finger = windowPointOfHex({ 1, 0 });
    lift();
    EXPECT_FALSE(m_field->isDragging());
    EXPECT_EQ(m_actions->events, (std::vector<std::string> { "long press" }));
    EXPECT_EQ(arrangement(*m_graph), before);
    // A node may not keep its tentative-move mark once the drag is over, even though nothing
    // moved.
    for (const auto& node : *m_graph)
        EXPECT_FALSE(node->moved()) << node->bundleIdentifier();
    EXPECT_TRUE(view->transform().isIdentity());
    EXPECT_DOUBLE_EQ(view->alpha(), 1);
    expectIntact(*m_graph);
}

TEST_F(IconDraggingTest, ADropMakesTheMoveFinalAndReportsTheEdit)
{
    auto dragged = m_graph->nodeAtHex({ 1, 0 });
    // Both nodes are fetched before the drag, since during it the cell {-1,1} already answers with
    // the dragged node.
    auto displaced = m_graph->nodeAtHex({ -1, 1 });
    pressAndMove({ 1, 0 }, fingerForHex({ -1, 1 }));
    ASSERT_TRUE(m_field->isDragging());
    EXPECT_EQ(dragged->hex(), (MRW::Hex { -1, 1 })) << "tentatively there";
    auto view = m_field->iconViewForBundleIdentifier(dragged->bundleIdentifier());
    // View centres are measured from the field's middle, which is at (160,284) in the window. The
    // 50 pt are the height at which the icon floats above the finger, so that it stays visible.
    EXPECT_NEAR(view->center().x, m_finger.x - 160, 1e-9) << "the icon follows the finger";
    EXPECT_NEAR(view->center().y, m_finger.y - 284 - 50, 1e-9);
    lift();
    EXPECT_FALSE(m_field->isDragging());
    EXPECT_EQ(m_actions->events, (std::vector<std::string> { "long press", "edited" }));
    EXPECT_EQ(dragged->hex(), (MRW::Hex { -1, 1 }));
    // The former occupant has to give way for good; where it goes is left to the graph, and
    // expectIntact checks that the result is consistent.
    EXPECT_FALSE(displaced->hex() == MRW::Hex({ -1, 1 }));
    for (const auto& node : *m_graph)
        EXPECT_FALSE(node->moved()) << node->bundleIdentifier();
    // Every view on its node's cell again.
    for (const auto& node : *m_graph) {
        // The expected place comes from the layout, not from fixed numbers, and a quarter point is
        // allowed for what the settling animation leaves.
        auto a = m_field->layout()->layoutAttributesForItemAtHex(node->hex());
        auto v = m_field->iconViewForBundleIdentifier(node->bundleIdentifier());
        EXPECT_NEAR(v->center().x, a.x, 0.25) << node->bundleIdentifier();
        EXPECT_NEAR(v->center().y, a.y, 0.25) << node->bundleIdentifier();
    }
    expectIntact(*m_graph);
}

TEST_F(IconDraggingTest, ACancelRestoresTheArrangementOfThePansStart)
{
    std::string before = arrangement(*m_graph);
    pressAndMove({ 0, -1 }, fingerForHex({ 1, 1 }));
    // Without this check the test would also pass if the drag had changed nothing that a cancel
    // could restore.
    EXPECT_NE(arrangement(*m_graph), before);
    lift(true);
    EXPECT_FALSE(m_field->isDragging());
    EXPECT_EQ(arrangement(*m_graph), before);
    EXPECT_EQ(m_actions->events, (std::vector<std::string> { "long press" }));
    expectIntact(*m_graph);
}

TEST_F(IconDraggingTest, OverTheCentreTheArrangementStaysAsAtTheLastOtherCell)
{
    auto dragged = m_graph->nodeAtHex({ 1, 0 });
    // The way from one cell to the centre ends with the finger over {0,0}, a cell the dragged node
    // may not take.
    pressAndMove({ 1, 0 }, fingerForHex({ 0, 0 }));
    std::string atCentre = arrangement(*m_graph);
    EXPECT_EQ(m_graph->nodeAtHex({ 0, 0 })->bundleIdentifier(), nameOf({ 0, 0 }));
    lift();
    // Dropping there must not rearrange anything further: the arrangement already shown becomes
    // the final one.
    EXPECT_EQ(arrangement(*m_graph), atCentre);
    EXPECT_FALSE(dragged->hex().isZero());
    expectIntact(*m_graph);
}

TEST_F(IconDraggingTest, AutoscrollNearTheRightEdge)
{
    auto dragged = m_graph->nodeAtHex({ -1, 0 });
    // x = 280 is still 40 pt from the right edge of the 320 pt wide window, outside the scroll
    // band that begins at about 293.3, so the drag starts without scrolling.
    pressAndMove({ -1, 0 }, { 280, 200 });
    ASSERT_TRUE(m_field->isDragging());
    EXPECT_FALSE(m_field->isAutoScrolling());
    MRW::Hex cellBefore = dragged->hex();
    // Within 26.67 pt of the right edge: 2 pt per frame, the node staying where it was.
    m_finger = { 300, 284 };
    m_window->sendTouches(TouchPhase::Moved, { { 1, m_finger } });
    EXPECT_TRUE(m_field->isAutoScrolling());
    EXPECT_EQ(m_field->autoScrollDirection(), MRWUIFieldOfIconsView::kAutoScrollRight);
    double x0 = m_field->contentOffset().x;
    // Ten frames of 2 pt make 20 pt. The extra millisecond keeps the tenth frame from being lost
    // to rounding of the clock.
    m_env.advance(10.0 / 60 + 0.001);
    EXPECT_NEAR(m_field->contentOffset().x - x0, 20, 1e-9);
    EXPECT_EQ(m_field->contentOffset().y, 0);
    // The content has slid 20 pt under the finger, so the cell below it is no longer the same. The
    // node must still keep its cell while scrolling goes on.
    m_window->sendTouches(TouchPhase::Moved, { { 1, { 301, 284 } } });
    EXPECT_EQ(dragged->hex(), cellBefore);
    // It stops once no other icon's centre is left in the field moved half an icon to the right.
    m_env.advance(10);
    // Ten seconds are about 600 frames, far more than the scroll needs, so the offset read here is
    // its resting place; one more second must not change it.
    double stopped = m_field->contentOffset().x;
    EXPECT_FALSE(m_field->canAutoScrollInDirection(MRWUIFieldOfIconsView::kAutoScrollRight));
    m_env.advance(1);
    EXPECT_EQ(m_field->contentOffset().x, stopped);
    EXPECT_GT(stopped, 160 + 2 * 47.6 - 20 - 2);
    // Back inside, autoscroll ends and the node moves again.
    m_finger = { 160, 284 };
    // The finger has left the band, but the offset stays scrolled. The node therefore takes a new
    // cell under the finger, which is why the drop counts as an edit.
    m_window->sendTouches(TouchPhase::Moved, { { 1, m_finger } });
    EXPECT_FALSE(m_field->isAutoScrolling());
    lift();
    EXPECT_EQ(m_actions->events, (std::vector<std::string> { "long press", "edited" }));
    expectIntact(*m_graph);
}

TEST_F(IconDraggingTest, AutoscrollDirectionsAndTheirChecks)
{
    // Directions are bit flags, so a corner yields two at once. A point beyond the bounds and near
    // no edge counts as autoscrolling with direction 0, so isAutoScrolling cannot be derived from
    // a nonzero direction.
    struct Case {
        const char* name;
        vyra::Point finger;
        uint32_t direction;
    };
    const Case cases[] = {
        { "top left", { 5, 5 }, MRWUIFieldOfIconsView::kAutoScrollLeft | MRWUIFieldOfIconsView::kAutoScrollTop },
        { "bottom", { 160, 560 }, MRWUIFieldOfIconsView::kAutoScrollBottom },
        { "right", { 319, 300 }, MRWUIFieldOfIconsView::kAutoScrollRight },
        { "outside, far from every edge", { -100, 300 }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The check is called directly, with no drag in progress, so only the finger's position
        // decides.
        m_field->checkAutoScroll(c.finger);
        EXPECT_TRUE(m_field->isAutoScrolling());
        EXPECT_EQ(m_field->autoScrollDirection(), c.direction);
        m_field->checkAutoScroll({ 160, 284 });
        EXPECT_FALSE(m_field->isAutoScrolling());
    }
    // 3 has two bits set, and the query answers for one flag at a time.
    EXPECT_FALSE(m_field->canAutoScrollInDirection(3)) << "not one direction";
    EXPECT_TRUE(m_field->canAutoScrollInDirection(MRWUIFieldOfIconsView::kAutoScrollTop));
}

TEST_F(IconDraggingTest, RemovingTheDraggedAppEndsTheDragFirst)
{
    auto dragged = m_graph->nodeAtHex({ 1, -1 });
    pressAndMove({ 1, -1 }, fingerForHex({ 2, -1 }));
    ASSERT_TRUE(m_field->isDragging());
    // The graph is changed behind the field's back, in the middle of the gesture. The field has to
    // end the drag before it drops the view, or it would ask the graph to move a node it no longer
    // holds.
    m_graph->removeNode(dragged);
    EXPECT_FALSE(m_field->isDragging());
    EXPECT_TRUE(vyra::SystemConsoleLog::recentLines(1000).empty()) << "no move is asked of a node that left";
    EXPECT_FALSE(m_field->iconViewForBundleIdentifier(dragged->bundleIdentifier()));
    // The finger is still down after the removal, so further moves and the lift keep arriving and
    // must neither revive the drag nor report an edit.
    m_finger = m_finger + vyra::Point { 20, 0 };
    m_window->sendTouches(TouchPhase::Moved, { { 1, m_finger } });
    lift();
    EXPECT_EQ(m_actions->events, (std::vector<std::string> { "long press" }));
    EXPECT_FALSE(m_graph->nodeWithBundleIdentifier(dragged->bundleIdentifier()));
    expectIntact(*m_graph);
}

TEST_F(IconDraggingTest, ANewLayoutEndsADrag)
{
    pressAndMove({ 0, 1 }, fingerForHex({ 1, 1 }));
    ASSERT_TRUE(m_field->isDragging());
    // A layout with other cell distances would make the finger's cell meaningless for the running
    // drag, so the switch ends it. The later lift then finds no drag, and no node may stay marked
    // as moved.
    m_field->setLayoutPercentCompleteAnimatedOptions(
        std::make_shared<MRWScrollableUniformHexLayout>(40), 0, false, m_field->options());
    EXPECT_FALSE(m_field->isDragging());
    lift();
    for (const auto& node : *m_graph)
        EXPECT_FALSE(node->moved()) << node->bundleIdentifier();
    expectIntact(*m_graph);
}

}
