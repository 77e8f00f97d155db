#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraph.h"
#include "layout-editor/UI/Vorpa/Models/MRWIconPostionsStoreDelegate.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsSyncManager.h"

#include <memory>
#include <string>

// The arrangement mirrored with the watch: "IconPositions" of the watch domain "com.quelm.Merrow", a keyed
// archive of the icon graph. Saves push the key to the watch; other processes announce their changes with
// "MRWIconPositionsChangedNotification", which the store observes (and never posts).
//
//   auto store = MRWIconPositionsStore::create();
//   store->setDelegate(pane);                 // told at once if the first sync is already complete
//   auto graph = store->loadPositions();      // none when nothing valid is stored
//   store->savePositions(graph);
//
// Main queue only; the delegate is called there.
class MRWIconPositionsStore : public vyra::Object {
public:
    static constexpr const char* kDomain = "com.quelm.Merrow";
    static constexpr const char* kIconPositionsKey = "IconPositions";
    static constexpr const char* kPositionsChangedNotification = "MRWIconPositionsChangedNotification";
    static constexpr const char* kDefaultPositionsResource = "DefaultIconPositions";

    // Starts observing both notifications. Defaults are read from `bundle`, by default the bundle whose
    // library holds this class.
    static std::shared_ptr<MRWIconPositionsStore> create(vyra::ResourceBundlePtr bundle = bundleForClass());
    explicit MRWIconPositionsStore(vyra::ResourceBundlePtr bundle);
    ~MRWIconPositionsStore() override;
    std::string className() const override { return "MRWIconPositionsStore"; }

    // The bundle whose shared library holds this code; none when it is not in a bundle.
    static vyra::ResourceBundlePtr bundleForClass();

    std::weak_ptr<MRWIconPostionsStoreDelegate> delegate() const { return m_delegate; }
    // A delegate other than the current one is told at once when the first sync is already complete.
    void setDelegate(std::weak_ptr<MRWIconPostionsStoreDelegate> delegate);

    std::shared_ptr<MRWHexAppGraph> loadPositions();
    // Stores the graph's archive (none removes the key), then pushes {"IconPositions"} to the watch.
    void savePositions(const std::shared_ptr<MRWHexAppGraph>& graph);
    std::shared_ptr<MRWHexAppGraph> loadDefaultPositions() const;

    void positionsChanged();
    void initialSyncComplete();
    bool isInitialSyncComplete() const { return m_initialSyncComplete; }

private:
    void startObserving();
    std::shared_ptr<MRWHexAppGraph> loadPositionsUsingKey(const std::string& key);
    void savePositionsUsingKey(const std::shared_ptr<MRWHexAppGraph>& graph, const std::string& key);
    void actionsOnInitialSyncComplete();

    vyra::ResourceBundlePtr m_bundle;
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_syncManager = vyra::WatchPrefsSyncManager::create();
    bool m_initialSyncComplete = false;
    std::weak_ptr<MRWIconPostionsStoreDelegate> m_delegate;
    int m_positionsToken = 0;
    int m_initialSyncToken = 0;
};
