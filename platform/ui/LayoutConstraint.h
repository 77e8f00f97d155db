#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vyra {

class View;

enum class LayoutAttribute {
    NotAnAttribute,
    Left,
    Right,
    Top,
    Bottom,
    Leading,
    Trailing,
    Width,
    Height,
    CenterX,
    CenterY
};
enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };
enum class LayoutAxis { Horizontal, Vertical };

namespace LayoutPriority {
inline constexpr float kRequired = 1000;
inline constexpr float kDefaultHigh = 750;
inline constexpr float kDefaultLow = 250;
inline constexpr float kFittingSizeLevel = 50;
}

// How constraints made from one visual format line up the views they place (besides the line's own axis).
namespace LayoutFormatOptions {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kAlignAllLeft = 1 << 1;
inline constexpr unsigned kAlignAllRight = 1 << 2;
inline constexpr unsigned kAlignAllTop = 1 << 3;
inline constexpr unsigned kAlignAllBottom = 1 << 4;
inline constexpr unsigned kAlignAllLeading = 1 << 5;
inline constexpr unsigned kAlignAllTrailing = 1 << 6;
inline constexpr unsigned kAlignAllCenterX = 1 << 9;
inline constexpr unsigned kAlignAllCenterY = 1 << 10;
}

// item1.attribute1 (relation) multiplier × item2.attribute2 + constant, met as far as the priority (1 to 1000,
// 1000 required) allows. Without a second item the right side is the constant alone. A constraint takes part
// in layout once it is added to a view that is an ancestor of (or one of) its items; the views are held weakly.
// Layout is left to right: leading is left, trailing right.
class LayoutConstraint : public Object {
public:
    // The distance the visual format's "-" stands for, and the toolkit's standard gap between sibling views.
    static constexpr double kStandardSpacing = 8;

    LayoutConstraint(const std::shared_ptr<View>& firstItem, LayoutAttribute firstAttribute, LayoutRelation relation,
        const std::shared_ptr<View>& secondItem, LayoutAttribute secondAttribute, double multiplier, double constant);
    static std::shared_ptr<LayoutConstraint> constraintWithItem(const std::shared_ptr<View>& firstItem,
        LayoutAttribute firstAttribute, LayoutRelation relation, const std::shared_ptr<View>& secondItem,
        LayoutAttribute secondAttribute, double multiplier, double constant)
    {
        return std::make_shared<LayoutConstraint>(
            firstItem, firstAttribute, relation, secondItem, secondAttribute, multiplier, constant);
    }
    std::string className() const override { return "LayoutConstraint"; }

    // The visual format language: "H:|-(20)-[label(>=100@750)]-[button(==label)]-|", "V:[v(==table)]".
    // Metrics name numbers, views name the views of the brackets; an error names what it could not read and
    // where (a byte offset).
    static Result<std::vector<std::shared_ptr<LayoutConstraint>>> constraintsWithVisualFormat(const std::string& format,
        unsigned options, const std::map<std::string, double>& metrics,
        const std::map<std::string, std::shared_ptr<View>>& views);

    std::shared_ptr<View> firstItem() const { return m_firstItem.lock(); }
    std::shared_ptr<View> secondItem() const { return m_secondItem.lock(); }
    const View* firstItemPointer() const { return m_firstPointer; }
    const View* secondItemPointer() const { return m_secondPointer; }
    LayoutAttribute firstAttribute() const { return m_firstAttribute; }
    LayoutAttribute secondAttribute() const { return m_secondAttribute; }
    LayoutRelation relation() const { return m_relation; }
    double multiplier() const { return m_multiplier; }
    double constant() const { return m_constant; }
    void setConstant(double constant);
    // Clamped to 1...1000.
    float priority() const { return m_priority; }
    void setPriority(float priority);
    bool isRequired() const { return m_priority >= LayoutPriority::kRequired; }
    const std::string& identifier() const { return m_identifier; }
    void setIdentifier(std::string identifier) { m_identifier = std::move(identifier); }

    // "<Class 0x...>.width == 1.0 × <Class 0x...>.width + 8.0 @750", for conflict logs.
    std::string description() const;
    // Changed whenever the constant or priority changes, so the layout engine knows to re-solve it.
    uint64_t revision() const { return m_revision; }

private:
    std::weak_ptr<View> m_firstItem;
    std::weak_ptr<View> m_secondItem;
    const View* m_firstPointer;
    const View* m_secondPointer;
    LayoutAttribute m_firstAttribute;
    LayoutAttribute m_secondAttribute;
    LayoutRelation m_relation;
    double m_multiplier;
    double m_constant;
    float m_priority = LayoutPriority::kRequired;
    std::string m_identifier;
    uint64_t m_revision = 0;
};

using LayoutConstraintPtr = std::shared_ptr<LayoutConstraint>;

}
