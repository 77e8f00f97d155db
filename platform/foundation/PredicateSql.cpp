// Predicates as SQL conditions: every value a bound parameter, every key the store's to resolve.
#include "platform/foundation/PredicateFilter.h"
#include "platform/foundation/PredicateFilterSupport.h"

namespace vyra {

using namespace PredicateFilterSupport;

namespace {

// SQL.

class SqlWriter {
public:
    // Both arguments are held by reference, so they have to outlive the writer.
    SqlWriter(const PredicateFilter::SqlResolver& resolver, std::vector<Value>& parameters)
        : m_resolver(resolver)
        , m_parameters(parameters)
    {
    }

    // Builds the text depth first. Values are bound by position, so a question mark has to enter
    // the text in the same order as its value enters m_parameters. After an error some values may
    // already have been pushed; toSql then drops the list along with the text.
    Result<std::string> write(const Node& node)
    {
        switch (node.kind) {
        case Node::Kind::True:
            return std::string("1");
        case Node::Kind::False:
            return std::string("0");
        case Node::Kind::Not: {
            auto inner = write(*node.children.front());
            if (!inner)
                return inner;
            return "NOT (" + *inner + ")";
        }
        case Node::Kind::And:
        case Node::Kind::Or: {
            std::string text;
            for (auto& child : node.children) {
                auto part = write(*child);
                if (!part)
                    return part;
                // Parentheses around each part keep the tree's grouping whatever SQL's own
                // precedence is: And(a, Or(b, c)) becomes "(a) AND ((b) OR (c))".
                text += (text.empty() ? "" : (node.kind == Node::Kind::And ? " AND " : " OR ")) + ("(" + *part + ")");
            }
            return text;
        }
        case Node::Kind::Comparison:
            return comparison(node);
        }
        return syntaxError("unknown predicate");
    }

private:
    Result<std::string> operand(const Expression& expression)
    {
        switch (expression.kind) {
        case Expression::Kind::KeyPath:
            return m_resolver.columnForKeyPath(expression.keyPath);
        case Expression::Kind::Constant:
            // One placeholder binds one value, so a collection can only be used through list().
            if (expression.constant.isArray() || expression.constant.isDictionary())
                return syntaxError("a collection where a single value is expected");
            m_parameters.push_back(expression.constant);
            return std::string("?");
        case Expression::Kind::Object: {
            if (!expression.object)
                return syntaxError("a null object");
            auto value = m_resolver.valueForObject(*expression.object);
            if (!value)
                return value.error();
            m_parameters.push_back(*value);
            return std::string("?");
        }
        case Expression::Kind::Variable:
            return syntaxError("no value for the variable $" + expression.variable);
        default:
            return syntaxError("a collection where a single value is expected");
        }
    }

    // Gives "(?, ?, ?)" for three values and pushes them in that order. An empty collection gives
    // an empty string, which rightHandSide passes on and comparison turns into "0".
    Result<std::string> list(const Expression& expression)
    {
        std::vector<Value> values;
        if (expression.kind == Expression::Kind::Constant && expression.constant.isArray()) {
            values = expression.constant.array();
        } else if (expression.kind == Expression::Kind::Objects) {
            for (auto& object : expression.objects) {
                auto value = object ? m_resolver.valueForObject(*object) : Result<Value>(syntaxError("a null object"));
                if (!value)
                    return value.error();
                values.push_back(*value);
            }
        } else {
            return syntaxError("IN needs a collection on its right");
        }
        if (values.empty())
            return std::string();
        std::string text = "(";
        for (auto& value : values) {
            if (value.isArray() || value.isDictionary())
                return syntaxError("a collection inside a collection");
            // A text longer than the opening parenthesis already holds a placeholder, so a comma
            // goes first.
            text += (text.size() > 1 ? ", ?" : "?");
            m_parameters.push_back(value);
        }
        return text + ")";
    }

    // Returns the operator with its operand and a leading space, such as " < ?", ready to follow a
    // column name or to be handed to anyClause.
    Result<std::string> rightHandSide(const Node& node)
    {
        if (node.op == Operator::In) {
            auto items = list(node.right);
            if (!items)
                return items;
            return items->empty() ? std::string() : " IN " + *items;
        }
        auto right = operand(node.right);
        if (!right)
            return right;
        // IS and IS NOT compare NULL as a value, as the in-memory evaluation does: nil != "b" holds.
        static const char* symbols[] = { " IS ", " IS NOT ", " < ", " <= ", " > ", " >= " };
        // The operator's numeric value is the index, so the symbols have to stay in the order in
        // which Operator declares them. In has no symbol here and must have returned above.
        return symbols[static_cast<int>(node.op)] + *right;
    }

    Result<std::string> comparison(const Node& node)
    {
        // With a key path on the left, the left side adds no parameter; the bound values all come
        // from the right.
        if (node.left.kind != Expression::Kind::KeyPath)
            return syntaxError("a comparison needs a key path on its left to be stored");
        if (node.any) {
            auto right = rightHandSide(node);
            if (!right)
                return right;
            if (right->empty())
                return std::string("0");
            // The placeholders in the right side already have their values in m_parameters, so the
            // resolver's clause has to contain that text exactly once.
            return m_resolver.anyClause(node.left.keyPath, *right);
        }
        auto left = operand(node.left);
        if (!left)
            return left;
        auto right = rightHandSide(node);
        if (!right)
            return right;
        // An empty IN holds for nothing.
        if (right->empty())
            return std::string("0");
        return *left + *right;
    }

    const PredicateFilter::SqlResolver& m_resolver;
    std::vector<Value>& m_parameters;
};

}

Result<PredicateFilter::Sql> PredicateFilter::toSql(const SqlResolver& resolver) const
{
    Sql sql;
    // The writer fills sql.parameters directly while the clause is being built, so the two match
    // once write succeeds.
    SqlWriter writer(resolver, sql.parameters);
    auto clause = writer.write(*m_root);
    if (!clause)
        return clause.error();
    sql.clause = *clause;
    return sql;
}

}
