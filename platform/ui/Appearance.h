#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Image.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

namespace vyra {

class Responder;
class View;
class ViewController;

// Property names an appearance proxy can set; each class applies the ones it has.
namespace AppearanceKey {
// Every view.
inline constexpr const char* kBackgroundColor = "backgroundColor";
inline constexpr const char* kTintColor = "tintColor";
// Sliders.
inline constexpr const char* kMinimumTrackTintColor = "minimumTrackTintColor";
inline constexpr const char* kMaximumTrackTintColor = "maximumTrackTintColor";
// Progress views.
inline constexpr const char* kProgressTintColor = "progressTintColor";
inline constexpr const char* kTrackTintColor = "trackTintColor";
// Table views.
inline constexpr const char* kSeparatorColor = "separatorColor";
inline constexpr const char* kSectionIndexColor = "sectionIndexColor";
inline constexpr const char* kSectionIndexBackgroundColor = "sectionIndexBackgroundColor";
// Navigation bars: the background image of the default bar metrics, and the shadow line.
inline constexpr const char* kBackgroundImage = "backgroundImage";
inline constexpr const char* kShadowImage = "shadowImage";
// Text fields: a KeyboardAppearance value.
inline constexpr const char* kKeyboardAppearance = "keyboardAppearance";
// View controllers.
inline constexpr const char* kExtendedLayoutIncludesOpaqueBars = "extendedLayoutIncludesOpaqueBars";
}

// The values that apply to one object, merged from every matching proxy.
class AppearanceSettings {
public:
    using Property = std::variant<bool, int64_t, double, Color, ImagePtr>;

    void set(std::string key, Property value) { m_values[std::move(key)] = std::move(value); }
    void erase(std::string_view key)
    {
        if (auto it = m_values.find(key); it != m_values.end())
            m_values.erase(it);
    }
    bool empty() const { return m_values.empty(); }
    bool contains(std::string_view key) const { return m_values.find(key) != m_values.end(); }
    const std::map<std::string, Property, std::less<>>& values() const { return m_values; }

    template <typename T> std::optional<T> get(std::string_view key) const
    {
        auto it = m_values.find(key);
        if (it == m_values.end())
            return std::nullopt;
        if (auto* value = std::get_if<T>(&it->second))
            return *value;
        return std::nullopt;
    }
    std::optional<Color> color(std::string_view key) const { return get<Color>(key); }
    std::optional<bool> flag(std::string_view key) const { return get<bool>(key); }
    ImagePtr image(std::string_view key) const { return get<ImagePtr>(key).value_or(nullptr); }

private:
    std::map<std::string, Property, std::less<>> m_values;
};

// Appearance proxies: defaults per class that new instances pick up. A proxy is for every instance of a class
// (subclasses included), or only for those inside a container of another class: a view inside a view (or
// the view of a controller) of that class, a controller whose parent chain has one. A view takes its settings
// when it first joins a window, a controller when its view is loaded; values set on the object afterwards win.
// Settings of contained proxies win over those of plain ones; among equals the later setting wins.
class Appearance {
public:
    using Matcher = std::function<bool(const Responder&)>;

    template <typename T> static Appearance& forClass()
    {
        return proxy(typeid(T), matcherFor<T>(), std::nullopt, nullptr);
    }
    template <typename T, typename Container> static Appearance& forClassWhenContainedIn()
    {
        return proxy(typeid(T), matcherFor<T>(), std::type_index(typeid(Container)), matcherFor<Container>());
    }

    Appearance& set(std::string key, AppearanceSettings::Property value);
    const AppearanceSettings& settings() const { return m_settings; }

    // What applies to a view or a controller now.
    static AppearanceSettings resolve(const View& view);
    static AppearanceSettings resolve(const ViewController& controller);

    // Forgets every proxy (tests, and a program that restarts its interface).
    static void resetAll();

    Appearance(Matcher target, Matcher container);

private:
    template <typename T> static Matcher matcherFor()
    {
        return [](const Responder& object) { return dynamic_cast<const T*>(&object) != nullptr; };
    }
    static Appearance& proxy(std::type_index target, Matcher targetMatcher, std::optional<std::type_index> container,
        Matcher containerMatcher);
    static AppearanceSettings resolveWith(
        const Responder& object, const std::function<bool(const Matcher&)>& isContainedIn);

    Matcher m_target;
    Matcher m_container;
    AppearanceSettings m_settings;
};

}
