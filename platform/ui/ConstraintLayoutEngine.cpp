/*
 * Turns layout constraints into view frames by keeping an incremental linear solver in step with
 * the view tree. A pass gathers the views the root is responsible for, lets them update their
 * constraints, then compares what the solver holds with what is wanted now. Stale entries leave
 * first, required frames and intrinsic sizes go in next, then weak suggestions of the current
 * frames, and new constraints last. The results are read back into the frames. Solver variables,
 * placed constraints and fixed values live in three maps that must change together with the
 * solver, since their entries refer to it.
 */
#include "platform/ui/ConstraintLayoutEngine.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/ViewController.h"

#include <cmath>
#include <set>

namespace vyra {

namespace {

// What pulls a free frame value to where it was: weaker than any priority.
constexpr double kStayStrength = 1e-3;

// Leading and Left are handled alike, as are Trailing and Right, so layout runs left to right.
// NotAnAttribute counts as vertical here, but addAttribute rejects it before adding any term.
bool isHorizontal(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Right:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Width:
    case LayoutAttribute::CenterX:
        return true;
    default:
        return false;
    }
}

// The views whose constraints the root solves: itself and the descendants reached through views that the
// constraints place (a view placed by its frame starts a layout of its own).
void collectHolders(View& view, bool isRoot, std::vector<View*>& holders)
{
    // The root gets past this test whatever its own flag says; a descendant placed by its frame is
    // skipped together with its whole subtree.
    if (!isRoot && view.translatesAutoresizingMaskIntoConstraints())
        return;
    holders.push_back(&view);
    for (auto& sub : view.subviews())
        collectHolders(*sub, false, holders);
}

// The frame as laid out, without what motion effects add.
Rect layoutFrame(const View& view)
{
    // A frame at x 105 with a motion offset of 5 was laid out at 100. Feeding 105 back to the
    // solver would make the offset part of the layout.
    Point offset = view.motionOffset();
    return view.frame().offsetBy(-offset.x, -offset.y);
}

// The second test lets in a view that has no constraints yet but creates them when asked to
// update, which layoutRoot does only after this check has passed.
bool usesConstraints(const std::vector<View*>& holders)
{
    for (View* holder : holders) {
        if (!holder->constraints().empty() || holder->requiresConstraintBasedLayout())
            return true;
    }
    return false;
}

}

// Priorities below 1 are raised to 1, so the weakest constraint still weighs about 1.02, far above
// kStayStrength. A priority of 250 gives 10^2 = 100 and 375 gives 10^3 = 1000.
double ConstraintLayoutEngine::strengthForPriority(float priority)
{
    if (priority >= LayoutPriority::kRequired)
        return LinearSolver::kRequired;
    // Each 125 points of priority weigh ten times more, so a stronger constraint wins over many weaker ones.
    return std::pow(10.0, std::max(1.0f, priority) / 125.0);
}

void ConstraintLayoutEngine::layoutRoot(View& root)
{
    std::vector<View*> holders;
    collectHolders(root, true, holders);
    if (!usesConstraints(holders)) {
        // Dropping the engine discards the solver and its maps, so a later pass that does find
        // constraints starts from nothing. A root without extras has no engine to drop.
        if (root.m_extras)
            root.m_extras->engine.reset();
        return;
    }
    for (View* holder : holders)
        holder->updateConstraintsIfNeeded();
    // Updating may have added constraint-placed views.
    holders.clear();
    collectHolders(root, true, holders);
    // The engine is kept in the root's extras, so the next pass can reuse the solver and touch
    // only the differences.
    auto& engine = root.extras().engine;
    if (!engine)
        engine = std::unique_ptr<ConstraintLayoutEngine>(new ConstraintLayoutEngine);
    engine->solve(root, holders);
}

