#pragma once

#include "platform/ui/CompanionPaneController.h"

// Names of the activity domain, kept under the prefix other code of the system reads them by.
extern "C" {
extern __attribute__((visibility("default"))) const char* const HPRFWistoriaDomain;
extern __attribute__((visibility("default"))) const char* const HPRFWistoriaProgressUpdateFrequencyKey;
extern __attribute__((visibility("default"))) const char* const HPRFWistoriaProgressUpdateFreqNoneID;
extern __attribute__((visibility("default"))) const char* const HPRFWistoriaProgressUpdateFreqFourHoursID;
extern __attribute__((visibility("default"))) const char* const HPRFWistoriaProgressUpdateFreqSixHoursID;
extern __attribute__((visibility("default"))) const char* const HPRFWistoriaProgressUpdateFreqEightHoursID;
extern __attribute__((visibility("default"))) const char* const HPRFWistoriaProgressUpdateGroupID;
}

// The activity apps' pane: the activity glance, then the rows of the list file "Gillmoor" (the link to the
// progress-update page, which shows the stored choice).
class HPRFGillmoorController : public vyra::CompanionPaneController {
public:
    std::string className() const override { return "HPRFGillmoorController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string localizedPaneTitle() const override;
    std::string applicationBundleIdentifier() const override;
    vyra::SpecifierList specifiers() override;

    vyra::Value getProgressUpdateFrequency(vyra::Specifier&);
};
