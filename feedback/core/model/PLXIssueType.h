/*
 * Binds the IssueType entity to a class whose JSON reader replaces the base class's
 * not-implemented error.
 */
#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"

class PLXIssueType : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXIssueType"; }
    static std::string entityName() { return "IssueType"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;
};
