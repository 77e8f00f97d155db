/*
 * Gives the pages their common plumbing: watching for changed defaults, writing a preference
 * through to the watch, and fetching the bundle's texts and white images. Texts and the hare and
 * turtle images share one mutex-guarded bundle lookup, while the volume images come from the main
 * bundle. A missing bundle gives a null image, or the key itself in place of a text.
 */
#include "plugins/Orlimbe/AXBridgeShared.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <mutex>

using namespace vyra;

namespace AXBridge {

DefaultsObservation::~DefaultsObservation()
{
    if (m_token)
        CrossProcessNotify::cancel(m_token);
}

void DefaultsObservation::startWith(std::function<void()> handler)
{
    // A nonzero token means an observation is already running, so a second start is ignored and
    // its handler dropped.
    if (m_token)
        return;
    auto token = CrossProcessNotify::registerDispatch(
        kDefaultsChangedNotification, TaskQueues::main(), [handler = std::move(handler)](int) { handler(); });
    // A failed registration leaves the token at 0, so the destructor cancels nothing and a later
    // start can try again.
    if (token.ok())
        m_token = token.value();
}

void writePindlePref(WatchPrefsDomainAccessor& accessor, const Value& value, const std::string& key)
{
    (void)accessor.setObjectForKey(value, key);
    (void)accessor.synchronize();
    (void)WatchPrefsSyncManager::create()->synchronizeVeskDomain(accessor.domain(), { key });
}

std::string onOffText(const WatchPrefsDomainAccessor& accessor, const std::string& key)
{
    return settingsLocString(accessor.boolForKey(key) ? "ON" : "OFF", kStringsTable);
}

}

namespace {

// The bundle, looked up by its identifier once per device root (tests give each case a fresh one), then kept.
std::shared_ptr<ResourceBundle> orlimbeBundle()
{
    static std::mutex mutex;
    static std::filesystem::path lookedUpRoot;
    static std::shared_ptr<ResourceBundle> bundle;
    std::lock_guard lock(mutex);
    // A null result is not kept: the next call looks the bundle up again, as it also does when the
    // root changes.
    if (!bundle || lookedUpRoot != ContainerPaths::root()) {
        bundle = ResourceBundle::bundleWithIdentifier(AXBridge::kBundleIdentifier);
        lookedUpRoot = ContainerPaths::root();
    }
    return bundle;
}

std::shared_ptr<Image> whiteImageNamed(const char* name, const std::shared_ptr<ResourceBundle>& bundle)
{
    if (!bundle)
        return nullptr;
    auto image = Image::named(name, bundle->bundlePath(), Screen::mainScreen().scale());
    return image ? image->imageWithTintColor(Color::white(1)) : nullptr;
}

}

std::shared_ptr<Image> AXHareImage()
{
    return whiteImageNamed("hare", orlimbeBundle());
}

std::shared_ptr<Image> AXTortoiseImage()
{
    return whiteImageNamed("turtle", orlimbeBundle());
}

std::shared_ptr<Image> AXVolumeMinImage()
{
    return whiteImageNamed("Volume-Min", ResourceBundle::mainBundle());
}

std::shared_ptr<Image> AXVolumeMaxImage()
{
    return whiteImageNamed("Volume-Max", ResourceBundle::mainBundle());
}

std::string settingsLocString(const std::string& key, const std::string& table)
{
    auto found = orlimbeBundle();
    if (!found)
        return key;
    return found->localizedStringForKey(key, key, table);
}
