// The format strings of predicates, token by token into a tree.
#include "platform/foundation/PredicateFilter.h"
#include "platform/foundation/PredicateFilterSupport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace vyra {

using namespace PredicateFilterSupport;

namespace {

// Upper-cases byte by byte so that keywords match in any case, "and" as well as "AND". The cast to
// unsigned char is needed because std::toupper is undefined for negative char values.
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
    // A default Token is an End token with empty text, which is what next() returns once the input
    // runs out.
    Kind kind = Kind::End;
    std::string text;
};

// Hands out one token per next() call and moves m_at past it. Tokens own a copy of their text, but
// the lexer only views the format, so the format must outlive it.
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
        // m_at stays where it is at the end, so further calls keep returning End and the parser
        // may look at it repeatedly.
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
        // A minus sign belongs to a number only when a digit follows directly: "-5" is one token,
        // while "- 5" fails as an unexpected character.
        if (std::isdigit(static_cast<unsigned char>(c))
            || (c == '-' && m_at + 1 < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at + 1]))))
            return number();
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@')
            return word();
        return syntaxError("unexpected character '" + std::string(1, c) + "' at " + std::to_string(m_at));
    }

private:
    // Reads up to the same quote character that opened the string, so the other kind needs no
    // escape: "it's" is one string.
    Result<Token> quoted(char quote)
    {
        std::string text;
        for (++m_at; m_at < m_text.size(); ++m_at) {
            char c = m_text[m_at];
            if (c == quote) {
                ++m_at;
                return Token { Token::Kind::String, text };
            }
            // A backslash makes the next character literal, whichever it is: an escaped quote does
            // not end the string, and \n adds a plain n, not a line break.
            if (c == '\\' && m_at + 1 < m_text.size())
                c = m_text[++m_at];
            text += c;
        }
        return syntaxError("unterminated string");
    }
    Result<Token> argument()
    {
        // No form is a prefix of another, so their order here does not matter, unlike the operator
        // forms in op().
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
        // Skips the dollar sign, so the token text is the bare name. Dots are not part of a name.
        size_t start = ++m_at;
        while (m_at < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_'))
            ++m_at;
        if (m_at == start)
            return syntaxError("a variable without a name");
        return Token { Token::Kind::Variable, std::string(m_text.substr(start, m_at - start)) };
    }
    Result<Token> op()
    {
        // The first match wins, so two-character forms must precede their one-character prefixes.
        // With "=" first, "a == 1" would give two "=" tokens and the parser would find an operator
        // where it expects a value. A single & or | matches nothing and is an error.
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
        // Takes the first digit or the minus sign unchecked, since next() has tested it. Any
        // number of dots is accepted here; parseExpression rejects text such as "1.2.3". Exponents
        // are not read: "1e5" becomes the number 1 and the word e5.
        size_t start = m_at++;
        while (m_at < m_text.size() && (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '.'))
            ++m_at;
        return Token { Token::Kind::Number, std::string(m_text.substr(start, m_at - start)) };
    }
    Result<Token> word()
    {
        // Dots and @ are part of a word, so "items.@count" arrives as one token and is split later
        // by splitKeyPath.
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

// Recursive descent with one token of lookahead. Each parsing method expects m_token to be the
// first token of its construct and, on success, leaves it on the first token after it. Precedence
// follows the call chain from parseOr through parseAnd and parseNot to parsePrimary, so OR binds
// loosest.
class Parser {
public:
    Parser(std::string_view format, const std::vector<PredicateArgument>& arguments)
        : m_lexer(format)
        , m_arguments(arguments)
    {
    }

    Result<NodePtr> parse()
    {
        // Loads the first token; the methods below rely on m_token being set already.
        if (auto status = advance(); !status.ok())
            return status.error();
        auto node = parseOr();
        if (!node)
            return node;
        // parseOr stops at the first token it cannot use, so leftovers such as the b in "a = 1 b"
        // have to be caught here.
        if (m_token.kind != Token::Kind::End)
            return syntaxError("unexpected '" + m_token.text + "' after the predicate");
        // Too few arguments are caught in argument(); surplus ones show only after the whole
        // format is read.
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
    // The kind is checked too, so a quoted 'AND' stays a string and never acts as a keyword.
    bool isWord(const char* keyword) const
    {
        return m_token.kind == Token::Kind::Word && upper(m_token.text) == keyword;
    }
    bool isOperator(const char* form) const { return m_token.kind == Token::Kind::Operator && m_token.text == form; }

    // Collects operands of one precedence level into a single flat node: "a = 1 AND b = 2 AND c =
    // 3" gives one And with three children. In "a = 1 OR b = 2 AND c = 3" the part for OR is
    // parseAnd, so the result is an Or of a = 1 and an And of the other two.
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
        // A lone operand is returned as it is, so And and Or nodes made here have at least two
        // children.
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
            // Recursing allows repeated negation, and stopping below AND makes "NOT a = 1 AND b =
            // 2" negate only the first comparison.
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
            // Parentheses start again at the loosest level. They group whole predicates, not
            // values, so "(a) = 1" fails when the closing parenthesis turns up in place of an
            // operator.
            auto inner = parseOr();
            if (!inner)
                return inner;
            if (m_token.kind != Token::Kind::Close)
                return syntaxError("missing ')'");
            if (auto status = advance(); !status.ok())
                return status.error();
            return inner;
        }
        // These words must be tried before a comparison, because word() refuses them as values.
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
        // Tested on the parsed expression rather than the token, so a key path given through %K is
        // accepted after ANY as well.
        if (node->any && node->left.kind != Expression::Kind::KeyPath)
            return syntaxError("ANY needs a key path");
        return NodePtr(node);
    }

    // Negated membership is written "NOT a IN b"; in "a NOT IN b" the NOT is reported as an
    // unknown operator.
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

    // Steps past the current token and wraps the value. Callers must build the value from m_token
    // beforehand, since advance() overwrites it.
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
            // The dot decides the type: "1" becomes an int64_t and "1.0" a double.
            bool real = m_token.text.find('.') != std::string::npos;
            char* end = nullptr;
            Value number = real ? Value(std::strtod(m_token.text.c_str(), &end))
                                : Value(static_cast<int64_t>(std::strtoll(m_token.text.c_str(), &end, 10)));
            // Conversion must consume the whole text; for "1.2.3" it stops at the second dot,
            // leaving end on a character that is not the terminator.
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
        // Keywords are compared with the whole word, so "in.total" is still a key path. A key that
        // is itself called "no" or "in" can be reached through %K, which skips this method.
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

    // Splits at dots and appends to components: "items.@count" gives "items" and "@count". Empty
    // components, as in "a..b", and any other component starting with @ are errors.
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
        // Searches all but the last component; end() - 1 is valid because the loop has added at
        // least one.
        if (std::find(components.begin(), components.end() - 1, "@count") != components.end() - 1)
            return syntaxError("@count must end the key path " + text);
        return Status::success();
    }

    Result<Expression> argument()
    {
        if (m_nextArgument >= m_arguments.size())
            return syntaxError("the format uses more arguments than given");
        // Arguments are taken strictly in the order their forms appear in the format, %K included.
        const PredicateArgument& given = m_arguments[m_nextArgument++];
        // Copied before advance() replaces m_token, because the checks below still need the form.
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
            // The form only restricts the type and converts nothing: 1.5 given for %d stays 1.5.
            // Booleans pass as numbers, while null and strings need %@.
            if (form != "%@" && !value->isNumber() && !value->isBool())
                return syntaxError(form + " takes a number");
            expression.kind = Expression::Kind::Constant;
            expression.constant = *value;
            return expression;
        }
        if (form != "%@")
            return syntaxError(form + " takes a number");
        // get_if tests which alternative is held, not whether the subject pointer is set, so a
        // null subject still becomes an Object expression.
        if (auto* object = std::get_if<PredicateSubjectPtr>(&given)) {
            expression.kind = Expression::Kind::Object;
            expression.object = *object;
            return expression;
        }
        expression.kind = Expression::Kind::Objects;
        expression.objects = std::get<std::vector<PredicateSubjectPtr>>(given);
        return expression;
    }

    // Items may be literals, nested arrays or arguments holding a Value; key paths, variables and
    // subjects are refused. A comma before the closing brace is accepted, so "{1, 2,}" equals "{1,
    // 2}", and "{}" gives an empty array.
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
        // The current token is the closing brace here, and constant() steps past it.
        return constant(Value(std::move(items)));
    }

    Lexer m_lexer;
    // Held by reference, so the caller's vector must outlive the parser; withFormat keeps the
    // parser local to the call.
    const std::vector<PredicateArgument>& m_arguments;
    size_t m_nextArgument = 0;
    Token m_token;
};

}

// Any lexing or parsing error is passed on unchanged and no filter is created. An empty format is
// such an error, since a value is expected first.
Result<std::shared_ptr<PredicateFilter>> PredicateFilter::withFormat(
    std::string_view format, const std::vector<PredicateArgument>& arguments)
{
    Parser parser(format, arguments);
    auto root = parser.parse();
    if (!root)
        return root.error();
    return std::make_shared<PredicateFilter>(*root);
}

}
