#pragma once

#include "platform/foundation/ArchivableObject.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/Result.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// Keyed archiving of object graphs. An archive is a property list (binary unless asked otherwise), so it can
// be stored as data in a preference domain. Objects are rebuilt only through the factories of
// ArchivableClassRegistry; an archive naming a class that is unknown or not allowed is an Error.
class ObjectArchiver {
public:
    // A null root gives the archive of no object.
    static Result<Data> archivedDataWithRootObject(
        const ArchivableObjectPtr& root, PropertyListCodec::Format format = PropertyListCodec::Format::Binary);

    // Decodes with the root, and every object decoded without its own class list, restricted to `classes`
    // and their registered subclasses. An archive of no object gives nullptr.
    static Result<ArchivableObjectPtr> unarchivedObjectOfClasses(
        const std::vector<std::string>& classes, const Data& data);
    template <typename T>
    static Result<std::shared_ptr<T>> unarchivedObjectOfClass(const std::string& className, const Data& data)
    {
        auto object = unarchivedObjectOfClasses({ className }, data);
        if (!object)
            return object.error();
        return std::dynamic_pointer_cast<T>(*object);
    }

    // Decodes without restricting the root: any registered class may appear.
    static Result<ArchivableObjectPtr> unarchiveObjectWithData(const Data& data);

private:
    static Result<ArchivableObjectPtr> decode(const Data& data, std::optional<std::vector<std::string>> classes);
};

}
