/*
 * Keeps an arrangement of apps on hexagonal cells compact and connected to the centre. Two indexes
 * describe it: the bundle map owns the nodes, and the cell map points at them without owning them,
 * keyed by each node's current cell. Adding or removing an app updates both, then pulls in nodes
 * that have too few neighbours or are cut off, and tells the delegate last. Neighbour counts may
 * come from a cache, which every change to the cell map invalidates. Moves go through
 * setNodeToHex, which also records the node as changed.
 */
#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraph.h"

#include "layout-editor/UI/Vorpa/Models/MRWHexIterators.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <algorithm>
#include <climits>
#include <deque>

namespace {

constexpr const char* kLogSubsystem = "MerrowLayoutSettings";

void logLine(const std::string& line)
{
    vyra::SystemConsoleLog::log(vyra::LogLevel::Error, kLogSubsystem, line);
}

std::string describe(const MRWHexAppNodePtr& node)
{
    return node ? node->description() : "(null)";
}

// The returned vector shares ownership of the nodes, so a caller can go on using it while the
// graph changes.
std::vector<MRWHexAppNodePtr> valuesOf(const MRWHexAppGraph::NodesByBundle& nodes)
{
    std::vector<MRWHexAppNodePtr> values;
    values.reserve(nodes.size());
    for (auto& entry : nodes)
        values.push_back(entry.second);
    return values;
}

// Puts the farthest nodes first; the bundle identifier settles ties, so the order does not depend
// on how the nodes were collected.
bool byDistanceThenBundle(const MRWHexAppNodePtr& a, const MRWHexAppNodePtr& b)
{
    int32_t distanceA = MRW::distanceFromCenter(a->hex());
    int32_t distanceB = MRW::distanceFromCenter(b->hex());
    if (distanceA != distanceB)
        return distanceA > distanceB;
    return a->bundleIdentifier() < b->bundleIdentifier();
}

}

std::shared_ptr<MRWHexAppGraph> MRWHexAppGraph::copy() const
{
    auto graph = std::make_shared<MRWHexAppGraph>();
    for (auto& [identifier, node] : m_nodesByBundle) {
        auto duplicate = node->copy();
        graph->m_nodesByBundle[identifier] = duplicate;
        // The cell map has to be rebuilt from the duplicates. Copying it would leave raw pointers
        // to the nodes of the original graph.
        graph->m_hexMap[duplicate->hex()] = duplicate.get();
    }
    graph->m_neighborCountsValid = false;
    return graph;
}

std::vector<MRWHexAppNodePtr> MRWHexAppGraph::allNodes() const
{
    return valuesOf(m_nodesByBundle);
}

MRWHexAppNodePtr MRWHexAppGraph::nodeWithBundleIdentifier(const std::string& bundleIdentifier) const
{
    auto found = m_nodesByBundle.find(bundleIdentifier);
    return found == m_nodesByBundle.end() ? nullptr : found->second;
}

MRWHexAppNodePtr MRWHexAppGraph::nodePtrAtHex(MRW::Hex hex) const
{
    auto found = m_hexMap.find(hex);
    if (found == m_hexMap.end())
        return nullptr;
    // The cell map does not own its nodes; every node is made shared, so its owner can be recovered.
    return std::static_pointer_cast<MRWHexAppNode>(found->second->shared_from_this());
}

MRWHexAppNodePtr MRWHexAppGraph::nodeAtHex(MRW::Hex hex) const
{
    return nodePtrAtHex(hex);
}

std::string MRWHexAppGraph::description() const
{
    std::string text = "Graph: {\n";
    for (auto& [identifier, node] : m_nodesByBundle)
        text += "    \"" + identifier + "\" = \"" + node->description() + "\";\n";
    return text + "}";
}

bool MRWHexAppGraph::holds(const MRWHexAppNodePtr& node) const
{
    if (!node)
        return false;
    auto found = m_nodesByBundle.find(node->bundleIdentifier());
    // Compares the node itself, not just its identifier: another node object for the same app,
    // such as one from a copied graph, is not held.
    return found != m_nodesByBundle.end() && found->second == node;
}

