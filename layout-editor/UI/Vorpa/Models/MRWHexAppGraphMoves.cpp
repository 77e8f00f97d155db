// The drag moves of MRWHexAppGraph and the whole-graph operations: matching another graph and laying the
// current apps out as in the defaults.
#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraph.h"

#include "layout-editor/UI/Vorpa/Models/MRWHexIterators.h"
#include "platform/runtime/SystemConsoleLog.h"

namespace {

void logLine(const std::string& line)
{
    vyra::SystemConsoleLog::log(vyra::LogLevel::Error, "MerrowLayoutSettings", line);
}

constexpr const char* kMoveOperation = "[MRWHexAppGraph moveNode:toHex:final:]";

}

void MRWHexAppGraph::moveNodeToHexFinal(const MRWHexAppNodePtr& node, MRW::Hex target, bool final)
{
    // A drag can outlive its app (removed from outside meanwhile): moving a node the graph no longer holds
    // would put that app back and erase whatever stands on its old cell.
    if (!holds(node) || nodeAtHex(node->hex()) != node) {
        logLine(std::string(kMoveOperation) + " ERROR: node is not in the graph "
            + (node ? node->description() : "(null)"));
        return;
    }
    if (target.isZero() || node->hex().isZero()) {
        logLine(
            std::string(kMoveOperation) + " ERROR: " + target.toString() + " or " + node->description() + " is zero");
        return;
    }
    m_changedNodes.clear();
    std::vector<MRWHexAppNodePtr> reflow;
    if (node->hex() == target) {
        if (final)
            reflow.push_back(node);
    } else {
        putMovedNodesBack();
        MRW::Hex origin = node->hex();
        bool chain = chainExists(target, origin);
        removeNodeWithoutReflow(node);
        if (chain) {
            shiftAlongPath(node, target, origin, nullptr);
        } else {
            collapseToHexIgnoringNode(origin, node);
            if (!nodeAtHex(target)) {
                setNodeToHex(node, target);
                if (final)
                    reflow.push_back(node);
            } else {
                MRW::PushIterator push(target, true);
                MRW::Hex pushPoint;
                while (auto step = push.next()) {
                    if (!nodeAtHex(step.hex)) {
                        pushPoint = step.hex;
                        break;
                    }
                }
                shiftAlongPath(node, target, pushPoint, &reflow);
            }
        }
    }
    collapseLonelyNodes(reflow);
    if (!m_changedNodes.empty())
        notifyDelegate({}, {}, changedNodeList());
}

bool MRWHexAppGraph::chainExists(MRW::Hex from, MRW::Hex to) const
{
    MRW::PathIterator path(from, to);
    while (auto step = path.next()) {
        if (step.hex.isZero() || !nodeAtHex(step.hex))
            return false;
    }
    return true;
}

void MRWHexAppGraph::shiftAlongPath(
    const MRWHexAppNodePtr& node, MRW::Hex from, MRW::Hex to, std::vector<MRWHexAppNodePtr>* reflow)
{
    // Each cell's occupant is set aside and replaced by the one carried from the cell before; the walk ends on
    // the one empty cell, at `to`.
    MRW::PathIterator path(from, to);
    MRWHexAppNodePtr carry = node;
    while (carry) {
        auto step = path.next();
        if (!step) {
            logLine("ERROR: path ended with " + carry->description() + " still carried");
            break;
        }
        auto occupant = nodeAtHex(step.hex);
        setNodeToHex(carry, step.hex);
        if (!occupant && reflow)
            reflow->push_back(carry);
        carry = occupant;
    }
}

void MRWHexAppGraph::commitMove()
{
    for (auto& node : nodesInCellMap())
        node->commitHex();
}

void MRWHexAppGraph::revertMove()
{
    // A cancelled drag leaves the field showing the tentative cells: it hears of the way back like any move.
    m_changedNodes.clear();
    putMovedNodesBack();
    if (!m_changedNodes.empty())
        notifyDelegate({}, {}, changedNodeList());
}

