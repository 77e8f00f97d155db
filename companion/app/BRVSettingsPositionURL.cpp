/*
 * Writes the shown stack of settings panes as a text position into the standard preferences, and
 * turns such a text, or a URL of the same form, back into panes. generateURL does the writing;
 * restoreAtLaunch and restoreOnEnterForeground judge the saved position by its age and let a
 * pending software-update jump go first. processURL does the navigation: it reuses the part of the
 * pane stack that already matches and hands the rest to performURLHandling. Pane identifiers and
 * scroll offsets travel together as "identifier#offset" pairs, one for the root row and one per
 * path item.
 */
#include "companion/app/BRVSettingsPositionURL.h"

#include "companion/app/BRVFlags.h"
#include "companion/app/BRVPreferencesAppController.h"
#include "companion/settings/BRVPreferencesRootController.h"
#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/SettingsController.h"
#include "platform/ui/StoreApplicationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "platform/watch/PairingSupportKit.h"

#include <cctype>
#include <cstdio>
#include <cstring>

using namespace vyra;

namespace {

constexpr const char* kURLDictionaryKey = "URLDictionary";
// The position of the root list with no row's pane shown: it names no pane, so it restores nothing.
constexpr const char* kRootListPosition = "root=";

// The text after the scheme's colon, or the whole text when it has no scheme.
std::string resourceSpecifier(const std::string& url)
{
    auto colon = url.find(':');
    if (colon == std::string::npos)
        return url;
    // A scheme is letters, digits, "+", "-" and "."; anything else before the colon belongs to the text.
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        // "root=a:b" stops at the "=" and comes back whole, while "x:root=a" gives "root=a".
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return url;
    }
    return url.substr(colon + 1);
}

std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        // Empty pieces are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty
        // piece, so the result has at least one element.
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

std::string joinPath(const std::vector<std::string>& items)
{
    std::string path;
    for (const auto& item : items)
        path += (path.empty() ? "" : "/") + item;
    return path;
}

std::string specifierIdentifier(const std::shared_ptr<ViewController>& pane)
{
    // The cast yields null for a null pane as well as for one of another class, so both give an
    // empty identifier, as does a settings pane without a row.
    auto settings = std::dynamic_pointer_cast<SettingsController>(pane);
    auto row = settings ? settings->specifier() : nullptr;
    return row ? row->identifier() : std::string();
}

bool canBeShownFromSuspendedState(const std::shared_ptr<ViewController>& pane)
{
    auto settings = std::dynamic_pointer_cast<SettingsController>(pane);
    return settings && settings->canBeShownFromSuspendedState();
}

// Phones show one column; the settings host then resets to its root on every return.
bool runsOnPhone()
{
    return DeviceInfo::deviceClass() == DeviceInfo::kDefaultDeviceClass;
}

double offsetOf(const std::shared_ptr<ViewController>& pane)
{
    auto scrolling = std::dynamic_pointer_cast<ScrollOffsetRestoring>(pane);
    return scrolling ? scrolling->verticalContentOffset() : 0;
}

}

BRVSettingsPositionURL::BRVSettingsPositionURL(BRVPreferencesAppController& app)
    : m_app(app)
{
}

// MARK: Text forms

Dictionary BRVSettingsPositionURL::keyValueDictionaryForURL(const std::string& url)
{
    Dictionary dictionary;
    for (const auto& piece : splitAt(resourceSpecifier(url), '&')) {
        auto parts = splitAt(piece, '=');
        // Pieces with no "=" or with more than one are dropped, as are values that cannot be
        // unescaped. "root=" still counts, with an empty value, and a repeated key keeps its last
        // value.
        if (parts.size() != 2)
            continue;
        auto value = percentUnescaped(parts[1]);
        if (!value)
            continue;
        dictionary[parts[0]] = Value(std::move(*value));
    }
    return dictionary;
}

std::string BRVSettingsPositionURL::getLaunchedByValueForURL(const std::string& url)
{
    static constexpr std::string_view kMarker = "launchedBy=";
    std::string specifier = resourceSpecifier(url);
    // The value runs from the last marker to the end of the text, so it compares equal to a plain
    // name only when launchedBy is the final parameter. Without a marker the whole specifier is
    // returned.
    size_t at = specifier.rfind(kMarker);
    return at == std::string::npos ? specifier : specifier.substr(at + kMarker.size());
}

std::optional<std::string> BRVSettingsPositionURL::urlForActivity(const UserActivity& activity)
{
    if (activity.activityType == kWalletProvisioningActivityType)
        return std::string(kWalletProvisioningURL);
    return std::nullopt;
}

