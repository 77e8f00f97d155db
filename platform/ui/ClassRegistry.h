#pragma once

#include "platform/foundation/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vyra {

// Class names to factories: the application's principal and delegate classes, list files' detail and
// cell classes, bundles' principal classes. Bundles register at load time (static registrars).
class ClassRegistry {
public:
    using Factory = std::function<std::shared_ptr<Object>()>;

    static ClassRegistry& shared();

    // A second registration of a name replaces the first (a reloaded bundle).
    void registerClass(const std::string& name, Factory factory);
    void unregisterClass(const std::string& name);
    bool hasClass(const std::string& name) const;
    // The factory registered under `name`, or an empty one (so a test can put back what it replaced).
    Factory factory(const std::string& name) const;
    // A new instance, or null for an unknown name.
    std::shared_ptr<Object> create(const std::string& name) const;
    template <typename T> std::shared_ptr<T> createAs(const std::string& name) const
    {
        return std::dynamic_pointer_cast<T>(create(name));
    }
    std::vector<std::string> classNames() const;

    // Registers T under `name` at static initialisation time.
    template <typename T> struct Registrar {
        explicit Registrar(const std::string& name)
        {
            ClassRegistry::shared().registerClass(
                name, [] { return std::static_pointer_cast<Object>(std::make_shared<T>()); });
        }
    };

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Factory> m_factories;
};

}

// Registers a class under its own name: VYRA_REGISTER_CLASS(BRVPreferencesAppController);
#define VYRA_REGISTER_CLASS(T) static ::vyra::ClassRegistry::Registrar<T> vyraClassRegistrar_##T(#T)
