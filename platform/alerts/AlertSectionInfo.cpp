/*
 * Converts an alert section to and from the Value tree that the gateway stores, recursing so that
 * a section carries its sub-sections at any depth. Both directions share the key constants below,
 * so a renamed key would turn existing records back to defaults on reading. Writing leaves out an
 * empty name and an empty sub-section list, and reading is lenient: whatever is absent falls back
 * instead of failing.
 */
#include "platform/alerts/AlertSectionInfo.h"

namespace vyra {

namespace {

constexpr const char* kSectionIDKey = "sectionID";
constexpr const char* kDisplayNameKey = "displayName";
constexpr const char* kAlertTypeKey = "alertType";
constexpr const char* kSectionTypeKey = "sectionType";
constexpr const char* kAllowsNotificationsKey = "allowsNotifications";
constexpr const char* kShowsOnLockScreenKey = "showsOnLockScreen";
constexpr const char* kHideFromSettingsKey = "hideFromSettings";
constexpr const char* kShowsOnExternalDevicesKey = "showsOnExternalDevices";
constexpr const char* kSubsectionsKey = "subsections";

}

Value AlertSectionInfo::toValue() const
{
    Dictionary record;
    record[kSectionIDKey] = Value(sectionID);
    if (!displayName.empty())
        record[kDisplayNameKey] = Value(displayName);
    record[kAlertTypeKey] = Value(alertType);
    record[kSectionTypeKey] = Value(sectionType);
    record[kAllowsNotificationsKey] = Value(allowsNotifications);
    record[kShowsOnLockScreenKey] = Value(showsOnLockScreen);
    record[kHideFromSettingsKey] = Value(hideFromSettings);
    record[kShowsOnExternalDevicesKey] = Value(showsOnExternalDevices);
    if (!subsections.empty()) {
        Array children;
        for (const auto& child : subsections)
            children.push_back(child.toValue());
        record[kSubsectionsKey] = Value(std::move(children));
    }
    return Value(std::move(record));
}

AlertSectionInfo AlertSectionInfo::fromValue(const Value& value)
{
    AlertSectionInfo info;
    if (!value.isDictionary())
        return info;
    const Dictionary& record = value.dictionary();
    // A missing key yields a default-constructed Value, so the conversions below treat absent keys
    // without a separate check.
    auto field = [&record](const char* key) {
        auto it = record.find(key);
        return it == record.end() ? Value() : it->second;
    };
    info.sectionID = field(kSectionIDKey).toString();
    info.displayName = field(kDisplayNameKey).toString();
    // Passing the member's current value as the fallback keeps each default in one place, the
    // struct's initializers.
    info.alertType = field(kAlertTypeKey).toInteger(info.alertType);
    info.sectionType = field(kSectionTypeKey).toInteger(info.sectionType);
    info.allowsNotifications = field(kAllowsNotificationsKey).toBool(info.allowsNotifications);
    info.showsOnLockScreen = field(kShowsOnLockScreenKey).toBool(info.showsOnLockScreen);
    info.hideFromSettings = field(kHideFromSettingsKey).toBool(info.hideFromSettings);
    info.showsOnExternalDevices = field(kShowsOnExternalDevicesKey).toBool(info.showsOnExternalDevices);
    Value children = field(kSubsectionsKey);
    if (children.isArray()) {
        // Children without an identifier are kept here; only the gateway's reader drops such
        // records, and only at the top level.
        for (const auto& child : children.array())
            info.subsections.push_back(fromValue(child));
    }
    return info;
}

}
