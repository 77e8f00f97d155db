#pragma once

#include "platform/ui/CompanionPaneController.h"

// The pane of the watch's reminders, opened from the reminders row of the root and notifications lists.
class BRVReminderListController : public vyra::CompanionPaneController {
public:
    static constexpr const char* kRemindersIdentifier = "com.quelm.reminders";

    std::string className() const override { return "BRVReminderListController"; }

    std::string applicationBundleIdentifier() const override { return kRemindersIdentifier; }
    std::string localizedPaneTitle() const override;
    std::string localizedMirroringDetailFooter() override;
    int64_t alertType() const override { return 11; }
};
