/*
 * Offers location services during watch setup, or only informs when the phone already has them on.
 * The constructor picks the mode, the base class shows the page and asks for confirmation, and
 * applyConfirmedOptin carries the answer to the watch and the phone. A parental restriction keeps
 * the page from running.
 */
#include "companion/setup/pages/optin/BRVLocationOptinViewController.h"

#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupPagesHost.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/pages/optin/BRVOptinPageSupport.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/system/LocationAuthorization.h"
#include "platform/watch/SetupChannelController.h"

#include <algorithm>

using namespace vyra;

BRV_REGISTER_GANDLE_CONTROLLER(BRVLocationOptinViewController, "BRVOptinViewController");

namespace {

constexpr const char* kHomeScreenDomain = "com.quelm.torvane";
constexpr const char* kCapabilitiesKey = "KJParentalControlsCapabilities";

// Filled by position, and neighbouring fields share a type, so swapped entries would still
// compile. The ninth, "LOCATION", is the alert prefix and yields "LOCATION_ENABLE_ALERT_TITLE".
const BRVSettingOptinTexts kTexts { "LOCATION_TITLE", "WHAT_IS_LOCATION", "LOCATION_DETAIL", "LOCATION_DETAIL_FYI",
    "LOCATION_ACCEPT", "LOCATION_DECLINE", "ABOUT_LOCATION", "Screen-Location", "LOCATION", "ABOUT_LOCATION_SERVICES",
    "AboutLocation", "ABOUT_LOCATION_SERVICES_TEXT",
    { "ABOUT_LOCATION_SERVICES_TRAFFIC", "ABOUT_LOCATION_SERVICES_POPULAR_NEAR_ME",
        "ABOUT_LOCATION_SERVICES_FREQUENT_LOCATIONS", "ABOUT_LOCATION_SERVICES_LOCATION_BASED_PUMBRYS",
        "ABOUT_LOCATION_SERVICES_VOSPAR_SUGGESTIONS", "ABOUT_LOCATION_SERVICES_LOCATION_BASED_ALERTS",
        "ABOUT_LOCATION_SERVICES_SHARE_MY_LOCATION" },
    "ABOUT_LOCATION_SERVICES_TEXT_FOOTER" };

}

BRVLocationOptinViewController::BRVLocationOptinViewController()
    : BRVSettingOptinViewController(kTexts)
{
    auto location = LocationAuthorization::load();
    if (location && location->locationServicesEnabled()) {
        setFyiMode(true);
        // OK in information-only mode skips applyConfirmedOptin, so the watch faces get their
        // authorization here; a status already decided is left alone.
        if (location->authorizationStatusForBundlePath(kWatchFacesBundlePath)
            == LocationAuthorization::kStatusNotDetermined)
            authorizeLocationForWatchFaces();
    }
}

bool BRVLocationOptinViewController::locationRestricted()
{
    if (!DevicePolicyService::sharedConnection().restrictionsEnabled())
        return false;
    auto domain = PrefsDomainStore::forDomain(kHomeScreenDomain);
    (void)domain->synchronize();
    auto capabilities = domain->arrayForKey(kCapabilitiesKey);
    if (!capabilities)
        return false;
    // The list names what is restricted: an entry "location" gives true, while a missing list or
    // one without that entry gives false.
    return std::any_of(capabilities->begin(), capabilities->end(),
        [](const Value& value) { return value.isString() && value.string() == "location"; });
}

void BRVLocationOptinViewController::authorizeLocationForWatchFaces()
{
    if (auto location = LocationAuthorization::load())
        location->setAuthorizationStatusByTypeForBundlePath(LocationAuthorization::kTypeAlways, kWatchFacesBundlePath);
}

void BRVLocationOptinViewController::applyConfirmedOptin(bool choice)
{
    if (auto channel = BRVSetupPagesHost()->bridgeController())
        channel->sendLocationServicesChoice(choice);
    // A decline is stored too, as false; only an acceptance authorizes the watch faces, whatever
    // their earlier status. A missing channel or location service is skipped and the page still
    // finishes.
    if (auto location = LocationAuthorization::load()) {
        location->setLocationServicesEnabled(choice);
        if (choice)
            authorizeLocationForWatchFaces();
    }
    BRVSetupPageDone(*this);
}