bool BRVSettingsPositionURL::isPositionURL(const std::string& url)
{
    auto colon = url.find(':');
    // This also rejects a text without a colon, since npos cannot equal the scheme's length. Only
    // the URL's side is lower-cased below, so kScheme itself has to be in lower case.
    if (colon != std::strlen(kScheme))
        return false;
    for (size_t i = 0; i < colon; ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i])
            return false;
    }
    return true;
}

std::string BRVSettingsPositionURL::escapedObjectOffsetPair(const std::string& identifier, double offset)
{
    char text[48];
    // Offsets are rounded to whole points: 120.4 is written as "#120".
    std::snprintf(text, sizeof text, "#%0.0f", offset);
    return percentEscaped(identifier) + percentEscaped(text);
}

std::vector<std::string> BRVSettingsPositionURL::pathItemsForURL(const std::string& url)
{
    std::string raw;
    for (const auto& piece : splitAt(resourceSpecifier(url), '&')) {
        auto parts = splitAt(piece, '=');
        // Keeps the value escaped: it is split at "/" first and unescaped item by item, so an
        // escaped slash inside an identifier does not break it in two. A later usable path
        // replaces an earlier one, matching keyValueDictionaryForURL.
        if (parts.size() == 2 && parts[0] == "path" && percentUnescaped(parts[1]))
            raw = parts[1];
    }
    std::vector<std::string> items;
    if (raw.empty())
        return items;
    for (const auto& item : splitAt(raw, '/')) {
        if (auto unescaped = percentUnescaped(item); unescaped && !unescaped->empty())
            items.push_back(std::move(*unescaped));
    }
    return items;
}

// MARK: Writing

void BRVSettingsPositionURL::generateURL()
{
    // Builds the text from the root row's pane downwards. With General at offset 0 and About below
    // it at offset 120, the position before escaping is "root=General#0&path=About#120".
    auto navigation = m_app.settingsPaneNavigationController();
    auto rootList = m_app.rootListController();
    if (!navigation || !rootList)
        return;
    auto panes = m_app.settingsPanes();
    auto top = panes.empty() ? nullptr : panes.back();
    if (top && !canBeShownFromSuspendedState(top)) {
        // The pane is not kept: the position names the root row alone.
        navigation->popRecursivelyToRootController();
        // The pop changed the stack, so the panes are read again; the old list would still name
        // the dropped ones.
        panes = m_app.settingsPanes();
    }

    std::string text = kRootListPosition;
    if (!panes.empty())
        // The root row's pane with its own offset, as each pane below it.
        text += escapedObjectOffsetPair(specifierIdentifier(rootList->categoryController()), offsetOf(panes.front()));
    for (size_t i = 1; i < panes.size(); ++i) {
        auto settings = std::dynamic_pointer_cast<SettingsController>(panes[i]);
        auto row = settings ? settings->specifier() : nullptr;
        if (!row)
            continue;
        std::string identifier = row->identifier();
        // A row with no identifier property gets the one about to be written, so the row and the
        // saved text agree on the name.
        if (row->property(SpecifierKey::kIdentifier).isNull())
            row->setIdentifier(identifier);
        // The path ends at the first pane that cannot come back after suspension, because the
        // panes below it could not be reached without it.
        if (!settings->canBeShownFromSuspendedState())
            break;
        text += (i == 1 ? "&path=" : "/") + escapedObjectOffsetPair(identifier, offsetOf(panes[i]));
    }

    auto defaults = PrefsDomainStore::standard();
    auto now = static_cast<int64_t>(Clock::currentDate().unixTime());
    // Updated on each call, while the stored time stamp changes only together with the text.
    // restoreOnEnterForeground therefore prefers this value; the stored one may date from an
    // earlier trip.
    m_positionTime = now;
    // Trip after trip from the same pane the stored position stays as it is: no write, no sync.
    if (defaults->stringForKey(kPreferencePositionKey) != text) {
        // Both keys in one write, one sync.
        (void)defaults->setObjectsForKeys(
            { { kPreferencePositionTimeStampKey, Value(now) }, { kPreferencePositionKey, Value(text) } });
    }
    (void)defaults->synchronize();
}

void BRVSettingsPositionURL::clearPosition()
{
    // Only the position is overwritten. The time stamp stays, so positionAge still counts from the
    // last write by generateURL.
    auto defaults = PrefsDomainStore::standard();
    (void)defaults->setObjectForKey(Value(""), kPreferencePositionKey);
    (void)defaults->synchronize();
}

