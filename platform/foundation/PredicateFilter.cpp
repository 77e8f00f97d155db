#include "platform/foundation/PredicateFilter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vyra {

namespace {

using Expression = PredicateFilter::Expression;
using Node = PredicateFilter::Node;
using NodePtr = PredicateFilter::NodePtr;
using Operator = PredicateFilter::Operator;

Error syntaxError(std::string description)
{
    return Error::withDescription(PredicateFilter::kErrorDomain, 1, std::move(description));
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (auto& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The format, token by token.
struct Token {
    enum class Kind {
        End,
        Word,
        Number,
        String,
        Operator,
        Open,
        Close,
        OpenBrace,
        CloseBrace,
        Comma,
        Argument,
        Variable
    };
    Kind kind = Kind::End;
    std::string text;
};

class Lexer {
public:
    explicit Lexer(std::string_view text)
        : m_text(text)
    {
    }

    Result<Token> next()
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
        if (m_at >= m_text.size())
            return Token {};
        char c = m_text[m_at];
        auto single = [&](Token::Kind kind) {
            ++m_at;
            return Token { kind, std::string(1, c) };
        };
        switch (c) {
        case '(':
            return single(Token::Kind::Open);
        case ')':
            return single(Token::Kind::Close);
        case '{':
            return single(Token::Kind::OpenBrace);
        case '}':
            return single(Token::Kind::CloseBrace);
        case ',':
            return single(Token::Kind::Comma);
        case '\'':
        case '"':
            return quoted(c);
        case '%':
            return argument();
        case '$':
            return variable();
        default:
            break;
        }
        if (std::string_view("=!<>&|").find(c) != std::string_view::npos)
            return op();
        if (std::isdigit(static_cast<unsigned char>(c))
            || (c == '-' && m_at + 1 < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at + 1]))))
            return number();
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@')
            return word();
        return syntaxError("unexpected character '" + std::string(1, c) + "' at " + std::to_string(m_at));
    }

private:
    Result<Token> quoted(char quote)
    {
        std::string text;
        for (++m_at; m_at < m_text.size(); ++m_at) {
            char c = m_text[m_at];
            if (c == quote) {
                ++m_at;
                return Token { Token::Kind::String, text };
            }
            if (c == '\\' && m_at + 1 < m_text.size())
                c = m_text[++m_at];
            text += c;
        }
        return syntaxError("unterminated string");
    }
    Result<Token> argument()
    {
        static const char* forms[] = { "%@", "%ld", "%lld", "%lu", "%d", "%i", "%u", "%f", "%K" };
        for (auto* form : forms) {
            if (m_text.substr(m_at).starts_with(form)) {
                m_at += std::char_traits<char>::length(form);
                return Token { Token::Kind::Argument, form };
            }
        }
        return syntaxError("unknown argument form at " + std::to_string(m_at));
    }
    Result<Token> variable()
    {
        size_t start = ++m_at;
        while (m_at < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_'))
            ++m_at;
        if (m_at == start)
            return syntaxError("a variable without a name");
        return Token { Token::Kind::Variable, std::string(m_text.substr(start, m_at - start)) };
    }
    Result<Token> op()
    {
        static const char* forms[] = { "==", "!=", "<>", "<=", ">=", "=<", "=>", "&&", "||", "=", "<", ">", "!" };
        for (auto* form : forms) {
            if (m_text.substr(m_at).starts_with(form)) {
                m_at += std::char_traits<char>::length(form);
                return Token { Token::Kind::Operator, form };
            }
        }
        return syntaxError("unknown operator at " + std::to_string(m_at));
    }
    Result<Token> number()
    {
        size_t start = m_at++;
        while (m_at < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.'))
            ++m_at;
        return Token { Token::Kind::Number, std::string(m_text.substr(start, m_at - start)) };
    }
    Result<Token> word()
    {
        size_t start = m_at;
        while (m_at < m_text.size()
            && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_' || m_text[m_at] == '.'
                || m_text[m_at] == '@'))
            ++m_at;
        return Token { Token::Kind::Word, std::string(m_text.substr(start, m_at - start)) };
    }

    std::string_view m_text;
    size_t m_at = 0;
};

class Parser {
public:
    Parser(std::string_view format, const std::vector<PredicateArgument>& arguments)
        : m_lexer(format)
        , m_arguments(arguments)
    {
    }

