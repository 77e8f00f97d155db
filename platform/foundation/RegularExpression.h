#pragma once

#include "platform/foundation/Result.h"

#include <memory>
#include <string>
#include <string_view>

struct URegularExpression;

namespace vyra {

// A regular expression for patterns that arrive from outside: compiled with a cap on the pattern's length, and
// run with a time limit and a stack limit per match, so a pattern such as "(a+)+$" cannot stall its caller. A
// match that hits a limit is an error, never a silent "no".
//
//   auto expression = RegularExpression::compile("\\.log$");
//   if (expression && (*expression)->findsMatchIn(fileName).valueOr(false)) ...
class RegularExpression {
public:
    static constexpr const char* kErrorDomain = "RegularExpression";
    static constexpr size_t kMaximumPatternLength = 1024;
    // In the engine's own steps (each roughly a millisecond's worth of matching).
    static constexpr int32_t kTimeLimit = 100;
    static constexpr int32_t kStackLimit = 1 << 20;

    enum Options : uint32_t {
        kNone = 0,
        kCaseInsensitive = 1 << 0,
    };
    static Result<std::shared_ptr<RegularExpression>> compile(std::string_view pattern, uint32_t options = kNone);
    // The characters of `text` as a pattern that matches just them.
    static std::string escapedPattern(std::string_view text);
    ~RegularExpression();
    RegularExpression(const RegularExpression&) = delete;
    RegularExpression& operator=(const RegularExpression&) = delete;

    const std::string& pattern() const { return m_pattern; }
    // Whether the expression matches anywhere in `text` (UTF-8).
    Result<bool> findsMatchIn(std::string_view text) const;
    // Whether the expression matches the whole of `text`.
    Result<bool> matchesWhole(std::string_view text) const;

private:
    RegularExpression(std::string pattern, URegularExpression* expression);
    Result<bool> match(std::string_view text, bool whole) const;
    std::string m_pattern;
    URegularExpression* m_expression;
};

}