std::optional<double> BRVSettingsPositionURL::positionAge() const
{
    // No stamp gives no age at all, and the two restore methods treat that as "not too old" rather
    // than as expired.
    Value stamp = PrefsDomainStore::standard()->objectForKey(kPreferencePositionTimeStampKey);
    if (stamp.isNull())
        return std::nullopt;
    return Clock::currentDate().unixTime() - static_cast<double>(stamp.toInteger());
}

// MARK: Reading

void BRVSettingsPositionURL::restoreAtLaunch(const Dictionary& launchOptions)
{
    auto defaults = PrefsDomainStore::standard();
    // Registered before the first read below, so the limit, stamp and position have values to fall
    // back on.
    defaults->registerDefaults({ { kPreferenceTimeoutLimitKey, Value(static_cast<int64_t>(kDefaultTimeoutLimit)) },
        { kPreferencePositionTimeStampKey, Value(int64_t(0)) }, { kPreferencePositionKey, Value(kDefaultPosition) } });
    (void)defaults->synchronize();
    m_timeoutLimit = defaults->doubleForKey(kPreferenceTimeoutLimitKey);
    auto age = positionAge();

    // A URL of the launch arrives through the open-URL callback.
    if (launchOptions.find(kApplicationLaunchOptionsURLKey) != launchOptions.end())
        return;
    // Asked only after the launch-URL check, because oneTimeJumpURL records the jump as done when
    // it returns one; asking earlier would use it up on a launch that goes elsewhere.
    if (auto jump = oneTimeJumpURL()) {
        processURL(*jump);
        return;
    }
    // With a limit of 600, an age of 599 restores the position and 600 does not. A zero or
    // negative age, as after the clock was set back, restores nothing either.
    if (!age || (static_cast<float>(*age) < m_timeoutLimit && static_cast<float>(*age) > 0))
        processURL(defaults->stringForKey(kPreferencePositionKey).value_or(kDefaultPosition));
}

void BRVSettingsPositionURL::selectWatchTab()
{
    auto store = m_app.storeApplicationController();
    auto item = store ? store->tabBarItemWithIdentifier(kBRVMyWatchTabIdentifier) : nullptr;
    // A missing store shell also ends here, since the item is then null; past this point store can
    // be used.
    if (!item)
        return;
    if (auto tabs = store->rootViewController())
        tabs->setSelectedViewController(item->rootViewController());
}

