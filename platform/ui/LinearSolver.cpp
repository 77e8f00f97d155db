/*
 * Keeps a simplex tableau in solved form: each entry of m_rows says that its key, a basic symbol,
 * equals the row's constant plus a weighted sum of symbols that have no row and stand at zero.
 * Adding a constraint turns it into such a row, substitutes it into the others and then lowers
 * m_objective, the strength-weighted sum of errors. Suggesting a value shifts constants instead,
 * and dualOptimize repairs the rows this drives below zero. Both ways depend on substitute, which
 * keeps basic symbols out of the right-hand sides and queues negative rows in m_infeasible.
 */
#include "platform/ui/LinearSolver.h"

#include <cmath>
#include <limits>

namespace vyra {

namespace {

bool nearZero(double value)
{
    return std::abs(value) < 1e-8;
}

}

void LinearSolver::Row::insert(Symbol symbol, double coefficient)
{
    // The lookup makes a missing cell at 0, so repeated symbols add up. Sums that cancel to within
    // rounding are erased, or a later pivot could divide by the leftover.
    double& cell = cells[symbol];
    cell += coefficient;
    if (nearZero(cell))
        cells.erase(symbol);
}

void LinearSolver::Row::insert(const Row& row, double coefficient)
{
    constant += row.constant * coefficient;
    for (auto& [symbol, value] : row.cells)
        insert(symbol, value * coefficient);
}

void LinearSolver::Row::reverseSign()
{
    constant = -constant;
    for (auto& cell : cells)
        cell.second = -cell.second;
}

// Reads the row as 0 = constant + cells and rearranges it for the symbol, which must be present
// with a non-zero coefficient. For example 0 = 6 - 2x + y has the factor 0.5 and becomes x = 3 +
// 0.5y.
void LinearSolver::Row::solveFor(Symbol symbol)
{
    double coefficient = -1.0 / cells[symbol];
    cells.erase(symbol);
    constant *= coefficient;
    for (auto& cell : cells)
        cell.second *= coefficient;
}

// Pivots a row that currently defines lhs so that it defines rhs. From s = 12 - 3x, moving s
// across gives 0 = 12 - 3x - s, and solving gives x = 4 - s/3.
void LinearSolver::Row::solveFor(Symbol lhs, Symbol rhs)
{
    insert(lhs, -1.0);
    solveFor(rhs);
}

double LinearSolver::Row::coefficientFor(Symbol symbol) const
{
    auto it = cells.find(symbol);
    return it == cells.end() ? 0 : it->second;
}

// Replaces the symbol by its definition: y = 2 + 3x with x = 5 + s becomes y = 17 + 3s. The given
// row must not mention the symbol itself, or it would come straight back.
void LinearSolver::Row::substitute(Symbol symbol, const Row& row)
{
    auto it = cells.find(symbol);
    if (it == cells.end())
        return;
    double coefficient = it->second;
    cells.erase(it);
    insert(row, coefficient);
}

// Symbols are made on first use in a constraint, so a variable that no constraint has used has
// none, and value() reports 0 for it.
LinearSolver::Symbol LinearSolver::symbolFor(Variable variable)
{
    auto it = m_variables.find(variable);
    if (it != m_variables.end())
        return it->second;
    Symbol symbol = makeSymbol(SymbolType::External);
    m_variables.emplace(variable, symbol);
    return symbol;
}

Result<LinearSolver::ConstraintId> LinearSolver::addConstraint(
    const Expression& expression, Relation relation, double strength)
{
    // A refused constraint leaves the solver as it was.
    Row savedObjective = m_objective;
    // createRow may add symbols and error terms before the constraint proves impossible, so both
    // are saved up front. The rows are copied further down, where the artificial variable first
    // puts them at risk.
    auto savedVariables = m_variables;
    auto refuse = [&]() -> Result<ConstraintId> {
        m_objective = std::move(savedObjective);
        m_variables = std::move(savedVariables);
        m_infeasible.clear();
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "unsatisfiable constraint");
    };
    Tag tag;
    Row row = createRow(expression, relation, strength, tag);
    Symbol subject = chooseSubject(row, tag);
    // With only dummies left, the equality restates required ones already in. After x = 20, a
    // second x = 20 leaves the constant 0 and is accepted, while x = 30 leaves 10 and is refused.
    if (!subject.valid() && allDummies(row)) {
        if (!nearZero(row.constant))
            return refuse();
        subject = tag.marker;
    }
    if (!subject.valid()) {
        auto savedRows = m_rows;
        if (!addWithArtificialVariable(row)) {
            m_rows = std::move(savedRows);
            return refuse();
        }
    } else {
        row.solveFor(subject);
        // The others are rewritten before the new row is stored, so the row is not substituted
        // into itself.
        substitute(subject, row);
        m_rows[subject] = std::move(row);
    }
    ConstraintId id = ++m_nextConstraint;
    m_constraints.emplace(id, tag);
    optimize(m_objective);
    return id;
}

