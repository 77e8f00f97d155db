/*
 * Holds one pair of question role and wanted value, which PLXFilePredicate::satisfiedByAnswers
 * compares with the answers given for that role.
 */
#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"

class PLXFilePredicateCondition : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXFilePredicateCondition"; }
    static std::string entityName() { return "FilePredicateCondition"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;
    // "%@ = %@" (role, value).
    std::string description();
};
