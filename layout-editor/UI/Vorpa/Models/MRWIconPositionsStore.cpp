/*
 * Keeps the icon graph in a preference domain of the active watch and tells a weakly held delegate
 * when it changes. Saving archives the graph, writes it, synchronizes the domain and pushes the
 * key to the watch; loading synchronizes first and unarchives what it finds. Two notifications,
 * delivered on the main queue, drive the other direction: one reloads the graph for the delegate,
 * the other marks the initial sync as complete. Create stores through create(), since the
 * constructor alone observes nothing.
 */
#include "layout-editor/UI/Vorpa/Models/MRWIconPositionsStore.h"

#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"

#include <dlfcn.h>

namespace {

void logLine(const std::string& line)
{
    vyra::SystemConsoleLog::log(vyra::LogLevel::Error, "MerrowLayoutSettings", line);
}

}

std::shared_ptr<MRWIconPositionsStore> MRWIconPositionsStore::create(vyra::ResourceBundlePtr bundle)
{
    // Observing needs a weak pointer to the store, which exists only once a shared_ptr owns it, so
    // it cannot start in the constructor.
    auto store = std::make_shared<MRWIconPositionsStore>(std::move(bundle));
    store->startObserving();
    return store;
}

MRWIconPositionsStore::MRWIconPositionsStore(vyra::ResourceBundlePtr bundle)
    : m_bundle(std::move(bundle))
{
}

MRWIconPositionsStore::~MRWIconPositionsStore()
{
    if (m_positionsToken > 0)
        vyra::CrossProcessNotify::cancel(m_positionsToken);
    if (m_initialSyncToken > 0)
        vyra::CrossProcessNotify::cancel(m_initialSyncToken);
}

vyra::ResourceBundlePtr MRWIconPositionsStore::bundleForClass()
{
    // Looks up the binary that holds this very function and accepts it only directly inside a
    // ".bundle" folder: X.bundle/X gives X.bundle, while X.bundle/bin/X gives null.
    Dl_info info {};
    if (!dladdr(reinterpret_cast<const void*>(&MRWIconPositionsStore::bundleForClass), &info) || !info.dli_fname)
        return nullptr;
    std::filesystem::path library = info.dli_fname;
    auto folder = library.parent_path();
    if (folder.extension() != ".bundle")
        return nullptr;
    return vyra::ResourceBundle::bundleWithHostPath(folder);
}

void MRWIconPositionsStore::startObserving()
{
    // The handlers hold the store weakly, so a registration does not keep it alive, and a
    // notification that arrives after its end does nothing.
    std::weak_ptr<MRWIconPositionsStore> weakSelf = sharedAs<MRWIconPositionsStore>();
    auto positions = vyra::CrossProcessNotify::registerDispatch(
        kPositionsChangedNotification, vyra::TaskQueues::main(), [weakSelf](int) {
            if (auto self = weakSelf.lock())
                self->positionsChanged();
        });
    if (positions)
        m_positionsToken = *positions;
    else
        logLine("ERROR: cannot observe " + std::string(kPositionsChangedNotification) + ": "
            + positions.error().description());
    auto initialSync = vyra::CrossProcessNotify::registerDispatch(
        vyra::WatchPrefsSync::kInitialSyncCompleteNotification, vyra::TaskQueues::main(), [weakSelf](int) {
            if (auto self = weakSelf.lock())
                self->initialSyncComplete();
        });
    if (initialSync)
        m_initialSyncToken = *initialSync;
    // Checked after registering, so a sync that completes in between is not missed. If the
    // notification comes as well, the flag keeps initialSyncComplete() from announcing it twice.
    if (vyra::WatchPrefsSync::isInitialSyncComplete())
        actionsOnInitialSyncComplete();
}

void MRWIconPositionsStore::setDelegate(std::weak_ptr<MRWIconPostionsStoreDelegate> delegate)
{
    // Neither pointer ordering before the other means both share one owner, or both are empty.
    // This works even for an expired delegate, and setting the same one again does not repeat the
    // sync message.
    if (!delegate.owner_before(m_delegate) && !m_delegate.owner_before(delegate))
        return;
    m_delegate = std::move(delegate);
    // Before the sync is complete the delegate just waits for actionsOnInitialSyncComplete(); one
    // set later is told at once.
    if (!m_initialSyncComplete)
        return;
    if (auto current = m_delegate.lock())
        current->storeInitialSyncComplete(*this, true);
}