void LinearSolver::removeConstraint(ConstraintId id)
{
    auto found = m_constraints.find(id);
    if (found == m_constraints.end())
        return;
    Tag tag = found->second;
    m_constraints.erase(found);
    // The errors must leave the objective before the pivot below, while the marker's row, if it
    // has one, still shows what the objective holds in its place.
    if (tag.marker.type == SymbolType::Error)
        removeMarkerEffects(tag.marker, tag.strength);
    if (tag.other.type == SymbolType::Error)
        removeMarkerEffects(tag.other, tag.strength);
    auto it = m_rows.find(tag.marker);
    if (it != m_rows.end()) {
        m_rows.erase(it);
    } else {
        // A marker without a row is first pivoted into one. That row is then dropped instead of
        // stored, which takes the constraint out of the tableau.
        auto leaving = markerLeavingRow(tag.marker);
        if (leaving != m_rows.end()) {
            Symbol symbol = leaving->first;
            Row row = std::move(leaving->second);
            m_rows.erase(leaving);
            row.solveFor(symbol, tag.marker);
            substitute(tag.marker, row);
        }
    }
    optimize(m_objective);
}

void LinearSolver::addEditVariable(Variable variable, double strength)
{
    if (m_edits.count(variable))
        return;
    // Staying below required gives the edit two error symbols, which suggestValue relies on. A
    // second call for the same variable returns earlier and keeps the first strength.
    strength = std::min(strength, kRequired / 2);
    auto id = addConstraint({ { { variable, 1.0 } }, 0 }, Relation::Equal, strength);
    if (!id)
        return;
    Edit edit;
    edit.constraint = *id;
    edit.tag = m_constraints[*id];
    m_edits.emplace(variable, edit);
}

void LinearSolver::removeEditVariable(Variable variable)
{
    auto it = m_edits.find(variable);
    if (it == m_edits.end())
        return;
    removeConstraint(it->second.constraint);
    m_edits.erase(it);
}

void LinearSolver::suggestValue(Variable variable, double value)
{
    auto it = m_edits.find(variable);
    if (it == m_edits.end())
        return;
    Edit& edit = it->second;
    // The edit starts at 0 and just the difference is applied, so suggesting 50 and then 70 shifts
    // the rows by 50 and then by 20.
    double delta = value - edit.constant;
    edit.constant = value;
    // The edit reads x - value - marker + other = 0. Raising the value by delta therefore lowers a
    // basic marker by delta, or raises a basic other by delta.
    if (auto row = m_rows.find(edit.tag.marker); row != m_rows.end()) {
        if (row->second.add(-delta) < 0)
            m_infeasible.push_back(row->first);
        dualOptimize();
        return;
    }
    if (auto row = m_rows.find(edit.tag.other); row != m_rows.end()) {
        if (row->second.add(delta) < 0)
            m_infeasible.push_back(row->first);
        dualOptimize();
        return;
    }
    // Neither error has a row, so the change reaches the rows through the marker's coefficient.
    // With x = marker - other and a delta of 50, x becomes 50.
    for (auto& [symbol, row] : m_rows) {
        double coefficient = row.coefficientFor(edit.tag.marker);
        if (coefficient != 0 && row.add(delta * coefficient) < 0 && symbol.type != SymbolType::External)
            m_infeasible.push_back(symbol);
    }
    dualOptimize();
}

double LinearSolver::value(Variable variable) const
{
    auto symbol = m_variables.find(variable);
    if (symbol == m_variables.end())
        return 0;
    auto row = m_rows.find(symbol->second);
    return row == m_rows.end() ? 0 : row->second.constant;
}

