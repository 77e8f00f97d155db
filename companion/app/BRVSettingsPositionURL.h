#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/ScrollOffsetRestoring.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {
class ViewController;
}

class BRVPreferencesAppController;
class BRVSettingsListController;

// Keys of the app defaults that hold the settings position.
inline constexpr const char* kPreferenceTimeoutLimitKey = "kPreferenceTimeoutLimitKey";
inline constexpr const char* kPreferencePositionTimeStampKey = "kPreferencePositionTimeStampKey";
inline constexpr const char* kPreferencePositionKey = "kPreferencePositionKey";

// The settings position URL: where the user was in the settings host, as
// "root=ROW%23OFFSET&path=PANE%23OFFSET/PANE%23OFFSET" (values percent-escaped, keys not). It is written when
// the app goes to the background and restored at launch while younger than the time limit; the same reader
// opens the "bridge:" URLs of other programs and plug-ins ("bridge:root=PASSCODE_ID"), activity hand-offs and
// the one-time jump to the software-update pane. Owned by the application object; main thread only.
//
//   position.generateURL();                          // entering the background
//   position.processURL("bridge:root=GENERAL_LINK"); // a URL opened from elsewhere
class BRVSettingsPositionURL {
public:
    static constexpr const char* kScheme = "bridge";
    static constexpr double kDefaultTimeoutLimit = 480;
    static constexpr const char* kDefaultPosition = "bridge:";
    static constexpr const char* kLaunchedByVeskRegistry = "VRPairedDeviceRegistryLaunchedByVeskRegistry";
    static constexpr const char* kSoftwareUpdateJumpURL = "bridge:root=GENERAL_LINK&path=SOFTWARE_UPDATE_LINK";
    static constexpr const char* kWalletProvisioningActivityType = "com.quelm.vesk.walbo.provisioning";
    static constexpr const char* kWalletProvisioningURL = "bridge:root=com.quelm.Walbo%230";

    explicit BRVSettingsPositionURL(BRVPreferencesAppController& app);

    // The text forms.
    // Pairs "key=value" joined by "&" after the scheme (when there is one); values unescaped. Pieces without
    // exactly one "=", or whose value does not unescape, are dropped; a later key overwrites an earlier one.
    static vyra::Dictionary keyValueDictionaryForURL(const std::string& url);
    // The text after the last "launchedBy=" (the whole resource specifier when there is none).
    static std::string getLaunchedByValueForURL(const std::string& url);
    static std::optional<std::string> urlForActivity(const vyra::UserActivity& activity);
    // Whether the URL's scheme is "bridge", in any case.
    static bool isPositionURL(const std::string& url);
    // One page of a written position: the escaped identifier and the escaped "#%0.0f" of the offset.
    static std::string escapedObjectOffsetPair(const std::string& identifier, double offset);
    // The "path" items of a URL, each unescaped on its own (an escaped "/" stays inside its item).
    static std::vector<std::string> pathItemsForURL(const std::string& url);

    // Launch: registers the position defaults (480 s, 0, "bridge:"), then restores the saved position unless
    // the launch brings a URL of its own or the one-time jump is due.
    void restoreAtLaunch(const vyra::Dictionary& launchOptions);
    // Writes the current position with the time stamp (64-bit seconds since 1970). The position already stored
    // is not written again: only the time would change, and this process keeps it for its own return.
    void generateURL();
    void processURL(const std::string& url, bool animated = false, bool fromSearch = false);
    // The identifiers of the shown panes, the selected row's pane first; the walk stops at the first pane
    // that is not a settings page with a row.
    std::vector<std::string> currentSpecifierIDPath() const;
    // The jump to the software-update pane, once per update.
    std::optional<std::string> oneTimeJumpURL();
    // Back in the foreground: keeps or resets the panes still shown by the age of the position, and empties the
    // stored position unless it names no pane (which restores nothing, as the empty one).
    void restoreOnEnterForeground();
    // The position is dropped when the app terminates.
    void clearPosition();

    double timeoutLimit() const { return m_timeoutLimit; }
    // Seconds since the stored position was written; none when no time stamp is stored. A time stamp is read
    // as the 64-bit number it is, so one written by a 32-bit build reads the same.
    std::optional<double> positionAge() const;

private:
    void setOffsetForControllerFromObjectPair(vyra::ViewController& pane, const vyra::ObjectOffsetPair& pair);
    void performURLHandling(BRVSettingsListController& rootList, const std::shared_ptr<vyra::ViewController>& pane,
        vyra::Dictionary dictionary, const std::vector<std::string>& items, bool needsPush);
    void applyPathOffsets(const std::vector<std::string>& items);
    void selectWatchTab();

    BRVPreferencesAppController& m_app;
    double m_timeoutLimit = kDefaultTimeoutLimit;
    // When this process last took its position (the stored time stamp is older when the position was kept).
    std::optional<int64_t> m_positionTime;
};
