/*
 * Shows the activity pane, with rows taken from a list file and the activity glance put in front
 * when there is one. The stored update frequency is worded by a static method of the
 * progress-update page, so this pane needs no instance of that page and no copy of its default.
 */
#include "plugins/Gillmoor/HPRFGillmoorController.h"

#include "platform/foundation/BundleClassFactory.h"
#include "plugins/Gillmoor/HPRFHealthAppsProgressUpdatesSettingsController.h"

using namespace vyra;

// The header's extern declarations give these constants external linkage; without that include,
// const objects would be local to this file. The progress-update page has its own literals for the
// same names, so a change is needed in both places.
const char* const HPRFWistoriaDomain = "com.quelm.vesklifestyle";
const char* const HPRFWistoriaProgressUpdateFrequencyKey = "ProgressUpdateFrequency";
const char* const HPRFWistoriaProgressUpdateFreqNoneID = "ZERO_HOURS_ID";
const char* const HPRFWistoriaProgressUpdateFreqFourHoursID = "FOUR_HOURS_ID";
const char* const HPRFWistoriaProgressUpdateFreqSixHoursID = "SIX_HOURS_ID";
const char* const HPRFWistoriaProgressUpdateFreqEightHoursID = "EIGHT_HOURS_ID";
const char* const HPRFWistoriaProgressUpdateGroupID = "PROGRESS_UPDATE_GROUP_ID";

const MethodTable& HPRFGillmoorController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("HPRFGillmoorController", &CompanionPaneController::classMethodTable());
        // No code here puts this getter on a row; the rows come from the list file, so a new
        // selector name must be matched there.
        t.add("getProgressUpdateFrequency:", &HPRFGillmoorController::getProgressUpdateFrequency);
        return t;
    }();
    return table;
}

std::string HPRFGillmoorController::localizedPaneTitle() const
{
    return localizedString("PANE_TITLE", "Gillmoor");
}

std::string HPRFGillmoorController::applicationBundleIdentifier() const
{
    auto resources = bundle();
    return resources ? resources->bundleIdentifier() : std::string();
}

SpecifierList HPRFGillmoorController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto rows = loadSpecifiersFromListFile("Gillmoor");
    setTitle(localizedPaneTitle());
    if (auto glance = glanceSpecifierForIdentifier("com.quelm.QKActivityGlance"))
        rows.insert(rows.begin(), glance);
    setCachedSpecifiers(rows);
    return rows;
}

Value HPRFGillmoorController::getProgressUpdateFrequency(Specifier&)
{
    auto resources = bundle();
    // The wording needs the bundle's strings, so without a bundle the row gets an empty value.
    if (!resources)
        return {};
    return HPRFHealthAppsProgressUpdatesSettingsController::progressUpdateFrequency(*resources);
}

VYRA_BUNDLE_CLASSES(
    VYRA_BUNDLE_CLASS(HPRFGillmoorController), VYRA_BUNDLE_CLASS(HPRFHealthAppsProgressUpdatesSettingsController));