// Cell map.

void MRWHexAppGraph::setNodeObjectForKey(const MRWHexAppNodePtr& node, MRW::Hex hex)
{
    m_hexMap[hex] = node.get();
    invalidateNeighborCounts();
}

void MRWHexAppGraph::removeNodeObjectForKey(MRW::Hex hex)
{
    m_hexMap.erase(hex);
    invalidateNeighborCounts();
}

// Does not clear the cell the node came from, and replaces any entry at the target. A node that is
// still in the cell map must be taken out first, as moveNodeToHex does, or it would stand in two
// cells.
void MRWHexAppGraph::setNodeToHex(const MRWHexAppNodePtr& node, MRW::Hex hex)
{
    node->setHex(hex);
    setNodeObjectForKey(node, hex);
    m_changedNodes[node->bundleIdentifier()] = node;
}

void MRWHexAppGraph::moveNodeToHex(const MRWHexAppNodePtr& node, MRW::Hex hex)
{
    removeNodeWithoutReflow(node);
    setNodeToHex(node, hex);
}

void MRWHexAppGraph::removeNodeWithoutReflow(const MRWHexAppNodePtr& node)
{
    auto found = m_hexMap.find(node->hex());
    // The cell is cleared only if it still points at this node, as another one may have been
    // placed there in the meantime. The bundle map keeps the node, so it stays alive while it has
    // no cell.
    if (found != m_hexMap.end() && found->second == node.get())
        m_hexMap.erase(found);
    invalidateNeighborCounts();
}

std::vector<MRWHexAppNodePtr> MRWHexAppGraph::nodesInCellMap() const
{
    std::vector<MRWHexAppNodePtr> nodes;
    nodes.reserve(m_hexMap.size());
    for (auto& entry : m_hexMap)
        nodes.push_back(nodePtrAtHex(entry.first));
    // The cell map has no useful order of its own, so sorting by identifier gives callers the same
    // sequence for the same apps.
    std::sort(nodes.begin(), nodes.end(), [](const MRWHexAppNodePtr& a, const MRWHexAppNodePtr& b) {
        return a->bundleIdentifier() < b->bundleIdentifier();
    });
    return nodes;
}

// Neighbour counts.

int32_t MRWHexAppGraph::neighborCountOfHexUpToMinimumNeighborsWithinRange(
    MRW::Hex hex, int32_t minimum, int32_t range) const
{
    // The cached value is the full count and ignores the minimum, while the walk below stops once
    // the minimum is reached. Callers may therefore only test whether the result reaches the
    // minimum, unless they ask for INT32_MAX.
    if (m_neighborCountsValid && range == 1)
        return cachedNeighborCountOfHex(hex);
    int32_t count = 0;
    MRW::SpiralIterator spiral(hex, MRW::SpiralIterator::limitForRings(range));
    while (auto step = spiral.next()) {
        if (m_hexMap.count(step.hex) && ++count >= minimum)
            break;
    }
    return count;
}

int32_t MRWHexAppGraph::directNeighborCountOfHex(MRW::Hex hex) const
{
    return neighborCountOfHexUpToMinimumNeighborsWithinRange(hex, INT32_MAX, 1);
}

bool MRWHexAppGraph::hexHasAtLeastNNearbyNodesWithinRange(MRW::Hex hex, int32_t count, int32_t range) const
{
    return neighborCountOfHexUpToMinimumNeighborsWithinRange(hex, count, range) >= count;
}

int32_t MRWHexAppGraph::cachedNeighborCountOfHex(MRW::Hex hex) const
{
    auto found = m_neighborCounts.find(hex);
    // Cells without an occupied neighbour have no entry, so a missing one means zero.
    return found == m_neighborCounts.end() ? 0 : found->second;
}

void MRWHexAppGraph::caculateNeighborCounts()
{
    m_neighborCounts.clear();
    // Each occupied cell adds one to the cells around it, so empty cells next to an app get a
    // count too, which the search for a free cell relies on.
    for (auto& entry : m_hexMap)
        incrementNeighborCountsForHex(entry.first);
    m_neighborCountsValid = true;
}

