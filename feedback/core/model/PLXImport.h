#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"

#include <string>
#include <vector>

// Nested objects of a reader: imported into the reading object's own context.
namespace PLXImport {

// The objects of a JSON array member (an absent or non-array member gives none, with ok).
vyra::Result<std::vector<vyra::ManagedObjectPtr>> arrayMember(
    vyra::ManagedObject& owner, const std::string& entity, const vyra::Value& array);
// Objects sorted by their "sortOrder" ascending (missing orders first), ties by remote ID.
void sortBySortOrder(std::vector<vyra::ManagedObjectPtr>& objects);

}
