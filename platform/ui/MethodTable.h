#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace vyra {

class MethodTable;
class Specifier;

// An object whose methods list rows call by name (getters, setters, actions). Each class publishes the
// table of the methods it offers; the table of a subclass chains to the table of its base.
class MethodTarget {
public:
    virtual ~MethodTarget() = default;
    virtual const MethodTable& methodTable() const = 0;
};

// The named methods of one class. A name is registered in its keyed form ("setValue:specifier:") or in
// its C++ form ("setValueSpecifier"); both forms find the same method. A name that the class does not
// have is logged once per class and name, and calling it does nothing. Storyboards connect outlets (objects
// by name, kept apart from the other names) and send actions with their sender.
class MethodTable {
public:
    enum class Kind { Getter, Setter, Action, Outlet };

    struct Method {
        Kind kind = Kind::Action;
        // A getter answers its value; setters and actions answer null. `value` is the setter's argument.
        std::function<Value(MethodTarget& target, const Value& value, Specifier& specifier)> call;
        // Outlets and actions: connects the object, or runs the action with its sender.
        std::function<void(MethodTarget& target, const std::shared_ptr<Object>& object)> send;
    };

    explicit MethodTable(std::string className, const MethodTable* parent = nullptr);

    const std::string& className() const { return m_className; }
    const MethodTable* parent() const { return m_parent; }

    // Getters: Value (Specifier&) or Value ().
    template <typename T> MethodTable& add(std::string_view name, Value (T::*method)(Specifier&))
    {
        return addMethod<T>(name, Kind::Getter, [method](T& t, const Value&, Specifier& s) { return (t.*method)(s); });
    }
    template <typename T> MethodTable& add(std::string_view name, Value (T::*method)())
    {
        return addMethod<T>(name, Kind::Getter, [method](T& t, const Value&, Specifier&) { return (t.*method)(); });
    }
    // Setters: void (const Value&, Specifier&) or void (const Value&).
    template <typename T> MethodTable& add(std::string_view name, void (T::*method)(const Value&, Specifier&))
    {
        return addMethod<T>(name, Kind::Setter, [method](T& t, const Value& v, Specifier& s) {
            (t.*method)(v, s);
            return Value();
        });
    }
    template <typename T> MethodTable& add(std::string_view name, void (T::*method)(const Value&))
    {
        return addMethod<T>(name, Kind::Setter, [method](T& t, const Value& v, Specifier&) {
            (t.*method)(v);
            return Value();
        });
    }
    // Actions: void (Specifier&) or void ().
    template <typename T> MethodTable& add(std::string_view name, void (T::*method)(Specifier&))
    {
        return addMethod<T>(name, Kind::Action, [method](T& t, const Value&, Specifier& s) {
            (t.*method)(s);
            return Value();
        });
    }
    template <typename T> MethodTable& add(std::string_view name, void (T::*method)())
    {
        addMethod<T>(name, Kind::Action, [method](T& t, const Value&, Specifier&) {
            (t.*method)();
            return Value();
        });
        return addSender<T>(name, Kind::Action, [method](T& t, const std::shared_ptr<Object>&) { (t.*method)(); });
    }
    // Actions with their sender (a control, a cell, a segue): void (const std::shared_ptr<Object>&).
    template <typename T> MethodTable& add(std::string_view name, void (T::*method)(const std::shared_ptr<Object>&))
    {
        addMethod<T>(name, Kind::Action, [method](T& t, const Value&, Specifier&) {
            (t.*method)(nullptr);
            return Value();
        });
        return addSender<T>(name, Kind::Action, [method](T& t, const std::shared_ptr<Object>& o) { (t.*method)(o); });
    }
    // Outlets: a member that holds the connected object, strongly or weakly. An object of another type is
    // refused (logged) and the outlet stays empty.
    template <typename T, typename V> MethodTable& addOutlet(std::string_view name, std::shared_ptr<V> T::*member)
    {
        return addOutletSetter<T, V>(name, [member](T& t, std::shared_ptr<V> v) { t.*member = std::move(v); });
    }
    template <typename T, typename V> MethodTable& addOutlet(std::string_view name, std::weak_ptr<V> T::*member)
    {
        return addOutletSetter<T, V>(name, [member](T& t, std::shared_ptr<V> v) { t.*member = v; });
    }

    // The method of that name and kind here or in a base table; nullptr (logged once) when there is none.
    const Method* find(std::string_view name, Kind kind) const;
    // Without logging (outlets excepted: they are found by find and has only).
    const Method* lookup(std::string_view name) const;
    bool has(std::string_view name, Kind kind) const;

    // "setValue:specifier:" -> "setValueSpecifier"; C++ forms stay as they are.
    static std::string normalizedName(std::string_view name);
    static const char* kindName(Kind kind);

    // Logs "<class>: no <kind> named <name>" once per class, kind and name.
    static void logMissing(const std::string& className, std::string_view name, Kind kind);
    static size_t missingLogCount();
    static void resetMissingLog();

    // Logs that an outlet got an object of the wrong type.
    static void logOutletType(const std::string& className, const std::string& outlet);

private:
    static std::string keyFor(std::string_view name, Kind kind);
    const Method* lookupKey(const std::string& key) const;

    template <typename T, typename V, typename F> MethodTable& addOutletSetter(std::string_view name, F assign)
    {
        std::string outlet(name);
        std::string className = m_className;
        addSender<T>(name, Kind::Outlet, [assign, outlet, className](T& t, const std::shared_ptr<Object>& object) {
            auto typed = std::dynamic_pointer_cast<V>(object);
            if (object && !typed)
                logOutletType(className, outlet);
            assign(t, std::move(typed));
        });
        m_methods[keyFor(name, Kind::Outlet)].kind = Kind::Outlet;
        return *this;
    }
    template <typename T, typename F> MethodTable& addSender(std::string_view name, Kind kind, F body)
    {
        static_assert(std::is_base_of_v<MethodTarget, T>, "methods of a table belong to a MethodTarget");
        Method& method = m_methods[keyFor(name, kind)];
        method.kind = kind;
        method.send = [body](MethodTarget& target, const std::shared_ptr<Object>& object) {
            body(static_cast<T&>(target), object);
        };
        return *this;
    }
    template <typename T, typename F> MethodTable& addMethod(std::string_view name, Kind kind, F body)
    {
        static_assert(std::is_base_of_v<MethodTarget, T>, "methods of a table belong to a MethodTarget");
        // The table is reached through the target's own methodTable(), so the target is a T.
        Method method;
        method.kind = kind;
        method.call = [body](MethodTarget& target, const Value& value, Specifier& specifier) {
            return body(static_cast<T&>(target), value, specifier);
        };
        m_methods[normalizedName(name)] = std::move(method);
        return *this;
    }

    std::string m_className;
    const MethodTable* m_parent = nullptr;
    std::map<std::string, Method, std::less<>> m_methods;
};

}
