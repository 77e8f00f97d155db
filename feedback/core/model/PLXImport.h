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
// The objects of that class among `objects`, in order.
template <typename T> std::vector<std::shared_ptr<T>> as(const std::vector<vyra::ManagedObjectPtr>& objects)
{
    std::vector<std::shared_ptr<T>> typed;
    for (auto& object : objects) {
        if (auto cast = std::dynamic_pointer_cast<T>(object))
            typed.push_back(cast);
    }
    return typed;
}
// The app's text for a key of its "Localizable" table; "" when the table lacks it.
std::string localized(const std::string& key);

}
