/*
 * Builds the mail settings pane and connects its rows to the settings manager and to the alert
 * section info. The base class asks for groups of rows, and each row names its getter and setter
 * by text, resolved through the method table. Most getters and setters pass straight to the shared
 * manager and fall back to zero, false or no action when there is none. Alert subsections take
 * another path: their rows carry shared records, which the subsection page edits and this pane
 * writes back into the section info. Rows depend on the active accounts, so these are refreshed
 * before the rows are reloaded.
 */
#include "MFVeskBridgeSettingsListController.h"

#include "MFMailHelpers.h"
#include "MFMailPlugInBundle.h"
#include "MFVeskBridgeSettingsManager.h"
#include "platform/alerts/AlertToneCatalog.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/mail/MailboxDirectory.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/ClassRegistry.h"

#include <algorithm>
#include <cctype>

VYRA_REGISTER_CLASS(MFVeskBridgeSettingsListController);

namespace {

// Replaces the first "%@" only; a format without the placeholder comes back unchanged and the
// argument is dropped.
std::string formatWithArgument(std::string format, const std::string& argument)
{
    if (size_t at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, argument);
    return format;
}

std::string lowercased(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes of UTF-8 text above 127 become where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::shared_ptr<MFVeskBridgeSubsectionRecord> recordOf(const vyra::Specifier& row)
{
    if (auto* record = std::any_cast<std::shared_ptr<MFVeskBridgeSubsectionRecord>>(&row.userInfo()))
        return *record;
    return nullptr;
}

}

const vyra::MethodTable& MFVeskBridgeSettingsListController::classMethodTable()
{
    using Self = MFVeskBridgeSettingsListController;
    // The texts here and those given to the row makers must agree letter for letter, because a row
    // finds its method by name at run time and the compiler cannot check the match.
    static const vyra::MethodTable table = [] {
        vyra::MethodTable t("MFVeskBridgeSettingsListController", &CompanionPaneController::classMethodTable());
        t.add("_includeMail:", &Self::includeMail);
        t.add("_setIncludeMail:withSpecifier:", &Self::setIncludeMail);
        t.add("_linesOfPreview:", &Self::linesOfPreview);
        t.add("_setLinesOfPreview:withSpecifier:", &Self::setLinesOfPreview);
        t.add("_flagStyle:", &Self::flagStyle);
        t.add("_setFlagStyle:withSpecifier:", &Self::setFlagStyle);
        t.add("_askBeforeDeleting:", &Self::askBeforeDeleting);
        t.add("_setAskBeforeDeleting:withSpecifier:", &Self::setAskBeforeDeleting);
        t.add("_organizeByThread:", &Self::organizeByThread);
        t.add("_setOrganizeByThread:withSpecifier:", &Self::setOrganizeByThread);
        t.add("_showAlertsFrom:", &Self::showAlertsFrom);
        t.add("_setShowAlertsFrom:withSpecifier:", &Self::setShowAlertsFrom);
        t.add("_setUpMail", &Self::setUpMail);
        return t;
    }();
    return table;
}

std::string MFVeskBridgeSettingsListController::applicationBundleIdentifier() const
{
    return vyra::MailboxDirectory::kPhoneMailAppIdentifier;
}

std::string MFVeskBridgeSettingsListController::text(const std::string& key) const
{
    return MFMailPlugInBundle::localizedString(key);
}

// Looks in three places in order: this bundle, the host's main bundle with the table asked for,
// then the base class.
std::string MFVeskBridgeSettingsListController::localizedString(const std::string& key, const std::string& table) const
{
    // The pane base's own texts come from the host's tables; the pane's from "Main" of this bundle.
    std::string own = MFMailPlugInBundle::localizedString(key);
    // localizedString() answers the key itself when it has no text, so an answer equal to the key
    // counts as missing and the search goes on.
    if (own != key)
        return own;
    if (auto host = vyra::ResourceBundle::mainBundle()) {
        std::string text = host->localizedStringForKey(key, "", table);
        if (!text.empty() && text != key)
            return text;
    }
    return CompanionPaneController::localizedString(key, table);
}

std::string MFVeskBridgeSettingsListController::localizedPaneTitle() const
{
    return text("APP_NAME");
}

bool MFVeskBridgeSettingsListController::needsSetUp() const
{
    auto store = MFVeskBridgeSettingsManager::sharedInstance();
    // A missing manager counts as "not set up", the same as having no active account.
    return !store || store->activeAccounts().empty();
}

// Returns an empty map without a manager. Callers use it both for the names and as the test of
// whether a subsection identifier belongs to an active account.
std::map<std::string, std::string> MFVeskBridgeSettingsListController::accountNamesKeyedByAccountId() const
{
    std::map<std::string, std::string> names;
    if (auto store = MFVeskBridgeSettingsManager::sharedInstance()) {
        for (const auto& account : store->activeAccounts())
            names[account->uniqueIdentifier()] = account->displayName();
    }
    return names;
}

vyra::SpecifierList MFVeskBridgeSettingsListController::applicationGroupSpecifiers()
{
    auto self = std::static_pointer_cast<MFVeskBridgeSettingsListController>(shared_from_this());
    vyra::SpecifierList rows;
    // Until an account is active this group consists of the note and the button alone; the mailbox
    // and preview rows would have nothing to act on.
    if (needsSetUp()) {
        auto group = vyra::Specifier::emptyGroupSpecifier();
        group->setFooterText(text("SET_UP_NOTE"));
        rows.push_back(group);
        ConfigureButtonRowSpecifier(&rows, text("SET_UP_MAIL"), self, "_setUpMail", nullptr)
            ->setIdentifier("SET_UP_MAIL");
        return rows;
    }
    if (settingsMode() != kFullPage)
        return rows;
    rows.push_back(vyra::Specifier::groupSpecifier(text("APP_SETTINGS_SECTION")));
    ConfigureRowSpecifier(&rows, text("INCLUDE_MAIL"), self,
        "_setIncludeMail:withSpecifier:", "_includeMail:", "MFVeskBridgeSettingsMailboxPicker", vyra::CellType::Link,
        {}, {}, {})
        ->setIdentifier("INCLUDE_MAIL");
    vyra::Array values;
    vyra::Array titles;
    // Each value doubles as the key prefix and the argument: "2" looks up "2_LINES" and puts "2"
    // in its placeholder. Values and titles grow together, and the equal counts are what makes
    // ConfigureRowSpecifier accept the titles.
    for (const char* value : { "0", "1", "2" }) {
        values.push_back(vyra::Value(value));
        titles.push_back(vyra::Value(formatWithArgument(text(std::string(value) + "_LINES"), value)));
    }
    ConfigureRowSpecifier(&rows, text("MESSAGE_PREVIEW"), self,
        "_setLinesOfPreview:withSpecifier:", "_linesOfPreview:", {}, vyra::CellType::LinkList,
        { { "titles", vyra::Value(titles) } }, {}, values)
        ->setIdentifier("MESSAGE_PREVIEW");
    return rows;
}

vyra::SpecifierList MFVeskBridgeSettingsListController::mirroredApplicationGroupSpecifiers()
{
    vyra::SpecifierList rows;
    if (settingsMode() != kFullPage)
        return rows;
    auto self = std::static_pointer_cast<MFVeskBridgeSettingsListController>(shared_from_this());
    rows.push_back(vyra::Specifier::groupSpecifierWithIdentifier("MAIL_CUSTOM_GROUP"));
    // The order of the titles must follow the values "0" and "1" below: colour is 0 and shape is
    // 1, as the footer and the flag style page also take them.
    vyra::Array titles { vyra::Value(text("FLAG_STYLE_COLOR")), vyra::Value(text("FLAG_STYLE_SHAPE")) };
    ConfigureRowSpecifier(&rows, text("FLAG_STYLE"), self,
        "_setFlagStyle:withSpecifier:", "_flagStyle:", "MFVeskBridgeFlagStyleListItemsController",
        vyra::CellType::LinkList, { { "titles", vyra::Value(titles) } }, {}, { vyra::Value("0"), vyra::Value("1") })
        ->setIdentifier("FLAG_STYLE");
    ConfigureBooleanRowSpecifier(
        &rows, text("ASK_BEFORE_DELETING"), self, "_setAskBeforeDeleting:withSpecifier:", "_askBeforeDeleting:", {}, {})
        ->setIdentifier("ASK_BEFORE_DELETING");
    ConfigureBooleanRowSpecifier(
        &rows, text("ORGANIZE_BY_THREAD"), self, "_setOrganizeByThread:withSpecifier:", "_organizeByThread:", {}, {})
        ->setIdentifier("ORGANIZE_BY_THREAD");
    return rows;
}

// Makes one row per subsection that it can name: the VIP one, the thread one, or one whose
// identifier is that of an active account. Others, and those with an empty identifier, get no row,
// so a subsection left over from an inactive account stays hidden although it remains in the
// section info.
vyra::SpecifierList MFVeskBridgeSettingsListController::notificationApplicationSpecifiers()
{
    auto self = std::static_pointer_cast<MFVeskBridgeSettingsListController>(shared_from_this());
    auto names = accountNamesKeyedByAccountId();
    vyra::SpecifierList rows;
    for (const auto& subsection : sectionInfo().subsections) {
        const std::string& identifier = subsection.sectionID;
        if (identifier.empty())
            continue;
        std::string title;
        if (identifier == kVIPSubsectionID)
            title = text("ALERTS_FROM_VIPS");
        else if (identifier == kThreadNotifySubsectionID)
            title = text("ALERTS_FROM_NOTIFY_THREADS");
        else if (auto name = names.find(identifier); name != names.end())
            title = name->second;
        else
            continue;
        auto row = ConfigureRowSpecifier(nullptr, title, self,
            "_setShowAlertsFrom:withSpecifier:", "_showAlertsFrom:", "MFVeskBridgeAlertsFromListController",
            vyra::CellType::Link, {}, {}, {});
        // The identifier is more than a label: mirrorSettingsChanged() uses it as the subsection
        // to write alert policies for.
        row->setIdentifier(identifier);
        // Set after ConfigureRowSpecifier, because that function stores its own dictionary as the
        // user info and this record has to replace it. The record holds a copy of the subsection,
        // so edits reach the section info only through saveShowAlertsForSpecifier().
        row->setUserInfo(std::make_shared<MFVeskBridgeSubsectionRecord>(MFVeskBridgeSubsectionRecord { subsection }));
        rows.push_back(row);
    }
    // Kept for mirrorSettingsChanged(), which therefore reaches only the subsections that had a
    // row when the list was last built.
    m_subsectionSpecifiers = rows;
    return rows;
}

std::string MFVeskBridgeSettingsListController::bullet(const std::string& line) const
{
    return formatWithArgument(text("MIRRORING_DETAIL_BULLET_FORMAT"), line);
}

// Joins one bullet per fact, in a fixed order: whether alerts show, then their sources if they do,
// then flag style, deletion and threading. The last three appear only on the full page, like the
// rows they describe.
std::string MFVeskBridgeSettingsListController::localizedMirroringDetailFooter()
{
    bool shown = alertsShown();
    std::string footer = bullet(
        text(shown ? "MIRRORING_DETAIL_FLAG_STYLE_SHOW_ALERTS" : "MIRRORING_DETAIL_FLAG_STYLE_DONT_SHOW_ALERTS"));
    if (shown)
        footer += bullet(mirroringDetailStringForNotificationSources());
    if (settingsMode() != kFullPage)
        return footer;
    auto store = MFVeskBridgeSettingsManager::sharedInstance();
    // Without a manager the three read as colour, no question and no threading. Any flag style
    // other than 0 is described as shape.
    bool shape = store && store->flagStyle() != 0;
    bool ask = store && store->askBeforeDeleting();
    bool organize = store && store->organizeByThread();
    footer += bullet(text(shape ? "MIRRORING_DETAIL_FLAG_STYLE_SHAPE" : "MIRRORING_DETAIL_FLAG_STYLE_COLOR"));
    footer += bullet(text(ask ? "MIRRORING_DETAIL_ASK_BEFORE_DELETING" : "MIRRORING_DETAIL_DONT_ASK_BEFORE_DELETING"));
    footer += bullet(
        text(organize ? "MIRRORING_DETAIL_ORGANIZE_BY_THREADS" : "MIRRORING_DETAIL_DONT_ORGANIZE_BY_THREADS"));
    return footer;
}

// Sorts the subsections that show alerts into accounts, VIP and threads, then picks a sentence by
// how many names remain: everyone, no one, a single name or a list. Accounts come first, in
// section order, followed by VIP and threads wherever they stand in the section info.
std::string MFVeskBridgeSettingsListController::mirroringDetailStringForNotificationSources()
{
    auto names = accountNamesKeyedByAccountId();
    // Stays true only while no subsection is switched off. One that is off ends it even if it has
    // no name here, as with an account that is not active.
    bool everyone = true;
    bool vip = false;
    bool threads = false;
    std::vector<std::string> accounts;
    for (const auto& subsection : sectionInfo().subsections) {
        if (!subsection.showsOnExternalDevices) {
            everyone = false;
            continue;
        }
        if (subsection.sectionID == kVIPSubsectionID)
            vip = true;
        else if (subsection.sectionID == kThreadNotifySubsectionID)
            threads = true;
        else if (names.count(subsection.sectionID))
            accounts.push_back(subsection.sectionID);
    }
    const std::string several = text("MIRRORING_DETAIL_FLAG_STYLE_SHOW_ALERTS_FROM");
    if (everyone)
        return formatWithArgument(several, lowercased(text("ALERTS_FROM_EVERYONE")));
    std::vector<std::string> items;
    // The identifiers were collected only when the map had them, so this lookup does not add empty
    // names.
    for (const auto& identifier : accounts)
        items.push_back(names[identifier]);
    if (vip)
        items.push_back(text("ALERTS_FROM_VIPS"));
    if (threads)
        items.push_back(text("ALERTS_FROM_NOTIFY_THREADS"));
    // Reached when something is switched off and nothing that is on can be named.
    if (items.empty())
        return formatWithArgument(several, lowercased(text("ALERTS_FROM_NO_ONE")));
    if (items.size() == 1)
        return formatWithArgument(text("MIRRORING_DETAIL_FLAG_STYLE_SHOW_ALERTS_FROM_SINGLE"), items.front());
    std::string list;
    for (size_t i = 0; i < items.size(); ++i) {
        // The last separator goes before the final item only. Items A, B and C give A, separator,
        // B, last separator, C; two items use the last separator alone.
        if (i > 0)
            list += text(i + 1 == items.size() ? "ALERTS_LAST_SEPARATOR" : "ALERTS_SEPARATOR");
        list += items[i];
    }
    return formatWithArgument(several, list);
}

// Tells the manager first, then writes one policy for both tone and vibration of each remembered
// row. This overwrites what was chosen on the subsection pages, whose switches read on only for
// the value 1 and so show off after either 0 or 3.
void MFVeskBridgeSettingsListController::mirrorSettingsChanged(MirrorSetting setting)
{
    if (auto store = MFVeskBridgeSettingsManager::sharedInstance())
        store->notifyMirrorSettingsFromCompanionChanged();
    int64_t policy = setting == MirrorSetting::MirrorPhone ? 0 : 3;
    for (const auto& row : m_subsectionSpecifiers) {
        (void)vyra::AlertToneCatalog::setWatchAlertPolicy(
            vyra::AlertToneCatalog::PolicyKind::Tone, kMailAlertType, row->identifier(), policy);
        (void)vyra::AlertToneCatalog::setWatchAlertPolicy(
            vyra::AlertToneCatalog::PolicyKind::Vibration, kMailAlertType, row->identifier(), policy);
    }
}

void MFVeskBridgeSettingsListController::viewDidLoad()
{
    // The host opened this pane from the bundle folder: the records and pages read the bundle's texts there.
    if (!bundleResourcePath().empty() && !MFMailPlugInBundle::bundle())
        MFMailPlugInBundle::setBundle(vyra::ResourceBundle::bundleWithHostPath(bundleResourcePath()));
    // Comes after the bundle is set, so that texts the base asks for through localizedString() are
    // found in the plug-in's own table. A bundle that was named earlier, or found by its
    // identifier, is left in place.
    CompanionPaneController::viewDidLoad();
}

void MFVeskBridgeSettingsListController::willBecomeActive()
{
    CompanionPaneController::willBecomeActive();
    // Accounts are refreshed before the rows: needsSetUp() and the subsection names both read the
    // active accounts, and the reverse order would build rows from the old list.
    if (auto store = MFVeskBridgeSettingsManager::sharedInstance())
        store->reloadCachedAccounts();
    reloadSpecifiers();
}

// Called by the subsection page after it has changed the shared record. A row without a record is
// ignored.
void MFVeskBridgeSettingsListController::saveShowAlertsForSpecifier(const vyra::SpecifierPtr& specifier)
{
    auto record = specifier ? recordOf(*specifier) : nullptr;
    if (!record)
        return;
    // Works on a copy and writes it back whole, so the other subsections keep their current state.
    // The matching entry is replaced by the record's complete info, not just by its show flag.
    vyra::AlertSectionInfo info = sectionInfo();
    for (auto& subsection : info.subsections) {
        if (subsection.sectionID == record->info.sectionID)
            subsection = record->info;
    }
    (void)writeSectionInfo(info);
    // The reload lets the rows' on or off text and the footer follow the saved state.
    reloadSpecifiers();
}

void MFVeskBridgeSettingsListController::setUpMail()
{
    vyra::InstalledAppDirectory::openSensitiveURL("prefs:root=ACCOUNT_SETTINGS");
}

// Answers the text shown beside the mailbox row. With several active accounts an account's inbox
// is shown by the account's name, since the mailbox name alone would not tell the inboxes apart;
// in other cases the mailbox's own name is used, or an empty text if it has none.
vyra::Value MFVeskBridgeSettingsListController::includeMail(vyra::Specifier&)
{
    auto store = MFVeskBridgeSettingsManager::sharedInstance();
    auto mailbox = store ? store->includeMailMailbox() : nullptr;
    if (!mailbox)
        return vyra::Value(text("NO_MAILBOX_SELECTED"));
    if (auto account = std::dynamic_pointer_cast<MFVeskBridgeSettingsAccountSpecificMailbox>(mailbox);
        account && store->activeAccounts().size() > 1) {
        // Dropped before type() and the account identifier are read, so that the choice below does
        // not rest on cached data. An owner that is no longer found falls through to the mailbox's
        // name.
        account->invalidateCachedData();
        if (account->type() == vyra::MailboxUid::kInbox) {
            auto owner
                = vyra::MailboxDirectory::shared().accountWithUniqueIdentifier(account->accountUniqueIdentifier());
            if (owner)
                return vyra::Value(owner->displayName());
        }
    }
    return vyra::Value(mailbox->displayName().value_or(""));
}

vyra::Value MFVeskBridgeSettingsListController::linesOfPreview(vyra::Specifier&)
{
    auto store = MFVeskBridgeSettingsManager::sharedInstance();
    // Given as text because the row's values are the texts "0", "1" and "2"; a number would be of
    // another type than the choices.
    return vyra::Value(std::to_string(store ? store->linesOfPreview() : 0));
}

void MFVeskBridgeSettingsListController::setLinesOfPreview(const vyra::Value& value, vyra::Specifier&)
{
    // The value arrives as text: "2" gives 2, text that is no number gives 0 through atoll, and
    // "-3" is raised to 0 before the cast, which would otherwise turn it into a huge unsigned
    // number.
    if (auto store = MFVeskBridgeSettingsManager::sharedInstance())
        store->setLinesOfPreview(static_cast<uint32_t>(std::max<int64_t>(0, std::atoll(value.toString().c_str()))));
}

vyra::Value MFVeskBridgeSettingsListController::flagStyle(vyra::Specifier&)
{
    auto store = MFVeskBridgeSettingsManager::sharedInstance();
    // Answers "0" without a manager, which is the colour choice of the row.
    return vyra::Value(std::to_string(store ? store->flagStyle() : 0));
}

void MFVeskBridgeSettingsListController::setFlagStyle(const vyra::Value& value, vyra::Specifier&)
{
    // Parsed as in setLinesOfPreview(), so a value that cannot be read selects 0, the colour
    // style.
    if (auto store = MFVeskBridgeSettingsManager::sharedInstance())
        store->setFlagStyle(static_cast<uint32_t>(std::max<int64_t>(0, std::atoll(value.toString().c_str()))));
}

vyra::Value MFVeskBridgeSettingsListController::askBeforeDeleting(vyra::Specifier&)
{
    auto store = MFVeskBridgeSettingsManager::sharedInstance();
    return vyra::Value(store && store->askBeforeDeleting());
}

void MFVeskBridgeSettingsListController::setAskBeforeDeleting(const vyra::Value& value, vyra::Specifier&)
{
    if (auto store = MFVeskBridgeSettingsManager::sharedInstance())
        store->setAskBeforeDeleting(value.toBool());
}

vyra::Value MFVeskBridgeSettingsListController::organizeByThread(vyra::Specifier&)
{
    auto store = MFVeskBridgeSettingsManager::sharedInstance();
    return vyra::Value(store && store->organizeByThread());
}

void MFVeskBridgeSettingsListController::setOrganizeByThread(const vyra::Value& value, vyra::Specifier&)
{
    if (auto store = MFVeskBridgeSettingsManager::sharedInstance())
        store->setOrganizeByThread(value.toBool());
}

// Reads the record of the row being drawn, since one getter serves the rows of all subsections. A
// row without a record shows the off text.
vyra::Value MFVeskBridgeSettingsListController::showAlertsFrom(vyra::Specifier& row)
{
    auto record = recordOf(row);
    return vyra::Value(text(record && record->info.showsOnExternalDevices ? "ALERTS_FROM_ON" : "ALERTS_FROM_OFF"));
}