    Result<NodePtr> parse()
    {
        if (auto status = advance(); !status.ok())
            return status.error();
        auto node = parseOr();
        if (!node)
            return node;
        if (m_token.kind != Token::Kind::End)
            return syntaxError("unexpected '" + m_token.text + "' after the predicate");
        if (m_nextArgument != m_arguments.size())
            return syntaxError("more arguments than the format uses");
        return node;
    }

private:
    Status advance()
    {
        auto token = m_lexer.next();
        if (!token)
            return token.error();
        m_token = *token;
        return Status::success();
    }
    bool isWord(const char* keyword) const
    {
        return m_token.kind == Token::Kind::Word && upper(m_token.text) == keyword;
    }
    bool isOperator(const char* form) const { return m_token.kind == Token::Kind::Operator && m_token.text == form; }

    Result<NodePtr> combine(Node::Kind kind, Result<NodePtr> (Parser::*part)(), const char* word, const char* symbol)
    {
        auto first = (this->*part)();
        if (!first)
            return first;
        std::vector<NodePtr> children { *first };
        while (isWord(word) || isOperator(symbol)) {
            if (auto status = advance(); !status.ok())
                return status.error();
            auto next = (this->*part)();
            if (!next)
                return next;
            children.push_back(*next);
        }
        if (children.size() == 1)
            return children.front();
        auto node = std::make_shared<Node>();
        node->kind = kind;
        node->children = std::move(children);
        return NodePtr(node);
    }
    Result<NodePtr> parseOr() { return combine(Node::Kind::Or, &Parser::parseAnd, "OR", "||"); }
    Result<NodePtr> parseAnd() { return combine(Node::Kind::And, &Parser::parseNot, "AND", "&&"); }

    Result<NodePtr> parseNot()
    {
        if (isWord("NOT") || isOperator("!")) {
            if (auto status = advance(); !status.ok())
                return status.error();
            auto inner = parseNot();
            if (!inner)
                return inner;
            auto node = std::make_shared<Node>();
            node->kind = Node::Kind::Not;
            node->children = { *inner };
            return NodePtr(node);
        }
        return parsePrimary();
    }

    Result<NodePtr> parsePrimary()
    {
        if (m_token.kind == Token::Kind::Open) {
            if (auto status = advance(); !status.ok())
                return status.error();
            auto inner = parseOr();
            if (!inner)
                return inner;
            if (m_token.kind != Token::Kind::Close)
                return syntaxError("missing ')'");
            if (auto status = advance(); !status.ok())
                return status.error();
            return inner;
        }
        for (auto [word, kind] :
            { std::pair { "TRUEPREDICATE", Node::Kind::True }, { "FALSEPREDICATE", Node::Kind::False } }) {
            if (isWord(word)) {
                if (auto status = advance(); !status.ok())
                    return status.error();
                auto node = std::make_shared<Node>();
                node->kind = kind;
                return NodePtr(node);
            }
        }
        return parseComparison();
    }

    Result<NodePtr> parseComparison()
    {
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::Comparison;
        if (isWord("ANY")) {
            node->any = true;
            if (auto status = advance(); !status.ok())
                return status.error();
        }
        auto left = parseExpression();
        if (!left)
            return left.error();
        node->left = *left;
        auto op = parseOperator();
        if (!op)
            return op.error();
        node->op = *op;
        auto right = parseExpression();
        if (!right)
            return right.error();
        node->right = *right;
        if (node->any && node->left.kind != Expression::Kind::KeyPath)
            return syntaxError("ANY needs a key path");
        return NodePtr(node);
    }

    Result<Operator> parseOperator()
    {
        Operator op;
        if (isOperator("=") || isOperator("=="))
            op = Operator::Equal;
        else if (isOperator("!=") || isOperator("<>"))
            op = Operator::NotEqual;
        else if (isOperator("<"))
            op = Operator::Less;
        else if (isOperator("<=") || isOperator("=<"))
            op = Operator::LessEqual;
        else if (isOperator(">"))
            op = Operator::Greater;
        else if (isOperator(">=") || isOperator("=>"))
            op = Operator::GreaterEqual;
        else if (isWord("IN"))
            op = Operator::In;
        else
            return syntaxError(m_token.kind == Token::Kind::End ? "a comparison without an operator"
                                                                : "unknown operator '" + m_token.text + "'");
        if (auto status = advance(); !status.ok())
            return status.error();
        return op;
    }

    Result<Expression> constant(Value value)
    {
        if (auto status = advance(); !status.ok())
            return status.error();
        Expression expression;
        expression.kind = Expression::Kind::Constant;
        expression.constant = std::move(value);
        return expression;
    }

