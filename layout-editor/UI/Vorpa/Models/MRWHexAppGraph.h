#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHex.h"
#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraphDelegate.h"
#include "layout-editor/UI/Vorpa/Models/MRWHexAppNode.h"
#include "platform/foundation/ArchivableObject.h"
#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The watch's home-screen arrangement: one node per app, each on its own cell, kept compact and connected
// around the centre cell, whose app never moves.
//
//   auto graph = std::make_shared<MRWHexAppGraph>();
//   graph->addNodeWithBundleIdentifier("com.quelm.clock");   // the centre
//   auto mail = graph->addNodeWithBundleIdentifier("com.quelm.mail");
//   graph->commitMove();                                      // a drag begins
//   graph->moveNodeToHexFinal(mail, { 1, 0 }, false);         // the finger passes a cell
//   graph->moveNodeToHexFinal(mail, mail->hex(), true);       // the drop
//   graph->commitMove();
//
// Main thread only; the delegate hears of every change before the operation returns. Errors are logged
// ("ERROR:", "INTEGRITY ERROR:") to the system log, never returned.
//
// Orders the editor relies on:
// - the connectivity check's frontier is first in, first out, and a cell's neighbours go in in direction
//   order 0 to 5;
// - nodes at equal distance from the centre are reflowed in ascending bundle identifier (byte order);
// - nodesByBundle, enumeration, allNodes(), the delegate's three arrays and both loops of resetToDefaults
//   go in ascending bundle identifier.
//
// Stored forms: a keyed archive (root MRWHexAppGraph with "Version" 1 and "Nodes", a mutable set of nodes),
// and the default arrangement's property list (bundle identifier -> [q, r]).
class MRWHexAppGraph : public vyra::ArchivableObject {
public:
    // The classes an IconPositions archive may hold.
    static const std::vector<std::string>& archiveClasses();
    using NodeSet = std::unordered_set<const MRWHexAppNode*>;
    using NodesByBundle = std::map<std::string, MRWHexAppNodePtr>;

    // An empty graph whose (empty) neighbour-count cache is valid.
    MRWHexAppGraph() = default;
    std::string className() const override { return "MRWHexAppGraph"; }

    // An independent graph with copies of every node (cells and saved cells), no delegate, cache invalid.
    std::shared_ptr<MRWHexAppGraph> copy() const;

