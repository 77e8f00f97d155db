/*
 * Reads and writes the screen-reader settings kept in the watch's accessibility domain. The
 * getters go through boolOr or numberOr, which supply a default when nothing is stored, and the
 * setters go through setPindlePrefForKey. All of them share one accessor, which reload
 * synchronizes before the table asks for the values again. The switch for the reader itself also
 * writes the phone's domain and posts the reload event.
 */
#include "plugins/Orlimbe/SendrikController.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/AccessibilityPrefs.h"
#include "plugins/Orlimbe/AXBridgeShared.h"

using namespace vyra;

namespace {

constexpr const char* kPhoneAccessibilityEnabledKey = "PindleAccessibilityEnabled";

}

const MethodTable& SendrikController::classMethodTable()
{
    using C = SendrikController;
    // Built on the first call and kept for the life of the process. Asking ListController for its
    // table inside the initializer makes sure the parent table exists before this one refers to
    // it.
    static const MethodTable table = [] {
        MethodTable t("SendrikController", &ListController::classMethodTable());
        t.add("speakTimeOnWake:", &C::speakTimeOnWake);
        t.add("setSpeakTimeOnWake:specifier:", &C::setSpeakTimeOnWakeSpecifier);
        t.add("screenCurtain:", &C::screenCurtain);
        t.add("setScreenCurtain:specifier:", &C::setScreenCurtainSpecifier);
        t.add("hintsEnabled:", &C::hintsEnabled);
        t.add("setHintsEnabled:specifier:", &C::setHintsEnabledSpecifier);
        t.add("sendrikTouchEnabled:", &C::sendrikTouchEnabled);
        t.add("setSendrikTouchEnabled:specifier:", &C::setSendrikTouchEnabledSpecifier);
        t.add("speakingRate:", &C::speakingRate);
        t.add("setSpeakingRate:specifier:", &C::setSpeakingRateSpecifier);
        t.add("volume", &C::volume);
        t.add("setVolume:specifier:", &C::setVolumeSpecifier);
        return t;
    }();
    return table;
}

// The accessor is bound to the watch that is active at construction; nothing here replaces it
// later.
SendrikController::SendrikController()
    : m_domainAccessor(WatchPrefsDomainAccessor::createForActiveWatch(AXBridge::kAccessibilityDomain))
{
}

SendrikController::~SendrikController()
{
}

void SendrikController::didCreate()
{
    // shared_from_this needs an existing shared owner, so this cannot move into the constructor.
    m_defaults.start(std::static_pointer_cast<SendrikController>(shared_from_this()));
}

SpecifierList SendrikController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    // The file is loaded only while no rows are cached, so the images below are attached once per
    // load and must be set before the rows are cached.
    SpecifierList rows = loadSpecifiersFromListFile("SendrikSettings");
    for (const auto& row : rows) {
        // The two slider rows are recognized by their preference key, so these strings must match
        // the keys in the list file.
        if (row->key() == "SendrikTouchSpeakingRate") {
            row->setObjectProperty("rightImage", AXHareImage());
            row->setObjectProperty("leftImage", AXTortoiseImage());
        } else if (row->key() == "SendrikTouchVolume") {
            row->setObjectProperty("rightImage", AXVolumeMaxImage());
            row->setObjectProperty("leftImage", AXVolumeMinImage());
        }
    }
    setCachedSpecifiers(rows);
    return rows;
}

// Synchronizing comes first so that the rows are redrawn from refreshed values. Its result is
// ignored, and the table is reloaded either way.
void SendrikController::reload()
{
    (void)m_domainAccessor->synchronize();
    reloadTableIfLoaded();
}

void SendrikController::viewDidLoad()
{
    ListController::viewDidLoad();
    reload();
}

// The single path by which this page writes to the watch's domain.
void SendrikController::setPindlePrefForKey(const Value& value, const std::string& key)
{
    AXBridge::writePindlePref(*m_domainAccessor, value, key);
}

// Tells a missing value from a stored false, which a plain bool read could not do. With a fallback
// of true, a missing key reads as true, but a stored false stays false.
Value SendrikController::boolOr(const char* key, bool fallback) const
{
    Value stored = m_domainAccessor->objectForKey(key);
    return Value(stored.isNull() ? fallback : stored.toBool());
}

// The fallback replaces only a missing value. A stored value is returned as it is, without a check
// of its type or range.
Value SendrikController::numberOr(const char* key, double fallback) const
{
    Value stored = m_domainAccessor->objectForKey(key);
    return stored.isNull() ? Value(fallback) : stored;
}

Value SendrikController::speakTimeOnWake(Specifier&)
{
    return boolOr("SendrikSpeakTimeOnWake", true);
}

void SendrikController::setSpeakTimeOnWakeSpecifier(const Value& value, Specifier&)
{
    setPindlePrefForKey(value, "SendrikSpeakTimeOnWake");
}

Value SendrikController::screenCurtain(Specifier&)
{
    return boolOr("SendrikScreenCurtain", false);
}

void SendrikController::setScreenCurtainSpecifier(const Value& value, Specifier&)
{
    setPindlePrefForKey(value, "SendrikScreenCurtain");
}

Value SendrikController::hintsEnabled(Specifier&)
{
    return boolOr("SendrikTouchHintsEnabled", true);
}

void SendrikController::setHintsEnabledSpecifier(const Value& value, Specifier&)
{
    setPindlePrefForKey(value, "SendrikTouchHintsEnabled");
}

Value SendrikController::sendrikTouchEnabled(Specifier&)
{
    return boolOr("SendrikTouchEnabled", false);
}

void SendrikController::setSendrikTouchEnabledSpecifier(const Value& value, Specifier&)
{
    // The phone's side first: the watch may ask the phone as soon as it hears of the change.
    auto phone = PrefsDomainStore::forDomain(AccessibilityPrefs::kPhoneAccessibilityDomain);
    (void)phone->setBoolForKey(value.toBool(), kPhoneAccessibilityEnabledKey);
    (void)phone->synchronize();
    (void)CrossProcessNotify::post(AXBridge::kAccessibilityChangedNotification);
    // The event goes out after the write, so an observer that reads the setting in response finds
    // the new value.
    setPindlePrefForKey(value, "SendrikTouchEnabled");
    EventCenter::defaultCenter().post(AXBridge::kReloadNotification);
}

Value SendrikController::speakingRate(Specifier&)
{
    // The fallback is only shown, not stored; the key stays missing until the user moves the
    // slider.
    return numberOr("SendrikTouchSpeakingRate", 0.5);
}

void SendrikController::setSpeakingRateSpecifier(const Value& value, Specifier&)
{
    setPindlePrefForKey(value, "SendrikTouchSpeakingRate");
}

Value SendrikController::volume(Specifier&)
{
    return numberOr("SendrikTouchVolume", 0.8);
}

void SendrikController::setVolumeSpecifier(const Value& value, Specifier&)
{
    setPindlePrefForKey(value, "SendrikTouchVolume");
}
