/*
 * Evaluates, prints, combines and substitutes into trees of predicate nodes. Evaluation walks the
 * tree from the root; at a comparison, resolve turns each side into an operand (a plain value, an
 * object or a collection) by following its key path from the subject, and compareOperands decides.
 * Plain values go through the same path by being wrapped in a ValueSubject. Combining filters
 * shares the parts' nodes, while substitution copies the tree, so existing filters keep their
 * meaning.
 */
#include "platform/foundation/PredicateFilter.h"
#include "platform/foundation/PredicateFilterSupport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vyra {

using namespace PredicateFilterSupport;

namespace {

// Evaluation.

bool isNumeric(const Value& value)
{
    return value.isNumber() || value.isBool();
}

// Negative, zero or positive; nullopt when the two cannot be ordered.
std::optional<int> order(const Value& a, const Value& b)
{
    if (isNumeric(a) && isNumeric(b)) {
        // Integers are compared as integers because a double cannot tell neighbours apart beyond
        // 2^53: 9007199254740993 would equal 9007199254740992. Other numeric pairs, such as a bool
        // with a real, compare as doubles.
        if (a.isInteger() && b.isInteger())
            return *a.ifInteger() < *b.ifInteger() ? -1 : (*a.ifInteger() > *b.ifInteger() ? 1 : 0);
        double x = a.toReal(), y = b.toReal();
        // NaN has no place in the order, so the caller gets nullopt, not a false "equal".
        if (std::isnan(x) || std::isnan(y))
            return std::nullopt;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Plain character comparison, with no locale or case folding: "Z" comes before "a".
    if (a.isString() && b.isString())
        return a.string().compare(b.string()) < 0 ? -1 : (a.string() == b.string() ? 0 : 1);
    if (a.isDate() && b.isDate())
        return a.ifDate()->seconds < b.ifDate()->seconds ? -1 : (a.ifDate()->seconds > b.ifDate()->seconds ? 1 : 0);
    if (a.isData() && b.isData())
        return a.data() < b.data() ? -1 : (a.data() == b.data() ? 0 : 1);
    return std::nullopt;
}

// Objects are equal by identity, and an object never equals a plain value. A collection equals
// nothing, not even another collection, and nil equals only nil. Values that order cannot rank,
// such as arrays or a string against a number, fall back to Value's own equality.
bool equalOperands(const PredicateOperand& a, const PredicateOperand& b)
{
    if (a.object || b.object)
        return a.object == b.object;
    if (a.collection || b.collection)
        return false;
    if (a.value.isNull() || b.value.isNull())
        return a.value.isNull() && b.value.isNull();
    auto ordered = order(a.value, b.value);
    return ordered ? *ordered == 0 : a.value == b.value;
}

// The members that IN and ANY look through. A single plain value gives an empty list, not a list
// of one, so both operators are false on it.
std::vector<PredicateOperand> itemsOf(const PredicateOperand& operand)
{
    if (operand.collection)
        return *operand.collection;
    std::vector<PredicateOperand> items;
    if (auto* array = operand.value.ifArray()) {
        for (auto& item : *array)
            items.push_back(PredicateOperand::ofValue(item));
    }
    return items;
}

bool compareOperands(Operator op, const PredicateOperand& left, const PredicateOperand& right)
{
    switch (op) {
    case Operator::Equal:
        return equalOperands(left, right);
    case Operator::NotEqual:
        return !equalOperands(left, right);
    case Operator::In: {
        auto items = itemsOf(right);
        return std::any_of(
            items.begin(), items.end(), [&](const PredicateOperand& item) { return equalOperands(left, item); });
    }
    default:
        break;
    }
    // From here on the operators need an order, which objects and collections do not have.
    if (left.object || right.object || left.collection || right.collection)
        return false;
    auto ordered = order(left.value, right.value);
    // Values that cannot be ordered fail all four operators: for a string against a number, both
    // "<" and ">=" are false. NOT (a < b) is therefore not interchangeable with a >= b.
    if (!ordered)
        return false;
    switch (op) {
    case Operator::Less:
        return *ordered < 0;
    case Operator::LessEqual:
        return *ordered <= 0;
    case Operator::Greater:
        return *ordered > 0;
    // Only GreaterEqual can reach this default, as the first switch has returned for the equality
    // operators and IN. A new operator needs a case of its own before this.
    default:
        return *ordered >= 0;
    }
}

// Takes one further step along a key path, from an operand already reached. A step that leads
// nowhere gives an empty operand rather than an error.
PredicateOperand follow(const PredicateOperand& from, const std::string& key)
{
    // Tested before the collection branch, which would otherwise ask each member for "@count"
    // instead of counting them. Anything that is neither a collection nor an array counts as 0.
    if (key == "@count") {
        if (from.collection)
            return PredicateOperand::ofValue(Value(static_cast<int64_t>(from.collection->size())));
        if (auto* array = from.value.ifArray())
            return PredicateOperand::ofValue(Value(static_cast<int64_t>(array->size())));
        return PredicateOperand::ofValue(Value(int64_t(0)));
    }
    // A key on a collection is asked of each member, and the answers form a collection of the same
    // size and order: three members give three answers, empty ones included. Arrays held as plain
    // values are not mapped this way.
    if (from.collection) {
        std::vector<PredicateOperand> items;
        for (auto& item : *from.collection)
            items.push_back(follow(item, key));
        return PredicateOperand::ofCollection(std::move(items));
    }
    if (from.object)
        return from.object->operandForKey(key);
    if (from.value.isDictionary())
        return PredicateFilter::subjectForValue(from.value)->operandForKey(key);
    return {};
}

PredicateOperand resolve(const Expression& expression, const PredicateSubject& subject)
{
    switch (expression.kind) {
    case Expression::Kind::KeyPath: {
        // The path must have at least one component. The subject itself answers the first, and
        // follow takes over from the second.
        PredicateOperand current = subject.operandForKey(expression.keyPath.front());
        for (size_t i = 1; i < expression.keyPath.size(); ++i)
            current = follow(current, expression.keyPath[i]);
        return current;
    }
    case Expression::Kind::Object:
        return PredicateOperand::ofObject(expression.object);
    case Expression::Kind::Objects: {
        std::vector<PredicateOperand> items;
        for (auto& object : expression.objects)
            items.push_back(PredicateOperand::ofObject(object));
        return PredicateOperand::ofCollection(std::move(items));
    }
    // Constants end here; evaluate has already turned away comparisons with a variable on either
    // side.
    default:
        return PredicateOperand::ofValue(expression.constant);
    }
}

// Children are tried in order and the walk stops as soon as the result is settled. A comparison
// with an unsubstituted variable is false even for "!=", so a NOT around it is true.
bool evaluate(const Node& node, const PredicateSubject& subject)
{
    switch (node.kind) {
    case Node::Kind::True:
        return true;
    case Node::Kind::False:
        return false;
    case Node::Kind::And:
        return std::all_of(node.children.begin(), node.children.end(),
            [&](const NodePtr& child) { return evaluate(*child, subject); });
    case Node::Kind::Or:
        return std::any_of(node.children.begin(), node.children.end(),
            [&](const NodePtr& child) { return evaluate(*child, subject); });
    case Node::Kind::Not:
        return !evaluate(*node.children.front(), subject);
    case Node::Kind::Comparison:
        break;
    }
    // An unsubstituted variable matches nothing.
    if (node.left.kind == Expression::Kind::Variable || node.right.kind == Expression::Kind::Variable)
        return false;
    auto left = resolve(node.left, subject);
    auto right = resolve(node.right, subject);
    // With ANY, one matching member is enough: for scores of 3 and 8, ANY scores > 5 fails on 3
    // and holds on 8. An empty collection gives false.
    if (node.any) {
        auto items = itemsOf(left);
        return std::any_of(items.begin(), items.end(),
            [&](const PredicateOperand& item) { return compareOperands(node.op, item, right); });
    }
    return compareOperands(node.op, left, right);
}

// A plain value as a subject: a dictionary answers its entries; "" answers the value itself.
class ValueSubject : public PredicateSubject {
public:
    explicit ValueSubject(Value value)
        : m_value(std::move(value))
    {
    }
    PredicateOperand operandForKey(const std::string& key) const override
    {
        if (key.empty()) {
            // Dictionaries are handed out wrapped as objects, here and for entries below, so that
            // follow can ask them for the next key.
            if (m_value.isDictionary())
                return PredicateOperand::ofObject(std::make_shared<ValueSubject>(m_value));
            return PredicateOperand::ofValue(m_value);
        }
        // A missing key, or any key asked of a value that is no dictionary, gives an empty
        // operand.
        auto* dictionary = m_value.ifDictionary();
        if (!dictionary)
            return {};
        auto found = dictionary->find(key);
        if (found == dictionary->end())
            return {};
        if (found->second.isDictionary())
            return PredicateOperand::ofObject(std::make_shared<ValueSubject>(found->second));
        return PredicateOperand::ofValue(found->second);
    }

private:
    Value m_value;
};

const char* operatorText(Operator op)
{
    switch (op) {
    case Operator::Equal:
        return "==";
    case Operator::NotEqual:
        return "!=";
    case Operator::Less:
        return "<";
    case Operator::LessEqual:
        return "<=";
    case Operator::Greater:
        return ">";
    case Operator::GreaterEqual:
        return ">=";
    case Operator::In:
        return "IN";
    }
    return "?";
}

std::string describe(const Value& value)
{
    if (value.isNull())
        return "nil";
    if (value.isString()) {
        std::string quoted = "\"";
        for (char c : value.string()) {
            // Escapes quotes and backslashes so that the closing quote stays unambiguous: a"b is
            // written "a\"b".
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        return quoted + "\"";
    }
    if (value.isBool())
        return value.toBool() ? "YES" : "NO";
    if (auto* array = value.ifArray()) {
        std::string text = "{";
        for (size_t i = 0; i < array->size(); ++i)
            text += (i ? ", " : "") + describe((*array)[i]);
        return text + "}";
    }
    return value.toString("<value>");
}

// Objects have no text form, so they print as placeholders and such a description does not carry
// the whole predicate.
std::string describe(const Expression& expression)
{
    switch (expression.kind) {
    case Expression::Kind::KeyPath: {
        std::string text;
        for (auto& component : expression.keyPath)
            text += (text.empty() ? "" : ".") + component;
        return text;
    }
    case Expression::Kind::Object:
        return "<object>";
    case Expression::Kind::Objects:
        return "{<objects>}";
    case Expression::Kind::Variable:
        return "$" + expression.variable;
    default:
        return describe(expression.constant);
    }
}

// `nested` is true for a node inside another one and puts parentheses around AND and OR there,
// which keeps the grouping readable: (a == 1 OR b == 2) AND c == 3. Comparisons get none, even
// under NOT.
std::string describe(const Node& node, bool nested)
{
    switch (node.kind) {
    case Node::Kind::True:
        return "TRUEPREDICATE";
    case Node::Kind::False:
        return "FALSEPREDICATE";
    case Node::Kind::Not:
        return "NOT " + describe(*node.children.front(), true);
    case Node::Kind::And:
    case Node::Kind::Or: {
        std::string text;
        for (auto& child : node.children)
            text += (text.empty() ? "" : (node.kind == Node::Kind::And ? " AND " : " OR ")) + describe(*child, true);
        return nested ? "(" + text + ")" : text;
    }
    case Node::Kind::Comparison:
        break;
    }
    return std::string(node.any ? "ANY " : "") + describe(node.left) + " " + operatorText(node.op) + " "
        + describe(node.right);
}

Result<NodePtr> substitute(const NodePtr& node, const Dictionary& variables)
{
    // Works on a copy of each node, since the original tree may be shared with other filters and
    // can be filled again with different variables.
    auto copy = std::make_shared<Node>(*node);
    for (auto& child : copy->children) {
        auto replaced = substitute(child, variables);
        if (!replaced)
            return replaced;
        child = *replaced;
    }
    for (Expression* side : { &copy->left, &copy->right }) {
        if (side->kind != Expression::Kind::Variable)
            continue;
        auto found = variables.find(side->variable);
        // One variable without a value fails the whole substitution, and the error passes up
        // through every level. Entries that no variable names are ignored.
        if (found == variables.end())
            return syntaxError("no value for the variable $" + side->variable);
        side->kind = Expression::Kind::Constant;
        side->constant = found->second;
    }
    return NodePtr(copy);
}

// Joins the roots of the parts under one new node, skipping null parts.
std::shared_ptr<PredicateFilter> compound(Node::Kind kind, const std::vector<std::shared_ptr<PredicateFilter>>& parts)
{
    auto node = std::make_shared<Node>();
    node->kind = kind;
    for (auto& part : parts) {
        if (part)
            node->children.push_back(part->root());
    }
    // With nothing to join, AND is true and OR is false, as evaluating an empty list would give;
    // naming the kind lets the predicate print as TRUEPREDICATE or FALSEPREDICATE instead of empty
    // text.
    if (node->children.empty())
        node->kind = kind == Node::Kind::And ? Node::Kind::True : Node::Kind::False;
    return std::make_shared<PredicateFilter>(node);
}

}

std::shared_ptr<PredicateFilter> PredicateFilter::andPredicate(
    const std::vector<std::shared_ptr<PredicateFilter>>& parts)
{
    return compound(Node::Kind::And, parts);
}

std::shared_ptr<PredicateFilter> PredicateFilter::orPredicate(
    const std::vector<std::shared_ptr<PredicateFilter>>& parts)
{
    return compound(Node::Kind::Or, parts);
}

// The part must not be null here, unlike in the AND and OR forms, which skip null parts.
std::shared_ptr<PredicateFilter> PredicateFilter::notPredicate(const std::shared_ptr<PredicateFilter>& part)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Not;
    node->children = { part->root() };
    return std::make_shared<PredicateFilter>(node);
}

std::shared_ptr<PredicateFilter> PredicateFilter::truePredicate()
{
    // Relies on a newly made Node being of kind True, as no kind is set.
    return std::make_shared<PredicateFilter>(std::make_shared<Node>());
}

// Returns a new filter and leaves this one, with its variables, as it was.
Result<std::shared_ptr<PredicateFilter>> PredicateFilter::withSubstitutionVariables(const Dictionary& variables) const
{
    auto root = substitute(m_root, variables);
    if (!root)
        return root.error();
    return std::make_shared<PredicateFilter>(*root);
}

bool PredicateFilter::evaluateWithObject(const PredicateSubject& subject) const
{
    return evaluate(*m_root, subject);
}

// The temporary subject lives until evaluate returns, which is long enough because the result is a
// plain bool.
bool PredicateFilter::evaluateWithValue(const Value& value) const
{
    return evaluate(*m_root, ValueSubject(value));
}

PredicateSubjectPtr PredicateFilter::subjectForValue(const Value& value)
{
    return std::make_shared<ValueSubject>(value);
}

std::string PredicateFilter::predicateFormat() const
{
    // Starts as not nested, so the outermost AND or OR prints without parentheses.
    return describe(*m_root, false);
}

}
