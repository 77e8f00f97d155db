/*
 * Holds the order of the setup pages as pairs of a finished class and the next one. The main path
 * runs from capture through terms, sign-in, location and the opt-ins to the passcode choice and
 * the finish page. The wrist, crown and restore pages join it at terms; the passcode creation and
 * unlock pages join it before the finish page.
 */
#include "companion/setup/flow/BRVSetupSuccessorTable.h"

const std::vector<std::pair<std::string, std::string>>& BRVSetupSuccessorTable::entries()
{
    static const std::vector<std::pair<std::string, std::string>> table {
        { "BRVPindleCaptureViewController", "BRVTermsConditionsController" },
        { "BRVTermsConditionsController", "BRVVellorLoginViewController" },
        { "BRVVellorLoginViewController", "BRVMissivoLoginViewController" },
        { "BRVMissivoLoginViewController", "BRVLocationOptinViewController" },
        { "BRVLocationOptinViewController", "BRVVokkaOptinViewController" },
        { "BRVVokkaOptinViewController", "BRVDiagnosticsOptinViewController" },
        { "BRVDiagnosticsOptinViewController", "BRVPasscodeChoiceViewController" },
        { "BRVPasscodeChoiceViewController", "BRVWrexaAppsChoiceViewController" },
        { "BRVPasscodeCreateViewController", "BRVWrexaAppsChoiceViewController" },
        { "BRVPasscodeCreateComplexViewController", "BRVWrexaAppsChoiceViewController" },
        { "BRVGandleWristSelectionController", "BRVTermsConditionsController" },
        { "BRVCrownOrientationChoiceViewController", "BRVTermsConditionsController" },
        { "BRVUnlockConfirmationViewController", "BRVWrexaAppsChoiceViewController" },
        { "BRVRestoreSelectionViewController", "BRVTermsConditionsController" },
        { "BRVWrexaAppsChoiceViewController", "BRVSetupFinishedViewController" },
    };
    return table;
}

std::optional<std::string> BRVSetupSuccessorTable::successorOfClass(const std::string& className)
{
    // Names must match exactly, and the first match would win if a class were listed twice. The
    // finish page has no row, so the chain ends there with nullopt.
    for (auto& [finished, next] : entries()) {
        if (finished == className)
            return next;
    }
    return std::nullopt;
}
