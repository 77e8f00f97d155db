#pragma once

#include "platform/foundation/MeasureQuantity.h"

#include <string>

namespace vyra {

// Texts of a person's height and weight in the current locale. The measurement system is the locale
// region's: metric heights are in centimetres, others in feet and inches; a person's mass is in pounds where
// the region measures in the US system, in kilograms elsewhere.
enum class MeasureUnitStyle { Short, Medium, Long };

class LengthFormatter {
public:
    MeasureUnitStyle unitStyle() const { return m_unitStyle; }
    void setUnitStyle(MeasureUnitStyle style) { m_unitStyle = style; }
    // Whether the locale of the formatter's numbers measures in the metric system.
    static bool localeUsesMetricSystem();
    // "175 cm", "5 ft", "9 in" (Short and Medium), "175 centimeters" (Long).
    std::string stringFromValue(double value, LengthUnit unit) const;

private:
    MeasureUnitStyle m_unitStyle = MeasureUnitStyle::Medium;
};

class MassFormatter {
public:
    MeasureUnitStyle unitStyle() const { return m_unitStyle; }
    void setUnitStyle(MeasureUnitStyle style) { m_unitStyle = style; }
    // The unit a person's mass is told in here (the amount does not change it).
    static MassUnit unitForPersonMassFromKilograms(double kilograms);
    std::string stringFromValue(double value, MassUnit unit) const;

private:
    MeasureUnitStyle m_unitStyle = MeasureUnitStyle::Medium;
};

}
