/*
 * Binds the IssueArea entity to a class whose JSON reader replaces the base class's
 * not-implemented error.
 */
#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"

class PLXIssueArea : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXIssueArea"; }
    static std::string entityName() { return "IssueArea"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;
};
