#pragma once

#include <memory>
#include <string>

namespace vyra {

// Root of the shared objects of the system: identity, a class name for archives and
// registries, and shared_from_this so delegates can be held weakly.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    virtual std::string className() const { return "Object"; }

    template <typename T> std::shared_ptr<T> sharedAs() { return std::dynamic_pointer_cast<T>(shared_from_this()); }
    template <typename T> std::weak_ptr<T> weakAs() { return sharedAs<T>(); }
};

using ObjectPtr = std::shared_ptr<Object>;

}