void MRWHexAppGraph::incrementNeighborCountsForHex(MRW::Hex hex)
{
    MRW::NeighborIterator neighbors(hex);
    while (auto step = neighbors.next())
        ++m_neighborCounts[step.hex];
}

void MRWHexAppGraph::decrementNeighborCountsForHex(MRW::Hex hex)
{
    MRW::NeighborIterator neighbors(hex);
    while (auto step = neighbors.next()) {
        auto found = m_neighborCounts.find(step.hex);
        if (found == m_neighborCounts.end() || found->second <= 0) {
            // The cache no longer matches the cell map: recount rather than trust it.
            logLine("INTEGRITY ERROR: neighbor count below zero at " + step.hex.toString());
            m_neighborCountsValid = false;
            continue;
        }
        // Entries that reach zero are dropped, in keeping with the rule that a missing entry means
        // zero.
        if (--found->second == 0)
            m_neighborCounts.erase(found);
    }
}

// Adding and removing.

MRW::Hex MRWHexAppGraph::firstGoodEmptyHex() const
{
    if (m_hexMap.empty())
        return {};
    int32_t farthest = 0;
    for (auto& entry : m_hexMap)
        farthest = std::max(farthest, MRW::distanceFromCenter(entry.first));
    std::optional<MRW::Hex> nextToOne;
    // One ring beyond the farthest app is enough, because a cell farther out cannot touch any app.
    MRW::SpiralIterator spiral({}, MRW::SpiralIterator::limitForRings(farthest + 1));
    while (auto step = spiral.next()) {
        if (m_hexMap.count(step.hex))
            continue;
        int32_t neighbors = neighborCountOfHexUpToMinimumNeighborsWithinRange(step.hex, 2, 1);
        if (neighbors >= 2)
            return step.hex;
        if (neighbors >= 1 && !nextToOne)
            nextToOne = step.hex;
    }
    if (nextToOne)
        return *nextToOne;
    // Only reached when no node stands within reach of the spiral, i.e. the centre itself is free.
    return m_hexMap.count({}) ? MRW::Hex { 0, 1 } : MRW::Hex {};
}

MRWHexAppNodePtr MRWHexAppGraph::addNodeWithBundleIdentifier(const std::string& bundleIdentifier)
{
    MRW::Hex hex = m_hexMap.empty() ? MRW::Hex {} : firstGoodEmptyHex();
    auto node = MRWHexAppNode::createWithBundleIdentifierHex(bundleIdentifier, hex);
    if (!addNode(node))
        return nullptr;
    return node;
}

// Refuses a null node, an occupied cell and an app that is already present, leaving the graph
// unchanged. An accepted node may end up on another cell than the one it came with, so callers
// should read its cell afterwards.
bool MRWHexAppGraph::addNode(const MRWHexAppNodePtr& node)
{
    if (!node || m_hexMap.count(node->hex()))
        return false;
    if (m_nodesByBundle.count(node->bundleIdentifier())) {
        logLine("ERROR: app already in the graph " + node->description());
        return false;
    }
    // Must be read before the cell map changes, since setNodeObjectForKey clears the flag. A valid
    // cache can then be adjusted around the new cell instead of being counted afresh.
    bool countsWereValid = m_neighborCountsValid;
    setNodeObjectForKey(node, node->hex());
    m_nodesByBundle[node->bundleIdentifier()] = node;
    if (countsWereValid) {
        incrementNeighborCountsForHex(node->hex());
        m_neighborCountsValid = true;
    }
    if (!hexHasAtLeastNNearbyNodesWithinRange(node->hex(), 2, 1)) {
        // The reflow below can change the node's cell, and the cached counts have to be taken back
        // around the cell where they were added.
        MRW::Hex addedOn = node->hex();
        collapseLonelyNodes({ node });
        if (countsWereValid) {
            decrementNeighborCountsForHex(addedOn);
            incrementNeighborCountsForHex(node->hex());
            m_neighborCountsValid = true;
        }
        node->commitHex();
    }
    notifyDelegate({ node }, {}, {});
    return true;
}

