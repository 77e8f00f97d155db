/*
 * Binds the IssueDefinition entity to a class whose own JSON reader replaces the base class's
 * not-implemented error.
 */
#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"

class PLXIssueDefinition : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXIssueDefinition"; }
    static std::string entityName() { return "IssueDefinition"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;
};