void BRVSettingsPositionURL::processURL(const std::string& url, bool animated, bool)
{
    if (getLaunchedByValueForURL(url) == kLaunchedByVeskRegistry) {
        PAIRING_LOG_WARNING("########### Launched by VeskRegistry!");
        m_app.setLaunchedByVeskRegistry(true);
    }
    Dictionary dictionary = keyValueDictionaryForURL(url);
    // The dictionary holds the values unescaped once, which is how they were written.
    auto rootPair = ObjectOffsetPair::split(Value(dictionary)["root"].toString());
    const std::string& object = rootPair.object;

    // The tab comes forward even when the URL names no root row, as for a link that only opens the
    // app.
    selectWatchTab();
    if (object.empty())
        return;

    auto settingsController = m_app.settingsController();
    auto rootList = m_app.rootListController();
    auto navigation = m_app.settingsPaneNavigationController();
    if (!settingsController || !rootList || !navigation)
        return;
    // A controller presented over the settings would cover the panes about to change, so it goes
    // first and without animation.
    if (settingsController->presentedViewController())
        settingsController->dismissViewController(false);

    auto row = rootList->specifierForID(object);
    std::optional<IndexPath> indexPath = row ? rootList->indexPathForSpecifier(row) : std::nullopt;
    // A row found through its bundle leaves indexPath empty, and the steps below that select a
    // table row are then left out.
    if (!row)
        row = rootList->specifierForBundle(object);

    // An object starting with "ROOT" addresses the root list itself, with the offset part naming
    // the row to scroll to. If the list is not on top, the target is only noted on it. The method
    // then goes on, and usually ends at the row check below when no row has that name.
    if (object.rfind("ROOT", 0) == 0) {
        navigation->popRecursivelyToRootController();
        auto listNavigation = rootList->navigationController();
        if (listNavigation && listNavigation->topViewController() == rootList)
            rootList->scrollToSpecifierID(rootPair.offsetItem);
        else
            rootList->setDesiredScrollTargetSpecifierID(rootPair.offsetItem);
    }

    // A disabled row stops the navigation here, but the tab change, the dismissal and a ROOT pop
    // have already taken effect.
    if (!row || !row->enabled())
        return;

    auto items = pathItemsForURL(url);
    auto current = currentSpecifierIDPath();
    // Drops the root row's identifier so that current[i] and items[i] stand for the same depth.
    if (!current.empty())
        current.erase(current.begin());
    std::vector<std::string> matched;
    auto remaining = items;
    std::shared_ptr<ViewController> pane;
    auto category = rootList->categoryController();
    // Finds how much of the wanted path is already on screen. With General/About/Legal shown and
    // General/About/Version wanted, matched becomes General and About, and remaining is left with
    // Version.
    if (category && specifierIdentifier(category) == row->identifier()) {
        matched.push_back(row->identifier());
        for (size_t i = 0; i < items.size(); ++i) {
            // Only the identifier is compared, so "About#120" matches a shown About pane at
            // whatever offset it has.
            auto item = ObjectOffsetPair::split(items[i]);
            if (item.object.empty() || i >= current.size() || item.object != current[i])
                break;
            matched.push_back(item.object);
            remaining.erase(remaining.begin());
        }
        pane = category;
    } else {
        pane = rootList->controllerForSpecifier(row);
    }

    bool deferred = rootList->shouldDeferPushForSpecifierID(object);
    if (!deferred) {
        // With at most the root row matching there is no deeper pane to keep, so the stack is
        // emptied and built again from the root row's pane.
        if (matched.size() <= 1) {
            m_app.clearSettingsPanes();
        } else {
            const auto& stack = navigation->viewControllers();
            // Searched from the top, so an identifier that occurs twice on the stack leads to the
            // deepest pane.
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                if (specifierIdentifier(*it) != matched.back())
                    continue;
                // The pop is animated only when it is the last step; with items remaining, further
                // panes follow it.
                if (*it != navigation->topViewController())
                    navigation->popToViewController(*it, animated && remaining.empty());
                pane = *it;
                if (auto settings = std::dynamic_pointer_cast<SettingsController>(pane))
                    row = settings->specifier();
                break;
            }
        }
    }

    // Stored before a deferred selection runs below: that branch does not call performURLHandling,
    // so the row itself carries the URL's values. The row's copy is taken before "animate" is
    // added.
    row->setProperty(kURLDictionaryKey, Value(dictionary));
    auto listTable = rootList->table();
    if (indexPath)
        listTable->selectRowAtIndexPath(*indexPath, false, TableViewScrollPosition::None);
    dictionary["animate"] = Value(animated);

    if (deferred) {
        // For a deferred push the list returns to its own root, and the row is then chosen through
        // the table's selection handler, as a tap would do.
        if (auto listNavigation = rootList->navigationController())
            listNavigation->popToRootViewControllerAnimated(false);
        if (indexPath)
            rootList->tableViewDidSelectRowAtIndexPath(*listTable, *indexPath);
    } else if (matched.size() <= 1) {
        if (!pane)
            return;
        if (auto settings = std::dynamic_pointer_cast<SettingsController>(pane)) {
            // The pane is tied to its parent, root controller and row before it is shown or asked
            // to handle the URL, since both steps may rely on them.
            settings->setParentController(rootList);
            settings->setRootController(settingsController);
            settings->setSpecifier(row);
        }
        setOffsetForControllerFromObjectPair(*pane, rootPair);
        performURLHandling(*rootList, pane, dictionary, items, true);
    } else if (!remaining.empty()) {
        // The matched panes are already on the stack, so only the rest of the path is passed on,
        // and needsPush is false. With nothing remaining, just the offsets below are applied.
        Dictionary rest = dictionary;
        rest["path"] = Value(joinPath(remaining));
        performURLHandling(*rootList, pane, rest, remaining, false);
    }
    // Has to come after the pushes, because it looks the panes up in the stack as it now stands.
    applyPathOffsets(items);
}

