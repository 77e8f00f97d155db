#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"

class PLXAnnouncement : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXAnnouncement"; }
    static std::string entityName() { return "Announcement"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;
};