// Walks the whole chain upwards because any ancestor may hold a constraint that reaches into the
// removed subtree. Only the ancestors' lists are edited here; a solver that still holds such a
// constraint lets go of it in its next solve, where it is no longer among the current ones.
void ConstraintLayoutEngine::removeConstraintsNaming(View& formerAncestor, const View& removed)
{
    for (View* ancestor = &formerAncestor; ancestor; ancestor = ancestor->superviewPointer()) {
        if (!ancestor->m_extras || ancestor->m_extras->constraints.empty())
            continue;
        auto& list = ancestor->m_extras->constraints;
        std::erase_if(list, [&](const LayoutConstraintPtr& constraint) {
            for (const View* item : { constraint->firstItemPointer(), constraint->secondItemPointer() }) {
                if (item && item->isDescendantOfView(&removed))
                    return true;
            }
            return false;
        });
    }
}

// Creates a view's four variables on first use. Each call also marks the view as seen in this
// pass, which is what keeps its variables from being dropped at the end of solve.
ConstraintLayoutEngine::ViewVariables& ConstraintLayoutEngine::variablesFor(const View* view)
{
    auto it = m_variables.find(view);
    if (it == m_variables.end()) {
        ViewVariables variables { m_solver.newVariable(), m_solver.newVariable(), m_solver.newVariable(),
            m_solver.newVariable() };
        it = m_variables.emplace(view, variables).first;
    }
    it->second.seen = true;
    return it->second;
}

// Frames are relative to the superview, so a position is the sum of the offsets from the view up
// to, but not including, the root. For a label at x 10 and 50 wide in a box at x 20, Right becomes
// label.x + box.x + label.width = 80. For the root itself the sum is empty, which puts its left
// and top edges at 0. The coefficient scales every term, and CenterX takes half of it for the
// size.
bool ConstraintLayoutEngine::addAttribute(const View& root, const View* view, LayoutAttribute attribute,
    double coefficient, LinearSolver::Expression& expression)
{
    if (!view || !view->isDescendantOfView(&root))
        return false;
    bool horizontal = isHorizontal(attribute);
    auto addPosition = [&](double c) {
        for (const View* v = view; v != &root; v = v->superviewPointer()) {
            auto& variables = variablesFor(v);
            expression.terms.push_back({ horizontal ? variables.x : variables.y, c });
        }
    };
    auto& variables = variablesFor(view);
    LinearSolver::Variable size = horizontal ? variables.width : variables.height;
    switch (attribute) {
    case LayoutAttribute::NotAnAttribute:
        return false;
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Top:
        addPosition(coefficient);
        return true;
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Bottom:
        addPosition(coefficient);
        expression.terms.push_back({ size, coefficient });
        return true;
    case LayoutAttribute::CenterX:
    case LayoutAttribute::CenterY:
        addPosition(coefficient);
        expression.terms.push_back({ size, coefficient / 2 });
        return true;
    case LayoutAttribute::Width:
    case LayoutAttribute::Height:
        expression.terms.push_back({ size, coefficient });
        return true;
    }
    return false;
}

// Written as variable - value against zero: holding a width to 320 gives width - 320 = 0.
std::optional<LinearSolver::ConstraintId> ConstraintLayoutEngine::addFixed(const Fixed& fixed)
{
    auto id = m_solver.addConstraint({ { { fixed.variable, 1 } }, -fixed.value }, fixed.relation, fixed.strength);
    if (!id)
        return std::nullopt;
    return *id;
}

// Moves everything to one side: first - multiplier * second - constant, compared with zero. A
// width of half another's plus 8 becomes w1 - 0.5 * w2 - 8 = 0. Without a second attribute only
// the constant remains, so a fixed width of 44 is w1 - 44 = 0. A constraint naming a view outside
// the root gives no id and no log line; one the solver refuses is logged.
std::optional<LinearSolver::ConstraintId> ConstraintLayoutEngine::addPlaced(
    const View& root, const LayoutConstraint& constraint)
{
    LinearSolver::Expression expression;
    if (!addAttribute(root, constraint.firstItemPointer(), constraint.firstAttribute(), 1, expression))
        return std::nullopt;
    expression.constant = -constraint.constant();
    if (constraint.secondItemPointer() && constraint.secondAttribute() != LayoutAttribute::NotAnAttribute) {
        if (!addAttribute(root, constraint.secondItemPointer(), constraint.secondAttribute(), -constraint.multiplier(),
                expression))
            return std::nullopt;
    }
    LinearSolver::Relation relation = constraint.relation() == LayoutRelation::Equal ? LinearSolver::Relation::Equal
        : constraint.relation() == LayoutRelation::LessThanOrEqual ? LinearSolver::Relation::LessOrEqual
                                                                   : LinearSolver::Relation::GreaterOrEqual;
    auto id = m_solver.addConstraint(expression, relation, strengthForPriority(constraint.priority()));
    if (!id) {
        SystemConsoleLog::logf(LogLevel::Error, "ui", "Unable to simultaneously satisfy constraints; breaking %s",
            constraint.description().c_str());
        return std::nullopt;
    }
    return *id;
}

