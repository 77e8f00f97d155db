/*
 * Converts lengths and masses between units by way of one base unit, the metre or the kilogram.
 * The constructor multiplies by the given unit's factor and valueInUnit divides by the wanted
 * one's, so 6 feet is held as 1.8288 and reads as 72 inches.
 */
#pragma once

namespace vyra {

enum class LengthUnit { Centimetre, Metre, Inch, Foot };
enum class MassUnit { Kilogram, Gram, Pound };

// A length or a mass with the units a person's height and weight are told in; each converts to any unit of
// its kind.
class LengthQuantity {
public:
    LengthQuantity(double value, LengthUnit unit)
        : m_metres(value * metresPer(unit))
    {
    }
    double valueInUnit(LengthUnit unit) const { return m_metres / metresPer(unit); }

private:
    // Metres in one unit, used for both directions of the conversion. A new enumerator needs its
    // own case here, as the return after the switch would count it as metres.
    static double metresPer(LengthUnit unit)
    {
        switch (unit) {
        case LengthUnit::Centimetre:
            return 0.01;
        case LengthUnit::Metre:
            return 1;
        case LengthUnit::Inch:
            return 0.0254;
        case LengthUnit::Foot:
            return 0.3048;
        }
        return 1;
    }
    double m_metres;
};

class MassQuantity {
public:
    MassQuantity(double value, MassUnit unit)
        : m_kilograms(value * kilogramsPer(unit))
    {
    }
    double valueInUnit(MassUnit unit) const { return m_kilograms / kilogramsPer(unit); }

private:
    static double kilogramsPer(MassUnit unit)
    {
        switch (unit) {
        case MassUnit::Kilogram:
            return 1;
        case MassUnit::Gram:
            return 0.001;
        case MassUnit::Pound:
            return 0.45359237;
        }
        return 1;
    }
    double m_kilograms;
};

}
