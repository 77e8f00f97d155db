#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <map>
#include <vector>

namespace vyra {

// An incremental solver for systems of linear equalities and inequalities with strengths (the simplex method
// kept in its last solved form, so adding, removing and re-suggesting changes only what they touch). Required
// constraints hold exactly; the others are met as well as their strengths allow, a stronger one first.
// Variables are made by the solver; edit variables take suggested values at a strength below required.
//
//     LinearSolver solver;
//     auto x = solver.newVariable();
//     solver.addConstraint({ { { x, 1 } }, -20 }, LinearSolver::Relation::GreaterOrEqual, LinearSolver::kRequired);
//     solver.value(x); // 20
class LinearSolver {
public:
    using Variable = uint32_t;
    using ConstraintId = uint64_t;
    struct Term {
        Variable variable;
        double coefficient;
    };
    // The sum of the terms plus the constant, compared with 0.
    struct Expression {
        std::vector<Term> terms;
        double constant = 0;
    };
    enum class Relation { LessOrEqual, Equal, GreaterOrEqual };
    static constexpr double kRequired = 1e300;

    Variable newVariable() { return m_nextVariable++; }
    // Fails (nothing added) when a required constraint cannot hold together with the required ones already in.
    Result<ConstraintId> addConstraint(const Expression& expression, Relation relation, double strength);
    void removeConstraint(ConstraintId id);
    bool hasConstraint(ConstraintId id) const { return m_constraints.count(id) != 0; }

    // An edit variable is pulled towards its suggested value with `strength` (below required).
    void addEditVariable(Variable variable, double strength);
    void removeEditVariable(Variable variable);
    bool hasEditVariable(Variable variable) const { return m_edits.count(variable) != 0; }
    void suggestValue(Variable variable, double value);

    double value(Variable variable) const;

private:
    enum class SymbolType { Invalid, External, Slack, Error, Dummy };
    struct Symbol {
        uint64_t id = 0;
        SymbolType type = SymbolType::Invalid;
        bool valid() const { return type != SymbolType::Invalid; }
        friend bool operator<(const Symbol& a, const Symbol& b) { return a.id < b.id; }
        friend bool operator==(const Symbol& a, const Symbol& b) { return a.id == b.id; }
    };
    struct Row {
        double constant = 0;
        std::map<Symbol, double> cells;
        double add(double value) { return constant += value; }
        void insert(Symbol symbol, double coefficient);
        void insert(const Row& row, double coefficient);
        void remove(Symbol symbol) { cells.erase(symbol); }
        void reverseSign();
        void solveFor(Symbol symbol);
        void solveFor(Symbol lhs, Symbol rhs);
        double coefficientFor(Symbol symbol) const;
        void substitute(Symbol symbol, const Row& row);
    };
    struct Tag {
        Symbol marker;
        Symbol other;
        double strength = 0;
    };
    struct Edit {
        ConstraintId constraint = 0;
        Tag tag;
        double constant = 0;
    };

    Symbol makeSymbol(SymbolType type) { return { ++m_nextSymbol, type }; }
    Symbol symbolFor(Variable variable);
    Row createRow(const Expression& expression, Relation relation, double strength, Tag& tag);
    static Symbol chooseSubject(const Row& row, const Tag& tag);
    bool addWithArtificialVariable(const Row& row);
    void substitute(Symbol symbol, const Row& row);
    bool optimize(Row& objective);
    void dualOptimize();
    static Symbol enteringSymbol(const Row& objective);
    Symbol dualEnteringSymbol(const Row& row) const;
    std::map<Symbol, Row>::iterator leavingRow(Symbol entering);
    std::map<Symbol, Row>::iterator markerLeavingRow(Symbol marker);
    void removeMarkerEffects(Symbol marker, double strength);
    static bool allDummies(const Row& row);
    static Symbol anyPivotableSymbol(const Row& row);

    std::map<Symbol, Row> m_rows;
    std::map<ConstraintId, Tag> m_constraints;
    std::map<Variable, Symbol> m_variables;
    std::map<Variable, Edit> m_edits;
    std::vector<Symbol> m_infeasible;
    Row m_objective;
    Row* m_artificial = nullptr;
    uint64_t m_nextSymbol = 0;
    ConstraintId m_nextConstraint = 0;
    Variable m_nextVariable = 0;
};

}
