#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "platform/foundation/Result.h"
#include "platform/store/ObjectContext.h"

#include <vector>

// Find-or-create of feedback objects by remote ID, run on the context's queue inside the caller's work.
class PLXObjectContextConvenience {
public:
    static PLXManagedFeedbackObjectPtr findFeedbackObjectWithEntityNameRemoteID(
        vyra::ObjectContext& context, const std::string& entity, int64_t remoteID);
    static PLXManagedFeedbackObjectPtr createFeedbackObjectWithEntityNameRemoteID(
        vyra::ObjectContext& context, const std::string& entity, int64_t remoteID);
    static vyra::Result<PLXManagedFeedbackObjectPtr> feedbackObjectWithEntityNameRemoteIDCreatingIfNeeded(
        vyra::ObjectContext& context, const std::string& entity, int64_t remoteID, bool create);
    static vyra::Result<std::vector<PLXManagedFeedbackObjectPtr>> findFeedbackObjectsWithEntityNameRemoteIDs(
        vyra::ObjectContext& context, const std::string& entity, const std::vector<int64_t>& remoteIDs);
    // The found objects plus, with `create`, one new object for exactly each requested ID no found object has.
    // A failed fetch ends with its error (it never creates a second object for an ID that exists).
    static vyra::Result<std::vector<PLXManagedFeedbackObjectPtr>>
    feedbackObjectsWithEntityNameRemoteIDsCreatingIfNeeded(
        vyra::ObjectContext& context, const std::string& entity, const std::vector<int64_t>& remoteIDs, bool create);
};
