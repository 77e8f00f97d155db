#pragma once

#include <memory>
#include <string>

namespace vyra {

// Location services of the phone: on or off, and each location bundle's authorisation. The service lives in a
// framework loaded at run time; load() answers none when it cannot be loaded.
class LocationAuthorization {
public:
    static constexpr const char* kFrameworkPath = "/System/Library/PrivateFrameworks/LocationAuthorization.framework";
    static constexpr const char* kDomain = "com.vyra.locationd";
    static constexpr const char* kEnabledKey = "LocationServicesEnabled";
    static constexpr const char* kBundleAuthorizationsKey = "BundleAuthorizations";

    enum AuthorizationStatus : int { kStatusNotDetermined = 0, kStatusDenied = 2, kStatusAuthorized = 3 };
    enum AuthorizationType : int { kTypeWhenInUse = 2, kTypeAlways = 4 };

    static std::shared_ptr<LocationAuthorization> load();

    bool locationServicesEnabled() const;
    void setLocationServicesEnabled(bool enabled);
    // kStatusNotDetermined for a bundle never asked.
    int authorizationStatusForBundlePath(const std::string& bundlePath) const;
    // Authorises the bundle for the type (the status then reads kStatusAuthorized).
    void setAuthorizationStatusByTypeForBundlePath(int type, const std::string& bundlePath);
    // The type the bundle was last authorised for; 0 when none.
    int authorizationTypeForBundlePath(const std::string& bundlePath) const;
};

}
