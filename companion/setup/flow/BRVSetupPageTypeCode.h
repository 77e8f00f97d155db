#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vyra {
class Object;
}
class BRVGandleController;

// The number the watch is told for a setup page on every push and pop.
enum BRVSetupPageTypeCode : int64_t {
    BRVSetupPageTypeUnhandled = 1,
    BRVSetupPageTypeCapture = 2,
    BRVSetupPageTypeTerms = 3,
    BRVSetupPageTypeWrist = 4,
    BRVSetupPageTypeVoiceAssistant = 5,
    BRVSetupPageTypeDiagnostics = 6,
    BRVSetupPageTypeLocation = 7,
    BRVSetupPageTypePasscodeChoice = 8,
    BRVSetupPageTypePasscodeCreate = 9,
    BRVSetupPageTypeFinished = 10,
    BRVSetupPageTypeAccountSignIn = 11,
    BRVSetupPageTypeCaptureAlternate = 12,
    BRVSetupPageTypePasscodeAdvanced = 13,
    BRVSetupPageTypePasscodeCreateComplex = 14,
    BRVSetupPageTypeUnlock = 15,
    BRVSetupPageTypeUnlockMandatory = 16,
    BRVSetupPageTypeWristAlternate = 18,
};

// The unlock page answers whether unlocking with the phone is mandatory (it is then mirrored as code 16).
class BRVSetupMandatoryPage {
public:
    virtual ~BRVSetupMandatoryPage() = default;
    virtual bool isMandatory() const = 0;
};

// The code of a page or pushed view controller, by is-kind-of tests on its class (registered page classes
// know their superclass); some pages also emit their trace point. Anything else is code 1, with a warning.
int64_t BRVSetupPageTypeForController(const vyra::Object& controller);
// The same for an object known by its class name (and, for the unlock page, its mandatory answer).
int64_t BRVSetupPageTypeForClassName(
    const std::string& className, std::optional<bool> isMandatory = std::nullopt, const std::string& description = {});
// The page class shown for a code from 2 to 18; none outside.
std::optional<std::string> BRVSetupPageClassForType(int64_t type);