void BRVSettingsPositionURL::setOffsetForControllerFromObjectPair(ViewController& pane, const ObjectOffsetPair& pair)
{
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "########### %s#%s %s", pair.object.c_str(),
        pair.offsetItem.c_str(), pane.className().c_str());
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "########### offsetValue %f %f %s", pair.offsetValue,
        pair.offsetValue, pair.offsetItem.c_str());
    // Panes that cannot restore a scroll offset are left alone. For the others a numeric offset
    // goes before a row name, and an empty offset changes nothing.
    auto* scrolling = dynamic_cast<ScrollOffsetRestoring*>(&pane);
    if (!scrolling)
        return;
    SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "########### A");
    // The page shows the offset it was left at; an item that names a row brings that row into view.
    if (pair.offsetIsNumber) {
        SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "########### B");
        scrolling->setDesiredVerticalContentOffset(pair.offsetValue);
    } else if (!pair.offsetItem.empty()) {
        SystemConsoleLog::logf(LogLevel::Notice, "Bridge", "########### C");
        scrolling->setDesiredScrollTargetSpecifierID(pair.offsetItem);
    }
}

void BRVSettingsPositionURL::applyPathOffsets(const std::vector<std::string>& items)
{
    // Each pane the position names below the root row's takes its own recorded offset.
    auto panes = m_app.settingsPanes();
    // panes[0] belongs to the root row, so items[i] goes with panes[i + 1]. Two items over three
    // panes fill panes[1] and panes[2].
    for (size_t i = 0; i < items.size() && i + 1 < panes.size(); ++i) {
        auto item = ObjectOffsetPair::split(items[i]);
        // The first item without an offset, or whose pane is not the one shown at that depth, ends
        // the walk; deeper panes keep their own offsets.
        if (item.offsetItem.empty() || specifierIdentifier(panes[i + 1]) != item.object)
            break;
        setOffsetForControllerFromObjectPair(*panes[i + 1], item);
    }
}

void BRVSettingsPositionURL::performURLHandling(BRVSettingsListController& rootList,
    const std::shared_ptr<ViewController>& pane, Dictionary dictionary, const std::vector<std::string>& items,
    bool needsPush)
{
    // The dictionary is a copy, so the "controllers" entry added below does not reach the caller.
    // The flags are taken from it before that change.
    Value description(dictionary);
    bool animate = description["animate"].toBool();
    bool fromSearch = description["fromSearch"].toBool();
    auto settings = std::dynamic_pointer_cast<SettingsController>(pane);

    bool skip = false;
    bool pushAnimated = false;
    if (settings && !items.empty()) {
        auto first = ObjectOffsetPair::split(items.front());
        if (!first.object.empty()) {
            // The pane may refuse the first path item by answering false; no answer counts as
            // consent.
            if (auto answer = settings->prepareHandlingURLForSpecifierID(first.object, dictionary, pushAnimated))
                skip = !*answer;
        }
    }
    bool nothingToPush = needsPush && ((skip && pushAnimated) || items.empty());
    // For an animated link from search, panes are gathered under "controllers" instead of the
    // first one being shown here. A phone does so from one path item on; a two-column device needs
    // two, so a single item there still goes through showAsCategory.
    bool collect = animate && fromSearch && !nothingToPush && (runsOnPhone() || items.size() > 1);
    if (collect)
        dictionary["controllers"] = needsPush ? Value(Array { Value(pane->className()) }) : Value(Array {});

    // The switch covers animations in the whole app, so it is changed only around the two calls
    // that move panes.
    View::setAnimationsEnabled(animate);
    if (needsPush && !collect)
        rootList.showAsCategory(pane);
    if (!skip && settings)
        settings->handleURL(dictionary);
    // Turned on again whatever animate was; left off, later transitions elsewhere would stop
    // animating.
    View::setAnimationsEnabled(true);
}

std::vector<std::string> BRVSettingsPositionURL::currentSpecifierIDPath() const
{
    std::vector<std::string> path;
    for (const auto& pane : m_app.settingsPanes()) {
        std::string identifier = specifierIdentifier(pane);
        // Ends at the first pane without an identifier, so the result is an unbroken path from the
        // root row and its indexes still match the pane depths.
        if (identifier.empty())
            break;
        path.push_back(identifier);
    }
    return path;
}

std::optional<std::string> BRVSettingsPositionURL::oneTimeJumpURL()
{
    auto domain = m_app.perPindleBridgeDomain();
    // Syncs first so that the jump flag is read in its current state.
    if (domain)
        (void)domain->synchronize();
    bool jumped = domain && domain->boolForKey(kBadgedForSoftwareUpdateJumpOnceKey);
    // Gives one jump per available update. The first call sets the flag and returns the URL, and
    // later calls return nothing while the update is still there. Once no update is available the
    // flag is removed, which arms the next one. Calling this method therefore has an effect, and a
    // returned URL must be used.
    if (BRVPreferencesAppController::hasUpdateAvailable()) {
        // Without the watch's domain the jump could not be recorded and would repeat on each
        // return, so none is made.
        if (jumped || !domain)
            return std::nullopt;
        (void)domain->setBoolForKey(true, kBadgedForSoftwareUpdateJumpOnceKey);
        (void)domain->synchronize();
        return std::string(kSoftwareUpdateJumpURL);
    }
    if (domain) {
        (void)domain->removeObjectForKey(kBadgedForSoftwareUpdateJumpOnceKey);
        (void)domain->synchronize();
    }
    return std::nullopt;
}

