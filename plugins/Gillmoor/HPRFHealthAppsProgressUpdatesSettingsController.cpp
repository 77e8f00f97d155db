/*
 * Lets the user pick the interval between progress updates, kept as seconds in a watch preference
 * domain. Building the rows also reads the stored seconds, sets the footer and leaves the value to
 * tick in m_checkedSeconds for the getter. Choices are written by the row-selection handler
 * instead of a setter, and it then reloads the rows so that tick and footer follow the new value.
 * The static progressUpdateFrequency() reads the domain by itself, which lets the parent pane show
 * the choice without this page being open.
 */
#include "plugins/Gillmoor/HPRFHealthAppsProgressUpdatesSettingsController.h"

#include "platform/foundation/FormattedText.h"
#include "platform/ui/TableView.h"

#include <map>

using namespace vyra;

namespace {

constexpr const char* kDomain = "com.quelm.vesklifestyle";
constexpr const char* kKey = "ProgressUpdateFrequency";
constexpr const char* kTable = "ProgressUpdateFrequency";
// Four hours, used when the key is absent. Zero cannot mean absent, because it is the stored form
// of the "none" choice.
constexpr int64_t kDefaultSeconds = 14400;

// Ties row identifiers to the seconds they store, for naming the rows and for handling taps. A new
// interval must also be added to the condition in specifiers(), or its row would never be ticked.
const std::map<std::string, int64_t, std::less<>>& secondsByRow()
{
    static const std::map<std::string, int64_t, std::less<>> rows = {
        { "ZERO_HOURS_ID", 0 },
        { "FOUR_HOURS_ID", 14400 },
        { "SIX_HOURS_ID", 21600 },
        { "EIGHT_HOURS_ID", 28800 },
    };
    return rows;
}

std::string everyHoursText(const ResourceBundle& bundle, int64_t hours)
{
    return formatText(bundle.localizedStringForKey("PROGRESS_UPDATE_%@", {}, kTable), { localizedIntegerText(hours) });
}

}

HPRFHealthAppsProgressUpdatesSettingsController::HPRFHealthAppsProgressUpdatesSettingsController()
    : m_syncManager(WatchPrefsSyncManager::create())
{
}

const MethodTable& HPRFHealthAppsProgressUpdatesSettingsController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("HPRFHealthAppsProgressUpdatesSettingsController", &CompanionPaneController::classMethodTable());
        t.add("checkedProgressUpdateFrequency:",
            &HPRFHealthAppsProgressUpdatesSettingsController::checkedProgressUpdateFrequency);
        return t;
    }();
    return table;
}

std::string HPRFHealthAppsProgressUpdatesSettingsController::progressUpdateFrequency(const ResourceBundle& bundle)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    // Tells a missing key from a stored 0: the first becomes 14400 and reads as every 4 hours, the
    // second gives the "none" text.
    bool exists = false;
    int64_t seconds = accessor->integerForKey(kKey, &exists);
    if (!exists)
        seconds = kDefaultSeconds;
    if (seconds == 0)
        return bundle.localizedStringForKey("PROGRESS_UPDATE_NONE", {}, kTable);
    // Whole hours only: 21600 gives 6, and a value between two hours is rounded down.
    return everyHoursText(bundle, seconds / 3600);
}

std::string HPRFHealthAppsProgressUpdatesSettingsController::localizedPaneTitle() const
{
    return localizedString("PROGRESS_UPDATE_PANE_TITLE", kTable);
}

std::string HPRFHealthAppsProgressUpdatesSettingsController::applicationBundleIdentifier() const
{
    auto resources = bundle();
    return resources ? resources->bundleIdentifier() : std::string();
}

const WatchPrefsDomainAccessorPtr& HPRFHealthAppsProgressUpdatesSettingsController::domainAccessor()
{
    // Created on first use and then kept, so reads and writes of this page share one accessor.
    if (!m_domainAccessor)
        m_domainAccessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    return m_domainAccessor;
}

SpecifierList HPRFHealthAppsProgressUpdatesSettingsController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto rows = loadSpecifiersFromListFile(kTable);
    auto resources = bundle();
    for (auto& row : rows) {
        auto it = secondsByRow().find(row->identifier());
        // Rows without an interval, such as the group, keep the name from the list file. So do all
        // rows when there is no bundle to take the text from.
        if (it == secondsByRow().end() || !resources)
            continue;
        row->setName(it->second == 0 ? localizedString("PROGRESS_UPDATE_NONE", kTable)
                                     : everyHoursText(*resources, it->second / 3600));
    }

    (void)domainAccessor()->synchronize();
    bool exists = false;
    int64_t seconds = domainAccessor()->integerForKey(kKey, &exists);
    if (!exists)
        seconds = kDefaultSeconds;
    // A value written elsewhere that no row offers ticks no row and keeps the group without a footer.
    std::string footer;
    // Cleared first, so that a tick from an earlier build does not remain when the stored value
    // matches no row.
    m_checkedSeconds = Value();
    if (seconds == 0) {
        m_checkedSeconds = Value(int64_t(0));
        footer = localizedString("PROGRESS_UPDATE_GROUP_FOOTER_NONE", kTable);
    } else if (seconds == 14400 || seconds == 21600 || seconds == 28800) {
        // For 28800 the third row with an interval in hours is ticked and the footer is filled
        // with 8.
        m_checkedSeconds = Value(seconds);
        footer = formatText(
            localizedString("PROGRESS_UPDATE_GROUP_FOOTER_FORMAT", kTable), { std::to_string(seconds / 3600) });
    }
    for (auto& row : rows) {
        if (row->identifier() == "PROGRESS_UPDATE_GROUP_ID")
            row->setFooterText(footer);
    }
    setTitle(localizedPaneTitle());
    setCachedSpecifiers(rows);
    return rows;
}

Value HPRFHealthAppsProgressUpdatesSettingsController::checkedProgressUpdateFrequency(Specifier&)
{
    return m_checkedSeconds;
}

void HPRFHealthAppsProgressUpdatesSettingsController::tableViewDidSelectRowAtIndexPath(
    TableView& table, const IndexPath& indexPath)
{
    if (auto row = specifierAtIndexPath(indexPath)) {
        auto it = secondsByRow().find(row->identifier());
        // Rows that stand for no interval store nothing. For the others the value is written and
        // synchronized before the sync manager is told which key changed, so that the sync has the
        // new number to work with.
        if (it != secondsByRow().end()) {
            (void)domainAccessor()->setIntegerForKey(it->second, kKey);
            (void)domainAccessor()->synchronize();
            (void)m_syncManager->synchronizeVeskDomain(kDomain, { kKey });
            // Rebuilding reads the value just written, which is why it comes after the writes; the
            // parent's row is then refreshed to show the same interval.
            reloadSpecifiers();
            if (auto parent = std::dynamic_pointer_cast<ListController>(parentController()))
                parent->reloadSpecifier(specifier());
        }
    }
    // The base class gets the selection in every case, whether or not the row stored a value.
    CompanionPaneController::tableViewDidSelectRowAtIndexPath(table, indexPath);
}
