// IconPositions archives, as the watch and other processes store them: any data gives a graph or none; a graph
// read answers its queries, copies, and archives again into data that reads back as the same nodes on the same
// cells. The default arrangement's property-list form is read too (an input that parses as a property list).
#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraph.h"
#include "layout-editor/UI/Vorpa/Models/MRWHexAppNode.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <map>

namespace {

std::map<std::string, std::pair<int32_t, int32_t>> cellsOf(const MRWHexAppGraph& graph)
{
    std::map<std::string, std::pair<int32_t, int32_t>> cells;
    for (const auto& node : graph)
        cells[node->bundleIdentifier()] = { node->hex().q, node->hex().r };
    return cells;
}

void exercise(const std::shared_ptr<MRWHexAppGraph>& graph)
{
    VYRA_FUZZ_CHECK(graph->count() == graph->allNodes().size());
    (void)graph->description();
    for (const auto& node : graph->allNodes()) {
        VYRA_FUZZ_CHECK(node);
        VYRA_FUZZ_CHECK(graph->nodeWithBundleIdentifier(node->bundleIdentifier()) == node);
        (void)graph->nodeAtHex(node->hex());
        (void)graph->directNeighborCountOfHex(node->hex());
        (void)graph->hexHasAtLeastNNearbyNodesWithinRange(node->hex(), 3, 2);
    }
    auto copy = graph->copy();
    VYRA_FUZZ_CHECK(copy && cellsOf(*copy) == cellsOf(*graph));
    auto archived = vyra::ObjectArchiver::archivedDataWithRootObject(graph);
    VYRA_FUZZ_CHECK(archived);
    auto reread = MRWHexAppGraph::unarchiveFromData(*archived);
    VYRA_FUZZ_CHECK(reread);
    VYRA_FUZZ_CHECK(cellsOf(*reread) == cellsOf(*graph));
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vyra::Data bytes(data, data + size);
    if (auto graph = MRWHexAppGraph::unarchiveFromData(bytes))
        exercise(graph);
    if (auto list = vyra::PropertyListCodec::parse(bytes)) {
        if (auto graph = MRWHexAppGraph::unarchiveFromPropertyList(*list))
            exercise(graph);
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // The default arrangement and a moved one, archived, and the default's property-list form.
    vyra::Dictionary arrangement { { "com.quelm.merrow.clock", vyra::Array { 0, 0 } },
        { "com.quelm.VeskCalendar", vyra::Array { 0, 1 } }, { "com.quelm.VeskMail", vyra::Array { 1, 0 } },
        { "com.quelm.VeskMaps", vyra::Array { 1, -1 } }, { "com.quelm.VeskMusic", vyra::Array { 0, -1 } },
        { "com.quelm.VeskPhotos", vyra::Array { -1, 0 } }, { "com.quelm.weather.watchapp", vyra::Array { -1, 1 } } };
    std::vector<std::string> result;
    for (auto format : { vyra::PropertyListCodec::Format::Xml, vyra::PropertyListCodec::Format::Binary }) {
        if (auto list = vyra::PropertyListCodec::serialize(vyra::Value(arrangement), format))
            result.push_back(fuzz::bytesText(*list));
    }
    auto graph = MRWHexAppGraph::createFromPropertyList(arrangement);
    if (!graph)
        return result;
    if (auto archived = vyra::ObjectArchiver::archivedDataWithRootObject(graph))
        result.push_back(fuzz::bytesText(*archived));
    if (auto mail = graph->nodeWithBundleIdentifier("com.quelm.VeskMail")) {
        graph->moveNodeToHex(mail, { 2, 0 });
        if (auto archived = vyra::ObjectArchiver::archivedDataWithRootObject(graph))
            result.push_back(fuzz::bytesText(*archived));
    }
    return result;
}
