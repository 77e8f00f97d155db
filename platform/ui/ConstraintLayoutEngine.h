#pragma once

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LinearSolver.h"
#include "platform/ui/MotionEffect.h"
#include "platform/ui/View.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vyra {

class ConstraintLayoutEngine;

// What a view keeps of constraint layout and motion effects.
struct View::LayoutExtras {
    std::vector<std::shared_ptr<LayoutConstraint>> constraints;
    bool translatesAutoresizingMask = true;
    float hugging[2] = { LayoutPriority::kDefaultLow, LayoutPriority::kDefaultLow };
    float compression[2] = { LayoutPriority::kDefaultHigh, LayoutPriority::kDefaultHigh };
    bool needsUpdateConstraints = true;
    std::unique_ptr<ConstraintLayoutEngine> engine;
    std::vector<std::shared_ptr<MotionEffect>> motionEffects;
    // What the last tilt added to the center.
    Point motionOffset;
};

// Solves the constraints of one view whose frame is its own (the root) and of its constraint-placed
// descendants, keeping one solver from pass to pass: constraints added or removed since the last pass go in
// or out one by one, the frames the constraints leave free are suggested anew.
class ConstraintLayoutEngine {
public:
    // The layout pass of `root`: updates constraints where needed, solves, sets the frames. Nothing (and the
    // engine is dropped) when nothing in the root's reach uses constraints.
    static void layoutRoot(View& root);

    // A view left the tree: the constraints of its former ancestors that name it or its descendants go.
    static void removeConstraintsNaming(View& formerAncestor, const View& removed);

    // The solver weight of a priority below required.
    static double strengthForPriority(float priority);

private:
    struct ViewVariables {
        LinearSolver::Variable x, y, width, height;
        bool seen = false;
    };
    // A value the pass holds a variable to: the root's size, the frame of a view placed by its autoresizing
    // mask, an intrinsic size at its hugging or compression-resistance priority.
    struct Fixed {
        LinearSolver::Variable variable = 0;
        double value = 0;
        LinearSolver::Relation relation = LinearSolver::Relation::Equal;
        double strength = LinearSolver::kRequired;
        std::optional<LinearSolver::ConstraintId> id;
        static Fixed at(LinearSolver::Variable variable, double value,
            LinearSolver::Relation relation = LinearSolver::Relation::Equal, double strength = LinearSolver::kRequired)
        {
            Fixed fixed;
            fixed.variable = variable;
            fixed.value = value;
            fixed.relation = relation;
            fixed.strength = strength;
            return fixed;
        }
        bool sameAs(const Fixed& other) const
        {
            return variable == other.variable && value == other.value && relation == other.relation
                && strength == other.strength;
        }
    };
    struct Placed {
        std::weak_ptr<LayoutConstraint> constraint;
        uint64_t revision = 0;
        // None: broken (it could not hold with the required ones).
        std::optional<LinearSolver::ConstraintId> id;
    };

    // `fresh`: the solver was just made anew after a clash of frames with constraints.
    void solve(View& root, const std::vector<View*>& holders, bool fresh = false);
    ViewVariables& variablesFor(const View* view);
    // The attribute in the root's coordinates, added to the expression; false when the view is outside the root.
    bool addAttribute(const View& root, const View* view, LayoutAttribute attribute, double coefficient,
        LinearSolver::Expression& expression);
    std::optional<LinearSolver::ConstraintId> addFixed(const Fixed& fixed);
    std::optional<LinearSolver::ConstraintId> addPlaced(const View& root, const LayoutConstraint& constraint);

    LinearSolver m_solver;
    std::map<const View*, ViewVariables> m_variables;
    std::map<const LayoutConstraint*, Placed> m_placed;
    std::map<std::pair<const View*, int>, Fixed> m_fixed;
};

}
