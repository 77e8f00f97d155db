#pragma once

// Helpers the data manager's operation files share.
#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "feedback/core/store/PLXData.h"

// Calls the completion when there is one.
inline void PLXComplete(const PLXData::ErrorCompletion& completion, const std::optional<vyra::Error>& error)
{
    if (completion)
        completion(error);
}

// An operation called without what it works on (no object, no context, no portal client).
inline vyra::Error PLXMissingArgumentError(const char* description)
{
    return vyra::Error::withDescription(PLXManagedFeedbackObject::kErrorDomain, 0, description);
}
