/*
 * Runs the Messages settings pane for the watch: alert filtering, dictation mode and the summary
 * shown for mirrored settings. Custom choices are written to the watch's preference domain and
 * then passed to the sync manager, while the summary strings read the phone's own domains. Row
 * lists come from list files and are kept after the first load. A return to the foreground reloads
 * the rows, so values changed elsewhere are read again.
 */
#include "plugins/Tallisk/QYBSSettingsAppController.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Application.h"
#include "platform/ui/TableView.h"

#include <filesystem>

using namespace vyra;

extern "C" {
const char* const kIncomingMessageAlertFiltration = "IncomingMessageAlertFiltration";
const char* const kIncomingMessageAlertFiltrationGroup = "SENDER_ALERT";
// Serves both as the row identifier compared on a tap and as the key of a localized string, so the
// list file and the string table depend on this spelling.
const char* const kIncomingMessageAlertFiltrationEveryone = "SENDER_ALERT_EVERYONE";
const char* const kIncomingMessageAlertFiltrationContactsOnly = "SENDER_ALERT_CONTACTS_ONLY";
const char* const kIncomingMessageAlertCount = "IncomingMessageAlertCount";
const int64_t kDefaultNumberOfSMSAlerts = 2;
}

namespace {

constexpr const char* kTalliskIdentifier = "com.quelm.Tallisk";

}

// Looks the bundle up again when its directory has gone from disk, so a cached pointer does not
// outlive the files behind it. The result may be null, which text() allows for.
ResourceBundlePtr QYBSFrameworkBundle()
{
    static ResourceBundlePtr bundle;
    // With an error code the directory test reports failure as false and does not throw.
    std::error_code ec;
    if (!bundle || !std::filesystem::is_directory(bundle->bundlePath(), ec))
        bundle = ResourceBundle::bundleWithIdentifier(kTalliskIdentifier);
    return bundle;
}

void QYBSSettingsAppController::didCreate()
{
    // A weak pointer lets the pane be destroyed while the observation exists; a late notification
    // then does nothing.
    std::weak_ptr<QYBSSettingsAppController> weakSelf
        = std::static_pointer_cast<QYBSSettingsAppController>(shared_from_this());
    // Changes made meanwhile in the phone's own settings show on return.
    m_foregroundToken = EventCenter::defaultCenter().observe(
        kApplicationWillEnterForegroundNotification,
        [weakSelf](const Notification&) {
            if (auto pane = weakSelf.lock())
                pane->reloadSpecifiers();
        },
        nullptr, TaskQueues::main());
}

const MethodTable& QYBSSettingsAppController::classMethodTable()
{
    using C = QYBSSettingsAppController;
    static const MethodTable table = [] {
        MethodTable t("QYBSSettingsAppController", &CompanionPaneController::classMethodTable());
        // Rows refer to these methods by the exact strings given here, so a renamed entry breaks
        // the link with the list files.
        t.add("incomingAlertFiltration:", &C::incomingAlertFiltration);
        t.add("setIncomingAlertFiltration:specifier:", &C::setIncomingAlertFiltrationSpecifier);
        t.add("dictationMode", &C::dictationMode);
        t.add("setDictationMode:specifier:", &C::setDictationModeSpecifier);
        return t;
    }();
    return table;
}

// Prefers the framework's bundle and falls back to the pane's own strings when that bundle cannot
// be found.
std::string QYBSSettingsAppController::text(const char* key) const
{
    if (auto bundle = QYBSFrameworkBundle())
        return bundle->localizedStringForKey(key, {}, kStringsTable);
    return localizedString(key, kStringsTable);
}

std::string QYBSSettingsAppController::localizedPaneTitle() const
{
    return text("VESK_APP_TITLE");
}

// The notifications-only mode gets no rows and does not load the file. Otherwise the first call
// loads it and later calls return the same specifiers.
SpecifierList QYBSSettingsAppController::applicationGroupSpecifiers()
{
    if (settingsMode() == kNotificationsOnly)
        return {};
    if (!m_veskSpecifiers)
        m_veskSpecifiers = loadSpecifiersFromListFile("MessagesVeskSpecifiers");
    return *m_veskSpecifiers;
}