void MRWHexAppGraph::removeNode(const MRWHexAppNodePtr& node)
{
    // The node must be in both indexes. One that is off the cell map at the moment, or comes from
    // another graph, is refused.
    if (!holds(node) || nodePtrAtHex(node->hex()) != node) {
        logLine("ERROR: cannot remove a node the graph does not hold " + describe(node));
        return;
    }
    if (node->hex().isZero()) {
        // Hole filling cannot end on the centre, and the centre app never leaves it.
        logLine("ERROR: cannot remove the centre app " + node->description());
        return;
    }
    // Earlier moves are forgotten here, so the delegate hears only about the nodes that this
    // removal shifts.
    m_changedNodes.clear();
    MRW::Hex hole = node->hex();
    // The node leaves both indexes before the collapse, so it neither counts as a neighbour nor
    // links other nodes to the centre.
    m_nodesByBundle.erase(node->bundleIdentifier());
    removeNodeObjectForKey(hole);
    collapseToHexIgnoringNode(hole, node);
    notifyDelegate({}, { node }, changedNodeList());
}

void MRWHexAppGraph::collapseToHexIgnoringNode(MRW::Hex hole, const MRWHexAppNodePtr&)
{
    // Pull the nodes behind the hole inward along the ray from the centre for as long as the hole is
    // surrounded by four or more nodes.
    MRW::LineIterator ray(hole, MRW::rayFarPoint(hole));
    MRW::Hex point = ray.next().hex;
    int32_t around = neighborCountOfHexUpToMinimumNeighborsWithinRange(point, 4, 1);
    while (around > 3) {
        auto step = ray.next();
        if (!step)
            break;
        auto behind = nodePtrAtHex(step.hex);
        if (!behind)
            break;
        // Filling the hole opens a new one where the moved node stood, so the hole travels
        // outwards until at most three neighbours surround it or no node stands behind it.
        moveNodeToHex(behind, point);
        point = step.hex;
        around = neighborCountOfHexUpToMinimumNeighborsWithinRange(point, 4, 1);
    }

    std::vector<MRW::Hex> occupied;
    std::vector<MRWHexAppNodePtr> lonely;
    MRW::NeighborIterator neighbors(point);
    while (auto step = neighbors.next()) {
        auto neighbor = nodePtrAtHex(step.hex);
        if (!neighbor)
            continue;
        occupied.push_back(step.hex);
        // A neighbour of the final hole with one neighbour or none left has lost its support and
        // must be moved.
        if (neighborCountOfHexUpToMinimumNeighborsWithinRange(step.hex, 2, 1) <= 1)
            lonely.push_back(neighbor);
    }
    NodeSet connected;
    NodeSet disconnected;
    // Classifies everything reachable from the cells around the hole. A removal can cut off a
    // whole group, so the loop below also collects nodes that do not touch the hole themselves.
    checkHexesConnectedNodesDisconnectedNodes(occupied, connected, disconnected);
    for (auto& node : allNodes()) {
        if (disconnected.count(node.get()) && std::find(lonely.begin(), lonely.end(), node) == lonely.end())
            lonely.push_back(node);
    }
    collapseLonelyNodesConnectedNodesDisconnectedNodes(lonely, connected, disconnected);
}

// Connectivity and reflow.