LinearSolver::Row LinearSolver::createRow(const Expression& expression, Relation relation, double strength, Tag& tag)
{
    Row row;
    row.constant = expression.constant;
    for (const Term& term : expression.terms) {
        if (nearZero(term.coefficient))
            continue;
        Symbol symbol = symbolFor(term.variable);
        // A basic variable is replaced by its row, because rows may mention only symbols that have
        // no row of their own.
        if (auto basic = m_rows.find(symbol); basic != m_rows.end())
            row.insert(basic->second, term.coefficient);
        else
            row.insert(symbol, term.coefficient);
    }
    bool required = strength >= kRequired;
    tag.strength = strength;
    if (relation != Relation::Equal) {
        // Slack and error are never negative, so the sign sets the direction: x >= 20 becomes x -
        // 20 - slack = 0. Below required, the error covers the shortfall: at x = 15 it is 5, and
        // costs 5 times the strength.
        double coefficient = relation == Relation::LessOrEqual ? 1.0 : -1.0;
        Symbol slack = makeSymbol(SymbolType::Slack);
        tag.marker = slack;
        row.insert(slack, coefficient);
        if (!required) {
            Symbol error = makeSymbol(SymbolType::Error);
            tag.other = error;
            row.insert(error, -coefficient);
            m_objective.insert(error, strength);
        }
    } else if (!required) {
        // Two errors are needed because one cannot be negative: for x = 20, plus is 3 at x = 23
        // and minus is 3 at x = 17.
        Symbol plus = makeSymbol(SymbolType::Error);
        Symbol minus = makeSymbol(SymbolType::Error);
        tag.marker = plus;
        tag.other = minus;
        row.insert(plus, -1.0);
        row.insert(minus, 1.0);
        m_objective.insert(plus, strength);
        m_objective.insert(minus, strength);
    } else {
        // The dummy stands for zero and is barred from entering a row by pivoting. It stays in the
        // tableau so that removeConstraint can find the equality's effects.
        Symbol dummy = makeSymbol(SymbolType::Dummy);
        tag.marker = dummy;
        row.insert(dummy, 1.0);
    }
    // With a constant of at least 0, solving for a symbol with a negative coefficient gives a
    // value of at least 0, which chooseSubject counts on.
    if (row.constant < 0)
        row.reverseSign();
    return row;
}

LinearSolver::Symbol LinearSolver::chooseSubject(const Row& row, const Tag& tag)
{
    // Variables come first because they may take either sign. A slack or error qualifies only if
    // solving for it cannot make it negative.
    for (auto& cell : row.cells) {
        if (cell.first.type == SymbolType::External)
            return cell.first;
    }
    for (Symbol symbol : { tag.marker, tag.other }) {
        if ((symbol.type == SymbolType::Slack || symbol.type == SymbolType::Error) && row.coefficientFor(symbol) < 0)
            return symbol;
    }
    return {};
}

// Used when no symbol can be solved for directly: the row is given a temporary symbol, which is
// then minimised. The constraint can hold only if that minimum is zero. A false result leaves
// m_rows changed, so the caller must restore it.
bool LinearSolver::addWithArtificialVariable(const Row& row)
{
    Symbol artificial = makeSymbol(SymbolType::Slack);
    m_rows[artificial] = row;
    Row objective = row;
    // Lets substitute keep this local objective current during the pivots. It must be cleared
    // before the local goes out of scope.
    m_artificial = &objective;
    optimize(objective);
    m_artificial = nullptr;
    bool success = nearZero(objective.constant);
    if (auto it = m_rows.find(artificial); it != m_rows.end()) {
        Row basic = std::move(it->second);
        m_rows.erase(it);
        if (basic.cells.empty())
            return success;
        Symbol entering = anyPivotableSymbol(basic);
        if (!entering.valid())
            return false;
        basic.solveFor(artificial, entering);
        substitute(entering, basic);
        m_rows[entering] = std::move(basic);
    }
    for (auto& entry : m_rows)
        entry.second.remove(artificial);
    m_objective.remove(artificial);
    return success;
}

void LinearSolver::substitute(Symbol symbol, const Row& row)
{
    for (auto& [basic, other] : m_rows) {
        other.substitute(symbol, row);
        // Variables may be negative, but a slack, error or dummy may not, so just those rows are
        // queued for repair.
        if (basic.type != SymbolType::External && other.constant < 0)
            m_infeasible.push_back(basic);
    }
    m_objective.substitute(symbol, row);
    if (m_artificial)
        m_artificial->substitute(symbol, row);
}

bool LinearSolver::optimize(Row& objective)
{
    // Each pivot lowers the objective; the bound only guards against cycling on degenerate rows.
    for (size_t step = 0; step < 100000; ++step) {
        Symbol entering = enteringSymbol(objective);
        if (!entering.valid())
            return true;
        auto leaving = leavingRow(entering);
        if (leaving == m_rows.end())
            return false;
        Symbol symbol = leaving->first;
        Row row = std::move(leaving->second);
        m_rows.erase(leaving);
        row.solveFor(symbol, entering);
        substitute(entering, row);
        m_rows[entering] = std::move(row);
    }
    return false;
}

