#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vyra {

class PredicateSubject;
using PredicateSubjectPtr = std::shared_ptr<const PredicateSubject>;

// What a key path reaches on a subject: a plain value, another subject (a to-one relationship), or a
// collection (a to-many relationship or an array).
struct PredicateOperand {
    Value value;
    PredicateSubjectPtr object;
    std::optional<std::vector<PredicateOperand>> collection;

    static PredicateOperand ofValue(Value value) { return { std::move(value), nullptr, std::nullopt }; }
    static PredicateOperand ofObject(PredicateSubjectPtr object)
    {
        return { Value(), std::move(object), std::nullopt };
    }
    static PredicateOperand ofCollection(std::vector<PredicateOperand> items)
    {
        return { Value(), nullptr, std::move(items) };
    }
};

// Anything a predicate can be evaluated on answers its keys. Dictionaries are subjects through
// PredicateFilter::subjectForValue.
class PredicateSubject {
public:
    virtual ~PredicateSubject() = default;
    virtual PredicateOperand operandForKey(const std::string& key) const = 0;
};

// An argument of a format string: a value (%@, %ld, %K), or an object (%@) compared by identity.
using PredicateArgument = std::variant<Value, PredicateSubjectPtr, std::vector<PredicateSubjectPtr>>;

// Predicates from format strings, evaluated in memory or compiled to SQL with every value bound:
//
//   auto predicate = PredicateFilter::withFormat("project = %@ AND localSubmissionStage IN %@",
//       { project, Value(Array { Value(int64_t(1)), Value(int64_t(2)) }) });
//   if (!predicate) ...;                       // a malformed format is an error, never a guess
//   bool kept = (*predicate)->evaluateWithObject(*response);
//
// The grammar: comparisons (= == != <> < <= > >= IN) between key paths ("a.b", "items.@count"), constants
// (numbers, quoted strings, YES NO TRUE FALSE true false nil NULL), arguments (%@ %ld %d %K) and variables
// ($name); ANY before a to-many key path; AND OR NOT (&& || !) and parentheses; TRUEPREDICATE and
// FALSEPREDICATE.
class PredicateFilter {
public:
    enum class Operator { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, In };

    struct Expression {
        enum class Kind { KeyPath, Constant, Object, Objects, Variable };
        Kind kind = Kind::Constant;
        std::vector<std::string> keyPath;
        Value constant;
        PredicateSubjectPtr object;
        std::vector<PredicateSubjectPtr> objects;
        std::string variable;
    };

    struct Node;
    using NodePtr = std::shared_ptr<const Node>;
    struct Node {
        enum class Kind { Comparison, And, Or, Not, True, False };
        Kind kind = Kind::True;
        // Comparison.
        Expression left;
        Operator op = Operator::Equal;
        Expression right;
        bool any = false;
        // And, Or, Not.
        std::vector<NodePtr> children;
    };

    static constexpr const char* kErrorDomain = "PredicateFilter";

    static Result<std::shared_ptr<PredicateFilter>> withFormat(
        std::string_view format, const std::vector<PredicateArgument>& arguments = {});
    static std::shared_ptr<PredicateFilter> andPredicate(const std::vector<std::shared_ptr<PredicateFilter>>& parts);
    static std::shared_ptr<PredicateFilter> orPredicate(const std::vector<std::shared_ptr<PredicateFilter>>& parts);
    static std::shared_ptr<PredicateFilter> notPredicate(const std::shared_ptr<PredicateFilter>& part);
    static std::shared_ptr<PredicateFilter> truePredicate();

    explicit PredicateFilter(NodePtr root)
        : m_root(std::move(root))
    {
    }
    const NodePtr& root() const { return m_root; }

    // Replaces $variables; a variable left without a value is an error.
    Result<std::shared_ptr<PredicateFilter>> withSubstitutionVariables(const Dictionary& variables) const;

    bool evaluateWithObject(const PredicateSubject& subject) const;
    // Dictionaries (and anything else) as subjects: a dictionary answers its entries.
    bool evaluateWithValue(const Value& value) const;
    static PredicateSubjectPtr subjectForValue(const Value& value);

    // "a = 1 AND (b IN {...})": for logs.
    std::string predicateFormat() const;

    // What the SQL compiler needs to know of the store: every key path becomes a column expression (an
    // unknown key is an error), an object becomes the value that identifies its row, and ANY becomes an
    // EXISTS clause. `placeholder` is the "?" text, so parameters stay in order.
    class SqlResolver {
    public:
        virtual ~SqlResolver() = default;
        virtual Result<std::string> columnForKeyPath(const std::vector<std::string>& keyPath) const = 0;
        virtual Result<Value> valueForObject(const PredicateSubject& object) const = 0;
        // "EXISTS (SELECT 1 FROM ... WHERE <column> <op> <rhs>)" for a to-many key path.
        virtual Result<std::string> anyClause(
            const std::vector<std::string>& keyPath, const std::string& opAndRightHandSide) const = 0;
    };
    struct Sql {
        std::string clause;
        std::vector<Value> parameters;
    };
    Result<Sql> toSql(const SqlResolver& resolver) const;

private:
    NodePtr m_root;
};

using PredicateFilterPtr = std::shared_ptr<PredicateFilter>;

}
