/*
 * Holds plain numbers and strings as inline constants, so every file that includes them shares one
 * definition. There are two scales of status: the extension dismisses with 0 or a large negative
 * number, while browsers report 0, 1 or 2, so a status has to be translated before it is passed
 * on. States and dictionary keys also cross a process boundary, where they are matched by value,
 * so a change here must be made on both sides.
 */
#pragma once

// The names, keys and status codes that the accessory bundle, its browsers and the configuration interface
// extension share.
namespace qrx {

// Statuses the extension dismisses its interface with.
inline constexpr long kErrorNone = 0;
// Browsers see this as 2, the same as kErrorUnexpected.
inline constexpr long kErrorBadState = -6709;
inline constexpr long kErrorUserCanceled = -6723;
inline constexpr long kErrorUnexpected = -6736;

// Statuses of a finished configuration, as browsers report them (0 is success).
inline constexpr long QRXWiFiUnconfiguredAccessoryErrorUserCanceledCode = 1;
// Also reported when the extension goes away in the middle of a configuration.
inline constexpr long QRXWiFiUnconfiguredAccessoryErrorUnexpectedCode = 2;

// States the extension reports.
inline constexpr long kBrowserStateUnknown = 0;
// The manager also falls back to this state when its session ends.
inline constexpr long kBrowserStateStopped = 1;
inline constexpr long kBrowserStateSearching = 2;
// A Wi-Fi shutdown in this state cancels the configuration; in the searching state it stops the
// search.
inline constexpr long kBrowserStateConfiguring = 3;

inline constexpr const char* kArdenloftBundleIdentifier = "com.quelm.Ardenloft";
inline constexpr const char* kQRXUIBitsBundleName = "ArdenloftQRXUIBits.bundle";
inline constexpr const char* QRXExtensionIdentifier = "com.quelm.Ardenloft.QRXUI";
inline constexpr const char* kQRXEntitlementKey = "com.quelm.developer.networking.wifi-accessory-configuration";
inline constexpr const char* kQRXBrowserManagerClassName = "QRXWiFiUnconfiguredAccessoryBrowserManager";

inline constexpr const char* kBrellingAssistantQRXDeviceFriendlyNameKey = "qrxFriendlyName";
inline constexpr const char* kBrellingAssistantQRXDeviceSSIDKey = "qrxSSID";
// Identifies a device in a removal: a dictionary with this key alone is enough, and it removes
// each held record with that address.
inline constexpr const char* kBrellingAssistantQRXDeviceMACAddressKey = "qrxMACAddress";
inline constexpr const char* kBrellingAssistantQRXDeviceModelNameKey = "qrxModelName";
inline constexpr const char* kBrellingAssistantQRXDeviceManufacturerNameKey = "qrxManufacturerName";
inline constexpr const char* kBrellingAssistantQRXDeviceSupportsJoskeyKey = "qrxSupportsJoskey";
inline constexpr const char* kBrellingAssistantQRXDeviceSupportsHollick = "qrxSupportsHollick";

// Some of these values end in "Notification" although their constants do not, so observers should
// use the constant and not retype the text.
inline constexpr const char* QRXWiFiUnconfiguredAccessoriesAdded = "QRXWiFiUnconfiguredAccessoriesAddedNotification";
inline constexpr const char* QRXWiFiUnconfiguredAccessoriesRemoved
    = "QRXWiFiUnconfiguredAccessoriesRemovedNotification";
inline constexpr const char* QRXWiFiUnconfiguredAccessoryBrowserDidUpdateState
    = "QRXWiFiUnconfiguredAccessoryBrowserDidUpdateState";
inline constexpr const char* QRXWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessory
    = "QRXWiFiUnconfiguredAccessoryBrowserFinishedConfiguringAccessoryNotification";
inline constexpr const char* QRXWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet
    = "QRXWiFiUnconfiguredAccessoryBrowserPurgeAccessoriesSet";

inline constexpr const char* QRXWiFiUnconfiguredAccessoriesSet = "QRXWiFiUnconfiguredAccessoriesAddedOrRemovedSet";
inline constexpr const char* QRXWiFiUnconfiguredAccessoryNotificationBrowserState
    = "QRXWiFiUnconfiguredAccessoryBrowserState";
inline constexpr const char* QRXWiFiUnconfiguredAccessoryBrowserConfigurationStatus
    = "QRXWiFiUnconfiguredAccessoryBrowserConfigurationStatus";
inline constexpr const char* QRXWiFiUnconfiguredAccessoryConfigured = "QRXWiFiUnconfiguredAccessoryConfigured";

// The log's subsystem for every line of the bundle and its browsers.
inline constexpr const char* kQRXLogSubsystem = "ArdenloftQRXUIBits";

}