void LinearSolver::dualOptimize()
{
    while (!m_infeasible.empty()) {
        Symbol leaving = m_infeasible.back();
        m_infeasible.pop_back();
        auto it = m_rows.find(leaving);
        // Queue entries can be stale: the row may have been pivoted away or already lifted back to
        // zero or more.
        if (it == m_rows.end() || it->second.constant >= 0)
            continue;
        Symbol entering = dualEnteringSymbol(it->second);
        if (!entering.valid())
            continue;
        Row row = std::move(it->second);
        m_rows.erase(it);
        row.solveFor(leaving, entering);
        substitute(entering, row);
        m_rows[entering] = std::move(row);
    }
}

// Raising a symbol with a negative coefficient from zero lowers the objective. The map is ordered
// by id, so the earliest-made candidate wins.
LinearSolver::Symbol LinearSolver::enteringSymbol(const Row& objective)
{
    for (auto& [symbol, coefficient] : objective.cells) {
        if (symbol.type != SymbolType::Dummy && coefficient < 0)
            return symbol;
    }
    return {};
}

LinearSolver::Symbol LinearSolver::dualEnteringSymbol(const Row& row) const
{
    Symbol entering;
    double ratio = std::numeric_limits<double>::max();
    for (auto& [symbol, coefficient] : row.cells) {
        if (coefficient > 0 && symbol.type != SymbolType::Dummy) {
            // The smallest ratio keeps the objective's coefficients from turning negative. For s =
            // -6 + 2a + 3b and the objective 4a + 9b the ratios are 2 and 3, so a enters, leaving
            // 12 + 2s + 3b.
            double r = m_objective.coefficientFor(symbol) / coefficient;
            if (r < ratio) {
                ratio = r;
                entering = symbol;
            }
        }
    }
    return entering;
}

// Finds the row that reaches zero first as entering grows: 12 - 3x allows x up to 4. Rows of
// variables set no limit, and end() means that nothing does.
std::map<LinearSolver::Symbol, LinearSolver::Row>::iterator LinearSolver::leavingRow(Symbol entering)
{
    double ratio = std::numeric_limits<double>::max();
    auto found = m_rows.end();
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        if (it->first.type == SymbolType::External)
            continue;
        double coefficient = it->second.coefficientFor(entering);
        if (coefficient < 0) {
            double r = -it->second.constant / coefficient;
            if (r < ratio) {
                ratio = r;
                found = it;
            }
        }
    }
    return found;
}

// Prefers the tightest row that falls as the marker grows, then the tightest that rises, then a
// variable's row. For s1 = 6 + 2m and s2 = 3 + 3m the ratios are 3 and 1; taking s2 puts m at -1
// and leaves s1 at 4, still valid.
std::map<LinearSolver::Symbol, LinearSolver::Row>::iterator LinearSolver::markerLeavingRow(Symbol marker)
{
    double r1 = std::numeric_limits<double>::max(), r2 = r1;
    auto first = m_rows.end(), second = m_rows.end(), third = m_rows.end();
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        double coefficient = it->second.coefficientFor(marker);
        if (coefficient == 0)
            continue;
        if (it->first.type == SymbolType::External) {
            third = it;
        } else if (coefficient < 0) {
            double r = -it->second.constant / coefficient;
            if (r < r1) {
                r1 = r;
                first = it;
            }
        } else {
            double r = it->second.constant / coefficient;
            if (r < r2) {
                r2 = r;
                second = it;
            }
        }
    }
    if (first != m_rows.end())
        return first;
    if (second != m_rows.end())
        return second;
    return third;
}

// Cancels the weight createRow gave this error. If the error is basic, the objective holds its
// row's terms instead, so these are subtracted.
void LinearSolver::removeMarkerEffects(Symbol marker, double strength)
{
    if (auto it = m_rows.find(marker); it != m_rows.end())
        m_objective.insert(it->second, -strength);
    else
        m_objective.insert(marker, -strength);
}

bool LinearSolver::allDummies(const Row& row)
{
    for (auto& cell : row.cells) {
        if (cell.first.type != SymbolType::Dummy)
            return false;
    }
    return true;
}

LinearSolver::Symbol LinearSolver::anyPivotableSymbol(const Row& row)
{
    for (auto& cell : row.cells) {
        if (cell.first.type == SymbolType::Slack || cell.first.type == SymbolType::Error)
            return cell.first;
    }
    return {};
}

}
