#include "layout-editor/tests/GraphTestSupport.h"

#include "layout-editor/UI/Vorpa/Models/MRWObjCHex.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/foundation/ObjectSet.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/watch/SimulatedWatchHomeScreen.h"

using namespace layouttest;
using MRW::Hex;

namespace {

// The two messages tell the readers apart: this one belongs to unarchiveFromData, the next to
// unarchiveFromPropertyList.
constexpr const char* kInvalidArchive = "ERROR: invalid icon positions, resetting to default";
constexpr const char* kInvalidPlist = "ERROR: invalid icon plist, resetting to default";

// A stored node written exactly as given: a missing identifier leaves "Bundle" out.
class StoredNode : public vyra::ArchivableObject {
public:
    // Inside the initialisers the parenthesised names are the parameters, which hide the members,
    // so the move takes from the argument.
    StoredNode(std::optional<std::string> bundle, Hex hex)
        : bundle(std::move(bundle))
        , hex(hex)
    {
    }
    // The archive records this name, so the reader treats the entry as a real node.
    std::string className() const override { return "MRWHexAppNode"; }
    void encodeWithCoder(vyra::KeyedEncoder& coder) const override
    {
        if (bundle)
            coder.encodeStringForKey(*bundle, "Bundle");
        coder.encodeObjectForKey(MRWObjCHex::createWithHex(hex), "Position");
    }
    std::optional<std::string> bundle;
    Hex hex;
};

// A stored graph with whatever "Version" and "Nodes" a test needs.
class StoredGraph : public vyra::ArchivableObject {
public:
    std::string className() const override { return "MRWHexAppGraph"; }
    void encodeWithCoder(vyra::KeyedEncoder& coder) const override
    {
        // An unset version leaves the key out altogether, which is a different case from storing a
        // wrong number.
        if (version)
            coder.encodeIntegerForKey(*version, "Version");
        // The reader expects a set under "Nodes"; the array form holds the same nodes in the wrong
        // container.
        if (nodesAsArray)
            coder.encodeObjectsForKey(nodes, "Nodes");
        else
            coder.encodeObjectForKey(vyra::MutableObjectSet::create(nodes), "Nodes");
    }
    // The defaults describe a well-formed graph, version 1 with its nodes in a set, so a test
    // changes only the one thing it is about.
    std::optional<int64_t> version = 1;
    bool nodesAsArray = false;
    std::vector<vyra::ArchivableObjectPtr> nodes;
};

// Neither repeated identifiers nor shared cells are filtered out, since the faulty cases depend on
// them reaching the archive.
std::shared_ptr<StoredGraph> storedGraph(const std::vector<std::pair<std::optional<std::string>, Hex>>& nodes)
{
    auto graph = std::make_shared<StoredGraph>();
    for (auto& [bundle, hex] : nodes)
        graph->nodes.push_back(std::make_shared<StoredNode>(bundle, hex));
    return graph;
}

vyra::Data archive(const vyra::ArchivableObjectPtr& root)
{
    auto data = vyra::ObjectArchiver::archivedDataWithRootObject(root);
    // The error is read only when there is one, as a successful result has none to describe. On
    // failure the empty data lets the test run on and fail where it is read.
    EXPECT_TRUE(data) << (data ? "" : data.error().description());
    return data ? *data : vyra::Data {};
}

// The cell objects of an archive renamed to MRWHexPoint, as older writers stored them.
vyra::Data withHexPoints(const vyra::Data& data)
{
    auto tree = vyra::PropertyListCodec::parse(data);
    EXPECT_TRUE(tree);
    // Entries are changed in place, by reference. Renaming them is not enough: the class table
    // also needs an entry for the new name, listing MRWObjCHex after it, so that the reader can
    // accept the point where it asks for an MRWObjCHex.
    for (auto& entry : *(*tree)["$objects"].ifArray()) {
        if (entry.isDictionary() && entry["$class"].isString() && entry["$class"].string() == "MRWObjCHex")
            entry["$class"] = vyra::Value("MRWHexPoint");
    }
    (*tree)["$classes"]["MRWHexPoint"] = vyra::Array { vyra::Value("MRWHexPoint"), vyra::Value("MRWObjCHex") };
    auto written = vyra::PropertyListCodec::serialize(*tree, vyra::PropertyListCodec::Format::Binary);
    EXPECT_TRUE(written);
    return written ? *written : vyra::Data {};
}

class IconPositionsArchiveTest : public GraphTest { };

}

