/*
 * Translates between setup page classes and the numeric codes the watch is told. Going out, a
 * controller is reduced to its class name, an optional mandatory answer and a printable address,
 * and that name is tested against an ordered rule table using the superclass links in the
 * controller class registry. Coming back, a switch picks one page class for a code. The two
 * directions are not exact inverses: code 12 gives the capture page, whose own code is 2. Looking
 * up a code can also emit a trace point, so it has a side effect.
 */
#include "companion/setup/flow/BRVSetupPageTypeCode.h"

#include "companion/setup/flow/BRVGandleControllerClass.h"
#include "companion/setup/flow/BRVSetupTracePoint.h"
#include "platform/foundation/Object.h"
#include "platform/runtime/PairingLog.h"
#include "platform/watch/PairingSupportKit.h"

#include <cstdio>
#include <vector>

namespace {

// One row of the class-to-code table. A row whose trace is nullopt still yields its code but emits
// no trace event.
struct PageTypeRule {
    const char* className;
    int64_t code;
    std::optional<BRVSetupTracePoint> trace;
};

// First match wins: a subclass listed after its superclass would never be reached.
const std::vector<PageTypeRule>& pageTypeRules()
{
    // The complex passcode row stands before the plain one, so a class that is a kind of both gets
    // 14 and not 9. Keep that order when adding rows.
    static const std::vector<PageTypeRule> rules {
        { "BRVPindleCaptureViewController", BRVSetupPageTypeCapture, std::nullopt },
        { "BRVTermsConditionsController", BRVSetupPageTypeTerms, BRVSetupTraceTermsPage },
        { "BRVGandleWristSelectionController", BRVSetupPageTypeWrist, std::nullopt },
        { "BRVVokkaOptinViewController", BRVSetupPageTypeVoiceAssistant, BRVSetupTraceVoiceAssistantPage },
        { "BRVDiagnosticsOptinViewController", BRVSetupPageTypeDiagnostics, BRVSetupTraceDiagnosticsPage },
        { "BRVLocationOptinViewController", BRVSetupPageTypeLocation, BRVSetupTraceLocationPage },
        { "BRVPasscodeChoiceViewController", BRVSetupPageTypePasscodeChoice, std::nullopt },
        { "BRVPasscodeCreateComplexViewController", BRVSetupPageTypePasscodeCreateComplex,
            BRVSetupTracePasscodeCreatePage },
        { "BRVPasscodeCreateViewController", BRVSetupPageTypePasscodeCreate, BRVSetupTracePasscodeCreatePage },
        { "BRVSetupFinishedViewController", BRVSetupPageTypeFinished, BRVSetupTraceFinishPage },
        { "BRVVellorLoginViewController", BRVSetupPageTypeAccountSignIn, BRVSetupTraceAccountSignInPage },
        { "BRVPasscodeAdvancedViewController", BRVSetupPageTypePasscodeAdvanced, std::nullopt },
        { "BRVUnlockConfirmationViewController", BRVSetupPageTypeUnlock, BRVSetupTraceUnlockPage },
        { "BRVRestoreSelectionViewController", BRVSetupPageTypeWrist, std::nullopt },
    };
    return rules;
}

}

int64_t BRVSetupPageTypeForClassName(
    const std::string& className, std::optional<bool> isMandatory, const std::string& description)
{
    auto& registry = BRVGandleControllerClassRegistry::shared();
    int64_t code = BRVSetupPageTypeUnhandled;
    bool matched = false;
    for (auto& rule : pageTypeRules()) {
        // The test follows registered superclasses, so a page subclass without a row of its own
        // takes the code of the first listed ancestor.
        if (!registry.isKindOf(className, rule.className))
            continue;
        code = rule.code;
        // Only the unlock rule looks at the mandatory answer: true turns 15 into 16, while false
        // or no answer leaves 15.
        if (code == BRVSetupPageTypeUnlock && isMandatory.value_or(false))
            code = BRVSetupPageTypeUnlockMandatory;
        // This happens on each lookup that matches, so asking twice for the same page emits its
        // event twice.
        if (rule.trace)
            BRVSetupTraceEmit(*rule.trace);
        matched = true;
        break;
    }
    if (!matched) {
        // Without a description the class name is printed in both places. The code stays 1 and the
        // caller still gets a usable return value.
        PAIRING_LOG_ERROR("########### Warning: We aren't correctly handling Pindle push for (%s %s)",
            description.empty() ? className.c_str() : description.c_str(), className.c_str());
    }
    PAIRING_LOG_WARNING("########### Controller %s", vyra::PairingSupportKit::descriptionForPageType(code).c_str());
    return code;
}

int64_t BRVSetupPageTypeForController(const vyra::Object& controller)
{
    std::optional<bool> mandatory;
    // The mandatory interface is unrelated to Object, so this is a cross-cast at run time. Pages
    // that don't implement it leave the answer empty, which counts as not mandatory.
    if (auto page = dynamic_cast<const BRVSetupMandatoryPage*>(&controller))
        mandatory = page->isMandatory();
    char description[64];
    // The address only identifies the instance in the log. snprintf cuts the text to the buffer,
    // terminator included.
    std::snprintf(description, sizeof description, "<%p>", static_cast<const void*>(&controller));
    return BRVSetupPageTypeForClassName(controller.className(), mandatory, description);
}

std::optional<std::string> BRVSetupPageClassForType(int64_t type)
{
    // The bounds are the lowest and highest page codes with a class. Code 1, the unhandled one, is
    // therefore refused, while 17 passes although the enum has no name for it.
    if (type < 2 || type > 18) {
        PAIRING_LOG_ERROR("########### Warning: We do not cover VC type (%d)", static_cast<int>(type));
        return std::nullopt;
    }
    std::string name;
    switch (type) {
    case BRVSetupPageTypeCapture:
    case BRVSetupPageTypeCaptureAlternate:
        name = "BRVPindleCaptureViewController";
        break;
    case BRVSetupPageTypeTerms:
        name = "BRVTermsConditionsController";
        break;
    case BRVSetupPageTypeWrist:
    case BRVSetupPageTypeWristAlternate:
        name = "BRVGandleWristSelectionController";
        break;
    case BRVSetupPageTypeVoiceAssistant:
        name = "BRVVokkaOptinViewController";
        break;
    case BRVSetupPageTypeDiagnostics:
        name = "BRVDiagnosticsOptinViewController";
        break;
    case BRVSetupPageTypeLocation:
        name = "BRVLocationOptinViewController";
        break;
    case BRVSetupPageTypeFinished:
        name = "BRVSetupFinishedViewController";
        break;
    case BRVSetupPageTypeAccountSignIn:
        name = "BRVVellorLoginViewController";
        break;
    // Codes 8, 9 and 13 to 17 all land here, so the separate passcode and unlock codes come back
    // as the passcode choice page.
    default:
        name = "BRVPasscodeChoiceViewController";
        break;
    }
    PAIRING_LOG_WARNING("########### Class %s -- %d", name.c_str(), static_cast<int>(type));
    return name;
}
