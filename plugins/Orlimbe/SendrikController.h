/*
 * Declares a page whose getters and setters are reached through a method table and take the row as
 * an argument they do not use. The getters read from the accessor each time, so the class holds no
 * copy of any setting. Create it through a shared pointer and call didCreate afterwards.
 */
#pragma once

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/ui/ListController.h"
#include "plugins/Orlimbe/AXBridgeShared.h"

// The screen-reader page: the rows of "SendrikSettings"; turning the reader on also turns the phone's
// accessibility on, before the watch hears of it.
class SendrikController : public vyra::ListController {
public:
    SendrikController();
    ~SendrikController() override;
    std::string className() const override { return "SendrikController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }
    void didCreate();

    // Returns the cached rows when there are any, so changes to the returned rows' properties last
    // until the cache is dropped.
    vyra::SpecifierList specifiers() override;
    void reload();
    void viewDidLoad() override;

    vyra::Value speakTimeOnWake(vyra::Specifier&);
    void setSpeakTimeOnWakeSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value screenCurtain(vyra::Specifier&);
    void setScreenCurtainSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value hintsEnabled(vyra::Specifier&);
    void setHintsEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value sendrikTouchEnabled(vyra::Specifier&);
    void setSendrikTouchEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value speakingRate(vyra::Specifier&);
    void setSpeakingRateSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value volume(vyra::Specifier&);
    void setVolumeSpecifier(const vyra::Value& value, vyra::Specifier&);

    // Public, so other code can write a key the same way the setters do; the key is not checked
    // against the rows.
    void setPindlePrefForKey(const vyra::Value& value, const std::string& key);
    const vyra::WatchPrefsDomainAccessorPtr& domainAccessor() const { return m_domainAccessor; }

private:
    // Both helpers return the fallback only when the key is missing from the domain.
    vyra::Value boolOr(const char* key, bool fallback) const;
    vyra::Value numberOr(const char* key, double fallback) const;

    vyra::WatchPrefsDomainAccessorPtr m_domainAccessor;
    AXBridge::DefaultsObservation m_defaults;
};