bool MRWHexAppGraph::checkNodeConnectedNodesDisconnectedNodes(
    const MRWHexAppNodePtr& node, NodeSet& connectedNodes, NodeSet& disconnectedNodes) const
{
    std::deque<MRW::Hex> frontier { node->hex() };
    NodeSet group;
    auto settle = [&](NodeSet& into) {
        into.insert(group.begin(), group.end());
        group.clear();
    };
    while (!frontier.empty()) {
        MRW::Hex cell = frontier.front();
        frontier.pop_front();
        auto found = m_hexMap.find(cell);
        // Empty cells end the path, and cells queued more than once are skipped here, which is
        // what makes the search finish.
        if (found == m_hexMap.end() || group.count(found->second))
            continue;
        const MRWHexAppNode* occupant = found->second;
        if (cell.isZero() || connectedNodes.count(occupant)) {
            settle(connectedNodes);
            return true;
        }
        if (disconnectedNodes.count(occupant)) {
            settle(disconnectedNodes);
            return false;
        }
        group.insert(occupant);
        MRW::NeighborIterator neighbors(cell);
        while (auto step = neighbors.next())
            frontier.push_back(step.hex);
    }
    // The whole group has been walked without meeting the centre, so every node in it is cut off.
    settle(disconnectedNodes);
    return false;
}

bool MRWHexAppGraph::checkHexesConnectedNodesDisconnectedNodes(
    const std::vector<MRW::Hex>& hexes, NodeSet& connectedNodes, NodeSet& disconnectedNodes) const
{
    bool anyConnected = false;
    for (auto& hex : hexes) {
        // The |= evaluates the call even when a connected node was already found. Callers read the
        // two sets afterwards, so every cell has to be classified.
        if (auto node = nodePtrAtHex(hex))
            anyConnected |= checkNodeConnectedNodesDisconnectedNodes(node, connectedNodes, disconnectedNodes);
    }
    return anyConnected;
}

void MRWHexAppGraph::collapseLonelyNodes(const std::vector<MRWHexAppNodePtr>& nodes)
{
    NodeSet connected;
    NodeSet disconnected;
    collapseLonelyNodesConnectedNodesDisconnectedNodes(nodes, connected, disconnected);
}

void MRWHexAppGraph::collapseLonelyNodesConnectedNodesDisconnectedNodes(
    const std::vector<MRWHexAppNodePtr>& nodes, NodeSet& connectedNodes, NodeSet& disconnectedNodes)
{
    if (nodes.empty())
        return;
    std::vector<MRWHexAppNodePtr> round = nodes;
    NodeSet freshConnected;
    NodeSet freshDisconnected;
    // The caller's sets serve the first round only; from the second round on, the pointers refer
    // to the local ones.
    NodeSet* connected = &connectedNodes;
    NodeSet* disconnected = &disconnectedNodes;
    // A reflowed node can leave a neighbour that leaned on it lonely or cut off; such neighbours get another
    // round (with fresh connectivity, as the first round's moves made the sets stale) until none is left.
    for (size_t pass = 0; !round.empty() && pass <= m_nodesByBundle.size(); ++pass) {
        std::sort(round.begin(), round.end(), byDistanceThenBundle);
        // All nodes of the round are classified before the first one moves, so the sets start from
        // one and the same arrangement.
        for (auto& node : round)
            checkNodeConnectedNodesDisconnectedNodes(node, *connected, *disconnected);
        std::vector<MRW::Hex> vacated;
        for (auto& node : round) {
            MRW::Hex before = node->hex();
            reflowNode(node, *connected, *disconnected);
            // Only cells that were really given up can have left a neighbour without support.
            if (!(node->hex() == before))
                vacated.push_back(before);
        }
        freshConnected.clear();
        freshDisconnected.clear();
        connected = &freshConnected;
        disconnected = &freshDisconnected;
        round = nodesLeftLonelyAround(vacated, *connected, *disconnected);
    }
}

std::vector<MRWHexAppNodePtr> MRWHexAppGraph::nodesLeftLonelyAround(
    const std::vector<MRW::Hex>& vacated, NodeSet& connectedNodes, NodeSet& disconnectedNodes) const
{
    std::vector<MRWHexAppNodePtr> lonely;
    for (auto& cell : vacated) {
        MRW::NeighborIterator neighbors(cell);
        while (auto step = neighbors.next()) {
            auto node = nodePtrAtHex(step.hex);
            if (!node || std::find(lonely.begin(), lonely.end(), node) != lonely.end())
                continue;
            bool leaning
                = MRW::distanceFromCenter(step.hex) > 1 && !hexHasAtLeastNNearbyNodesWithinRange(step.hex, 2, 1);
            if (leaning || !checkNodeConnectedNodesDisconnectedNodes(node, connectedNodes, disconnectedNodes))
                lonely.push_back(node);
        }
    }
    return lonely;
}

