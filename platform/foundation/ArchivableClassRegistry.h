#pragma once

#include "platform/foundation/ArchivableObject.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

class KeyedDecoder;

// The classes that archives may name, each with its superclass and the factory that decodes it.
// Decoding looks classes up here only, so an archive can never make an object of a class nobody registered.
class ArchivableClassRegistry {
public:
    // Builds a fresh object from the keys of its archive entry; nullptr stands for "no object".
    using Factory = std::function<ArchivableObjectPtr(KeyedDecoder&)>;

    static ArchivableClassRegistry& shared();

    // An empty superclass name makes a root class. Registering a name again replaces it.
    void registerClass(std::string className, std::string superclassName, Factory factory);
    bool isRegistered(std::string_view className) const;
    Factory factory(std::string_view className) const;
    // The class itself, then its registered superclasses nearest first; empty when the class is unknown.
    std::vector<std::string> classChain(std::string_view className) const;
    // True when `className` is `ancestor` or one of its registered subclasses.
    bool isKindOfClass(std::string_view className, std::string_view ancestor) const;

private:
    struct Entry {
        std::string superclassName;
        Factory factory;
    };
    std::vector<std::string> classChainLocked(std::string_view className) const;

    mutable std::mutex m_lock;
    std::map<std::string, Entry, std::less<>> m_classes;
};

// Registers a class while its library loads:
//   static const ArchivableClassRegistration registration("MyClass", "MyBase", &MyClass::decode);
struct ArchivableClassRegistration {
    ArchivableClassRegistration(
        std::string className, std::string superclassName, ArchivableClassRegistry::Factory factory)
    {
        ArchivableClassRegistry::shared().registerClass(
            std::move(className), std::move(superclassName), std::move(factory));
    }
};

}