// MARK: Foreground

void BRVSettingsPositionURL::restoreOnEnterForeground()
{
    PAIRING_LOG_ERROR("########### %d %s", __LINE__, "applicationWillEnterForeground:");
    // All four conditions together mean that setup has not been done and nothing is in progress,
    // so there are no settings panes to restore.
    if (!m_app.isHoldingBackgroundTask() && !PairingSupportKit::hasPairedDevice() && !BRVShouldSkipSetupFlow()
        && !m_app.isUpdatingPindleInSetupFlow()) {
        PAIRING_LOG_WARNING("########### Foreground Pre-Setup!");
        return;
    }
    // Returns before the saved position is touched, so it is still there for a later return.
    if (m_app.isSuspendedUnderLock())
        return;

    auto defaults = PrefsDomainStore::standard();
    (void)defaults->synchronize();
    // The copy is taken first because the stored position is overwritten next; the row lookup
    // below works from this copy.
    std::string saved = defaults->stringForKey(kPreferencePositionKey).value_or("");
    if (!saved.empty() && saved != kRootListPosition)
        (void)defaults->setObjectForKey(Value(""), kPreferencePositionKey);
    m_timeoutLimit = defaults->doubleForKey(kPreferenceTimeoutLimitKey);
    std::optional<double> age = positionAge();
    // The time noted in memory wins over the stored stamp, which does not move when the position
    // text stayed the same.
    if (m_positionTime)
        age = Clock::currentDate().unixTime() - static_cast<double>(*m_positionTime);
    // A missing age does not expire, and neither does a negative one, unlike at launch. With a
    // limit of 600, 599 is still current and 600 has expired.
    bool expired = age && *age >= m_timeoutLimit;

    auto rootList = m_app.rootListController();
    SpecifierPtr found;
    if (auto jump = oneTimeJumpURL()) {
        // Set before navigating, so that the reset below does not pop the panes the jump has just
        // opened.
        m_app.setLoadingExternalURL(true);
        processURL(*jump);
    } else if (!expired && rootList) {
        // The panes are still in memory, so the position is not navigated again. The lookup only
        // checks that the saved root row still exists; if it does, the stack stays as the user
        // left it.
        auto pair = ObjectOffsetPair::split(Value(keyValueDictionaryForURL(saved))["root"].toString());
        if (!pair.object.empty()) {
            found = rootList->specifierForID(pair.object);
            if (!found)
                found = rootList->specifierForBundle(pair.object);
        }
    }

    auto settingsController = m_app.settingsController();
    if (!m_app.loadingExternalURL() && settingsController) {
        if (!found) {
            // Phones go back to the root here even when the position has not expired; a two-column
            // device does so only after expiry.
            if (expired || runsOnPhone()) {
                if (settingsController->presentedViewController())
                    settingsController->dismissViewController(false);
                m_app.popSettingsPanesToRoot();
                auto top = m_app.settingsPaneNavigationController()->topViewController();
                if (auto list = std::dynamic_pointer_cast<ListController>(top)) {
                    auto table = list->table();
                    // Without this the row chosen before the pop would stay highlighted in the
                    // list now on top.
                    if (auto selected = table->indexPathForSelectedRow())
                        table->deselectRowAtIndexPath(*selected, false);
                }
            }
            // Read after the possible pop, so an expired return scrolls the pane now on top back
            // to its start.
            auto panes = m_app.settingsPanes();
            auto top = panes.empty() ? nullptr : panes.back();
            if (auto scrolling = std::dynamic_pointer_cast<ScrollOffsetRestoring>(top); scrolling && expired)
                scrolling->setDesiredVerticalContentOffset(0);
        }
        // Runs whether or not a row was found, so panes that were kept refresh their rows too if
        // they ask for it.
        for (const auto& pane : m_app.settingsPanes()) {
            auto list = std::dynamic_pointer_cast<ListController>(pane);
            if (list && list->shouldReloadSpecifiersOnResume())
                list->reloadSpecifiers();
        }
    }
    (void)defaults->synchronize();
}