// Moves a lonely or cut-off node in up to two steps: inward along the line to the centre, then to
// a better cell if it still lacks support. With apps at the centre and {1, 0}, a node at {4, 0}
// first goes to {2, 0}. No free cell beside it has enough neighbours there, so it ends up on a
// free cell that touches both apps.
void MRWHexAppGraph::reflowNode(const MRWHexAppNodePtr& node, NodeSet& connectedNodes, NodeSet& disconnectedNodes)
{
    if (!disconnectedNodes.count(node.get())
        && (hexHasAtLeastNNearbyNodesWithinRange(node->hex(), 2, 1) || MRW::distanceFromCenter(node->hex()) <= 1))
        return;

    // Pull inward along the line to the centre, as far as the empty cells go.
    MRW::LineIterator inward(node->hex(), {});
    // Skips the node's own cell, which is occupied by the node itself and would end the walk at
    // once.
    inward.next();
    std::optional<MRW::Hex> lastEmpty;
    while (auto step = inward.next()) {
        if (auto occupant = nodePtrAtHex(step.hex)) {
            checkNodeConnectedNodesDisconnectedNodes(occupant, connectedNodes, disconnectedNodes);
            break;
        }
        if (!lastEmpty) {
            // The node leaves the cell map at the first empty cell, and its old verdict goes too,
            // since it may become connected at its new place. If the very next cell is occupied,
            // the node has not moved and keeps both.
            removeNodeWithoutReflow(node);
            disconnectedNodes.erase(node.get());
        }
        lastEmpty = step.hex;
    }
    if (lastEmpty) {
        setNodeToHex(node, *lastEmpty);
        // The node has to be classified again at its new cell, because the group it was pulled up
        // to may itself be cut off.
        checkNodeConnectedNodesDisconnectedNodes(node, connectedNodes, disconnectedNodes);
    }
    if (MRW::distanceFromCenter(node->hex()) <= 1)
        return;

    std::optional<MRW::Hex> best;
    // A node that is still cut off gets no local search, since any cell beside it could belong to
    // the same stranded group; it goes to a good free cell of the whole graph.
    if (!disconnectedNodes.count(node.get())) {
        bool staysPut = false;
        best = bestCandidateNextTo(node, connectedNodes, disconnectedNodes, staysPut);
        if (staysPut)
            return;
    }
    // Removal comes first so that firstGoodEmptyHex sees the node's old cell as free and does not
    // count the node as its own neighbour.
    removeNodeWithoutReflow(node);
    setNodeToHex(node, best ? *best : firstGoodEmptyHex());
}

// Looks at the free cells around the node for one with more support. Two occupied neighbours are
// enough to stay, which staysPut reports; an empty result without it means that no adjacent cell
// is good enough.
std::optional<MRW::Hex> MRWHexAppGraph::bestCandidateNextTo(
    const MRWHexAppNodePtr& node, NodeSet& connectedNodes, NodeSet& disconnectedNodes, bool& staysPut) const
{
    std::optional<MRW::Hex> best;
    int32_t bestCount = 0;
    int occupiedNeighbors = 0;
    MRW::NeighborIterator neighbors(node->hex());
    while (auto step = neighbors.next()) {
        if (m_hexMap.count(step.hex)) {
            if (++occupiedNeighbors == 2) {
                staysPut = true;
                return std::nullopt;
            }
            continue;
        }
        std::vector<MRW::Hex> around;
        MRW::NeighborIterator aroundCandidate(step.hex);
        while (auto cell = aroundCandidate.next())
            around.push_back(cell.hex);
        if (!checkHexesConnectedNodesDisconnectedNodes(around, connectedNodes, disconnectedNodes))
            continue;
        // The count includes the node itself, which stands next to the candidate; moved there it needs two
        // neighbours besides itself, or it would be as lonely as before.
        int32_t count = directNeighborCountOfHex(step.hex);
        if (count <= 2)
            continue;
        // More neighbours win, then the shorter distance to the centre; if both are equal, the
        // candidate found first stays.
        bool better = !best || count > bestCount
            || (count == bestCount && MRW::distanceFromCenter(step.hex) < MRW::distanceFromCenter(*best));
        if (better) {
            best = step.hex;
            bestCount = count;
        }
    }
    return best;
}