SpecifierList QYBSSettingsAppController::mirroredApplicationGroupSpecifiers()
{
    if (settingsMode() == kNotificationsOnly)
        return {};
    if (!m_mirroredSpecifiers)
        m_mirroredSpecifiers = loadSpecifiersFromListFile("MessagesMirroredSpecifiers");
    return *m_mirroredSpecifiers;
}

// While the phone is mirrored the file is not loaded, and an empty list is returned if no earlier
// call has loaded it.
SpecifierList QYBSSettingsAppController::notificationApplicationSpecifiers()
{
    if (!m_alertSpecifiers && mirrorSetting() != MirrorSetting::MirrorPhone)
        // The sender rows are one radio group whose getter marks the stored choice.
        m_alertSpecifiers = loadSpecifiersFromListFile("MessagesNotificationsSpecifiers");
    return m_alertSpecifiers.value_or(SpecifierList {});
}

// Stores the choice before the base class handles the tap, so the getter already gives the new
// value if the base class asks for the tick. Other rows go straight to the base class.
void QYBSSettingsAppController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    if (auto row = specifierAtIndexPath(indexPath)) {
        // The two choices are stored with different number types, as the watch reads them.
        if (row->identifier() == kIncomingMessageAlertFiltrationEveryone)
            setIncomingAlertFiltrationSpecifier(Value(int64_t(0)), *row);
        else if (row->identifier() == kIncomingMessageAlertFiltrationContactsOnly)
            setIncomingAlertFiltrationSpecifier(Value(true), *row);
    }
    CompanionPaneController::tableViewDidSelectRowAtIndexPath(table, indexPath);
}

// Created on first use, then kept for the life of the pane.
const std::shared_ptr<WatchPrefsDomainAccessor>& QYBSSettingsAppController::domainAccessor()
{
    if (!m_domainAccessor)
        m_domainAccessor = WatchPrefsDomainAccessor::createForActiveWatch(kMessagesAppIdentifier);
    return m_domainAccessor;
}

const std::shared_ptr<WatchPrefsSyncManager>& QYBSSettingsAppController::syncManager()
{
    if (!m_syncManager)
        m_syncManager = WatchPrefsSyncManager::create();
    return m_syncManager;
}

// The order matters: the value is set and synchronized in the domain before the sync manager is
// told which key to carry over, so that it does not pick up the old value.
void QYBSSettingsAppController::writeWatchValue(const char* key, const Value& value)
{
    auto& accessor = domainAccessor();
    (void)accessor->setObjectForKey(value, key);
    (void)accessor->synchronize();
    (void)syncManager()->synchronizeVeskDomain(kMessagesAppIdentifier, { key });
}

// Reduces a stored number to one of the two known choices: 1 stays 1, while 0, 2 or -1 gives 0,
// the choice for everyone.
int64_t QYBSSettingsAppController::validateAlertFiltration(int64_t filtration)
{
    return filtration == 1 ? 1 : 0;
}

Value QYBSSettingsAppController::incomingAlertFiltration(Specifier&)
{
    // Read as an integer, so the getter answers with one number type although the two choices are
    // stored with different ones.
    return Value(validateAlertFiltration(domainAccessor()->integerForKey(kIncomingMessageAlertFiltration)));
}

void QYBSSettingsAppController::setIncomingAlertFiltrationSpecifier(const Value& value, Specifier&)
{
    writeWatchValue(kIncomingMessageAlertFiltration, value);
}

Value QYBSSettingsAppController::dictationMode()
{
    Value stored = domainAccessor()->objectForKey(kDictationModeKey);
    // Before any choice has been stored the mode reads as 1. A stored value is returned as it is,
    // without a range check.
    return stored.isNull() ? Value(int64_t(1)) : stored;
}

void QYBSSettingsAppController::setDictationModeSpecifier(const Value& value, Specifier&)
{
    writeWatchValue(kDictationModeKey, value);
    // Comes after the write so that the rows are rebuilt from the new mode.
    reloadSpecifiers();
}