std::shared_ptr<MRWHexAppGraph> MRWIconPositionsStore::loadPositions()
{
    return loadPositionsUsingKey(kIconPositionsKey);
}

void MRWIconPositionsStore::savePositions(const std::shared_ptr<MRWHexAppGraph>& graph)
{
    savePositionsUsingKey(graph, kIconPositionsKey);
}

std::shared_ptr<MRWHexAppGraph> MRWIconPositionsStore::loadPositionsUsingKey(const std::string& key)
{
    auto accessor = vyra::WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    // Another process may have written the copy since this one last read it.
    if (auto synchronized = accessor->synchronize(); !synchronized.ok())
        logLine("ERROR: failed to read icon positions: " + synchronized.error().description());
    auto data = accessor->dataForKey(key);
    // Nothing stored under the key is a normal case: the result is null and nothing is logged.
    if (!data)
        return nullptr;
    return MRWHexAppGraph::unarchiveFromData(*data);
}

void MRWIconPositionsStore::savePositionsUsingKey(const std::shared_ptr<MRWHexAppGraph>& graph, const std::string& key)
{
    auto accessor = vyra::WatchPrefsDomainAccessor::createForActiveWatch(kDomain);
    vyra::Status written;
    // A null graph erases the stored positions, after which a load from this domain finds no data.
    if (graph) {
        auto data = vyra::ObjectArchiver::archivedDataWithRootObject(graph);
        written = data ? accessor->setObjectForKey(vyra::Value(*data), key) : vyra::Status(data.error());
    } else {
        written = accessor->removeObjectForKey(key);
    }
    // A failure at any step is only logged and the later steps still run; the caller gets no
    // result.
    if (!written.ok())
        logLine("ERROR: failed to store icon positions: " + written.error().description());
    auto synchronized = accessor->synchronize();
    if (!synchronized.ok())
        logLine("ERROR: failed to synchronize icon positions: " + synchronized.error().description());
    // Names just the key that was saved, so other keys of the domain are not part of this request.
    auto pushed = m_syncManager->synchronizeVeskDomain(kDomain, { key });
    if (!pushed.ok())
        logLine("ERROR: failed to push icon positions to the watch: " + pushed.error().description());
}

std::shared_ptr<MRWHexAppGraph> MRWIconPositionsStore::loadDefaultPositions() const
{
    // A null bundle takes the same path as a missing resource: one log line and a null graph.
    auto path = m_bundle ? m_bundle->pathForResource(kDefaultPositionsResource, "plist") : std::nullopt;
    if (!path) {
        logLine("ERROR: failed to find default icon position plist");
        return nullptr;
    }
    auto data = vyra::FileUtilities::readFile(*path);
    if (!data) {
        logLine("ERROR: failed to read default icon position plist: " + data.error().description());
        return nullptr;
    }
    auto propertyList = vyra::PropertyListCodec::parse(*data);
    if (!propertyList) {
        logLine("ERROR: failed to parse default icon position plist: " + propertyList.error().description());
        return nullptr;
    }
    return MRWHexAppGraph::unarchiveFromPropertyList(*propertyList);
}

void MRWIconPositionsStore::positionsChanged()
{
    // The graph is null when the key has been removed, so the delegate must be ready for that.
    auto graph = loadPositions();
    if (auto current = m_delegate.lock())
        current->storeUpdatedIconGraph(*this, graph);
}

void MRWIconPositionsStore::initialSyncComplete()
{
    // A repeated notification must not announce the sync again.
    if (m_initialSyncComplete)
        return;
    actionsOnInitialSyncComplete();
}

void MRWIconPositionsStore::actionsOnInitialSyncComplete()
{
    // Set before the call: if the delegate installs a successor from inside the callback,
    // setDelegate() already sees the flag and tells the new one.
    m_initialSyncComplete = true;
    if (auto current = m_delegate.lock())
        current->storeInitialSyncComplete(*this, true);
}
