// The stored forms of the icon graph: the IconPositions keyed archive and the default arrangement's property
// list.
#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraph.h"

#include "layout-editor/UI/Vorpa/Models/MRWHexPoint.h"
#include "layout-editor/UI/Vorpa/Models/MRWObjCHex.h"
#include "platform/foundation/ArchivableClassRegistry.h"
#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/foundation/ObjectSet.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <cstdlib>

namespace {

// Turns icon graphs into a keyed archive and back, and builds them from a property list of cells.
// Both loading paths fill the graph's cell map and bundle map directly, then hand over to
// acceptStoredNodes, which bounds the cells, recounts neighbours, commits the cells and runs the
// integrity check. Inside an archive, failures are reported through the decoder, and
// unarchiveFromData reduces them to one log line and an empty result. A graph that fails is
// dropped whole, so callers never receive a partly filled one.
constexpr const char* kVersionKey = "Version";
constexpr const char* kNodesKey = "Nodes";
constexpr const char* kBundleKey = "Bundle";
constexpr const char* kPositionKey = "Position";
constexpr int64_t kArchiveVersion = 1;

// Ties the class names found in an archive to their decode functions; the graph's entry has to
// agree with what className() returns.
const vyra::ArchivableClassRegistration registrations[] = {
    { "MRWHexAppGraph", "", &MRWHexAppGraph::decode },
    { "MRWHexAppNode", "", &MRWHexAppNode::decode },
};

void logLine(const std::string& line)
{
    vyra::SystemConsoleLog::log(vyra::LogLevel::Error, "MerrowLayoutSettings", line);
}

vyra::Error invalid(std::string description)
{
    return vyra::Error::withDescription(vyra::kPlatformErrorDomain, vyra::kErrorParse, std::move(description));
}

// Hex distance from the centre is the largest of |q|, |r| and |q + r|, so (2, 2) is 4 away and (1,
// -3) is 3 away. Widening to 64 bits first matters because stored cells are still unchecked: q = r
// = 2147483647 would overflow a 32-bit sum, and INT32_MIN has no 32-bit absolute value.
int64_t distanceFromCenter64(const MRW::Hex& hex)
{
    int64_t q = hex.q, r = hex.r;
    return std::max({ std::llabs(q), std::llabs(r), std::llabs(q + r) });
}

}

const std::vector<std::string>& MRWHexAppGraph::archiveClasses()
{
    static const std::vector<std::string> classes { "MRWHexAppGraph", "MRWHexAppNode", "MRWObjCHex", "MRWHexPoint",
        "MutableObjectSet" };
    return classes;
}

// Only the current cell is written, not the committed one; acceptStoredNodes sets the latter again
// on loading.
void MRWHexAppNode::encodeWithCoder(vyra::KeyedEncoder& coder) const
{
    coder.encodeStringForKey(m_bundleIdentifier, kBundleKey);
    coder.encodeObjectForKey(MRWObjCHex::createWithHex(m_hex), kPositionKey);
}

vyra::ArchivableObjectPtr MRWHexAppNode::decode(vyra::KeyedDecoder& coder)
{
    auto bundle = coder.decodeStringForKey(kBundleKey);
    if (!bundle) {
        coder.failWithError(invalid("icon position node without a bundle identifier"));
        return nullptr;
    }
    auto position = coder.decodeObjectOfClassesForKey({ "MRWObjCHex", "MRWHexPoint" }, kPositionKey);
    // A position that is missing or no MRWObjCHex does not fail the node; it gets the default
    // cell. Two such nodes therefore compete for one cell, which the graph's decode has to settle.
    auto hex = std::dynamic_pointer_cast<MRWObjCHex>(position);
    return std::make_shared<MRWHexAppNode>(*bundle, hex ? hex->hex() : MRW::Hex {});
}

void MRWHexAppGraph::encodeWithCoder(vyra::KeyedEncoder& coder) const
{
    coder.encodeIntegerForKey(kArchiveVersion, kVersionKey);
    auto nodes = vyra::MutableObjectSet::create();
    for (auto& node : nodesInCellMap())
        nodes->addObject(node);
    coder.encodeObjectForKey(nodes, kNodesKey);
}