void QYBSSettingsAppController::mirrorSettingsChanged(MirrorSetting setting)
{
    // Each domain is listed with its own keys, because one sync call takes a single domain. A new
    // mirrored setting has to be added here to follow the switch.
    const std::pair<const char*, std::set<std::string>> mirrored[] = {
        { kMessagesAppIdentifier, { kIncomingMessageAlertFiltration, kIncomingMessageAlertCount } },
        { kReadReceiptsDomain, { kReadReceiptsEnabledKey } },
    };
    // Mirroring hands the watch the phone's values; custom settings give it back its own.
    for (const auto& [domain, keys] : mirrored) {
        if (setting == MirrorSetting::MirrorPhone)
            (void)syncManager()->synchronizePhoneDomain(domain, keys);
        else
            (void)syncManager()->synchronizeVeskDomain(domain, keys);
    }
}

// Maps a stored count to one that has a summary text: 0 gives 1, 5 gives 6, and 7 gives 2.
int64_t QYBSSettingsAppController::validateMirroredAlertCount(int64_t count)
{
    static constexpr int64_t kShown[] = { 1, 1, 2, 3, 4, 6, 6, 2, 2, 2, 11, 11 };
    // Guards the table lookup. Valid indices are 0 to 11, so 12 or -1 gives the default of 2.
    if (count < 0 || count >= int64_t(std::size(kShown)))
        return kDefaultNumberOfSMSAlerts;
    return kShown[count];
}

// The text counts repeats, one fewer than the alerts shown. A stored 5 becomes 6 and selects
// ALERT_5_TIMES; a stored 12 becomes 2, which has no case of its own and keeps ALERT_1_TIME.
std::string QYBSSettingsAppController::mirroredAlertStringFromAlertCount(int64_t count) const
{
    const char* key = "ALERT_1_TIME";
    switch (validateMirroredAlertCount(count)) {
    case 1:
        key = "ALERT_0_TIMES";
        break;
    case 3:
        key = "ALERT_2_TIMES";
        break;
    case 4:
        key = "ALERT_3_TIMES";
        break;
    case 6:
        key = "ALERT_5_TIMES";
        break;
    case 11:
        key = "ALERT_10_TIMES";
        break;
    default:
        break;
    }
    return text("REPEAT_ALERT") + text("REPEAT_ALERT_SUMMARY_COLON") + text(key);
}

// When alerts are off the sender filter is not mentioned, so that is decided before the phone's
// domain is opened.
std::string QYBSSettingsAppController::mirroringAlertsString()
{
    if (!alertsShown())
        return text("DONT_SHOW_ALERTS");
    // Reads the phone's domain and not domainAccessor(), since the summary describes what
    // mirroring would apply. It is synchronized first to pick up recent changes.
    auto phone = PrefsDomainStore::forDomain(kMessagesAppIdentifier);
    (void)phone->synchronize();
    return text(phone->objectForKey(kIncomingMessageAlertFiltration).toBool() ? "SENDER_ALERT_CONTACTS_ONLY"
                                                                              : "SENDER_ALERT_EVERYONE");
}

std::string QYBSSettingsAppController::mirroringRepeatAlertsString() const
{
    auto phone = PrefsDomainStore::forDomain(kMessagesAppIdentifier);
    (void)phone->synchronize();
    Value stored = phone->objectForKey(kIncomingMessageAlertCount);
    // A missing or non-integer value counts as 2, which ends as the text for one repeat.
    return mirroredAlertStringFromAlertCount(stored.isInteger() ? *stored.ifInteger() : kDefaultNumberOfSMSAlerts);
}

std::string QYBSSettingsAppController::mirroringReadReceiptsString() const
{
    // Read receipts live in a domain of their own, opened for the current user.
    auto receipts = PrefsDomainStore::forDomain(kReadReceiptsDomain, PrefsDomainStore::kCurrentUser);
    (void)receipts->synchronize();
    return text(
        receipts->objectForKey(kReadReceiptsEnabledKey).toBool() ? "SEND_READ_RECEIPTS" : "DONT_SEND_READ_RECEIPTS");
}

// Joins three bulleted lines, for alerts, repeats and read receipts, with no line break after the
// last.
std::string QYBSSettingsAppController::localizedMirroringDetailFooter()
{
    std::string bullet = text("REPEAT_ALERT_SUMMARY_BULLET");
    return bullet + mirroringAlertsString() + "\n" + bullet + mirroringRepeatAlertsString() + "\n" + bullet
        + mirroringReadReceiptsString();
}
