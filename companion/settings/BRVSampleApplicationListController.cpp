/*
 * Adds a switch and a link list to a companion pane and keeps their values in one preferences
 * domain. The rows name their getters and setters as strings, which the method table maps to the
 * methods here. Reads go straight to the domain, while writes pass through store(), which also
 * synchronizes and logs failures. Changing the switch additionally brings up an alert.
 */
#include "companion/settings/BRVSampleApplicationListController.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ClassRegistry.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVSampleApplicationListController);

namespace {

std::shared_ptr<PrefsDomainStore> sampleDomain()
{
    return PrefsDomainStore::forDomain(BRVSampleApplicationListController::kDomain);
}

// Synchronizes only after the value was set, so the single warning reports whichever step failed
// first. Callers get no result, and a failed write is visible in the log alone.
void store(const Value& value, const char* key)
{
    auto domain = sampleDomain();
    Status written = domain->setObjectForKey(value, key);
    if (written.ok())
        written = domain->synchronize();
    if (!written.ok())
        PAIRING_LOG_WARNING("Could not store %s: %s", key, written.error().description().c_str());
}

}

const MethodTable& BRVSampleApplicationListController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVSampleApplicationListController", &CompanionPaneController::classMethodTable());
        t.add("awesomeFeatureEnabled:", &BRVSampleApplicationListController::awesomeFeatureEnabled);
        t.add("setAwesomeFeatureEnabled:specifier:", &BRVSampleApplicationListController::setAwesomeFeatureEnabled);
        t.add("linkListSelection:", &BRVSampleApplicationListController::linkListSelection);
        t.add("setLinkListSelection:specifier:", &BRVSampleApplicationListController::setLinkListSelection);
        return t;
    }();
    return table;
}

std::string BRVSampleApplicationListController::localizedMirroringDetailFooter()
{
    return localizedString("• Defaults Favorites List\n• Display Order: Default\n• Alerts: Yes", "Localizable");
}

// Returns two groups in display order: a header with the switch, then an untitled group with the
// link list and its footer. The setter and getter strings must equal the keys in
// classMethodTable().
SpecifierList BRVSampleApplicationListController::applicationGroupSpecifiers()
{
    auto self = std::static_pointer_cast<BRVSampleApplicationListController>(shared_from_this());
    auto header = Specifier::groupSpecifier(localizedString("Settings My Subclass Adds...", "Localizable"));
    auto feature = Specifier::create(localizedString("Feature", "Localizable"), self,
        "setAwesomeFeatureEnabled:specifier:", "awesomeFeatureEnabled:", {}, CellType::Switch);
    auto linkGroup = Specifier::emptyGroupSpecifier();
    linkGroup->setFooterText(localizedString("Link lists are a commons Settings UI convention", "Localizable"));
    auto japan = Specifier::create(localizedString("Japan", "Localizable"), self,
        "setLinkListSelection:specifier:", "linkListSelection:", {}, CellType::LinkList);
    std::vector<std::string> titles;
    for (const char* island : { "Hokkaido", "Honshu", "Shikoku", "Kyushu", "Okinawa" })
        titles.push_back(localizedString(island, "Localizable"));
    // Values and titles are matched by position, so both lists need the same length and order. For
    // example, choosing Honshu, the second title, stores 10, and Kyushu, the fourth, stores 1000.
    japan->setValuesAndTitles(
        { Value(int64_t(1)), Value(int64_t(10)), Value(int64_t(100)), Value(int64_t(1000)), Value(int64_t(10000)) },
        titles);
    return { header, feature, linkGroup, japan };
}

Value BRVSampleApplicationListController::awesomeFeatureEnabled(Specifier&)
{
    return sampleDomain()->objectForKey(kFeatureKey);
}

// The alert follows the write whether or not it succeeded, since store() does not report back. Its
// one button just closes it.
void BRVSampleApplicationListController::setAwesomeFeatureEnabled(const Value& value, Specifier&)
{
    store(value, kFeatureKey);
    auto alert = AlertController::create("Bridge called your method!", "", AlertControllerStyle::Alert);
    alert->addAction(AlertAction::create("Okay", AlertActionStyle::Cancel, [](AlertAction&) {}));
    presentViewController(alert, true);
}

Value BRVSampleApplicationListController::linkListSelection(Specifier&)
{
    Value stored = sampleDomain()->objectForKey(kLinkListKey);
    // With nothing stored the selection falls back to 1, the value paired with Hokkaido, so the
    // list starts with a valid choice. Nothing is written until the user picks an entry.
    return stored.isNull() ? Value(int64_t(1)) : stored;
}

void BRVSampleApplicationListController::setLinkListSelection(const Value& value, Specifier&)
{
    store(value, kLinkListKey);
}
