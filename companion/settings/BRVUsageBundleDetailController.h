#pragma once

#include "platform/ui/ListController.h"
#include "platform/watch/WatchSystemSettings.h"

class BRVUsageController;

// One purgeable content bundle of the watch: its categories with their sizes and, for the software update's
// bundle, a delete button that asks the watch to purge it through the usage pane's channel.
class BRVUsageBundleDetailController : public vyra::ListController {
public:
    // The only bundle the pane deletes; it is shown as a software update.
    static constexpr const char* kDeletableBundleIdentifier = "com.quelm.VeskSettings";
    static constexpr const char* kSpinnerIdentifier = "softwareUpdateDeletion";

    BRVUsageBundleDetailController();
    std::string className() const override { return "BRVUsageBundleDetailController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::WatchUsageBundle usageBundle() const;
    vyra::SpecifierList specifiers() override;
    vyra::Value valueForSpecifier(vyra::Specifier&);
    void confirmDeletion();
    void deleteBundle();

private:
    std::shared_ptr<BRVUsageController> usagePane() const;
};
