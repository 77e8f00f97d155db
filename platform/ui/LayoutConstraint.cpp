/*
 * Holds the state changes and text form of a layout constraint, and turns a visual format string
 * into a list of constraints. The parser walks the string once with a single position, adding size
 * constraints as it reads a view, then those tying it to the view or superview before it, and
 * alignment constraints last. The first failure ends the parse: helpers record an error and return
 * false or an empty value, and the caller gets that error instead of the constraints gathered so
 * far.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/ui/View.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vyra {

// Without a second item the second attribute is forced to NotAnAttribute, whatever the caller
// passed, so a constraint against a plain constant never names an attribute of a missing view.
LayoutConstraint::LayoutConstraint(const std::shared_ptr<View>& firstItem, LayoutAttribute firstAttribute,
    LayoutRelation relation, const std::shared_ptr<View>& secondItem, LayoutAttribute secondAttribute,
    double multiplier, double constant)
    : m_firstItem(firstItem)
    , m_secondItem(secondItem)
    , m_firstPointer(firstItem.get())
    , m_secondPointer(secondItem.get())
    , m_firstAttribute(firstAttribute)
    , m_secondAttribute(secondItem ? secondAttribute : LayoutAttribute::NotAnAttribute)
    , m_relation(relation)
    , m_multiplier(multiplier)
    , m_constant(constant)
{
}

// An unchanged value returns early, so it neither bumps the revision nor asks for layout. A real
// change does both, the layout request going to the first item if there still is one.
void LayoutConstraint::setConstant(double constant)
{
    if (constant == m_constant)
        return;
    m_constant = constant;
    ++m_revision;
    if (auto item = firstItem())
        item->setNeedsLayout();
}

void LayoutConstraint::setPriority(float priority)
{
    // Clamping comes before the comparison, so a value out of range counts as the limit it lands
    // on: setting 0 on a constraint whose priority is already 1 changes nothing.
    priority = std::clamp(priority, 1.0f, LayoutPriority::kRequired);
    if (priority == m_priority)
        return;
    m_priority = priority;
    ++m_revision;
    if (auto item = firstItem())
        item->setNeedsLayout();
}

namespace {

const char* attributeName(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::NotAnAttribute:
        return "notAnAttribute";
    case LayoutAttribute::Left:
        return "left";
    case LayoutAttribute::Right:
        return "right";
    case LayoutAttribute::Top:
        return "top";
    case LayoutAttribute::Bottom:
        return "bottom";
    case LayoutAttribute::Leading:
        return "leading";
    case LayoutAttribute::Trailing:
        return "trailing";
    case LayoutAttribute::Width:
        return "width";
    case LayoutAttribute::Height:
        return "height";
    case LayoutAttribute::CenterX:
        return "centerX";
    case LayoutAttribute::CenterY:
        return "centerY";
    }
    return "?";
}

std::string itemName(const View* view)
{
    if (!view)
        return "nil";
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(view));
    return "<" + view->className() + " " + address + ">";
}

// One decimal, so 12.34 becomes "12.3". snprintf cuts a very large value to fit the buffer instead
// of overrunning it.
std::string number(double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}

// Gives, for example, "<View 0x10>.leading == 1.0 × <View 0x20>.trailing + 8.0 @750.0". Without a
// second item the multiplier part is left out, and a required constraint shows no priority. A
// negative constant still follows the plus sign, as "+ -8.0".
std::string LayoutConstraint::description() const
{
    const char* relation = m_relation == LayoutRelation::Equal ? "=="
        : m_relation == LayoutRelation::LessThanOrEqual        ? "<="
                                                               : ">=";
    std::string text = itemName(m_firstPointer) + "." + attributeName(m_firstAttribute) + " " + relation + " ";
    if (m_secondPointer)
        text += number(m_multiplier) + " × " + itemName(m_secondPointer) + "." + attributeName(m_secondAttribute)
            + " + ";
    text += number(m_constant);
    if (!isRequired())
        text += " @" + number(m_priority);
    return text;
}

namespace {

// One predicate: (relation) object (@priority); the object is a constant or another view.
struct Predicate {
    LayoutRelation relation = LayoutRelation::Equal;
    double constant = 0;
    // Set only for a size given by another view, as in "[b(a)]"; the constant is then ignored.
    // Spacing predicates leave it null.
    std::shared_ptr<View> view;
    float priority = LayoutPriority::kRequired;
};

// Holds references to the format, metrics and views, so it must not outlive the caller's
// arguments. parse() moves the result out and leaves the position at the end, so an instance
// serves a single parse.
class VisualFormatParser {
public:
    VisualFormatParser(const std::string& format, unsigned options, const std::map<std::string, double>& metrics,
        const std::map<std::string, std::shared_ptr<View>>& views)
        : m_format(format)
        , m_options(options)
        , m_metrics(metrics)
        , m_views(views)
    {
    }

    // "|-10-[a(50)]-[b]|" yields, in this order: a.width == 50, a.leading == superview.leading +
    // 10, b.leading == a.trailing + the standard spacing, superview.trailing == b.trailing + 0.
    // With "V:" the same steps use height, top and bottom; no prefix means horizontal.
    Result<std::vector<LayoutConstraintPtr>> parse()
    {
        if (m_format.compare(0, 2, "H:") == 0) {
            m_pos = 2;
        } else if (m_format.compare(0, 2, "V:") == 0) {
            m_vertical = true;
            m_pos = 2;
        }
        bool leadingSuperview = false;
        // Predicates read since the last view, waiting for the next one, because their constraints
        // can't be built until the view on the far side is known.
        std::vector<Predicate> connection;
        if (peek('|')) {
            ++m_pos;
            leadingSuperview = true;
            if (!connectionAfter(connection))
                return m_error;
        }
        std::shared_ptr<View> previous;
        std::vector<std::shared_ptr<View>> placed;
        while (true) {
            if (!peek('['))
                return fail("expected a view");
            auto view = parseView();
            if (!view)
                return m_error;
            // The later view is the first item, so a positive constant pushes it away from the
            // previous one. Each predicate becomes its own constraint: "-(>=8,<=20)-" bounds the
            // gap from both sides.
            if (previous) {
                for (auto& p : connection)
                    add(view, leading(), p.relation, previous, trailing(), p.constant, p.priority);
            } else if (leadingSuperview) {
                // "|" has no name of its own and stands for the superview of the view beside it,
                // so that view must already be in a hierarchy when the format is parsed.
                auto superview = view->superview();
                if (!superview)
                    return fail("a view without a superview is placed against \"|\"");
                for (auto& p : connection)
                    add(view, leading(), p.relation, superview, leading(), p.constant, p.priority);
            }
            placed.push_back(view);
            previous = view;
            connection.clear();
            // A format may end right after a view, which leaves its trailing edge unconstrained.
            // Ending after a spacing instead, as in "[a]-8-", goes round the loop and fails for
            // want of a view.
            if (m_pos == m_format.size())
                break;
            if (peek('|')) {
                if (!closeAgainstSuperview(view, { Predicate {} }))
                    return m_error;
                break;
            }
            // Views that touch, as in "[a][b]", get a default predicate: a required gap of exactly
            // 0.
            if (peek('[')) {
                connection.push_back({});
                continue;
            }
            // Checked here because connectionAfter() takes any character other than "-" as a flush
            // connection and would let a stray one through.
            if (!peek('-'))
                return fail("expected \"-\", \"[\" or \"|\"");
            if (!connectionAfter(connection))
                return m_error;
            if (peek('|')) {
                if (!closeAgainstSuperview(view, connection))
                    return m_error;
                break;
            }
        }
        if (!alignAll(placed))
            return m_error;
        // The member has to be moved explicitly, as a return would otherwise copy it.
        return std::move(m_constraints);
    }

private:
    LayoutAttribute leading() const { return m_vertical ? LayoutAttribute::Top : LayoutAttribute::Leading; }
    LayoutAttribute trailing() const { return m_vertical ? LayoutAttribute::Bottom : LayoutAttribute::Trailing; }
    LayoutAttribute size() const { return m_vertical ? LayoutAttribute::Height : LayoutAttribute::Width; }

    // The closing "|" after the last view and its connection.
    bool closeAgainstSuperview(const std::shared_ptr<View>& view, const std::vector<Predicate>& connection)
    {
        ++m_pos;
        if (m_pos != m_format.size()) {
            fail("nothing may follow the closing \"|\"");
            return false;
        }
        auto superview = view->superview();
        if (!superview) {
            fail("a view without a superview is placed against \"|\"");
            return false;
        }
        // The superview comes first here, the reverse of the leading side, so a positive constant
        // is still an inset: "-10-|" gives superview.trailing == view.trailing + 10, and ">=10"
        // means at least 10 of room.
        for (auto& p : connection)
            add(superview, trailing(), p.relation, view, trailing(), p.constant, p.priority);
        return true;
    }

    bool peek(char c) const { return m_pos < m_format.size() && m_format[m_pos] == c; }

    // Stores the error for parse() to return and puts the current position in its text. Several
    // callers therefore move m_pos back to the start of the bad token before calling this.
    Error fail(const std::string& what)
    {
        m_error = Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
            "Unable to parse constraint format: " + what + " at " + std::to_string(m_pos));
        return m_error;
    }

    void add(const std::shared_ptr<View>& first, LayoutAttribute firstAttribute, LayoutRelation relation,
        const std::shared_ptr<View>& second, LayoutAttribute secondAttribute, double constant, float priority)
    {
        // With no second item the multiplier is 0, leaving first.attribute compared with the
        // constant alone.
        auto constraint = LayoutConstraint::constraintWithItem(
            first, firstAttribute, relation, second, secondAttribute, second ? 1 : 0, constant);
        constraint->setPriority(priority);
        m_constraints.push_back(constraint);
    }

    // After a "|" or a view: nothing (flush), "-" alone (standard spacing) or "-predicates-".
    bool connectionAfter(std::vector<Predicate>& connection)
    {
        if (!peek('-')) {
            connection.push_back({});
            return true;
        }
        // The opening "-" is consumed before the number is read, so a second one is a sign:
        // "[a]--8-[b]" overlaps the views by 8.
        ++m_pos;
        if (peek('[') || peek('|')) {
            connection.push_back(
                { LayoutRelation::Equal, LayoutConstraint::kStandardSpacing, nullptr, LayoutPriority::kRequired });
            return true;
        }
        if (peek('(')) {
            if (!predicateList(connection, false))
                return false;
        } else {
            // A bare spacing is only a number or metric; a relation or priority needs parentheses.
            // In "-8@500-" the "@" fails the check for the closing "-".
            auto value = constant();
            if (!value)
                return false;
            connection.push_back({ LayoutRelation::Equal, *value, nullptr, LayoutPriority::kRequired });
        }
        if (!peek('-')) {
            fail("expected \"-\" after the spacing");
            return false;
        }
        ++m_pos;
        return true;
    }

    // Expects the position on "[" and leaves it after "]". Size constraints are added here, before
    // parse() adds the spacing that leads to this view.
    std::shared_ptr<View> parseView()
    {
        ++m_pos;
        auto name = identifier();
        if (name.empty()) {
            fail("expected a view name");
            return nullptr;
        }
        auto it = m_views.find(name);
        // A null entry in the map is treated like a missing name, so later steps can dereference
        // the view.
        if (it == m_views.end() || !it->second) {
            fail("no view named \"" + name + "\"");
            return nullptr;
        }
        auto view = it->second;
        if (peek('(')) {
            std::vector<Predicate> predicates;
            if (!predicateList(predicates, true))
                return nullptr;
            for (auto& p : predicates)
                add(view, size(), p.relation, p.view, size(), p.view ? 0 : p.constant, p.priority);
        }
        if (!peek(']')) {
            fail("expected \"]\"");
            return nullptr;
        }
        ++m_pos;
        return view;
    }

    // Reads from the "(" through the ")", with at least one predicate required. m_pos never passes
    // the end of the format, which the compare() calls rely on: they throw for a start beyond it,
    // but simply don't match at the end.
    bool predicateList(std::vector<Predicate>& predicates, bool viewsAllowed)
    {
        ++m_pos;
        while (true) {
            Predicate p;
            if (m_format.compare(m_pos, 2, "==") == 0) {
                m_pos += 2;
            } else if (m_format.compare(m_pos, 2, "<=") == 0) {
                p.relation = LayoutRelation::LessThanOrEqual;
                m_pos += 2;
            } else if (m_format.compare(m_pos, 2, ">=") == 0) {
                p.relation = LayoutRelation::GreaterThanOrEqual;
                m_pos += 2;
            }
            size_t start = m_pos;
            auto name = identifier();
            // A metric wins over a view of the same name. The name is read here only to tell the
            // two apart; for a metric or a number the position goes back and constant() reads it
            // again.
            if (!name.empty() && !m_metrics.count(name)) {
                auto it = m_views.find(name);
                if (!viewsAllowed || it == m_views.end() || !it->second) {
                    m_pos = start;
                    fail("no metric" + std::string(viewsAllowed ? " or view" : "") + " named \"" + name + "\"");
                    return false;
                }
                p.view = it->second;
            } else {
                m_pos = start;
                auto value = constant();
                if (!value)
                    return false;
                p.constant = *value;
            }
            if (peek('@')) {
                ++m_pos;
                auto value = constant();
                if (!value)
                    return false;
                // Out-of-range priorities are refused here, since setPriority() would silently
                // clamp them. The negated form also catches a metric that is NaN, for which both
                // comparisons are false.
                if (!(*value >= 1 && *value <= LayoutPriority::kRequired)) {
                    fail("a priority must lie between 1 and 1000");
                    return false;
                }
                p.priority = static_cast<float>(*value);
            }
            predicates.push_back(p);
            if (peek(',')) {
                ++m_pos;
                continue;
            }
            if (peek(')')) {
                ++m_pos;
                return true;
            }
            fail("expected \",\" or \")\"");
            return false;
        }
    }

    // Returns an empty string and leaves the position alone unless a letter or underscore comes
    // first, which is how callers tell a name from a number. The casts matter because isalpha()
    // and isalnum() are undefined for negative char values.
    std::string identifier()
    {
        size_t start = m_pos;
        if (m_pos < m_format.size()
            && (std::isalpha(static_cast<unsigned char>(m_format[m_pos])) || m_format[m_pos] == '_')) {
            ++m_pos;
            while (m_pos < m_format.size()
                && (std::isalnum(static_cast<unsigned char>(m_format[m_pos])) || m_format[m_pos] == '_'))
                ++m_pos;
        }
        return m_format.substr(start, m_pos - start);
    }

    // A number (optionally signed) or a metric's name.
    std::optional<double> constant()
    {
        size_t start = m_pos;
        auto name = identifier();
        if (!name.empty()) {
            auto it = m_metrics.find(name);
            if (it == m_metrics.end()) {
                m_pos = start;
                fail("no metric named \"" + name + "\"");
                return std::nullopt;
            }
            return it->second;
        }
        // The sign belongs to literal numbers only: "-pad" finds no digits after it and fails.
        // Exponents aren't read either, so "1e3" stops after the 1 and the caller rejects the "e".
        if (peek('-') || peek('+'))
            ++m_pos;
        size_t digits = m_pos;
        while (m_pos < m_format.size()
            && (std::isdigit(static_cast<unsigned char>(m_format[m_pos])) || m_format[m_pos] == '.'))
            ++m_pos;
        std::string text = m_format.substr(start, m_pos - start);
        bool hasDigit = std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Rejects a lone sign, a lone "." and texts such as "1.2.3", which strtod() would accept
        // in part as 1.2.
        if (m_pos == digits || !hasDigit || std::count(text.begin(), text.end(), '.') > 1) {
            m_pos = start;
            fail("expected a number or a metric");
            return std::nullopt;
        }
        double value = std::strtod(text.c_str(), nullptr);
        // A literal with too many digits for a double comes back from strtod() as infinity.
        if (!std::isfinite(value)) {
            m_pos = start;
            fail("a number too large");
            return std::nullopt;
        }
        return value;
    }

    // The options' alignment: every view after the first lines up with the one before it.
    bool alignAll(const std::vector<std::shared_ptr<View>>& placed)
    {
        static const struct {
            unsigned option;
            LayoutAttribute attribute;
            // The axis the attribute lies on. It must differ from the format's, whose own axis is
            // already fixed by the spacing.
            bool vertical;
        } alignments[] = {
            { LayoutFormatOptions::kAlignAllLeft, LayoutAttribute::Left, false },
            { LayoutFormatOptions::kAlignAllRight, LayoutAttribute::Right, false },
            { LayoutFormatOptions::kAlignAllLeading, LayoutAttribute::Leading, false },
            { LayoutFormatOptions::kAlignAllTrailing, LayoutAttribute::Trailing, false },
            { LayoutFormatOptions::kAlignAllCenterX, LayoutAttribute::CenterX, false },
            { LayoutFormatOptions::kAlignAllTop, LayoutAttribute::Top, true },
            { LayoutFormatOptions::kAlignAllBottom, LayoutAttribute::Bottom, true },
            { LayoutFormatOptions::kAlignAllCenterY, LayoutAttribute::CenterY, true },
        };
        for (auto& alignment : alignments) {
            if (!(m_options & alignment.option))
                continue;
            // Fails even when a single view was placed and no constraint would result. Options can
            // be combined if all of them suit the format's direction.
            if (alignment.vertical == m_vertical) {
                fail("an alignment along the format's own axis");
                return false;
            }
            // Chained pairwise: three views in a horizontal format with kAlignAllTop give b.top ==
            // a.top and c.top == b.top. A single view adds nothing.
            for (size_t i = 1; i < placed.size(); ++i)
                add(placed[i], alignment.attribute, LayoutRelation::Equal, placed[i - 1], alignment.attribute, 0,
                    LayoutPriority::kRequired);
        }
        return true;
    }

    const std::string& m_format;
    unsigned m_options;
    const std::map<std::string, double>& m_metrics;
    const std::map<std::string, std::shared_ptr<View>>& m_views;
    size_t m_pos = 0;
    bool m_vertical = false;
    std::vector<LayoutConstraintPtr> m_constraints;
    Error m_error;
};

}

Result<std::vector<LayoutConstraintPtr>> LayoutConstraint::constraintsWithVisualFormat(const std::string& format,
    unsigned options, const std::map<std::string, double>& metrics,
    const std::map<std::string, std::shared_ptr<View>>& views)
{
    // The parser is a temporary that lives until the end of this statement, so its references to
    // the arguments stay valid throughout the parse.
    return VisualFormatParser(format, options, metrics, views).parse();
}

}
