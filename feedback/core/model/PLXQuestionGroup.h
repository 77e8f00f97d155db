/*
 * Represents a stored group of questions that can be walked in order or searched by role, for
 * callers that know a question's role but not its ID.
 */
#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "feedback/core/model/PLXQuestion.h"

class PLXQuestionGroup : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXQuestionGroup"; }
    static std::string entityName() { return "QuestionGroup"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;

    std::vector<std::shared_ptr<PLXQuestion>> questions();
    // The first question, in order, whose role is that text.
    std::shared_ptr<PLXQuestion> questionWithRole(const std::string& role);
};