    Result<Expression> parseExpression()
    {
        switch (m_token.kind) {
        case Token::Kind::Number: {
            bool real = m_token.text.find('.') != std::string::npos;
            char* end = nullptr;
            Value number = real ? Value(std::strtod(m_token.text.c_str(), &end))
                                : Value(static_cast<int64_t>(std::strtoll(m_token.text.c_str(), &end, 10)));
            if (!end || *end)
                return syntaxError("malformed number " + m_token.text);
            return constant(std::move(number));
        }
        case Token::Kind::String:
            return constant(Value(m_token.text));
        case Token::Kind::Variable: {
            Expression expression;
            expression.kind = Expression::Kind::Variable;
            expression.variable = m_token.text;
            if (auto status = advance(); !status.ok())
                return status.error();
            return expression;
        }
        case Token::Kind::Argument:
            return argument();
        case Token::Kind::OpenBrace:
            return arrayLiteral();
        case Token::Kind::Word:
            return word();
        default:
            return syntaxError(m_token.kind == Token::Kind::End ? "the format ends where a value is expected"
                                                                : "unexpected '" + m_token.text + "'");
        }
    }

    Result<Expression> word()
    {
        std::string keyword = upper(m_token.text);
        if (keyword == "YES" || keyword == "TRUE")
            return constant(Value(true));
        if (keyword == "NO" || keyword == "FALSE")
            return constant(Value(false));
        if (keyword == "NIL" || keyword == "NULL")
            return constant(Value());
        static const char* reserved[] = { "AND", "OR", "NOT", "IN", "ANY", "TRUEPREDICATE", "FALSEPREDICATE" };
        for (auto* word : reserved) {
            if (keyword == word)
                return syntaxError("'" + m_token.text + "' where a value is expected");
        }
        Expression expression;
        expression.kind = Expression::Kind::KeyPath;
        if (auto status = splitKeyPath(m_token.text, expression.keyPath); !status.ok())
            return status.error();
        if (auto status = advance(); !status.ok())
            return status.error();
        return expression;
    }

    static Status splitKeyPath(const std::string& text, std::vector<std::string>& components)
    {
        size_t start = 0;
        for (;;) {
            size_t dot = text.find('.', start);
            std::string component = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (component.empty() || (component.front() == '@' && component != "@count"))
                return syntaxError("malformed key path " + text);
            components.push_back(component);
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        if (std::find(components.begin(), components.end() - 1, "@count") != components.end() - 1)
            return syntaxError("@count must end the key path " + text);
        return Status::success();
    }

    Result<Expression> argument()
    {
        if (m_nextArgument >= m_arguments.size())
            return syntaxError("the format uses more arguments than given");
        const PredicateArgument& given = m_arguments[m_nextArgument++];
        std::string form = m_token.text;
        if (auto status = advance(); !status.ok())
            return status.error();
        Expression expression;
        if (form == "%K") {
            auto* key = std::get_if<Value>(&given);
            if (!key || !key->isString())
                return syntaxError("%K takes a key path text");
            expression.kind = Expression::Kind::KeyPath;
            if (auto status = splitKeyPath(key->string(), expression.keyPath); !status.ok())
                return status.error();
            return expression;
        }
        if (auto* value = std::get_if<Value>(&given)) {
            if (form != "%@" && !value->isNumber() && !value->isBool())
                return syntaxError(form + " takes a number");
            expression.kind = Expression::Kind::Constant;
            expression.constant = *value;
            return expression;
        }
        if (form != "%@")
            return syntaxError(form + " takes a number");
        if (auto* object = std::get_if<PredicateSubjectPtr>(&given)) {
            expression.kind = Expression::Kind::Object;
            expression.object = *object;
            return expression;
        }
        expression.kind = Expression::Kind::Objects;
        expression.objects = std::get<std::vector<PredicateSubjectPtr>>(given);
        return expression;
    }

    Result<Expression> arrayLiteral()
    {
        if (auto status = advance(); !status.ok())
            return status.error();
        Array items;
        while (m_token.kind != Token::Kind::CloseBrace) {
            auto item = parseExpression();
            if (!item)
                return item;
            if (item->kind != Expression::Kind::Constant)
                return syntaxError("an array literal holds constants only");
            items.push_back(item->constant);
            if (m_token.kind == Token::Kind::Comma) {
                if (auto status = advance(); !status.ok())
                    return status.error();
            } else if (m_token.kind != Token::Kind::CloseBrace) {
                return syntaxError("missing '}'");
            }
        }
        return constant(Value(std::move(items)));
    }

    Lexer m_lexer;
    const std::vector<PredicateArgument>& m_arguments;
    size_t m_nextArgument = 0;
    Token m_token;
};

// Evaluation.

bool isNumeric(const Value& value)
{
    return value.isNumber() || value.isBool();
}

// Negative, zero or positive; nullopt when the two cannot be ordered.
std::optional<int> order(const Value& a, const Value& b)
{
    if (isNumeric(a) && isNumeric(b)) {
        if (a.isInteger() && b.isInteger())
            return *a.ifInteger() < *b.ifInteger() ? -1 : (*a.ifInteger() > *b.ifInteger() ? 1 : 0);
        double x = a.toReal(), y = b.toReal();
        if (std::isnan(x) || std::isnan(y))
            return std::nullopt;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.isString() && b.isString())
        return a.string().compare(b.string()) < 0 ? -1 : (a.string() == b.string() ? 0 : 1);
    if (a.isDate() && b.isDate())
        return a.ifDate()->seconds < b.ifDate()->seconds ? -1 : (a.ifDate()->seconds > b.ifDate()->seconds ? 1 : 0);
    if (a.isData() && b.isData())
        return a.data() < b.data() ? -1 : (a.data() == b.data() ? 0 : 1);
    return std::nullopt;
}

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
    if (left.object || right.object || left.collection || right.collection)
        return false;
    auto ordered = order(left.value, right.value);
    if (!ordered)
        return false;
    switch (op) {
    case Operator::Less:
        return *ordered < 0;
    case Operator::LessEqual:
        return *ordered <= 0;
    case Operator::Greater:
        return *ordered > 0;
    default:
        return *ordered >= 0;
    }
}

