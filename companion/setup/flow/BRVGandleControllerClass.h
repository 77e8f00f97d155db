#pragma once

#include "companion/setup/flow/BRVGandleController.h"

#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// A setup page class as the driver sees it: how to make one, its superclass (for the is-kind-of tests of the
// page type codes) and its optional class-level run checks.
struct BRVGandleControllerClass {
    std::string name;
    std::string superclassName;
    std::function<BRVGandleControllerPtr()> create;
    // Empty when the class does not have the check.
    std::function<bool()> controllerNeedsToRun;
    std::function<bool(BRVGandleControllerDelegate&)> controllerNeedsToRunForGandleControllerDelegate;
};

// The page classes of the app by name. Pages register at static initialisation (BRV_REGISTER_GANDLE_CONTROLLER);
// tests register and unregister their own.
class BRVGandleControllerClassRegistry {
public:
    static BRVGandleControllerClassRegistry& shared();

    // A second registration of a name replaces the first.
    void registerClass(BRVGandleControllerClass pageClass);
    void unregisterClass(const std::string& name);
    std::optional<BRVGandleControllerClass> classNamed(const std::string& name) const;
    // A new page of the class, or none for a name that is not a page class.
    BRVGandleControllerPtr create(const std::string& name) const;
    // Whether `className` is `ancestorName` or a registered subclass of it.
    bool isKindOf(const std::string& className, const std::string& ancestorName) const;

    // The description of T: its static create() and run checks are picked up when it has them.
    template <typename T> static BRVGandleControllerClass describe(std::string name, std::string superclassName = {})
    {
        BRVGandleControllerClass pageClass;
        pageClass.name = std::move(name);
        pageClass.superclassName = std::move(superclassName);
        // A page that needs itself shared while it is set up makes itself through a static create().
        if constexpr (requires {
                          {
                              T::create()
                              } -> std::convertible_to<std::shared_ptr<T>>;
                      })
            pageClass.create = [] { return std::static_pointer_cast<BRVGandleController>(T::create()); };
        else
            pageClass.create = [] { return std::static_pointer_cast<BRVGandleController>(std::make_shared<T>()); };
        if constexpr (requires {
                          {
                              T::controllerNeedsToRun()
                              } -> std::convertible_to<bool>;
                      })
            pageClass.controllerNeedsToRun = [] { return T::controllerNeedsToRun(); };
        if constexpr (requires(BRVGandleControllerDelegate & d) {
                          {
                              T::controllerNeedsToRunForGandleControllerDelegate(d)
                              } -> std::convertible_to<bool>;
                      })
            pageClass.controllerNeedsToRunForGandleControllerDelegate
                = [](BRVGandleControllerDelegate& d) { return T::controllerNeedsToRunForGandleControllerDelegate(d); };
        return pageClass;
    }

    template <typename T> struct Registrar {
        explicit Registrar(std::string name, std::string superclassName = {})
        {
            BRVGandleControllerClassRegistry::shared().registerClass(
                describe<T>(std::move(name), std::move(superclassName)));
        }
    };

private:
    mutable std::mutex m_mutex;
    std::map<std::string, BRVGandleControllerClass, std::less<>> m_classes;
};

// Registers a page class under its own name, with the name of the page class it derives from (or "").
#define BRV_REGISTER_GANDLE_CONTROLLER(T, SUPER)                                                                       \
    static ::BRVGandleControllerClassRegistry::Registrar<T> brvGandleControllerRegistrar_##T(#T, SUPER)