void ConstraintLayoutEngine::solve(View& root, const std::vector<View*>& holders, bool fresh)
{
    // Clears the marks that variablesFor sets again below; whatever is still unmarked at the end
    // belongs to views no longer in this layout.
    for (auto& entry : m_variables)
        entry.second.seen = false;

    // The constraints of this pass, in the order their holders and they were added.
    std::vector<LayoutConstraintPtr> current;
    std::set<const LayoutConstraint*> currentSet;
    for (View* holder : holders) {
        for (auto& constraint : holder->constraints()) {
            // A constraint whose first item is gone has nothing to place. The set below also keeps
            // a constraint held by two views from going in twice.
            if (!constraint->firstItemPointer() || constraint->firstItem() == nullptr)
                continue;
            if (currentSet.insert(constraint.get()).second)
                current.push_back(constraint);
        }
    }

    // Views that the constraints name, and every view between them and the root.
    std::vector<View*> named;
    std::set<const View*> namedSet;
    auto name = [&](const View* view) {
        // The views in between matter because addAttribute sums their offsets too; each needs its
        // own fixed frame or stay value, or the sum would be left open.
        for (const View* v = view; v && v != &root && v->isDescendantOfView(&root); v = v->superviewPointer()) {
            if (namedSet.insert(v).second)
                named.push_back(const_cast<View*>(v));
        }
    };
    for (auto& constraint : current) {
        name(constraint->firstItemPointer());
        name(constraint->secondItemPointer());
    }

    // The values the pass holds variables to.
    std::map<std::pair<const View*, int>, Fixed> fixed;
    auto& rootVariables = variablesFor(&root);
    // The int in the key tells the values of one view apart: 0 to 3 are x, y, width and height, 4
    // and 5 the horizontal compression and hugging limits, 6 and 7 the vertical ones. The root
    // needs only its size, as its own origin enters no expression.
    fixed[{ &root, 2 }] = Fixed::at(rootVariables.width, root.bounds().width());
    fixed[{ &root, 3 }] = Fixed::at(rootVariables.height, root.bounds().height());
    for (View* view : named) {
        auto& variables = variablesFor(view);
        Rect frame = layoutFrame(*view);
        // A view placed by its frame is an input to the solver: all four values are required, so
        // constraints have to work around them.
        if (view->translatesAutoresizingMaskIntoConstraints()) {
            fixed[{ view, 0 }] = Fixed::at(variables.x, frame.x());
            fixed[{ view, 1 }] = Fixed::at(variables.y, frame.y());
            fixed[{ view, 2 }] = Fixed::at(variables.width, frame.width());
            fixed[{ view, 3 }] = Fixed::at(variables.height, frame.height());
            continue;
        }
        Size intrinsic = view->intrinsicContentSize();
        for (int axis = 0; axis < 2; ++axis) {
            double value = axis == 0 ? intrinsic.width : intrinsic.height;
            // A negative intrinsic value means the view has no natural size on that axis, so
            // neither limit is added.
            if (value < 0)
                continue;
            LinearSolver::Variable size = axis == 0 ? variables.width : variables.height;
            auto la = axis == 0 ? LayoutAxis::Horizontal : LayoutAxis::Vertical;
            // Compression resistance keeps the size from falling below the natural one and hugging
            // keeps it from growing beyond it. With a natural width of 80 they read width >= 80
            // and width <= 80, each at its own strength, so another constraint can beat one and
            // leave the other in force.
            fixed[{ view, 4 + axis * 2 }] = Fixed::at(size, value, LinearSolver::Relation::GreaterOrEqual,
                strengthForPriority(view->contentCompressionResistancePriorityForAxis(la)));
            fixed[{ view, 5 + axis * 2 }] = Fixed::at(size, value, LinearSolver::Relation::LessOrEqual,
                strengthForPriority(view->contentHuggingPriorityForAxis(la)));
        }
    }

    // Out first: what is gone or changed.
    for (auto it = m_placed.begin(); it != m_placed.end();) {
        auto constraint = it->second.constraint.lock();
        if (!constraint || !currentSet.count(it->first) || constraint->revision() != it->second.revision) {
            if (it->second.id)
                m_solver.removeConstraint(*it->second.id);
            it = m_placed.erase(it);
        } else {
            ++it;
        }
    }
    bool conflict = false;
    // The old value must leave before the new one enters: a root going from 320 to 375 wide would
    // otherwise ask for two required widths at once. Unchanged values stay in the solver
    // untouched.
    for (auto it = m_fixed.begin(); it != m_fixed.end();) {
        auto wanted = fixed.find(it->first);
        if (wanted == fixed.end() || !wanted->second.sameAs(it->second)) {
            if (it->second.id)
                m_solver.removeConstraint(*it->second.id);
            it = m_fixed.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [key, value] : fixed) {
        if (m_fixed.count(key))
            continue;
        Fixed entry = value;
        entry.id = addFixed(entry);
        if (!entry.id && entry.strength >= LinearSolver::kRequired)
            conflict = true;
        m_fixed[key] = entry;
    }
    // A frame the views' own sizes need clashes with a constraint placed before: start over with the frames
    // first, so the constraints are the ones broken.
    if (conflict && !fresh) {
        // The variables belong to the old solver, so all three maps are emptied with it. Passing
        // true for `fresh` stops a second restart, so the recursion goes one level deep at most.
        m_solver = LinearSolver();
        m_variables.clear();
        m_placed.clear();
        m_fixed.clear();
        solve(root, holders, true);
        return;
    }

    // Frames that nothing fixes stay where they are unless a constraint moves them.
    for (View* view : named) {
        if (view->translatesAutoresizingMaskIntoConstraints())
            continue;
        auto& variables = variablesFor(view);
        Rect frame = layoutFrame(*view);
        LinearSolver::Variable vars[4] = { variables.x, variables.y, variables.width, variables.height };
        double values[4] = { frame.x(), frame.y(), frame.width(), frame.height() };
        for (int i = 0; i < 4; ++i) {
            // The edit variable is registered once and lives on between passes; only its suggested
            // value is renewed. Without these weak pulls, a value that no constraint determines
            // would be arbitrary.
            if (!m_solver.hasEditVariable(vars[i]))
                m_solver.addEditVariable(vars[i], kStayStrength);
            m_solver.suggestValue(vars[i], values[i]);
        }
    }

    // Constraints go in by order of arrival, so when two required ones clash, the one already
    // placed holds and the later is broken. A refused one is recorded too, without an id, so it is
    // not tried and logged again on each pass while it stays unchanged and the solver is kept.
    for (auto& constraint : current) {
        if (m_placed.count(constraint.get()))
            continue;
        Placed placed { constraint, constraint->revision(), addPlaced(root, *constraint) };
        m_placed.emplace(constraint.get(), placed);
    }

    for (View* view : named) {
        if (view->translatesAutoresizingMaskIntoConstraints())
            continue;
        auto& variables = m_variables[view];
        Rect next { m_solver.value(variables.x), m_solver.value(variables.y), m_solver.value(variables.width),
            m_solver.value(variables.height) };
        Rect frame = layoutFrame(*view);
        // Solver results carry rounding errors; the tolerance keeps them from setting a frame
        // again that has not really moved.
        auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
        if (near(next.x(), frame.x()) && near(next.y(), frame.y()) && near(next.width(), frame.width())
            && near(next.height(), frame.height()))
            continue;
        view->setFrame(next);
    }

    // Views that left the layout give up their variables.
    for (auto it = m_variables.begin(); it != m_variables.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        for (auto variable : { it->second.x, it->second.y, it->second.width, it->second.height })
            m_solver.removeEditVariable(variable);
        it = m_variables.erase(it);
    }
}

}