vyra::ArchivableObjectPtr MRWHexAppGraph::decode(vyra::KeyedDecoder& coder)
{
    auto version = coder.decodeValueForKey(kVersionKey);
    // A missing or non-numeric version passes, as does any number up to 1; only a higher one is
    // refused.
    if (version.isNumber() && version.toInteger() > kArchiveVersion) {
        coder.failWithError(invalid("icon positions of a later version"));
        return nullptr;
    }
    auto nodes = std::dynamic_pointer_cast<vyra::MutableObjectSet>(
        coder.decodeObjectOfClassesForKey({ "MutableObjectSet", "MRWHexAppNode" }, kNodesKey));
    if (!nodes) {
        coder.failWithError(invalid("icon positions without a set of nodes"));
        return nullptr;
    }
    // The set keeps every decoded node alive while the graph is checked, replaced ones included.
    auto graph = std::make_shared<MRWHexAppGraph>();
    for (auto& object : nodes->allObjects()) {
        auto node = std::dynamic_pointer_cast<MRWHexAppNode>(object);
        if (!node) {
            coder.failWithError(invalid("icon positions holding something other than nodes"));
            return nullptr;
        }
        // The first node on a cell keeps it; a later node of the same app replaces the earlier one.
        graph->m_hexMap.emplace(node->hex(), node.get());
        graph->m_nodesByBundle[node->bundleIdentifier()] = node;
    }
    if (!graph->acceptStoredNodes()) {
        coder.failWithError(invalid("icon positions that are no valid arrangement"));
        return nullptr;
    }
    return graph;
}

bool MRWHexAppGraph::acceptStoredNodes()
{
    // A connected arrangement of n apps lies within n cells of the centre; anything farther would only feed
    // the cell arithmetic values it cannot hold. (A stored node replaced by a later one of the same app is
    // still keyed under its cell until the integrity check reports it.)
    auto reach = static_cast<int64_t>(std::max(m_nodesByBundle.size(), m_hexMap.size()));
    auto tooFar = [&](const MRW::Hex& hex, const MRWHexAppNode& node) {
        if (distanceFromCenter64(hex) <= reach)
            return false;
        logLine("ERROR: icon position too far from the centre " + node.description());
        return true;
    };
    for (auto& [hex, node] : m_hexMap) {
        if (tooFar(hex, *node))
            return false;
    }
    // The bundle map needs its own pass, since a node whose cell was already taken appears only
    // here: if two apps are stored on (1, 0), the second never enters the cell map.
    for (auto& entry : m_nodesByBundle) {
        if (tooFar(entry.second->hex(), *entry.second))
            return false;
    }
    caculateNeighborCounts();
    // The loaded cells become the committed ones, so that revertMove has a valid arrangement to
    // return to before any drag has been committed.
    for (auto& entry : m_nodesByBundle)
        entry.second->commitHex();
    return integrityCheck();
}

std::shared_ptr<MRWHexAppGraph> MRWHexAppGraph::unarchiveFromData(const vyra::Data& data)
{
    // The root may decode properly and still be another permitted class, such as a lone node; the
    // cast turns that into the same failure as unreadable data.
    auto object = vyra::ObjectArchiver::unarchivedObjectOfClasses(archiveClasses(), data);
    auto graph = object ? std::dynamic_pointer_cast<MRWHexAppGraph>(*object) : nullptr;
    if (!graph) {
        logLine("ERROR: invalid icon positions, resetting to default");
        return nullptr;
    }
    return graph;
}

std::shared_ptr<MRWHexAppGraph> MRWHexAppGraph::unarchiveFromPropertyList(const vyra::Value& propertyList)
{
    auto* dictionary = propertyList.ifDictionary();
    if (!dictionary)
        return nullptr;
    return createFromPropertyList(*dictionary);
}

std::shared_ptr<MRWHexAppGraph> MRWHexAppGraph::createFromPropertyList(const vyra::Dictionary& propertyList)
{
    auto graph = std::make_shared<MRWHexAppGraph>();
    // An empty list is a valid empty graph, not an error, and its neighbour-count cache is already
    // valid without a recount.
    if (propertyList.empty())
        return graph;
    auto refuse = [] {
        logLine("ERROR: invalid icon plist, resetting to default");
        return nullptr;
    };
    for (auto& [identifier, value] : propertyList) {
        auto* cell = value.ifArray();
        if (!cell || cell->size() != 2 || !cell->front().isNumber() || !cell->back().isNumber())
            return refuse();
        int64_t q = cell->front().toInteger();
        int64_t r = cell->back().toInteger();
        // The range is checked before narrowing; otherwise 4294967296 would wrap to 0 and pass for
        // a centre coordinate.
        if (q < INT32_MIN || q > INT32_MAX || r < INT32_MIN || r > INT32_MAX)
            return refuse();
        MRW::Hex hex { static_cast<int32_t>(q), static_cast<int32_t>(r) };
        // A second app on the same cell is refused at once, because the assignment below would
        // overwrite the first app's entry.
        if (graph->m_hexMap.count(hex))
            return refuse();
        auto node = MRWHexAppNode::createWithBundleIdentifierHex(identifier, hex);
        // The cell map holds a plain pointer; the bundle map entry made next is what keeps the
        // node alive.
        graph->m_hexMap[hex] = node.get();
        graph->m_nodesByBundle[identifier] = node;
    }
    if (graph->m_nodesByBundle.size() != propertyList.size() || graph->m_hexMap.size() != propertyList.size())
        return refuse();
    if (!graph->acceptStoredNodes())
        return refuse();
    return graph;
}
