/*
 * Gives typed access to one stored question. The accessors read the store's keys anew on each
 * call, so a change made by the JSON reader or a setter shows at once.
 */
#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "feedback/core/model/PLXQuestionChoice.h"

#include <vector>

class PLXQuestion : public PLXManagedFeedbackObject {
public:
    // Answer widgets; anything else reads as kAnswerTypeUnknown (all bits set).
    static constexpr uint32_t kAnswerTypeUnknown = 0xFFFFFFFFu;

    std::string className() const override { return "PLXQuestion"; }
    static std::string entityName() { return "Question"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;

    static uint32_t answerTypeFromString(const vyra::Value& text);
    std::vector<PLXQuestionChoice> choices();
    void setChoices(const std::optional<std::vector<PLXQuestionChoice>>& choices);
    bool required() { return valueForKey("required").toBool(); }
    bool conditional() { return valueForKey("conditional").toBool(); }
    // The cast keeps the low 32 bits: a stored -1 and a stored 4294967295 both read as
    // kAnswerTypeUnknown.
    uint32_t answerType() { return static_cast<uint32_t>(valueForKey("answerType").toInteger(kAnswerTypeUnknown)); }
};
