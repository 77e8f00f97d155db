#pragma once

#include "platform/foundation/Object.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// The classes a bundle's shared library makes, by name. A bundle exports one C entry point,
// kBundleEntryPointSymbol, that answers its factory; the host finds the principal class (and every class its
// list files name) through it after loading the library.
class BundleClassFactory {
public:
    using Create = std::shared_ptr<Object> (*)();
    struct Entry {
        const char* name;
        Create create;
    };

    template <size_t N>
    explicit constexpr BundleClassFactory(const Entry (&entries)[N])
        : m_entries(entries)
        , m_count(N)
    {
    }

    // A new instance of the named class, or null when the bundle has no such class.
    std::shared_ptr<Object> create(std::string_view className) const;
    bool hasClass(std::string_view className) const;
    std::vector<std::string> classNames() const;
    const Entry* entries() const { return m_entries; }
    size_t count() const { return m_count; }

    // A class whose plain initialiser needs its own shared pointer (to become the parent of child objects, say)
    // finishes it in `void didCreate()`, called right after construction.
    template <typename T> static std::shared_ptr<Object> make()
    {
        auto object = std::make_shared<T>();
        if constexpr (requires(T & t) { t.didCreate(); })
            object->didCreate();
        return object;
    }

private:
    const Entry* m_entries;
    size_t m_count;
};

using BundleEntryPoint = const BundleClassFactory* (*)();
inline constexpr const char* kBundleEntryPointSymbol = "VyraBundleClassFactory";

}

// In one source file of a bundle: VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(MyPane), VYRA_BUNDLE_CLASS(MyDetail));
#define VYRA_BUNDLE_CLASS(T)                                                                                           \
    ::vyra::BundleClassFactory::Entry                                                                                  \
    {                                                                                                                  \
#T, &::vyra::BundleClassFactory::make < T>                                                                     \
    }
#define VYRA_BUNDLE_CLASSES(...)                                                                                       \
    extern "C" __attribute__((visibility("default"))) const ::vyra::BundleClassFactory* VyraBundleClassFactory()       \
    {                                                                                                                  \
        static const ::vyra::BundleClassFactory::Entry entries[] = { __VA_ARGS__ };                                    \
        static const ::vyra::BundleClassFactory factory(entries);                                                      \
        return &factory;                                                                                               \
    }
