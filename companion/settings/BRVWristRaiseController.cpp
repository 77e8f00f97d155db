/*
 * Offers a choice between the watch face and the previous activity, stored as one boolean in a
 * watch preferences domain. A tap writes the boolean, synchronizes the domain and passes the key
 * to the sync manager, then reloads the rows; the group's getter reads the boolean back to name
 * the chosen row. A cross-process notification reloads the rows as well, and an unpairing calls
 * handleDidUnpair. Both are hooked up in create, so a pane constructed directly would not react to
 * them.
 */
#include "companion/settings/BRVWristRaiseController.h"

#include "companion/settings/BRVPaneRegistration.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

namespace {

BRVCreatedPaneRegistrar<BRVWristRaiseController> s_registrar("BRVWristRaiseController");

}

const MethodTable& BRVWristRaiseController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVWristRaiseController", &ListController::classMethodTable());
        t.add("wristRaiseChoice:", &BRVWristRaiseController::wristRaiseChoice);
        return t;
    }();
    return table;
}

// The callbacks need a weak pointer to the pane, which cannot be had inside the constructor
// because no shared_ptr owns the object yet.
std::shared_ptr<BRVWristRaiseController> BRVWristRaiseController::create()
{
    auto pane = std::make_shared<BRVWristRaiseController>();
    std::weak_ptr<BRVWristRaiseController> weakPane = pane;
    auto token = CrossProcessNotify::registerDispatch(kChangedNotification, TaskQueues::main(), [weakPane](int) {
        if (auto self = weakPane.lock())
            self->reloadSpecifiers();
    });
    // If registration fails, the pane still works but does not reload on that notification.
    if (token.ok())
        pane->m_changedToken = token.value();
    pane->m_unpairToken = EventCenter::defaultCenter().observe(
        PairedWatchRegistry::kDeviceDidUnpairNotification,
        [weakPane](const Notification&) {
            if (auto self = weakPane.lock())
                self->handleDidUnpair();
        },
        nullptr, TaskQueues::main());
    return pane;
}

BRVWristRaiseController::BRVWristRaiseController()
    : m_syncManager(WatchPrefsSyncManager::create())
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

BRVWristRaiseController::~BRVWristRaiseController()
{
    if (m_changedToken)
        CrossProcessNotify::cancel(m_changedToken);
    if (m_unpairToken)
        m_unpairToken->remove();
}

// Made on first use, for the watch that is active at that moment, and then reused while it is
// held.
const std::shared_ptr<WatchPrefsDomainAccessor>& BRVWristRaiseController::domainAccessor()
{
    if (!m_domainAccessor)
        m_domainAccessor = WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    return m_domainAccessor;
}

SpecifierList BRVWristRaiseController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    (void)domainAccessor()->synchronize();
    auto self = std::static_pointer_cast<BRVWristRaiseController>(shared_from_this());
    SpecifierList rows = loadSpecifiersFromListFile("WristRaise");
    // The group's getter returns a row identifier and each list item carries its own identifier as
    // its value, so the item whose value matches is the chosen one.
    for (const auto& row : rows) {
        if (row->identifier() == kGroupID) {
            row->setRadioGroup(true);
            row->setTarget(self);
            row->setGetter("wristRaiseChoice:");
        } else if (row->cellType() == CellType::ListItem) {
            row->setValue(Value(row->identifier()));
        }
    }
    return rows;
}

// The stored key is a negative: true gives kResumePreviousActivityID, false gives
// kShowWatchFaceID.
Value BRVWristRaiseController::wristRaiseChoice(Specifier&)
{
    bool disabled = domainAccessor()->boolForKey(kViewOnWakeDisabledKey);
    return Value(disabled ? kResumePreviousActivityID : kShowWatchFaceID);
}

void BRVWristRaiseController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    auto row = specifierAtIndexPath(indexPath);
    if (!row)
        return;
    std::string identifier = row->identifier();
    // Other rows write nothing. The comparison below stores true for the resume row and false for
    // the watch face row.
    if (identifier == kShowWatchFaceID || identifier == kResumePreviousActivityID) {
        auto& accessor = domainAccessor();
        (void)accessor->setObjectForKey(Value(identifier == kResumePreviousActivityID), kViewOnWakeDisabledKey);
        (void)accessor->synchronize();
        (void)m_syncManager->synchronizeVeskDomain(kDomain, { kViewOnWakeDisabledKey });
    }
    // Comes after the write, so that the getter reports the new choice when the rows are rebuilt.
    reloadSpecifiers();
    ListController::tableViewDidSelectRowAtIndexPath(table, indexPath);
}
