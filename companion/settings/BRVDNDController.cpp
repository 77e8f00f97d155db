/*
 * Shows a mirroring switch with a footer that puts the phone's own do-not-disturb rules into
 * words. The footer is built from a snapshot of the phone's state taken in the constructor, while
 * the switch reads the watch's preference domain each time its getter runs. A change is written to
 * that domain, pushed to the watch and announced to other processes before the row reloads.
 */
#include "companion/settings/BRVDNDController.h"

#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPaneController.h"

using namespace vyra;
using State = AlertSettingsGateway::DoNotDisturbState;

VYRA_REGISTER_CLASS(BRVDNDController);

const MethodTable& BRVDNDController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVDNDController", &ListController::classMethodTable());
        t.add("doNotDisturbMirrorState:", &BRVDNDController::doNotDisturbMirrorState);
        t.add("setDoNotDisturbMirrorState:specifier:", &BRVDNDController::setDoNotDisturbMirrorStateSpecifier);
        return t;
    }();
    return table;
}

BRVDNDController::BRVDNDController()
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
    auto& gateway = AlertSettingsGateway::shared();
    // The state must be loaded before it is read. m_state is a copy, so later changes on the phone
    // do not reach this pane's footer.
    gateway.loadDoNotDisturbState();
    m_state = gateway.doNotDisturbState();
    m_vpsManager = WatchPrefsSyncManager::create();
    m_domainAccessor = WatchPrefsDomainAccessor::createForActiveWatch(CompanionPaneController::kDoNotDisturbDomain);
}

SpecifierList BRVDNDController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = loadSpecifiersFromListFile("DoNotDisturb");
    (void)m_domainAccessor->synchronize();
    // Only the group with kGroupID gets the computed footer; the other rows stay as the list file
    // defines them.
    for (const auto& row : rows) {
        if (row->identifier() == kGroupID)
            row->setFooterText(footerText());
    }
    return rows;
}

// Reduces the allowed callers to one phrase, then fills one of two localized formats with it.
std::string BRVDNDController::footerText() const
{
    auto text = [this](const char* key) { return localizedString(key, "DoNotDisturb"); };
    std::string repeated = text(m_state.repeatedCallsAllowed ? "YES" : "NO");
    int64_t senders = m_state.privilegedSenderType;
    std::string callers;
    // Several sender bits may be set, and the first match in this order wins: favorites and
    // contacts together read as favorites. The group case uses the group's own name, which is not
    // looked up in the strings table.
    if (senders & State::kSenderEveryone)
        callers = text("EVERYONE");
    else if (senders & State::kSenderFavorites)
        callers = text("FAVORITES");
    else if (senders & State::kSenderContacts)
        callers = text("CONTACTS");
    else if (senders & State::kSenderGroup)
        callers = m_state.privilegedGroupName;
    else
        callers = text("NO_ONE");
    // This format takes two values, callers then repeated calls. The scheduled one takes four,
    // with the start and end times in front, so the localized strings must expect their values in
    // that order.
    if (!m_state.scheduled)
        return BRVFillFormat(text("FOOTER_NO_SCHEDULE"), { callers, repeated });
    // One locale is used for both times, so start and end are written in the same style.
    std::string locale = LocaleServices::currentLocaleIdentifier();
    return BRVFillFormat(text("FOOTER_SCHEDULE"),
        { LocaleServices::shortTimeString(m_state.startHour, m_state.startMinute, locale),
            LocaleServices::shortTimeString(m_state.endHour, m_state.endMinute, locale), callers, repeated });
}

Value BRVDNDController::doNotDisturbMirrorState(Specifier&)
{
    (void)m_domainAccessor->synchronize();
    Value stored = m_domainAccessor->objectForKey(CompanionPaneController::kMirrorDoNotDisturbKey);
    // A missing value or one of another type counts as on, so mirroring is shown as enabled until
    // false is stored.
    return Value(stored.isBool() ? stored.toBool() : true);
}

// The order matters. The push names only the domain and key, not the value, so the new value must
// be stored and synchronized first. The notification comes after that, so a listener that reads
// the preference finds the new value.
void BRVDNDController::setDoNotDisturbMirrorStateSpecifier(const Value& value, Specifier& row)
{
    (void)m_domainAccessor->setObjectForKey(Value(value.toBool()), CompanionPaneController::kMirrorDoNotDisturbKey);
    (void)m_domainAccessor->synchronize();
    (void)m_vpsManager->synchronizeVeskDomain(
        CompanionPaneController::kDoNotDisturbDomain, { CompanionPaneController::kMirrorDoNotDisturbKey });
    (void)CrossProcessNotify::post(CompanionPaneController::kMirrorDoNotDisturbChangedNotification);
    // The row arrives as a plain reference, so its shared pointer is recovered for the reload; the
    // row must therefore be owned by one.
    reloadSpecifier(std::static_pointer_cast<Specifier>(row.shared_from_this()), true);
}