// Integrity.

bool MRWHexAppGraph::integrityCheckIgnoringNodeShouldCheckNeighbors(
    const MRWHexAppNodePtr& ignoredNode, bool shouldCheckNeighbors) const
{
    NodeSet seen;
    NodeSet connected;
    NodeSet disconnected;
    // Walk the cells in a fixed order so the first failure reported does not depend on hashing.
    std::vector<std::pair<MRW::Hex, const MRWHexAppNode*>> entries(m_hexMap.begin(), m_hexMap.end());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return MRW::distanceFromCenter(a.first) != MRW::distanceFromCenter(b.first)
            ? MRW::distanceFromCenter(a.first) < MRW::distanceFromCenter(b.first)
            : (a.first.q != b.first.q ? a.first.q < b.first.q : a.first.r < b.first.r);
    });
    for (auto& [key, node] : entries) {
        // Meeting a node a second time means that two cells point at it, as happens when a move
        // does not clear the old cell.
        if (seen.count(node)) {
            logLine("INTEGRITY ERROR: duplicate " + node->description());
            return false;
        }
        seen.insert(node);
        if (!(key == node->hex())) {
            logLine("INTEGRITY ERROR: hexes do not match " + key.toString() + " or " + node->description());
            return false;
        }
        auto entry = nodeWithBundleIdentifier(node->bundleIdentifier());
        // Catches a cell that points at a node the bundle map does not own under that identifier.
        if (entry.get() != node) {
            logLine("INTEGRITY ERROR: nodes do not match " + node->description() + " or " + describe(entry));
            return false;
        }
        if (!shouldCheckNeighbors || node == ignoredNode.get())
            continue;
        if (MRW::distanceFromCenter(node->hex()) > 1 && !hexHasAtLeastNNearbyNodesWithinRange(node->hex(), 2, 1)) {
            logLine("INTEGRITY ERROR: neighbor check failed " + node->description());
            return false;
        }
        if (!checkNodeConnectedNodesDisconnectedNodes(entry, connected, disconnected)) {
            logLine("INTEGRITY ERROR: disconnected " + node->description());
            return false;
        }
    }
    bool passed = true;
    for (auto& [identifier, node] : m_nodesByBundle) {
        if (seen.count(node.get()) || node == ignoredNode)
            continue;
        logLine("INTEGRITY ERROR: extra (bundle index) " + node->description());
        passed = false;
    }
    size_t cells = m_hexMap.size();
    size_t bundles = m_nodesByBundle.size();
    // With an ignored node the bundle map may be larger by exactly one, which is the case while
    // that node is off the cell map.
    if (cells == bundles || (ignoredNode && bundles == cells + 1))
        return passed;
    logLine(
        "INTEGRITY ERROR: nodes count:" + std::to_string(cells) + " != nodesByBundleCount:" + std::to_string(bundles));
    return false;
}

// Delegate.

std::vector<MRWHexAppNodePtr> MRWHexAppGraph::changedNodeList() const
{
    return valuesOf(m_changedNodes);
}

void MRWHexAppGraph::notifyDelegate(const std::vector<MRWHexAppNodePtr>& added,
    const std::vector<MRWHexAppNodePtr>& removed, const std::vector<MRWHexAppNodePtr>& moved)
{
    // The graph does not keep its delegate alive; once that is gone, changes simply go unreported.
    if (auto delegate = m_delegate.lock())
        delegate->hexAppGraphAddedNodesRemovedNodesMovedNodes(*this, added, removed, moved);
}
