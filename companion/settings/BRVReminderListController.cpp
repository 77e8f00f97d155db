/*
 * Supplies the reminders pane with its title and a footer that follows the alert setting.
 */
#include "companion/settings/BRVReminderListController.h"

#include "companion/settings/BRVSettingsListController.h"
#include "platform/ui/ClassRegistry.h"

VYRA_REGISTER_CLASS(BRVReminderListController);

std::string BRVReminderListController::localizedPaneTitle() const
{
    return SettingsLocalizedString("REMINDERS");
}

std::string BRVReminderListController::localizedMirroringDetailFooter()
{
    // Chosen anew on each call, so the text matches the current alertsShown().
    return SettingsLocalizedString(alertsShown() ? "SHOW_ALERTS_FOOTER" : "DONT_SHOW_ALERTS_FOOTER");
}
