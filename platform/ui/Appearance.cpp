/*
 * Keeps one process-wide list of appearance proxies and merges the matching ones into the settings
 * for a single view or controller. Asking for a proxy finds or creates the entry for a pair of
 * target and container types. Both resolve overloads give resolveWith a callback that walks the
 * object's own ancestry, and the answer is a copy, so later changes to a proxy do not reach
 * settings already resolved.
 */
#include "platform/ui/Appearance.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <mutex>

namespace vyra {

namespace {

struct ProxyEntry {
    std::type_index target;
    // Empty for a plain proxy. It is part of the lookup key, so one class can have a plain entry
    // and others per container.
    std::optional<std::type_index> container;
    std::unique_ptr<Appearance> appearance;
};

struct Registry {
    std::mutex mutex;
    // In creation order; entries are never removed except by resetAll, so references stay valid.
    std::vector<ProxyEntry> proxies;
};

Registry& registry()
{
    static Registry r;
    return r;
}

}

Appearance::Appearance(Matcher target, Matcher container)
    : m_target(std::move(target))
    , m_container(std::move(container))
{
}

Appearance& Appearance::proxy(
    std::type_index target, Matcher targetMatcher, std::optional<std::type_index> container, Matcher containerMatcher)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (auto& entry : r.proxies) {
        if (entry.target == target && entry.container == container)
            return *entry.appearance;
    }
    // Growing the vector moves the unique_ptr, not the Appearance it owns, so addresses handed out
    // earlier do not change.
    r.proxies.push_back(
        { target, container, std::make_unique<Appearance>(std::move(targetMatcher), std::move(containerMatcher)) });
    return *r.proxies.back().appearance;
}

Appearance& Appearance::set(std::string key, AppearanceSettings::Property value)
{
    // The registry's lock also guards each proxy's settings, which resolveWith reads under it.
    std::lock_guard lock(registry().mutex);
    m_settings.set(std::move(key), std::move(value));
    return *this;
}

void Appearance::resetAll()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.proxies.clear();
}

AppearanceSettings Appearance::resolveWith(
    const Responder& object, const std::function<bool(const Matcher&)>& isContainedIn)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    AppearanceSettings merged;
    // Plain proxies merge in pass 0 and contained ones in pass 1, overwriting equal keys: a plain
    // red tintColor and a matching contained blue one give blue, whichever proxy was created
    // first.
    for (int pass = 0; pass < 2; ++pass) {
        bool contained = pass == 1;
        for (auto& entry : r.proxies) {
            auto& proxy = *entry.appearance;
            if (static_cast<bool>(proxy.m_container) != contained || !proxy.m_target(object))
                continue;
            if (contained && !isContainedIn(proxy.m_container))
                continue;
            for (auto& [key, value] : proxy.m_settings.values())
                merged.set(key, value);
        }
    }
    return merged;
}

AppearanceSettings Appearance::resolve(const View& view)
{
    return resolveWith(view, [&view](const Matcher& container) {
        // The view's own controller counts: a table that is a list's root view is inside that list.
        if (auto controller = view.viewController(); controller && container(*controller))
            return true;
        for (const View* ancestor = view.superviewPointer(); ancestor; ancestor = ancestor->superviewPointer()) {
            if (container(*ancestor))
                return true;
            if (auto controller = ancestor->viewController(); controller && container(*controller))
                return true;
        }
        return false;
    });
}

AppearanceSettings Appearance::resolve(const ViewController& controller)
{
    return resolveWith(controller, [&controller](const Matcher& container) {
        // Starts at the parent, so a controller does not count as its own container.
        for (auto parent = controller.parentViewController(); parent; parent = parent->parentViewController()) {
            if (container(*parent))
                return true;
        }
        return false;
    });
}

}
