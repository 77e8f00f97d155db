#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <map>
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
// have is logged once per class and name, and calling it does nothing.
class MethodTable {
public:
    enum class Kind { Getter, Setter, Action };

    struct Method {
        Kind kind = Kind::Action;
        // A getter answers its value; setters and actions answer null. `value` is the setter's argument.
        std::function<Value(MethodTarget& target, const Value& value, Specifier& specifier)> call;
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
        return addMethod<T>(name, Kind::Action, [method](T& t, const Value&, Specifier&) {
            (t.*method)();
            return Value();
        });
    }

    // The method of that name and kind here or in a base table; nullptr (logged once) when there is none.
    const Method* find(std::string_view name, Kind kind) const;
    // Without logging.
    const Method* lookup(std::string_view name) const;
    bool has(std::string_view name, Kind kind) const;

    // "setValue:specifier:" -> "setValueSpecifier"; C++ forms stay as they are.
    static std::string normalizedName(std::string_view name);
    static const char* kindName(Kind kind);

    // Logs "<class>: no <kind> named <name>" once per class, kind and name.
    static void logMissing(const std::string& className, std::string_view name, Kind kind);
    static size_t missingLogCount();
    static void resetMissingLog();

private:
    template <typename T, typename F> MethodTable& addMethod(std::string_view name, Kind kind, F body)
    {
        static_assert(std::is_base_of_v<MethodTarget, T>, "methods of a table belong to a MethodTarget");
        // The table is reached through the target's own methodTable(), so the target is a T.
        Method method { kind, [body](MethodTarget& target, const Value& value, Specifier& specifier) {
                           return body(static_cast<T&>(target), value, specifier);
                       } };
        m_methods[normalizedName(name)] = std::move(method);
        return *this;
    }

    std::string m_className;
    const MethodTable* m_parent = nullptr;
    std::map<std::string, Method, std::less<>> m_methods;
};

}
