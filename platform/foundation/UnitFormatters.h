#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vyra {

// Texts of a time span in the current locale ("About 5 minutes remaining"). Units are counted down from the
// largest allowed one; with a maximum unit count the span is rounded to the last unit shown.
class DurationFormatter {
public:
    enum class UnitsStyle { Abbreviated, Short, Full };
    enum Unit : unsigned { kDay = 1 << 0, kHour = 1 << 1, kMinute = 1 << 2, kSecond = 1 << 3 };
    // Standalone text starts with a capital letter; middle-of-sentence text does not.
    enum class FormattingContext { Standalone, MiddleOfSentence };

    UnitsStyle unitsStyle() const { return m_unitsStyle; }
    void setUnitsStyle(UnitsStyle style) { m_unitsStyle = style; }
    unsigned allowedUnits() const { return m_allowedUnits; }
    void setAllowedUnits(unsigned units) { m_allowedUnits = units; }
    // 0: no limit.
    int maximumUnitCount() const { return m_maximumUnitCount; }
    void setMaximumUnitCount(int count) { m_maximumUnitCount = count; }
    bool includesApproximationPhrase() const { return m_approximation; }
    void setIncludesApproximationPhrase(bool value) { m_approximation = value; }
    bool includesTimeRemainingPhrase() const { return m_timeRemaining; }
    void setIncludesTimeRemainingPhrase(bool value) { m_timeRemaining = value; }
    FormattingContext formattingContext() const { return m_context; }
    void setFormattingContext(FormattingContext context) { m_context = context; }

    // None for a negative, infinite or not-a-number span, or when no unit is allowed.
    std::optional<std::string> stringFromTimeInterval(double seconds) const;

private:
    UnitsStyle m_unitsStyle = UnitsStyle::Full;
    unsigned m_allowedUnits = kHour | kMinute | kSecond;
    int m_maximumUnitCount = 0;
    bool m_approximation = false;
    bool m_timeRemaining = false;
    FormattingContext m_context = FormattingContext::MiddleOfSentence;
};

// Texts of a byte count in the current locale, in decimal units as file sizes are shown ("1.2 GB").
class ByteCountFormatter {
public:
    static std::string stringFromByteCount(int64_t bytes);
};

}
