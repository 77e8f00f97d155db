/*
 * Checks constraint layout from the bottom up: first the linear solver on bare variables, then
 * constraints between real views, then the visual format parser, and last a controller and a
 * motion effect that work on top of them. The view tests share one pattern. The fixture puts a 320
 * by 480 root in a window, a test adds child views and constraints to that root, and
 * window->layoutIfNeeded() solves them and writes the frames that are compared. Changes to
 * constraints, priorities or the root's size show up in frames only after the next such call.
 * Constraints that cannot hold are left out and reported through SystemConsoleLog, which some
 * tests read back.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LinearSolver.h"
#include "platform/ui/MotionEffect.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/tests/UIToolkitTestSupport.h"

#include <gtest/gtest.h>

using namespace vyra;
using A = LayoutAttribute;
using R = LayoutRelation;

namespace {

using Views = std::map<std::string, std::shared_ptr<View>>;

// Gives each test a fresh root view inside the base class's window, with helpers that add children
// and constraints to it. The root is placed by its frame, so its edges are the fixed values that
// the children's constraints are solved against.
class LayoutConstraintTests : public vyra::testing::UIToolkitTest {
protected:
    void SetUp() override
    {
        window->addSubview(root);
        root->setFrame({ 0, 0, 320, 480 });
    }

    // Adds a view whose frame is not turned into constraints. The frame passed in is then only a
    // starting value: a side that no constraint decides keeps it, as the height of 50 does in the
    // removal test.
    std::shared_ptr<View> child(Rect frame = {})
    {
        auto view = std::make_shared<View>(frame);
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(view);
        return view;
    }

    // Parses the text and hands the constraints to root. ASSERT_TRUE returns from this helper
    // only, so after a parse error the test itself runs on without these constraints, and its
    // frame checks fail as well.
    void format(const std::string& text, Views views, std::map<std::string, double> metrics = {})
    {
        auto made = LayoutConstraint::constraintsWithVisualFormat(text, 0, metrics, views);
        ASSERT_TRUE(made.ok()) << text << ": " << made.error().description();
        root->addConstraints(*made);
    }

    // The arguments read as an equation: a.aa r b.ba * multiplier + constant. With nullptr and
    // NotAnAttribute as the second side only the constant is left, so (a, Height, Equal, nullptr,
    // NotAnAttribute, 0, 44) means a height of 44.
    static LayoutConstraintPtr make(const std::shared_ptr<View>& a, A aa, R r, const std::shared_ptr<View>& b, A ba,
        double multiplier, double constant)
    {
        return LayoutConstraint::constraintWithItem(a, aa, r, b, ba, multiplier, constant);
    }

    std::shared_ptr<View> root = std::make_shared<View>();
};

// A view with a natural size fixed at construction, so that a test can weigh that size against
// constraints.
class SizedView : public View {
public:
    explicit SizedView(Size size)
        : m_size(size)
    {
    }
    Size intrinsicContentSize() const override { return m_size; }

private:
    Size m_size;
};

}

TEST(LinearSolverTests, RequiredHoldsAndWeakerGivesWay)
{
    // An expression is a list of terms plus a constant, and the relation compares it with zero: {
    // { x, 1 }, { y, 1 } } with -100 stands for x + y - 100 == 0.
    LinearSolver solver;
    auto x = solver.newVariable();
    auto y = solver.newVariable();
    using Rel = LinearSolver::Relation;
    // x + y == 100, x >= 30, x == 10 (weak), y == 90 (weaker still).
    ASSERT_TRUE(solver.addConstraint({ { { x, 1 }, { y, 1 } }, -100 }, Rel::Equal, LinearSolver::kRequired).ok());
    ASSERT_TRUE(solver.addConstraint({ { { x, 1 } }, -30 }, Rel::GreaterOrEqual, LinearSolver::kRequired).ok());
    // At strength 100 this may be missed but still pulls: x comes as near to 10 as x >= 30 lets
    // it, which is 30, and the sum then makes y 70.
    auto weak = solver.addConstraint({ { { x, 1 } }, -10 }, Rel::Equal, 100);
    ASSERT_TRUE(weak.ok());
    ASSERT_TRUE(solver.addConstraint({ { { y, 1 } }, -90 }, Rel::Equal, 1).ok());
    EXPECT_DOUBLE_EQ(solver.value(x), 30);
    EXPECT_DOUBLE_EQ(solver.value(y), 70);
    // Taking the stronger wish out lets the weaker one win.
    solver.removeConstraint(*weak);
    // Nothing moves, because y == 90 needs x == 10 and so runs into the same required x >= 30. The
    // nearest it can get is again y = 70.
    EXPECT_DOUBLE_EQ(solver.value(x), 30);
    EXPECT_DOUBLE_EQ(solver.value(y), 70);
    // The constant -60 asks for y == 60. At strength 1000 it outweighs the wish for 90 at strength
    // 1, and x = 40 still respects x >= 30, so it is met exactly.
    auto y80 = solver.addConstraint({ { { y, 1 } }, -60 }, Rel::Equal, 1000);
    ASSERT_TRUE(y80.ok());
    EXPECT_DOUBLE_EQ(solver.value(y), 60);
    EXPECT_DOUBLE_EQ(solver.value(x), 40);
}

// The refusal comes from addConstraint itself, as a failed result, and not from a later solve. The
// caller has to look at the result to learn that the constraint is not in force.
TEST(LinearSolverTests, AnUnsatisfiableRequiredConstraintIsRefusedAndChangesNothing)
{
    LinearSolver solver;
    auto x = solver.newVariable();
    using Rel = LinearSolver::Relation;
    ASSERT_TRUE(solver.addConstraint({ { { x, 1 } }, -10 }, Rel::Equal, LinearSolver::kRequired).ok());
    // Both refused constraints clash with x == 10, one as an equality and one as a lower bound of
    // 50. Each must leave the solver as it was, so x still reads 10.
    EXPECT_FALSE(solver.addConstraint({ { { x, 1 } }, -20 }, Rel::Equal, LinearSolver::kRequired).ok());
    EXPECT_FALSE(solver.addConstraint({ { { x, 1 } }, -50 }, Rel::GreaterOrEqual, LinearSolver::kRequired).ok());
    EXPECT_DOUBLE_EQ(solver.value(x), 10);
    // The solver has to stay usable after a refusal. A new variable tied to x by y - x == 0 takes
    // the value 10.
    auto y = solver.newVariable();
    ASSERT_TRUE(solver.addConstraint({ { { y, 1 }, { x, -1 } }, 0 }, Rel::Equal, LinearSolver::kRequired).ok());
    EXPECT_DOUBLE_EQ(solver.value(y), 10);
}

// An edit variable takes a new target through suggestValue without any constraint being added or
// removed, and the values can be read straight afterwards.
TEST(LinearSolverTests, EditVariablesFollowTheirSuggestions)
{
    LinearSolver solver;
    auto x = solver.newVariable();
    auto w = solver.newVariable();
    using Rel = LinearSolver::Relation;
    // w == 2x, w <= 100.
    ASSERT_TRUE(solver.addConstraint({ { { w, 1 }, { x, -2 } }, 0 }, Rel::Equal, LinearSolver::kRequired).ok());
    ASSERT_TRUE(solver.addConstraint({ { { w, 1 } }, -100 }, Rel::LessOrEqual, LinearSolver::kRequired).ok());
    // Strength 10 is below required, so a suggestion gives way to the limits. From w == 2x and w
    // <= 100 it follows that x can be at most 50.
    solver.addEditVariable(x, 10);
    // The order matters: 80 runs into the limit and gives x = 50 and w = 100, and the 5 after it
    // must give x = 5 and w = 10, so being held at the limit leaves no trace.
    for (double suggested : { 10.0, 30.0, 80.0, 5.0 }) {
        solver.suggestValue(x, suggested);
        double expected = std::min(suggested, 50.0);
        EXPECT_DOUBLE_EQ(solver.value(x), expected) << suggested;
        EXPECT_DOUBLE_EQ(solver.value(w), 2 * expected) << suggested;
    }
}

TEST_F(LayoutConstraintTests, EqualitiesWithMultiplierAndConstantPlaceViews)
{
    // This starting frame must vanish completely, since the constraints decide all four sides of
    // it.
    auto a = child({ 5, 5, 10, 10 });
    auto b = child();
    root->addConstraints({
        make(a, A::Left, R::Equal, root, A::Left, 1, 20),
        make(a, A::Top, R::Equal, root, A::Top, 1, 30),
        make(a, A::Width, R::Equal, root, A::Width, 0.5, 0),
        make(a, A::Height, R::Equal, nullptr, A::NotAnAttribute, 0, 44),
        make(b, A::Leading, R::Equal, a, A::Trailing, 1, LayoutConstraint::kStandardSpacing),
        make(b, A::CenterY, R::Equal, a, A::CenterY, 1, 0),
        make(b, A::Trailing, R::Equal, root, A::Trailing, 1, -20),
        make(b, A::Height, R::Equal, a, A::Height, 2, 0),
    });
    window->layoutIfNeeded();
    // The width is half of the root's 320. The rest comes straight from the constants.
    EXPECT_EQ(a->frame(), Rect(20, 30, 160, 44));
    // The left edge is a's right edge, 20 + 160 = 180, plus the standard spacing of 8. The right
    // edge is 320 - 20 = 300, which leaves a width of 112. The height is 2 * 44 = 88, and centred
    // on a's middle at 30 + 22 = 52 the top lands at 52 - 44 = 8.
    EXPECT_EQ(b->frame(), Rect(188, 8, 112, 88));

    // Constraints are solved again at each pass: a new width moves both.
    root->setFrame({ 0, 0, 400, 480 });
    window->layoutIfNeeded();
    // Half of 400 is 200, so a ends at 220 and b runs from 228 to 380, a width of 152. The
    // vertical values do not depend on the root's width and stay.
    EXPECT_EQ(a->frame(), Rect(20, 30, 200, 44));
    EXPECT_EQ(b->frame(), Rect(228, 8, 152, 88));
}

TEST_F(LayoutConstraintTests, RemovingAConstraintOrItsViewLeavesTheFrameAndTheRest)
{
    auto a = child({ 0, 0, 50, 50 });
    auto width = make(a, A::Width, R::Equal, nullptr, A::NotAnAttribute, 0, 100);
    root->addConstraints({ width, make(a, A::Left, R::Equal, root, A::Left, 1, 10) });
    window->layoutIfNeeded();
    // Only the left edge and the width are constrained. The top of 0 and the height of 50 come
    // from the starting frame.
    EXPECT_EQ(a->frame(), Rect(10, 0, 100, 50));
    // After this nothing decides the width. The view keeps the 100 of the last layout and does not
    // fall back to the 50 it was created with.
    root->removeConstraint(width);
    window->layoutIfNeeded();
    EXPECT_EQ(a->frame(), Rect(10, 0, 100, 50));
    EXPECT_EQ(root->constraints().size(), 1u);
    // A view leaving its superview takes the constraints that name it along.
    a->removeFromSuperview();
    // The remaining constraint was held by root, not by a, so it has to be dropped from the old
    // superview's list.
    EXPECT_TRUE(root->constraints().empty());
}

TEST_F(LayoutConstraintTests, AViewPlacedByItsFrameKeepsItAndOthersFollow)
{
    // Unlike the views from child(), this one keeps the translation of its frame into constraints,
    // so its frame takes part in the solving as fixed values.
    auto fixed = std::make_shared<View>(Rect { 40, 60, 100, 20 });
    root->addSubview(fixed);
    auto follower = child();
    root->addConstraints({
        make(follower, A::Top, R::Equal, fixed, A::Bottom, 1, 10),
        make(follower, A::Left, R::Equal, fixed, A::Left, 1, 0),
        make(follower, A::Width, R::Equal, fixed, A::Width, 1, 0),
        make(follower, A::Height, R::Equal, nullptr, A::NotAnAttribute, 0, 30),
        // Against the frame: cannot hold, so it is broken and logged.
        make(fixed, A::Width, R::Equal, nullptr, A::NotAnAttribute, 0, 300),
    });
    // The clash over the width of 300 must not spoil the rest of the pass: the follower is still
    // placed from the fixed frame, with its top at 60 + 20 + 10 = 90.
    window->layoutIfNeeded();
    EXPECT_EQ(fixed->frame(), Rect(40, 60, 100, 20));
    EXPECT_EQ(follower->frame(), Rect(40, 90, 100, 30));
}

TEST_F(LayoutConstraintTests, AnUnsatisfiableRequiredConstraintIsLoggedAndBroken)
{
    // The trailing underscore matters: a local called root would hide the fixture's root view,
    // which is used below.
    vyra::testing::ScopedRoot root_;
    // The recent lines are reached through static calls and not through the fixture, so they are
    // emptied first to keep earlier output out of the checks.
    SystemConsoleLog::clearRecentLines();
    auto a = child({ 1, 2, 3, 4 });
    // Both widths are required and cannot hold together. The one added first stays and the second
    // is broken, so swapping these two entries would change the expected width and the logged
    // text.
    root->addConstraints({
        make(a, A::Width, R::Equal, nullptr, A::NotAnAttribute, 0, 100),
        make(a, A::Width, R::Equal, nullptr, A::NotAnAttribute, 0, 200),
        make(a, A::Height, R::GreaterThanOrEqual, nullptr, A::NotAnAttribute, 0, 40),
    });
    window->layoutIfNeeded();
    // The height goes from 4 to 40, the smallest value the inequality allows, while the
    // unconstrained origin stays at 1, 2.
    EXPECT_EQ(a->frame(), Rect(1, 2, 100, 40));
    auto log = SystemConsoleLog::recentLines(10);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("Unable to simultaneously satisfy constraints; breaking"), std::string::npos);
    // The message names the constraint that was dropped, the 200 one, and not the one that was
    // kept.
    EXPECT_NE(log.back().find(".width == 200.0"), std::string::npos);
}

TEST_F(LayoutConstraintTests, PrioritiesAndInequalitiesDecideBetweenWishes)
{
    auto a = child();
    // Wants a width of 500 at priority 250, against an upper limit of 320 - 20 = 300 at priority
    // 750. Neither is required, so the outcome depends on the priorities alone.
    auto low = make(a, A::Width, R::Equal, nullptr, A::NotAnAttribute, 0, 500);
    low->setPriority(250);
    auto high = make(a, A::Width, R::LessThanOrEqual, root, A::Width, 1, -20);
    high->setPriority(750);
    root->addConstraints({ low, high, make(a, A::Height, R::GreaterThanOrEqual, nullptr, A::NotAnAttribute, 0, 10) });
    window->layoutIfNeeded();
    // The limit wins, and the weaker wish gets as close to 500 as it can, which is 300.
    EXPECT_EQ(a->frame().width(), 300);
    EXPECT_EQ(a->frame().height(), 10);
    // Raising the lower one above the other turns the outcome.
    low->setPriority(999);
    window->layoutIfNeeded();
    // At 999 the equality beats the limit at 750, so the width passes 300. The priority was
    // changed on a constraint already added to root, and the next pass picks it up.
    EXPECT_EQ(a->frame().width(), 500);
    // Priorities stay within 1...1000.
    low->setPriority(5000);
    // Values outside the range are clamped to the nearer end and not rejected: 5000 becomes 1000
    // and 0 becomes 1.
    EXPECT_EQ(low->priority(), 1000);
    low->setPriority(0);
    EXPECT_EQ(low->priority(), 1);
}

TEST_F(LayoutConstraintTests, IntrinsicSizeHoldsByCompressionResistanceAndHugging)
{
    auto label = std::make_shared<SizedView>(Size { 120, 20 });
    label->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(label);
    // The wish for 60 would cut the content of 120 in half, so it competes with the label's
    // compression resistance. No constraint mentions the height, which comes from the intrinsic
    // 20.
    auto squeeze = make(label, A::Width, R::Equal, nullptr, A::NotAnAttribute, 0, 60);
    squeeze->setPriority(500);
    root->addConstraints({ squeeze, make(label, A::Left, R::Equal, root, A::Left, 1, 0),
        make(label, A::Top, R::Equal, root, A::Top, 1, 0) });
    window->layoutIfNeeded();
    // Compression resistance 750 beats a wish of 500.
    EXPECT_EQ(label->frame(), Rect(0, 0, 120, 20));
    // Now 250 is below the 500 of the squeeze, so the label gives way and shrinks to 60.
    label->setContentCompressionResistancePriorityForAxis(250, LayoutAxis::Horizontal);
    window->layoutIfNeeded();
    EXPECT_EQ(label->frame().width(), 60);
    // A required compression resistance cannot be broken by a lower wish either way.
    label->setContentCompressionResistancePriorityForAxis(1000, LayoutAxis::Horizontal);
    // One step below required is still not enough against a resistance of 1000.
    squeeze->setPriority(999);
    window->layoutIfNeeded();
    EXPECT_EQ(label->frame().width(), 120);
}

TEST_F(LayoutConstraintTests, VisualFormatPinsWithMetricsAndViews)
{
    // Starts with an empty frame, so all four expected numbers must come from the formats.
    auto v = child();
    // Placed by its frame.
    auto table = std::make_shared<View>(Rect { 0, 0, 300, 200 });
    root->addSubview(table);
    // Without a prefix the format is horizontal. The names in parentheses are looked up in the
    // metrics: 25 on the left and 8 on the right leave 320 - 25 - 8 = 287.
    format("|-(l)-[v]-(t)-|", { { "v", v } }, { { "l", 25 }, { "t", 8 } });
    // In a vertical format a size predicate speaks of heights, so ==table means the table's height
    // of 200 and not its width of 300.
    format("V:[v(==table)]", { { "v", v }, { "table", table } });
    format("V:|-10-[v]", { { "v", v } });
    window->layoutIfNeeded();
    EXPECT_EQ(v->frame(), Rect(25, 10, 287, 200));
}

TEST_F(LayoutConstraintTests, VisualFormatChainsViewsWithStandardAndFlushSpacing)
{
    auto icon = child();
    auto label = child();
    auto b = child();
    // A bar directly against a bracket means no gap, and a single dash means the standard spacing.
    // The gap before b is only a minimum of 20 at priority 750, which leaves the room between
    // label and b to be shared out.
    format("H:|[icon(18)]-[label]-(>=20@750)-[b(==icon)]|", { { "icon", icon }, { "label", label }, { "b", b } });
    format("V:|[icon(20)]", { { "icon", icon } });
    // A bare view name in parentheses means equality, so the label takes the icon's height of 20.
    format("V:|[label(icon)]", { { "icon", icon }, { "label", label } });
    window->layoutIfNeeded();
    EXPECT_EQ(icon->frame().x(), 0);
    EXPECT_EQ(icon->frame().width(), 18);
    // The icon's 18 plus the standard spacing of 8.
    EXPECT_EQ(label->frame().x(), 26);
    // Flush with the right edge at the icon's width: 320 - 18 = 302.
    EXPECT_EQ(b->frame().x(), 302);
    EXPECT_EQ(b->frame().width(), 18);
    EXPECT_EQ(label->frame().height(), 20);
}

// Runs a table of bad formats through the parser. Each must come back as an error and not as a
// shorter list of constraints.
TEST(LayoutVisualFormatTests, MalformedFormatsAreErrorsThatSayWhere)
{
    auto root = std::make_shared<View>();
    auto v = std::make_shared<View>();
    // With a superview in place for v, a bar in a format has something to refer to, so the cases
    // on v fail for their syntax, names or numbers.
    root->addSubview(v);
    // Stays without a superview on purpose: the bar in "|[loose]" then has nothing to pin to.
    auto loose = std::make_shared<View>();
    Views views { { "v", v }, { "loose", loose } };
    std::map<std::string, double> metrics { { "m", 4 } };
    struct Case {
        const char* name;
        const char* format;
        // Looked for as a part of the error description, so the words around it may change without
        // breaking the case.
        const char* message;
    } cases[] = {
        { "empty", "", "expected a view at 0" },
        { "unknown view", "[w]", "no view named \"w\"" },
        { "unknown metric", "|-(x)-[v]", "no metric named \"x\"" },
        { "a view as spacing", "[v]-(v)-|", "no metric named \"v\"" },
        { "unclosed bracket", "[v", "expected \"]\"" },
        { "unclosed parenthesis", "[v(==4", "expected \",\" or \")\"" },
        { "missing dash", "|-8[v]", "expected \"-\" after the spacing" },
        { "after the closing bar", "[v]|[v]", "nothing may follow" },
        { "priority out of range", "[v(4@1001)]", "between 1 and 1000" },
        { "priority zero", "[v(4@0)]", "between 1 and 1000" },
        { "lone dot", "[v(.)]", "expected a number or a metric" },
        { "huge number",
            "[v(9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
            "999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
            "999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
            "9999999999999999999999999999999999999999)]",
            "a number too large" },
        { "no superview", "|[loose]", "without a superview" },
        { "bad orientation", "X:[v]", "expected a view" },
    };
    for (auto& c : cases) {
        // Adds the case's name to a failure, since all cases fail on the same lines.
        SCOPED_TRACE(c.name);
        auto made = LayoutConstraint::constraintsWithVisualFormat(c.format, 0, metrics, views);
        // The error is read on the next line, so a format that unexpectedly parses ends the test
        // here.
        ASSERT_FALSE(made.ok());
        EXPECT_NE(made.error().description().find(c.message), std::string::npos) << made.error().description();
    }
}

TEST(LayoutVisualFormatTests, PredicatesMakeOneConstraintEach)
{
    auto root = std::make_shared<View>();
    auto a = std::make_shared<View>();
    auto b = std::make_shared<View>();
    root->addSubview(a);
    root->addSubview(b);
    // Two predicates on a's width and two on the gap give four constraints, in the order in which
    // they are written. A list in parentheses does not merge into one range.
    auto made = LayoutConstraint::constraintsWithVisualFormat(
        "[a(>=m,<=100@250)]-(==5,>=2)-[b]", 0, { { "m", 40 } }, { { "a", a }, { "b", b } });
    ASSERT_TRUE(made.ok()) << made.error().description();
    // The checks below index up to c[3], so a wrong count has to stop the test.
    ASSERT_EQ(made->size(), 4u);
    auto& c = *made;
    EXPECT_EQ(c[0]->relation(), R::GreaterThanOrEqual);
    // The metric m is already replaced by its number in the finished constraint.
    EXPECT_EQ(c[0]->constant(), 40);
    EXPECT_EQ(c[0]->firstAttribute(), A::Width);
    EXPECT_EQ(c[1]->relation(), R::LessThanOrEqual);
    EXPECT_EQ(c[1]->priority(), 250);
    // A gap is written from the later view: b.leading == a.trailing + 5. That keeps the constant
    // positive for a gap between the two.
    EXPECT_EQ(c[2]->firstItem(), b);
    EXPECT_EQ(c[2]->firstAttribute(), A::Leading);
    EXPECT_EQ(c[2]->secondItem(), a);
    EXPECT_EQ(c[2]->secondAttribute(), A::Trailing);
    EXPECT_EQ(c[2]->constant(), 5);
    EXPECT_EQ(c[3]->relation(), R::GreaterThanOrEqual);
}

namespace {

// Makes its constraints when asked, as a constraint-only container does.
class ConstrainedController : public ViewController {
public:
    // The base class runs first so that view() has a view to take the box. No constraint is made
    // here; that waits for updateViewConstraints.
    void loadView() override
    {
        ViewController::loadView();
        box = std::make_shared<ContainerView>();
        box->setTranslatesAutoresizingMaskIntoConstraints(false);
        view()->addSubview(box);
    }
    // Rebuilds the whole set on each call. The old constraints are taken off first, otherwise a
    // second call would leave eight on the view instead of four.
    void updateViewConstraints() override
    {
        ++updates;
        view()->removeConstraints(view()->constraints());
        view()->addConstraints({
            LayoutConstraint::constraintWithItem(box, A::CenterX, R::Equal, view(), A::CenterX, 1, 0),
            LayoutConstraint::constraintWithItem(box, A::Top, R::Equal, view(), A::Top, 1, 25),
            LayoutConstraint::constraintWithItem(box, A::Width, R::Equal, nullptr, A::NotAnAttribute, 0, 171),
            LayoutConstraint::constraintWithItem(box, A::Height, R::Equal, nullptr, A::NotAnAttribute, 0, 30),
        });
        ViewController::updateViewConstraints();
    }

    class ContainerView : public View {
    public:
        // Declares the need for constraint layout while no constraint exists yet, since the
        // controller makes them only once the layout pass asks for them.
        bool requiresConstraintBasedLayout() const override { return true; }
    };
    std::shared_ptr<View> box;
    // Counts the calls, so the test can tell a pass that asked for constraints from one that did
    // not.
    int updates = 0;
};

}

TEST_F(LayoutConstraintTests, AControllerMakesItsConstraintsInUpdateViewConstraints)
{
    auto controller = std::make_shared<ConstrainedController>();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    window->layoutIfNeeded();
    // However many passes showing the window has run, the constraints were asked for just once.
    EXPECT_EQ(controller->updates, 1);
    double width = controller->view()->bounds().width();
    // CenterX puts the box in the middle of the controller's view: a width of 320 would give x =
    // (320 - 171) / 2 = 74.5.
    EXPECT_EQ(controller->box->frame(), Rect((width - 171) / 2, 25, 171, 30));
    // Only when asked again.
    window->layoutIfNeeded();
    EXPECT_EQ(controller->updates, 1);
    // Marks the view, but the controller is called only in the layout pass that follows.
    controller->view()->setNeedsUpdateConstraints();
    window->layoutIfNeeded();
    EXPECT_EQ(controller->updates, 2);
    EXPECT_EQ(controller->view()->constraints().size(), 4u);
}

TEST_F(LayoutConstraintTests, AResizedRootKeepsItsSizeAndTheClashingConstraintIsBroken)
{
    vyra::testing::ScopedRoot root_;
    SystemConsoleLog::clearRecentLines();
    // Tied both to the root's width and to a constant 320. The two agree only while the root is
    // 320 wide.
    auto a = child();
    root->addConstraints({
        make(a, A::Width, R::Equal, root, A::Width, 1, 0),
        make(a, A::Width, R::Equal, nullptr, A::NotAnAttribute, 0, 320),
        make(a, A::Height, R::Equal, nullptr, A::NotAnAttribute, 0, 10),
    });
    window->layoutIfNeeded();
    EXPECT_EQ(a->frame().width(), 320);
    // Two required constraints that ask for the same value are no clash, so nothing is broken or
    // logged.
    EXPECT_TRUE(SystemConsoleLog::recentLines(10).empty());
    // The root's own size always holds; the constraint that no longer can is the one left out.
    root->setFrame({ 0, 0, 400, 480 });
    window->layoutIfNeeded();
    EXPECT_EQ(root->bounds().width(), 400);
    EXPECT_EQ(a->frame().width(), 400);
    auto log = SystemConsoleLog::recentLines(10);
    // Exactly one line: of the two width constraints only the constant one is dropped, and it is
    // reported once.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find(".width == 320.0"), std::string::npos) << log[0];
}

TEST_F(LayoutConstraintTests, AMotionEffectMovesAViewOnTopOfItsConstraints)
{
    vyra::testing::ScopedRoot root_;
    SystemConsoleLog::clearRecentLines();
    auto background = child();
    // Lets the view stick out past the root on all sides, with the constants negative at the top
    // and left and positive at the bottom and right.
    root->addConstraints({
        make(background, A::Top, R::Equal, root, A::Top, 1, -35.5),
        make(background, A::Bottom, R::Equal, root, A::Bottom, 1, 35.5),
        make(background, A::Left, R::Equal, root, A::Left, 1, -20),
        make(background, A::Right, R::Equal, root, A::Right, 1, 20),
    });
    window->layoutIfNeeded();
    // From -35.5 to 480 + 35.5 is a height of 551, and from -20 to 320 + 20 a width of 360.
    Rect laidOut { -20, -35.5, 360, 551 };
    EXPECT_EQ(background->frame(), laidOut);
    auto effect = std::make_shared<InterpolatingMotionEffect>(
        "center.x", InterpolatingMotionEffectType::TiltAlongHorizontalAxis);
    // With these two ends a full tilt of 1 moves the centre by 20, and a tilt of 0 gives no
    // offset.
    effect->setMinimumRelativeValue(-20);
    effect->setMaximumRelativeValue(20);
    background->addMotionEffect(effect);
    MotionEffect::setDeviceTilt({ 1, 0 });
    // Forces another pass under tilt, to show that solving the constraints again neither wipes out
    // the offset nor adds it twice.
    root->setNeedsLayout();
    window->layoutIfNeeded();
    EXPECT_EQ(background->frame(), laidOut.offsetBy(20, 0));
    // A new layout keeps the offset on top of the new frame.
    root->setFrame({ 0, 0, 400, 480 });
    window->layoutIfNeeded();
    // The constraints now give x = -20 and a width of 440, and the tilt adds its 20 to x.
    EXPECT_EQ(background->frame(), Rect(0, -35.5, 440, 551));
    // The tilt acts at once, without a layout pass, so the frame returns to -20 on the next line.
    // It is set through a static call, so going back to zero also keeps it out of later tests.
    MotionEffect::setDeviceTilt({ 0, 0 });
    EXPECT_EQ(background->frame(), Rect(-20, -35.5, 440, 551));
    // The shifted frame differs from what the constraints say, yet it is not treated as a clash.
    EXPECT_TRUE(SystemConsoleLog::recentLines(10).empty());
}