    std::weak_ptr<MRWHexAppGraphDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<MRWHexAppGraphDelegate> delegate) { m_delegate = std::move(delegate); }

    // The graph archived in `data`, or none (logged) when the data is no valid IconPositions archive.
    static std::shared_ptr<MRWHexAppGraph> unarchiveFromData(const vyra::Data& data);
    // The default arrangement's property list: anything but a dictionary gives none without a message.
    static std::shared_ptr<MRWHexAppGraph> unarchiveFromPropertyList(const vyra::Value& propertyList);
    // A graph from bundle identifier -> [q, r], or none (logged) when an entry or the arrangement is invalid.
    static std::shared_ptr<MRWHexAppGraph> createFromPropertyList(const vyra::Dictionary& propertyList);
    void encodeWithCoder(vyra::KeyedEncoder&) const override;
    static vyra::ArchivableObjectPtr decode(vyra::KeyedDecoder&);

    // Queries.
    size_t count() const { return m_nodesByBundle.size(); }
    std::vector<MRWHexAppNodePtr> allNodes() const;
    const NodesByBundle& nodesByBundle() const { return m_nodesByBundle; }
    MRWHexAppNodePtr nodeWithBundleIdentifier(const std::string& bundleIdentifier) const;
    MRWHexAppNodePtr nodeAtHex(MRW::Hex hex) const;
    // "Graph: " and the nodes by bundle.
    std::string description() const;
    // Every node once, in nodesByBundle order.
    class Iterator {
    public:
        explicit Iterator(NodesByBundle::const_iterator at)
            : m_at(at)
        {
        }
        const MRWHexAppNodePtr& operator*() const { return m_at->second; }
        Iterator& operator++()
        {
            ++m_at;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_at != other.m_at; }

    private:
        NodesByBundle::const_iterator m_at;
    };
    Iterator begin() const { return Iterator(m_nodesByBundle.begin()); }
    Iterator end() const { return Iterator(m_nodesByBundle.end()); }

    // Cell-map primitives; each leaves the neighbour-count cache invalid.
    void setNodeObjectForKey(const MRWHexAppNodePtr& node, MRW::Hex hex);
    void removeNodeObjectForKey(MRW::Hex hex);
    // The node's cell becomes `hex`, it goes under that cell and into changedNodes; the entry under its old
    // cell stays.
    void setNodeToHex(const MRWHexAppNodePtr& node, MRW::Hex hex);
    // As setNodeToHex, after erasing the node's current entry.
    void moveNodeToHex(const MRWHexAppNodePtr& node, MRW::Hex hex);
    // Erases the entry under the node's cell when it is this node; nothing is reflowed.
    void removeNodeWithoutReflow(const MRWHexAppNodePtr& node);

    // Neighbour counts. A live count walks rings 1 to `range` and stops on reaching `minimum`; with a valid
    // cache and range 1 the cached full count answers.
    int32_t neighborCountOfHexUpToMinimumNeighborsWithinRange(MRW::Hex hex, int32_t minimum, int32_t range) const;
    int32_t directNeighborCountOfHex(MRW::Hex hex) const;
    bool hexHasAtLeastNNearbyNodesWithinRange(MRW::Hex hex, int32_t count, int32_t range) const;
    void caculateNeighborCounts();
    void incrementNeighborCountsForHex(MRW::Hex hex);
    void decrementNeighborCountsForHex(MRW::Hex hex);
    bool neighborCountsValid() const { return m_neighborCountsValid; }
    // The cache's entry for a cell (0 when absent), whether or not the cache is valid.
    int32_t cachedNeighborCountOfHex(MRW::Hex hex) const;

    // Adding and removing apps.
    MRWHexAppNodePtr addNodeWithBundleIdentifier(const std::string& bundleIdentifier);
    // NO, and nothing changes, when the node's cell is taken or its app is already in the graph.
    bool addNode(const MRWHexAppNodePtr& node);
    // The first cell in spiral order that is empty and has two occupied neighbours, searched no farther than
    // one ring past the farthest node. Without such a cell: the first empty cell next to a node in that
    // order (for a one-node graph, (0, 1)); for an empty graph, the centre.
    MRW::Hex firstGoodEmptyHex() const;
    // Takes the app out and fills the hole. The centre app, and a node this graph does not hold, are
    // refused with an "ERROR:" line.
    void removeNode(const MRWHexAppNodePtr& node);
    void collapseToHexIgnoringNode(MRW::Hex hole, const MRWHexAppNodePtr& ignoredNode);

    // Connectivity and reflow.
    bool checkNodeConnectedNodesDisconnectedNodes(
        const MRWHexAppNodePtr& node, NodeSet& connectedNodes, NodeSet& disconnectedNodes) const;
    bool checkHexesConnectedNodesDisconnectedNodes(
        const std::vector<MRW::Hex>& hexes, NodeSet& connectedNodes, NodeSet& disconnectedNodes) const;
    void collapseLonelyNodes(const std::vector<MRWHexAppNodePtr>& nodes);
    void collapseLonelyNodesConnectedNodesDisconnectedNodes(
        const std::vector<MRWHexAppNodePtr>& nodes, NodeSet& connectedNodes, NodeSet& disconnectedNodes);

    // Checks the invariants, logging the first failure (and every extra bundle entry); changes nothing.
    bool integrityCheck() const { return integrityCheckIgnoringNodeShouldCheckNeighbors(nullptr, true); }
    bool integrityCheckIgnoringNodeShouldCheckNeighbors(
        const MRWHexAppNodePtr& ignoredNode, bool shouldCheckNeighbors) const;

    // Drag moves: commitMove when a drag begins; a tentative move (final NO) for every cell the finger
    // passes, each rebuilt from the committed arrangement; at the drop a final move to the node's current cell
    // and commitMove; revertMove when the drag is cancelled. A node this graph does not hold is refused.
    void moveNodeToHexFinal(const MRWHexAppNodePtr& node, MRW::Hex target, bool final);
    void commitMove();
    // Puts every node back on its committed cell and tells the delegate which came back.
    void revertMove();

    // This graph takes the other's apps and cells (refused, with a log line, when the other fails its
    // integrity check).
    void changeToMatch(const std::shared_ptr<MRWHexAppGraph>& graph);
    // Edits the default graph to this graph's apps, then matches it. This graph's centre app keeps the
    // centre: it takes the default centre cell first.
    void resetToDefaults(const std::shared_ptr<MRWHexAppGraph>& defaults);

    const NodesByBundle& changedNodes() const { return m_changedNodes; }

private:
    bool holds(const MRWHexAppNodePtr& node) const;
    // Both maps filled from stored nodes, the counts recounted and the integrity checked; false when the
    // arrangement cannot be a valid one.
    bool acceptStoredNodes();
    MRWHexAppNodePtr nodePtrAtHex(MRW::Hex hex) const;
    void invalidateNeighborCounts() { m_neighborCountsValid = false; }
    std::vector<MRWHexAppNodePtr> changedNodeList() const;
    std::vector<MRWHexAppNodePtr> nodesInCellMap() const;
    void notifyDelegate(const std::vector<MRWHexAppNodePtr>& added, const std::vector<MRWHexAppNodePtr>& removed,
        const std::vector<MRWHexAppNodePtr>& moved);
    std::vector<MRWHexAppNodePtr> nodesLeftLonelyAround(
        const std::vector<MRW::Hex>& vacated, NodeSet& connectedNodes, NodeSet& disconnectedNodes) const;
    void reflowNode(const MRWHexAppNodePtr& node, NodeSet& connectedNodes, NodeSet& disconnectedNodes);
    std::optional<MRW::Hex> bestCandidateNextTo(
        const MRWHexAppNodePtr& node, NodeSet& connectedNodes, NodeSet& disconnectedNodes, bool& staysPut) const;
    void putMovedNodesBack();
    bool chainExists(MRW::Hex from, MRW::Hex to) const;
    void shiftAlongPath(
        const MRWHexAppNodePtr& node, MRW::Hex from, MRW::Hex to, std::vector<MRWHexAppNodePtr>* reflow);
    void giveCenterTo(const MRWHexAppNodePtr& centerApp);

    std::unordered_map<MRW::Hex, MRWHexAppNode*, MRW::HexHash> m_hexMap;
    NodesByBundle m_nodesByBundle;
    std::unordered_map<MRW::Hex, int32_t, MRW::HexHash> m_neighborCounts;
    bool m_neighborCountsValid = true;
    NodesByBundle m_changedNodes;
    std::weak_ptr<MRWHexAppGraphDelegate> m_delegate;
};