PredicateOperand follow(const PredicateOperand& from, const std::string& key)
{
    if (key == "@count") {
        if (from.collection)
            return PredicateOperand::ofValue(Value(static_cast<int64_t>(from.collection->size())));
        if (auto* array = from.value.ifArray())
            return PredicateOperand::ofValue(Value(static_cast<int64_t>(array->size())));
        return PredicateOperand::ofValue(Value(int64_t(0)));
    }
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
    default:
        return PredicateOperand::ofValue(expression.constant);
    }
}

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
            if (m_value.isDictionary())
                return PredicateOperand::ofObject(std::make_shared<ValueSubject>(m_value));
            return PredicateOperand::ofValue(m_value);
        }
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
        if (found == variables.end())
            return syntaxError("no value for the variable $" + side->variable);
        side->kind = Expression::Kind::Constant;
        side->constant = found->second;
    }
    return NodePtr(copy);
}

// SQL.

class SqlWriter {
public:
    SqlWriter(const PredicateFilter::SqlResolver& resolver, std::vector<Value>& parameters)
        : m_resolver(resolver)
        , m_parameters(parameters)
    {
    }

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
            text += (text.size() > 1 ? ", ?" : "?");
            m_parameters.push_back(value);
        }
        return text + ")";
    }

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
        return symbols[static_cast<int>(node.op)] + *right;
    }

    Result<std::string> comparison(const Node& node)
    {
        if (node.left.kind != Expression::Kind::KeyPath)
            return syntaxError("a comparison needs a key path on its left to be stored");
        if (node.any) {
            auto right = rightHandSide(node);
            if (!right)
                return right;
            if (right->empty())
                return std::string("0");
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

std::shared_ptr<PredicateFilter> compound(Node::Kind kind, const std::vector<std::shared_ptr<PredicateFilter>>& parts)
{
    auto node = std::make_shared<Node>();
    node->kind = kind;
    for (auto& part : parts) {
        if (part)
            node->children.push_back(part->root());
    }
    if (node->children.empty())
        node->kind = kind == Node::Kind::And ? Node::Kind::True : Node::Kind::False;
    return std::make_shared<PredicateFilter>(node);
}

}

Result<std::shared_ptr<PredicateFilter>> PredicateFilter::withFormat(
    std::string_view format, const std::vector<PredicateArgument>& arguments)
{
    Parser parser(format, arguments);
    auto root = parser.parse();
    if (!root)
        return root.error();
    return std::make_shared<PredicateFilter>(*root);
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

std::shared_ptr<PredicateFilter> PredicateFilter::notPredicate(const std::shared_ptr<PredicateFilter>& part)
{
    auto node = std::make_shared<Node>();
    node->kind = Node::Kind::Not;
    node->children = { part->root() };
    return std::make_shared<PredicateFilter>(node);
}

std::shared_ptr<PredicateFilter> PredicateFilter::truePredicate()
{
    return std::make_shared<PredicateFilter>(std::make_shared<Node>());
}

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
    return describe(*m_root, false);
}

Result<PredicateFilter::Sql> PredicateFilter::toSql(const SqlResolver& resolver) const
{
    Sql sql;
    SqlWriter writer(resolver, sql.parameters);
    auto clause = writer.write(*m_root);
    if (!clause)
        return clause.error();
    sql.clause = *clause;
    return sql;
}

}
