#pragma once

#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXManagedFeedbackObject.h"

class PLXProject : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXProject"; }
    static std::string entityName() { return "Project"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;

    bool isActive() { return valueForKey("status") == vyra::Value("Active"); }
    bool isPublic() { return valueForKey("is_public").toBool(); }
    // The project's active forms, by ID.
    std::vector<std::shared_ptr<PLXBugForm>> activeBugForms();
    // The active form of that type with the lowest ID.
    std::shared_ptr<PLXBugForm> activeBugFormWithType(int64_t type);
    bool canStartBugFormWithType(int64_t type);
    bool canStartBugforms();
    // The highest build name by text comparison; "" without builds.
    std::string maxBuild();
    vyra::ManagedObjectPtr issueAreaWithKeywordString(const std::string& keyword);
};
