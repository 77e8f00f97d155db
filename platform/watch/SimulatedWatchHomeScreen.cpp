/*
 * Converts an icon arrangement to and from a keyed archive, a flat object table whose entries
 * point to each other by index, and keeps it in the watch-side store. Writing archives the cells,
 * stores them, delivers the key to the phone and then posts the change. Reading takes the stored
 * data and follows the references from the root, checking the class name at each step. A malformed
 * archive or property list gives a parse error instead of a partial arrangement.
 */
#include "platform/watch/SimulatedWatchHomeScreen.h"

#include "platform/foundation/PropertyListCodec.h"
#include "platform/prefs/WatchSideStore.h"
#include "platform/runtime/CrossProcessNotify.h"

namespace vyra {

namespace {

Error formatError(std::string description)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorParse, "icon positions: " + std::move(description));
}

// A reference is a dictionary holding the target's position in the object table, so index 2
// becomes { "$ref": 2 }.
Value reference(size_t index)
{
    return Dictionary { { "$ref", Value(static_cast<int64_t>(index)) } };
}

// Gives null when the index is missing, not an integer, negative or past the end, so callers must
// check the result. The pointer refers into the table and is valid only while the table is
// unchanged.
const Value* dereference(const Array& objects, const Value& reference)
{
    auto* index = reference["$ref"].ifInteger();
    if (!index || *index < 0 || static_cast<size_t>(*index) >= objects.size())
        return nullptr;
    return &objects[static_cast<size_t>(*index)];
}

}

Result<Data> SimulatedWatchHomeScreen::archive(const Cells& cells)
{
    // The first three slots are fixed: 0 is "$null", 1 the graph and 2 the node set. That is why
    // the graph can refer to slot 2 before it exists, and the root below to slot 1. Inserting
    // anything ahead of them would break these references.
    Array objects { Value("$null") };
    objects.push_back(Dictionary {
        { "$class", Value("MRWHexAppGraph") }, { "Version", Value(int64_t(1)) }, { "Nodes", reference(2) } });
    objects.push_back(Dictionary { { "$class", Value("MutableObjectSet") } });
    Array members;
    for (auto& [bundle, cell] : cells) {
        // Each app takes two consecutive slots, the node and then its position, so node + 1 is
        // right only while the two pushes stay together in this order. The first app gets 3 and 4,
        // the second 5 and 6.
        size_t node = objects.size();
        members.push_back(reference(node));
        objects.push_back(Dictionary {
            { "$class", Value("MRWHexAppNode") }, { "Bundle", Value(bundle) }, { "Position", reference(node + 1) } });
        objects.push_back(
            Dictionary { { "$class", Value("MRWObjCHex") }, { "q", Value(cell.first) }, { "r", Value(cell.second) } });
    }
    // The set is completed last, once the slot of each node is known. It is reached by index
    // because the pushes above may have moved the table's elements.
    objects[2]["members"] = Value(members);
    Dictionary classes { { "MRWHexAppGraph", Array { Value("MRWHexAppGraph") } },
        { "MRWHexAppNode", Array { Value("MRWHexAppNode") } }, { "MRWObjCHex", Array { Value("MRWObjCHex") } },
        { "MutableObjectSet", Array { Value("MutableObjectSet"), Value("ObjectSet") } } };
    Dictionary root { { "$archiver", Value("ObjectArchiver") }, { "$version", Value(int64_t(1)) },
        { "$root", reference(1) }, { "$objects", Value(objects) }, { "$classes", Value(classes) } };
    return PropertyListCodec::serialize(Value(root), PropertyListCodec::Format::Binary);
}

