#pragma once

#include <memory>

class MRWHexAppGraph;
class MRWIconPositionsStore;

// Told on the main queue when the stored arrangement changed elsewhere and when the first synchronisation
// with the watch is complete.
class MRWIconPostionsStoreDelegate {
public:
    virtual ~MRWIconPostionsStoreDelegate() = default;
    // The newly read graph, or none when nothing valid is stored.
    virtual void storeUpdatedIconGraph(MRWIconPositionsStore& store, std::shared_ptr<MRWHexAppGraph> graph) = 0;
    virtual void storeInitialSyncComplete(MRWIconPositionsStore& store, bool complete) = 0;
};
