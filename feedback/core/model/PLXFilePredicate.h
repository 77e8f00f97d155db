#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class PLXFormResponse;

// Conditions on a report's answers and the file requirements that apply when they hold.
class PLXFilePredicate : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXFilePredicate"; }
    static std::string entityName() { return "FilePredicate"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;

    // The answer values of a response for a question role; none when the form has no question of that role.
    using AnswerValuesForRole = std::function<std::optional<std::vector<vyra::Value>>(const std::string& role)>;
    // Conditions on one role are alternatives, different roles must all hold; no conditions: always.
    bool satisfiedByAnswers(const AnswerValuesForRole& answers);
    // The same over the response's answers to its form's questions.
    bool satisfiedBy(PLXFormResponse& response);
};
