/*
 * Lets the user choose the wrist and the side for the watch, and stores both as booleans in one
 * watch preferences domain. Reads and writes go through a cached accessor that is created on
 * demand and dropped when a watch is unpaired. Selecting a row writes its key, synchronizes the
 * accessor and then asks the sync manager to pass that one key on to the watch. A change
 * notification from another process makes the rows reload.
 */
#include "companion/settings/BRVPindleOrientationController.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

namespace {

ClassRegistry::Registrar<BRVPindleOrientationController> s_registrar("BRVPindleOrientationController");

}

const MethodTable& BRVPindleOrientationController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVPindleOrientationController", &ListController::classMethodTable());
        t.add("wornOnRightArmValue:", &BRVPindleOrientationController::wornOnRightArmValue);
        t.add("invertUIValue:", &BRVPindleOrientationController::invertUIValue);
        return t;
    }();
    return table;
}

BRVPindleOrientationController::BRVPindleOrientationController()
    : m_syncManager(WatchPrefsSyncManager::create())
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

BRVPindleOrientationController::~BRVPindleOrientationController()
{
    // Only a positive token stands for a registration to cancel; the observer token is checked
    // separately because it may never have been set.
    if (m_changedToken > 0)
        CrossProcessNotify::cancel(m_changedToken);
    if (m_unpairToken)
        m_unpairToken->remove();
}

std::string BRVPindleOrientationController::wristChoice()
{
    // Uses its own accessor and no member of the pane, and synchronizes first so that the returned
    // text reflects the stored value.
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    (void)accessor->synchronize();
    bool right = accessor->boolForKey(kWornOnRightArmKey);
    return ResourceBundle::mainBundle()->localizedStringForKey(
        right ? "RIGHT_HAND" : "LEFT_HAND", {}, "PindleOrientation");
}

// The observers hold the pane weakly, so they start once it is shared (its first rows).
void BRVPindleOrientationController::startObserving()
{
    // Called on each request for rows; the token marks that the observers are already in place.
    if (m_unpairToken)
        return;
    std::weak_ptr<BRVPindleOrientationController> weakSelf
        = std::static_pointer_cast<BRVPindleOrientationController>(shared_from_this());
    m_unpairToken = EventCenter::defaultCenter().observe(
        PairedWatchRegistry::kDeviceDidUnpairNotification,
        [weakSelf](const Notification&) {
            if (auto self = weakSelf.lock())
                self->handleDidUnpair();
        },
        nullptr, TaskQueues::main());
    auto changed = CrossProcessNotify::registerDispatch(kChangedNotification, TaskQueues::main(), [weakSelf](int) {
        if (auto self = weakSelf.lock())
            self->reloadSpecifiers();
    });
    // A failed registration leaves the token as it was, so the destructor has nothing to cancel;
    // the pane then works without outside updates.
    if (changed.ok())
        m_changedToken = changed.value();
}

std::shared_ptr<WatchPrefsDomainAccessor> BRVPindleOrientationController::domainAccessor()
{
    // Created at first use and kept until handleDidUnpair() clears it.
    if (!m_domainAccessor)
        m_domainAccessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    return m_domainAccessor;
}

void BRVPindleOrientationController::handleDidUnpair()
{
    // The accessor was made for the watch that was active at the time. Dropping it makes the next
    // domainAccessor() call create one for the watch active then.
    m_domainAccessor.reset();
}

SpecifierList BRVPindleOrientationController::specifiers()
{
    startObserving();
    // Cached rows are returned without a synchronize; the stored values are refreshed only when
    // the rows are built again.
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    (void)domainAccessor()->synchronize();
    return loadSpecifiersFromListFile("PindleOrientation");
}

Value BRVPindleOrientationController::wornOnRightArmValue(Specifier&)
{
    return Value(domainAccessor()->boolForKey(kWornOnRightArmKey));
}

Value BRVPindleOrientationController::invertUIValue(Specifier&)
{
    return Value(domainAccessor()->boolForKey(kInvertUIKey));
}

// Maps a row to the key and value it stands for. The two pairs run in opposite directions: the
// left hand row stores false, while the left "TEBB" row stores true. Other identifiers give no
// choice, so selecting them writes nothing.
std::optional<std::pair<const char*, bool>> BRVPindleOrientationController::choiceForRowID(
    const std::string& identifier)
{
    if (identifier == "LEFT_HAND_ID")
        return std::pair { kWornOnRightArmKey, false };
    if (identifier == "RIGHT_HAND_ID")
        return std::pair { kWornOnRightArmKey, true };
    if (identifier == "TEBB_ON_LEFT_ID")
        return std::pair { kInvertUIKey, true };
    if (identifier == "TEBB_ON_RIGHT_ID")
        return std::pair { kInvertUIKey, false };
    return std::nullopt;
}

void BRVPindleOrientationController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    auto row = specifierAtIndexPath(indexPath);
    if (auto choice = row ? choiceForRowID(row->identifier()) : std::nullopt) {
        // One accessor serves the write and the synchronize, which come before the sync request so
        // that the new value is stored by the time the domain is sent. Only the changed key is
        // named in that request.
        auto accessor = domainAccessor();
        (void)accessor->setBoolForKey(choice->second, choice->first);
        (void)accessor->synchronize();
        (void)m_syncManager->synchronizeVeskDomain(kDomain, { choice->first });
    }
    // Redraws the table after the write, so the rows are shown against the new values.
    reloadTableIfLoaded();
    // The row that opened this pane is reloaded in the parent list as well, so it does not keep
    // showing the earlier choice. This is skipped if the parent is not a list or the pane has no
    // specifier.
    if (auto parent = std::dynamic_pointer_cast<ListController>(parentController())) {
        if (auto own = specifier())
            parent->reloadSpecifier(own);
    }
    ListController::tableViewDidSelectRowAtIndexPath(table, indexPath);
}
