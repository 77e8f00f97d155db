#pragma once

#include "platform/ui/PinEntryController.h"

// The phone-passcode sheet asked for before an update's download or install; its texts come from the app's
// "Software Update" table and it checks the passcode the phone has.
class BRVSoftwareUpdatePINController : public vyra::PinEntryController {
public:
    BRVSoftwareUpdatePINController();
    std::string className() const override { return "BRVSoftwareUpdatePINController"; }

    std::string stringsTable() const override { return "Software Update"; }
    // The app's own bundle, which holds this class.
    std::shared_ptr<vyra::ResourceBundle> stringsBundle() const;
};