Result<SimulatedWatchHomeScreen::Cells> SimulatedWatchHomeScreen::cellsOfArchive(const Data& data)
{
    auto tree = PropertyListCodec::parse(data);
    if (!tree)
        return tree.error();
    auto* objects = (*tree)["$objects"].ifArray();
    if (!objects)
        return formatError("no object table");
    auto* graph = dereference(*objects, (*tree)["$root"]);
    if (!graph || (*graph)["$class"].toString() != "MRWHexAppGraph")
        return formatError("the root is no MRWHexAppGraph");
    auto* nodes = dereference(*objects, (*graph)["Nodes"]);
    if (!nodes || (*nodes)["$class"].toString() != "MutableObjectSet")
        return formatError("\"Nodes\" is no MutableObjectSet");
    Cells cells;
    for (auto& member : (*nodes)["members"].array()) {
        auto* node = dereference(*objects, member);
        if (!node || (*node)["$class"].toString() != "MRWHexAppNode" || !(*node)["Bundle"].isString())
            return formatError("a member is no MRWHexAppNode with a \"Bundle\"");
        auto* position = dereference(*objects, (*node)["Position"]);
        // A missing position yields an empty class name, which fails the next check, so the
        // pointer is not null when "q" and "r" are read. Two class names are accepted here, though
        // archive() writes only MRWObjCHex.
        std::string positionClass = position ? (*position)["$class"].toString() : "";
        if (positionClass != "MRWObjCHex" && positionClass != "MRWHexPoint")
            return formatError("a \"Position\" is no MRWObjCHex");
        // If a bundle occurs twice, the later member's cell replaces the earlier one.
        cells[(*node)["Bundle"].string()] = { (*position)["q"].toInteger(), (*position)["r"].toInteger() };
    }
    return cells;
}

Result<std::optional<SimulatedWatchHomeScreen::Cells>> SimulatedWatchHomeScreen::iconPositions(
    const std::string& pairingID)
{
    auto value = WatchSideStore::shared()->valueForKey(pairingID, kDomain, kIconPositionsKey);
    // No stored value is a success with an empty optional, which callers can tell apart from an
    // error and from an arrangement with no icons.
    if (value.isNull())
        return std::optional<Cells>();
    if (!value.isData())
        return formatError("not data");
    auto cells = cellsOfArchive(value.data());
    if (!cells)
        return cells.error();
    return std::optional<Cells>(*cells);
}

Status SimulatedWatchHomeScreen::setIconPositions(const WatchPairing& pairing, const std::optional<Cells>& cells)
{
    // The order matters: store, deliver, announce. A failure at one step returns before the next,
    // so the notification is posted only after the delivery has succeeded. A failed delivery does
    // not undo the store.
    Status written;
    if (cells) {
        // Archiving comes before the store is touched, so a failure here leaves the previous
        // arrangement in place.
        auto data = archive(*cells);
        if (!data)
            return data.error();
        written = WatchSideStore::shared()->applyChanges(
            pairing.pairingID, kDomain, { { kIconPositionsKey, Value(*data) } }, {});
    } else {
        written = WatchSideStore::shared()->applyChanges(pairing.pairingID, kDomain, {}, { kIconPositionsKey });
    }
    if (!written.ok())
        return written;
    if (auto delivered = WatchPrefsSync::deliverFromWatch(pairing, kDomain, { kIconPositionsKey }); !delivered.ok())
        return delivered;
    return CrossProcessNotify::post(kChangedNotification);
}

Result<SimulatedWatchHomeScreen::Cells> SimulatedWatchHomeScreen::cellsOfPropertyList(const Value& propertyList)
{
    auto* entries = propertyList.ifDictionary();
    if (!entries)
        return formatError("an arrangement is a dictionary of bundle identifier -> [q, r]");
    Cells cells;
    for (auto& [bundle, cell] : *entries) {
        // The size is checked before front() and back() are used. An entry [1, -1] becomes the
        // cell q = 1, r = -1, and a single bad entry rejects the whole list.
        auto* pair = cell.ifArray();
        if (!pair || pair->size() != 2 || !pair->front().isNumber() || !pair->back().isNumber())
            return formatError("the cell of " + bundle + " is not [q, r]");
        cells[bundle] = { pair->front().toInteger(), pair->back().toInteger() };
    }
    return cells;
}

}
