/*
 * Answers a record's fields by key so that a predicate can be tested against the record in memory.
 * The keys each type answers are the ones ColumnResolver in HealthStoreEngine.cpp maps to that
 * type's table; a key added on one side only would make the in-memory match and the SQL query
 * disagree. An unknown key gives an empty operand.
 */
#include "platform/store/HealthRecords.h"

namespace vyra {

PredicateOperand QuantitySample::operandForKey(const std::string& key) const
{
    if (key == "startDate")
        return PredicateOperand::ofValue(Value(startDate));
    if (key == "endDate")
        return PredicateOperand::ofValue(Value(endDate));
    if (key == "sourceName")
        return PredicateOperand::ofValue(Value(sourceName));
    if (key == "value")
        return PredicateOperand::ofValue(Value(value));
    return {};
}

PredicateOperand DailyActivitySummary::operandForKey(const std::string& key) const
{
    if (key == "dayKey")
        return PredicateOperand::ofValue(Value(dayKey()));
    if (key == "sourceName")
        return PredicateOperand::ofValue(Value(sourceName));
    return {};
}

PredicateOperand Workout::operandForKey(const std::string& key) const
{
    if (key == "startDate")
        return PredicateOperand::ofValue(Value(startDate));
    if (key == "endDate")
        return PredicateOperand::ofValue(Value(endDate));
    if (key == "sourceName")
        return PredicateOperand::ofValue(Value(sourceName));
    if (key == "activityType")
        return PredicateOperand::ofValue(Value(int64_t(activityType)));
    return {};
}

PredicateOperand AchievementRecord::operandForKey(const std::string& key) const
{
    // An achievement not yet earned answers a null value under this key, as its row holds NULL in
    // completion_date.
    if (key == "completionDate")
        return PredicateOperand::ofValue(completionDate ? Value(*completionDate) : Value());
    if (key == "achievementType")
        return PredicateOperand::ofValue(Value(int64_t(achievementType)));
    if (key == "sourceName")
        return PredicateOperand::ofValue(Value(sourceName));
    return {};
}

}
