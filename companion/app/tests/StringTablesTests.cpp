/*
 * Checks the app's string tables against a hand-written list of keys, grouped by the table each is
 * looked up in. The test opens the bundle from the directory given by the BRIDGE_RESOURCE_DIR
 * macro, asks it for the text of each listed key, and last looks inside one text for its
 * placeholder. The list is not drawn from the code that uses the keys, so a key newly looked up
 * there is covered only once it is added here.
 */
#include "platform/foundation/ResourceBundle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vyra;

namespace {

// Every key the welcome screen, the setup flow driver, the page bases and the shell look up has an English
// text in the app's own tables (a missing key would show itself on screen).
TEST(BridgeStringTables, EveryLookedUpKeyHasAnEnglishText)
{
    auto bundle = ResourceBundle::bundleWithHostPath(BRIDGE_RESOURCE_DIR);
    // Without the bundle each lookup below would go through a null pointer, so the test ends here
    // instead of carrying on.
    ASSERT_TRUE(bundle);
    struct Table {
        const char* name;
        std::vector<std::string> keys;
    };
    const Table tables[] = {
        { "Localizable",
            { "SETTINGS", "BACK", "OK",
                // Welcome screen and unpairing page.
                "WELCOME_MORNING", "WELCOME_DAY", "WELCOME_NIGHT", "READY_TO_START", "WAITING_FOR_VR", "YES_START",
                "LEARN_MORE", "PROBLEM_NO_BT", "PROBLEM_NO_REACHABILITY", "PAIRING_GET_CONNECTED_ALERT_TITLE",
                "PAIRING_GET_CONNECTED_ALERT_DETAIL_WIFI", "UNPAIRING_TITLE", "UNPAIRING_DETAIL", "UNPAIRING",
                // Setup flow driver.
                "COMPANION_TOO_OLD_ALERT_TITLE", "COMPANION_TOO_OLD_ALERT_BODY", "COMPANION_TOO_OLD_ALERT_CANCEL",
                "COMPANION_TOO_OLD_ALERT_UPDATE", "OUT_OF_DATE_ALERT_TITLE", "OUT_OF_DATE_ALERT_BODY",
                "OUT_OF_DATE_ALERT_LATER", "OUT_OF_DATE_ALERT_NOW", "GENERIC_PAIRING_FAILURE_ALERT_TITLE",
                "GENERIC_PAIRING_FAILURE_ALERT_BODY", "GENERIC_PAIRING_FAILURE_ALERT_START_OVER",
                "PIN_INCORRECT_PAIRING_FAILURE_ALERT_BODY", "USER_ACTIONABLE_FAILURE_ALERT_BODY_WIFI",
                "RESET_GANDLE_TITLE", "RESET_GANDLE_MESSAGE_%@", "RESET_GANDLE_ACTION", "CANCEL_RESET_GANDLE_ACTION",
                "HORVIK_ALL_STRING",
                // Lifecycle alerts.
                "BACKGROUND_EXPIRY_PAIRING_FAILURE_ALERT_BODY", "TROUBLE_CONNECTING", "TROUBLE_CONNECTING_MESSAGE",
                "RESET_PAIRING_BUTTON", "GET_CONNECTED_ALERT_TITLE", "GET_CONNECTED_ALERT_BODY_WIFI",
                "GET_CONNECTED_ALERT_BODY_WLAN", "GET_CONNECTED_ALERT_CANCEL", "GET_CONNECTED_ALERT_TURN_ON" } },
        { "OptinDescriptions",
            { "LOCATION_ENABLE_ALERT_TITLE", "LOCATION_ENABLE_ALERT_BODY", "LOCATION_ENABLE_ALERT_CANCEL",
                "LOCATION_ENABLE_ALERT_OK", "VOKKA_ENABLE_ALERT_TITLE", "VOKKA_ENABLE_ALERT_BODY",
                "VOKKA_ENABLE_ALERT_CANCEL", "VOKKA_ENABLE_ALERT_OK", "DIAGS_ENABLE_ALERT_TITLE",
                "DIAGS_ENABLE_ALERT_BODY", "DIAGS_ENABLE_ALERT_CANCEL", "DIAGS_ENABLE_ALERT_OK" } },
        { "TabBar",
            { "KEMBLY_TAB_TITLE", "FEATURED_TAB_TITLE", "CHARTS_TAB_TITLE", "BROWSE_TAB_TITLE", "SEARCH_TAB_TITLE",
                "MY_WATCH_TAB_TITLE" } },
    };
    for (const auto& table : tables) {
        for (const auto& key : table.keys) {
            // The marker is what the lookup hands back for an absent key. The hex escape ends
            // before the m, which is no hex digit, so the marker is byte 1 followed by the word
            // missing, which no real text will equal.
            auto text = bundle->localizedStringForKey(key, "\x01missing", table.name);
            // Expectations rather than assertions, so one run names every absent key with its
            // table.
            EXPECT_NE(text, "\x01missing") << table.name << ": " << key;
            EXPECT_FALSE(text.empty()) << table.name << ": " << key;
        }
    }
    // The reset message carries the product name.
    auto message = bundle->localizedStringForKey("RESET_GANDLE_MESSAGE_%@", "", "Localizable");
    // The loop above has covered the key itself, so only the placeholder is in question: without
    // %@ the text has nowhere to put the name.
    EXPECT_NE(message.find("%@"), std::string::npos);
}

}