void MRWHexAppGraph::putMovedNodesBack()
{
    // Everything comes out before anything goes back, so nodes that swapped places never collide.
    std::vector<MRWHexAppNodePtr> moved;
    for (auto& node : nodesInCellMap()) {
        if (node->moved())
            moved.push_back(node);
    }
    for (auto& node : moved)
        removeNodeWithoutReflow(node);
    for (auto& node : moved)
        setNodeToHex(node, node->savedHex());
}

void MRWHexAppGraph::changeToMatch(const std::shared_ptr<MRWHexAppGraph>& graph)
{
    if (!graph || !graph->integrityCheck()) {
        logLine("ERROR: graph did not pass integrity check: " + (graph ? graph->description() : std::string("(null)")));
        return;
    }
    std::vector<MRWHexAppNodePtr> removed;
    std::vector<MRWHexAppNodePtr> moved;
    std::vector<MRWHexAppNodePtr> added;
    for (auto& node : allNodes()) {
        if (graph->nodeWithBundleIdentifier(node->bundleIdentifier()))
            continue;
        m_nodesByBundle.erase(node->bundleIdentifier());
        removeNodeWithoutReflow(node);
        removed.push_back(node);
    }
    for (auto& other : *graph) {
        auto mine = nodeWithBundleIdentifier(other->bundleIdentifier());
        if (!mine) {
            added.push_back(other->copy());
            continue;
        }
        if (mine->hex() == other->hex())
            continue;
        removeNodeWithoutReflow(mine);
        mine->setHex(other->hex());
        moved.push_back(mine);
    }
    // All moved nodes are unkeyed before any is placed, so swaps and rotations need no spare cell.
    for (auto& node : moved)
        setNodeObjectForKey(node, node->hex());
    for (auto& node : added) {
        setNodeObjectForKey(node, node->hex());
        m_nodesByBundle[node->bundleIdentifier()] = node;
    }
    if (!removed.empty() || !moved.empty() || !added.empty())
        notifyDelegate(added, removed, moved);
}

void MRWHexAppGraph::giveCenterTo(const MRWHexAppNodePtr& centerApp)
{
    auto center = nodeAtHex({});
    if (center && center->bundleIdentifier() == centerApp->bundleIdentifier())
        return;
    if (auto elsewhere = nodeWithBundleIdentifier(centerApp->bundleIdentifier()))
        removeNode(elsewhere);
    if (center) {
        m_nodesByBundle.erase(center->bundleIdentifier());
        removeNodeObjectForKey({});
    }
    auto node = MRWHexAppNode::createWithBundleIdentifierHex(centerApp->bundleIdentifier(), {});
    setNodeObjectForKey(node, {});
    m_nodesByBundle[node->bundleIdentifier()] = node;
}

void MRWHexAppGraph::resetToDefaults(const std::shared_ptr<MRWHexAppGraph>& defaults)
{
    if (!defaults) {
        changeToMatch(nullptr);
        return;
    }
    if (m_nodesByBundle.empty())
        return;
    auto center = nodeAtHex({});
    if (!center) {
        logLine("ERROR: graph has no centre app: " + description());
        return;
    }
    // The centre app never moves, so it keeps the centre whatever the defaults put there; the defaults'
    // centre app, if installed, is placed like any app the defaults do not list.
    defaults->giveCenterTo(center);
    std::vector<std::string> notInstalled;
    for (auto& node : *defaults) {
        if (!nodeWithBundleIdentifier(node->bundleIdentifier()))
            notInstalled.push_back(node->bundleIdentifier());
    }
    for (auto& identifier : notInstalled)
        defaults->removeNode(defaults->nodeWithBundleIdentifier(identifier));
    for (auto& node : allNodes()) {
        if (!defaults->nodeWithBundleIdentifier(node->bundleIdentifier()))
            defaults->addNodeWithBundleIdentifier(node->bundleIdentifier());
    }
    changeToMatch(defaults);
}
