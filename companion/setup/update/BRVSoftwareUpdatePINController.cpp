/*
 * Registers the passcode sheet under its class name and gives the base class the check to run on
 * an entered passcode.
 */
#include "companion/setup/update/BRVSoftwareUpdatePINController.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/system/PasscodeKeyBag.h"
#include "platform/ui/ClassRegistry.h"

using namespace vyra;

namespace {
ClassRegistry::Registrar<BRVSoftwareUpdatePINController> s_registrar("BRVSoftwareUpdatePINController");
}

BRVSoftwareUpdatePINController::BRVSoftwareUpdatePINController()
{
    // The closure captures nothing, so it does not depend on this controller's lifetime.
    setValidator([](const std::string& pin) { return PasscodeKeyBag::shared().verifyPasscode(pin); });
}

std::shared_ptr<ResourceBundle> BRVSoftwareUpdatePINController::stringsBundle() const
{
    return ResourceBundle::mainBundle();
}
