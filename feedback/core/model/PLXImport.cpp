/*
 * Imports an owner's nested JSON array through the ID-keyed importer, which puts objects already
 * stored before new ones. The array's own order is therefore lost, and sortBySortOrder restores
 * one from the objects' keys.
 */
#include "feedback/core/model/PLXImport.h"

#include <algorithm>

namespace PLXImport {

vyra::Result<std::vector<vyra::ManagedObjectPtr>> arrayMember(
    vyra::ManagedObject& owner, const std::string& entity, const vyra::Value& array)
{
    std::vector<vyra::ManagedObjectPtr> objects;
    auto context = owner.managedObjectContext();
    if (!context || !array.isArray())
        return objects;
    auto imported = PLXManagedFeedbackObject::importFromJSONArrayIntoContext(entity, array.array(), *context);
    if (!imported)
        return imported.error();
    objects.assign(imported->begin(), imported->end());
    return objects;
}

void sortBySortOrder(std::vector<vyra::ManagedObjectPtr>& objects)
{
    std::stable_sort(
        objects.begin(), objects.end(), [](const vyra::ManagedObjectPtr& a, const vyra::ManagedObjectPtr& b) {
            auto x = a->valueForKey("sortOrder"), y = b->valueForKey("sortOrder");
            // Orders 2, null, 1 become null, 1, 2; equal orders fall to the smaller remoteID, and
            // full ties keep their incoming order.
            if (x.isNull() != y.isNull())
                return x.isNull();
            if (x.toReal() != y.toReal())
                return x.toReal() < y.toReal();
            return a->valueForKey("remoteID").toInteger() < b->valueForKey("remoteID").toInteger();
        });
}

}