TEST_F(IconPositionsArchiveTest, AGraphReadsBackWithItsCellsAndACountedCache)
{
    auto graph = graphWithCells({ { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } });
    // After this move the node named "1,1" sits on (1,-1). Its name no longer tells its cell, so
    // the comparison below really tests the stored positions.
    graph->moveNodeToHexFinal(graph->nodeWithBundleIdentifier("1,1"), { 1, -1 }, true);
    auto read = MRWHexAppGraph::unarchiveFromData(archive(graph));
    ASSERT_TRUE(read);
    EXPECT_EQ(arrangement(*read), arrangement(*graph));
    // Neighbour counts are not part of the comparison by text, so the cache is checked on its own:
    // the graph must come back with it already filled.
    EXPECT_TRUE(read->neighborCountsValid());
    for (auto& node : *read)
        EXPECT_EQ(node->savedHex(), node->hex());
    expectIntact(*read);
    EXPECT_TRUE(vyra::SystemConsoleLog::recentLines().empty());
}

TEST_F(IconPositionsArchiveTest, StoredForms)
{
    // A row with null cells expects no graph, and lines lists what is logged, in order. Rows are
    // functions so that each archive is built only when its turn comes, after the log was cleared.
    struct Case {
        const char* name;
        std::function<vyra::Data()> data;
        const char* cells; // null: no graph
        std::vector<std::string> lines;
    } cases[] = {
        { "version 2",
            [] {
                auto graph = storedGraph({ { "a", { 0, 0 } } });
                // A version other than 1 is refused, although the next row shows that a missing
                // one is accepted.
                graph->version = 2;
                return archive(graph);
            },
            nullptr, { kInvalidArchive } },
        { "no version",
            [] {
                auto graph = storedGraph({ { "a", { 0, 0 } }, { "b", { 0, 1 } } });
                graph->version.reset();
                return archive(graph);
            },
            "a@(0,0) b@(0,1)", {} },
        { "hex points",
            [] {
                return withHexPoints(archive(storedGraph({ { "a", { 0, 0 } }, { "b", { 1, 0 } } })));
            },
            "a@(0,0) b@(1,0)", {} },
        { "two nodes on one cell",
            [] {
                // Indexed by cell the two nodes collapse into one, while the index by bundle still
                // has both, hence the counts 1 and 2 in the message.
                return archive(storedGraph({ { "a", { 0, 0 } }, { "b", { 0, 0 } } }));
            },
            nullptr,
            { "INTEGRITY ERROR: extra (bundle index) App: b: hex: {0, 0}",
                "INTEGRITY ERROR: nodes count:1 != nodesByBundleCount:2", kInvalidArchive } },
        { "one app twice",
            [] {
                // Here the cells differ and the name repeats, so the bundle index can hold only
                // one of the two nodes, and the mismatch is reported with both.
                return archive(storedGraph({ { "a", { 0, 0 } }, { "a", { 0, 1 } } }));
            },
            nullptr,
            { "INTEGRITY ERROR: nodes do not match App: a: hex: {0, 0} or App: a: hex: {0, 1}", kInvalidArchive } },
        { "no bundle",
            [] {
                return archive(storedGraph({ { "a", { 0, 0 } }, { std::nullopt, { 0, 1 } } }));
            },
            nullptr, { kInvalidArchive } },
        { "a foreign class in the set",
            [] {
                auto graph = storedGraph({ { "a", { 0, 0 } } });
                // The set itself is valid, but one element is a cell object where a node belongs,
                // and that one element is enough to refuse the whole graph.
                graph->nodes.push_back(MRWObjCHex::createWithHex({ 0, 1 }));
                return archive(graph);
            },
            nullptr, { kInvalidArchive } },
        { "an array of nodes",
            [] {
                auto graph = storedGraph({ { "a", { 0, 0 } } });
                graph->nodesAsArray = true;
                return archive(graph);
            },
            nullptr, { kInvalidArchive } },
        { "not an archive",
            [] {
                // Only the first letters of a binary property list, with nothing behind them, so
                // parsing already fails.
                return vyra::Data { 'b', 'p', 'l', 'i', 's', 't' };
            },
            nullptr, { kInvalidArchive } },
        { "a node as the root",
            [] {
                // A valid archive of a valid object, refused because its root is no graph.
                return archive(MRWHexAppNode::createWithBundleIdentifierHex("a", { 0, 0 }));
            },
            nullptr, { kInvalidArchive } },
        { "a cell far out",
            [] {
                // These are the largest 32-bit values, where even a step to a neighbouring cell
                // would overflow, so the position has to be refused before any arithmetic with it.
                return archive(storedGraph({ { "a", { 0, 0 } }, { "b", { 2147483647, 2147483647 } } }));
            },
            nullptr,
            { "ERROR: icon position too far from the centre App: b: hex: {2147483647, 2147483647}", kInvalidArchive } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyra::SystemConsoleLog::clearRecentLines();
        auto graph = MRWHexAppGraph::unarchiveFromData(c.data());
        if (c.cells) {
            ASSERT_TRUE(graph);
            EXPECT_EQ(arrangement(*graph), c.cells);
            expectIntact(*graph);
        } else {
            EXPECT_FALSE(graph);
        }
        std::vector<std::string> expected;
        // Each line is logged with this prefix. The whole list is compared, so an additional,
        // missing or reordered line fails the row as well.
        for (auto& line : c.lines)
            expected.push_back("Error MerrowLayoutSettings: " + line);
        EXPECT_EQ(vyra::SystemConsoleLog::recentLines(), expected);
    }
}

TEST_F(IconPositionsArchiveTest, DefaultArrangements)
{
    using vyra::Array;
    using vyra::Dictionary;
    using vyra::Value;
    // A default position is a pair of integers, q then r, stored under the app's identifier.
    auto cell = [](int64_t q, int64_t r) { return Value(Array { Value(q), Value(r) }); };
    // An empty dictionary is a valid, empty graph, so its cells are "" and not null. (0,2) is
    // refused because it touches only (0,1). 1 << 40 has 32 zero low bits and would turn into q =
    // 0 if it were cut to 32 bits, so it must be rejected by range. A root that is no dictionary
    // gives no graph either, but logs nothing.
    struct Case {
        const char* name;
        Value plist;
        const char* cells;
        bool logged;
    } cases[] = {
        { "three cells", Dictionary { { "a", cell(0, 0) }, { "b", cell(0, 1) }, { "c", cell(1, 0) } },
            "a@(0,0) b@(0,1) c@(1,0)", false },
        { "empty", Dictionary {}, "", false },
        { "three numbers",
            Dictionary {
                { "a", cell(0, 0) }, { "b", Array { Value(int64_t(0)), Value(int64_t(1)), Value(int64_t(2)) } } },
            nullptr, true },
        { "a string element", Dictionary { { "a", cell(0, 0) }, { "b", Array { Value("0"), Value(int64_t(1)) } } },
            nullptr, true },
        { "a repeated cell", Dictionary { { "a", cell(0, 0) }, { "b", cell(0, 1) }, { "c", cell(0, 1) } }, nullptr,
            true },
        { "a lonely node two cells out", Dictionary { { "a", cell(0, 0) }, { "b", cell(0, 1) }, { "c", cell(0, 2) } },
            nullptr, true },
        { "a cell beyond 32 bits", Dictionary { { "a", cell(0, 0) }, { "b", cell(int64_t(1) << 40, 0) } }, nullptr,
            true },
        { "a root array", Array { cell(0, 0) }, nullptr, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyra::SystemConsoleLog::clearRecentLines();
        auto graph = MRWHexAppGraph::unarchiveFromPropertyList(c.plist);
        if (c.cells) {
            ASSERT_TRUE(graph);
            EXPECT_EQ(arrangement(*graph), c.cells);
            expectIntact(*graph);
        } else {
            EXPECT_FALSE(graph);
        }
        EXPECT_EQ(logged(kInvalidPlist), c.logged);
        // Silence is part of the expectation: such a row may log nothing at all, not just avoid
        // this one message.
        if (!c.logged) {
            EXPECT_TRUE(vyra::SystemConsoleLog::recentLines().empty());
        }
    }
}

TEST_F(IconPositionsArchiveTest, TheWatchAndTheEditorSpeakTheSameFormat)
{
    // The watch's home screen reads and writes the archive by the format's class names and keys alone.
    auto graph = graphWithCells({ { 0, 0 }, { 0, 1 }, { 1, 0 } });
    // The first half reads the editor's archive with the watch's own reader, and the second half
    // goes the other way. A key or class name changed on one side only would break one of them.
    auto cells = vyra::SimulatedWatchHomeScreen::cellsOfArchive(archive(graph));
    ASSERT_TRUE(cells) << cells.error().description();
    EXPECT_EQ(*cells,
        (vyra::SimulatedWatchHomeScreen::Cells { { "0,0", { 0, 0 } }, { "0,1", { 0, 1 } }, { "1,0", { 1, 0 } } }));

    auto fromWatch = vyra::SimulatedWatchHomeScreen::archive({ { "clock", { 0, 0 } }, { "mail", { 1, -1 } } });
    ASSERT_TRUE(fromWatch);
    auto read = MRWHexAppGraph::unarchiveFromData(*fromWatch);
    ASSERT_TRUE(read);
    EXPECT_EQ(arrangement(*read), "clock@(0,0) mail@(1,-1)");
}
