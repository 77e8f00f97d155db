#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"

// A seeded build: its name ("build_number" when given, else "name" while it has none yet) and seed date.
class PLXBuild : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXBuild"; }
    static std::string entityName() { return "Build"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;
};
