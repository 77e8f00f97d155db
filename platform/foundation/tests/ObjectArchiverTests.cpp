/*
 * Checks that object graphs survive archiving and that damaged or unexpected archives end in an
 * error or in defaults. The test classes write their fields through a KeyedEncoder and are rebuilt
 * by registered factories that read a KeyedDecoder. An archive is a property list: $objects is a
 * flat table with one dictionary per object, $root and nested fields point into it by index, and
 * $class names an entry's class. Tests build a graph, archive it, sometimes edit the property
 * list, and decode it with or without a list of allowed classes.
 */
#include "platform/foundation/ArchivableClassRegistry.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/foundation/PropertyListCodec.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vyra;

namespace {

// Its two fields use the 32-bit calls of the coder, so a stored number outside that range decodes
// as 0.
class TestPoint : public ArchivableObject {
public:
    int32_t q = 0;
    int32_t r = 0;

    std::string className() const override { return "TestPoint"; }
    void encodeWithCoder(KeyedEncoder& coder) const override
    {
        coder.encodeInt32ForKey(q, "q");
        coder.encodeInt32ForKey(r, "r");
    }
    // Makes a T but fills the fields of TestPoint, so a subclass can be registered with the same
    // code and still come back as its own type.
    template <typename T> static ArchivableObjectPtr decodeAs(KeyedDecoder& coder)
    {
        auto point = std::make_shared<T>();
        point->q = coder.decodeInt32ForKey("q");
        point->r = coder.decodeInt32ForKey("r");
        return point;
    }
};

// Encoding is inherited; the override of className is what gives its entries another $class.
class TestSubPoint : public TestPoint {
public:
    std::string className() const override { return "TestSubPoint"; }
};

// Gathers many kinds of field in one class: optional ones, references, numbers and plain values.
// The next pointer lets tests build chains and cycles.
class TestNode : public ArchivableObject {
public:
    std::optional<std::string> name;
    std::shared_ptr<TestPoint> position;
    std::shared_ptr<TestNode> next;
    bool flag = false;
    int64_t count = 0;
    double ratio = 0;
    std::optional<Data> blob;
    std::optional<Date> when;
    Value extra;
    // Written under $class, the key the archive itself uses in an entry, so a plain value there
    // must not replace the class name.
    Value dollarKeyed;

    std::string className() const override { return "TestNode"; }
    void encodeWithCoder(KeyedEncoder& coder) const override
    {
        // An optional without a value writes no key, and a missing key decodes to no value, so an
        // absent name stays different from an empty one.
        if (name)
            coder.encodeStringForKey(*name, "name");
        coder.encodeObjectForKey(position, "position");
        coder.encodeObjectForKey(next, "next");
        coder.encodeBoolForKey(flag, "flag");
        coder.encodeIntegerForKey(count, "count");
        coder.encodeRealForKey(ratio, "ratio");
        if (blob)
            coder.encodeDataForKey(*blob, "blob");
        if (when)
            coder.encodeDateForKey(*when, "when");
        coder.encodeValueForKey(extra, "extra");
        coder.encodeValueForKey(dollarKeyed, "$class");
    }
    static ArchivableObjectPtr decode(KeyedDecoder& coder)
    {
        auto node = std::make_shared<TestNode>();
        node->name = coder.decodeStringForKey("name");
        // The class is named per key, so a decode that allows just TestNode at the root can still
        // read a TestPoint here.
        node->position = coder.decodeObjectOfClassForKey<TestPoint>("TestPoint", "position");
        node->next = coder.decodeObjectOfClassForKey<TestNode>("TestNode", "next");
        node->flag = coder.decodeBoolForKey("flag");
        node->count = coder.decodeIntegerForKey("count");
        node->ratio = coder.decodeRealForKey("ratio");
        node->blob = coder.decodeDataForKey("blob");
        node->when = coder.decodeDateForKey("when");
        node->extra = coder.decodeValueForKey("extra");
        node->dollarKeyed = coder.decodeValueForKey("$class");
        return node;
    }
};

class TestGraph : public ArchivableObject {
public:
    int64_t version = 1;
    std::vector<std::shared_ptr<TestNode>> nodes;
    // Tells a Nodes value that is no array from an empty array, as both leave nodes empty.
    bool nodesWereAnArray = false;

    std::string className() const override { return "TestGraph"; }
    void encodeWithCoder(KeyedEncoder& coder) const override
    {
        coder.encodeIntegerForKey(version, "Version");
        // The encoder takes base-class pointers, so the vector has to be converted. The new
        // pointers still lead to the same objects, which keeps sharing visible to the encoder.
        coder.encodeObjectsForKey(std::vector<ArchivableObjectPtr>(nodes.begin(), nodes.end()), "Nodes");
    }
    static ArchivableObjectPtr decode(KeyedDecoder& coder)
    {
        auto graph = std::make_shared<TestGraph>();
        graph->version = coder.decodeIntegerForKey("Version");
        auto nodes = coder.decodeObjectsOfClassesForKey({ "TestNode" }, "Nodes");
        graph->nodesWereAnArray = nodes.has_value();
        for (auto& node : nodes.value_or(std::vector<ArchivableObjectPtr> {}))
            graph->nodes.push_back(std::dynamic_pointer_cast<TestNode>(node));
        return graph;
    }
};

// Registered, but no decode in these tests allows it.
class TestSecret : public ArchivableObject {
public:
    std::string className() const override { return "TestSecret"; }
    void encodeWithCoder(KeyedEncoder& coder) const override { coder.encodeStringForKey("hidden", "payload"); }
};

// Its factory below reports an error, to test a class that declines its own entry.
class TestRefusing : public ArchivableObject {
public:
    std::string className() const override { return "TestRefusing"; }
    void encodeWithCoder(KeyedEncoder&) const override { }
};

// Has no entry in the registrations, so the encoder must turn it down.
class TestUnregistered : public ArchivableObject {
public:
    std::string className() const override { return "TestUnregistered"; }
    void encodeWithCoder(KeyedEncoder&) const override { }
};

// Constructing these objects at start-up makes the classes known before the tests run; nothing
// refers to the array by name. An entry holds the class name, the name of its parent if it has
// one, and the factory. The parent is what places TestSubPoint under TestPoint in recorded chains
// and in allowed lists.
const ArchivableClassRegistration registrations[] = {
    { "TestPoint", "", &TestPoint::decodeAs<TestPoint> },
    { "TestSubPoint", "TestPoint", &TestPoint::decodeAs<TestSubPoint> },
    { "TestNode", "", &TestNode::decode },
    { "TestGraph", "", &TestGraph::decode },
    { "TestSecret", "", [](KeyedDecoder&) -> ArchivableObjectPtr { return std::make_shared<TestSecret>(); } },
    { "TestRefusing", "",
        [](KeyedDecoder& coder) -> ArchivableObjectPtr {
            // This error, and not the null pointer, is what the caller of the decode gets to see.
            coder.failWithError(Error::withDescription(kPlatformErrorDomain, kErrorParse, "refused"));
            return nullptr;
        } },
};

std::shared_ptr<TestPoint> point(int32_t q, int32_t r)
{
    auto p = std::make_shared<TestPoint>();
    p->q = q;
    p->r = r;
    return p;
}

std::shared_ptr<TestNode> node(std::string name, std::shared_ptr<TestPoint> position)
{
    auto n = std::make_shared<TestNode>();
    n->name = std::move(name);
    n->position = std::move(position);
    return n;
}

// Archives for tests that expect success. ASSERT_ does not compile in a function that returns a
// value, so EXPECT_ records a failure and empty data is returned.
Data archive(const ArchivableObjectPtr& root, PropertyListCodec::Format format = PropertyListCodec::Format::Binary)
{
    auto data = ObjectArchiver::archivedDataWithRootObject(root, format);
    EXPECT_TRUE(data.ok()) << data.error();
    return data.ok() ? *data : Data {};
}

// Edits an archive as a property list, the way a hostile writer could.
Data edited(const Data& data, const std::function<void(Value&)>& edit)
{
    // The edit works on a parsed copy, so data stays as it was and can serve several edits.
    auto plist = PropertyListCodec::parse(data);
    EXPECT_TRUE(plist.ok());
    Value value = plist.ok() ? *plist : Value();
    edit(value);
    auto bytes = PropertyListCodec::serialize(value, PropertyListCodec::Format::Binary);
    EXPECT_TRUE(bytes.ok()) << bytes.error();
    return bytes.ok() ? *bytes : Data {};
}

// Returns a reference into the archive, so assignments through it change the entry in place.
// $objects must be an array, and with several objects of one class the first is the one found.
Value& entryOfClass(Value& archive, std::string_view className)
{
    for (auto& entry : *archive["$objects"].ifArray()) {
        if (entry["$class"].string() == className)
            return entry;
    }
    // A reference cannot be empty, so a class that is not found gives a static null Value, which
    // outlives the call.
    static Value none;
    return none;
}

// Builds the form in which an archive points to an entry. Indexes count from zero, so ref(1) is
// the second entry of the table.
Value ref(int64_t index)
{
    return Dictionary { { "$ref", index } };
}

}

// Uses values that would show a loss: text outside ASCII, a number below the 32-bit range, the
// bytes 0 and 255, and a fraction that binary floating point holds exactly, so that equality can
// be tested.
TEST(ObjectArchiver, EveryKeyKindRoundTripsInBothForms)
{
    auto graph = std::make_shared<TestGraph>();
    auto first = node("first \xE2\x9C\x93", point(3, -5));
    first->flag = true;
    first->count = -9000000000LL;
    first->ratio = 0.25;
    first->blob = Data { 0, 1, 254, 255 };
    // Whole seconds, because dates in an XML property list have no fractions of a second.
    first->when = Date::fromUnixTime(1700000000);
    // Here $ref is an ordinary key beside list, and the dictionary must come back as plain data.
    first->extra = Dictionary { { "list", Array { 1, "two" } }, { "$ref", 3 } };
    first->dollarKeyed = "not the class";
    auto second = node("second", std::make_shared<TestSubPoint>());
    second->position->q = 7;
    second->extra = Dictionary { { "$ref", 0 } }; // a plain value shaped like a reference
    graph->nodes = { first, second };

    for (auto format : { PropertyListCodec::Format::Binary, PropertyListCodec::Format::Xml }) {
        Data data = archive(graph, format);
        auto decoded = ObjectArchiver::unarchivedObjectOfClass<TestGraph>("TestGraph", data);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        auto& copy = *decoded;
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->version, 1);
        ASSERT_EQ(copy->nodes.size(), 2u);
        auto& a = *copy->nodes[0];
        EXPECT_EQ(a.name, first->name);
        EXPECT_EQ(a.position->q, 3);
        EXPECT_EQ(a.position->r, -5);
        EXPECT_EQ(a.position->className(), "TestPoint");
        EXPECT_TRUE(a.flag);
        EXPECT_EQ(a.count, -9000000000LL);
        EXPECT_EQ(a.ratio, 0.25);
        EXPECT_EQ(a.blob, first->blob);
        EXPECT_EQ(a.when, first->when);
        EXPECT_EQ(a.extra, first->extra);
        EXPECT_EQ(a.dollarKeyed, Value("not the class"));
        EXPECT_FALSE(a.next);
        auto& b = *copy->nodes[1];
        // The field is declared as TestPoint, yet the recorded class brings back the subclass.
        EXPECT_EQ(b.position->className(), "TestSubPoint");
        EXPECT_EQ(b.position->q, 7);
        EXPECT_EQ(b.extra, second->extra);
        EXPECT_FALSE(b.blob);
        EXPECT_FALSE(b.when);
    }
}

TEST(ObjectArchiver, ArchiveRecordsClassNamesAndChains)
{
    auto data = archive(node("n", std::make_shared<TestSubPoint>()));
    auto plist = PropertyListCodec::parse(data);
    ASSERT_TRUE(plist.ok());
    // A chain starts with the class itself and goes on to its parent.
    EXPECT_EQ((*plist)["$classes"]["TestSubPoint"], Value(Array { "TestSubPoint", "TestPoint" }));
    EXPECT_EQ((*plist)["$classes"]["TestNode"], Value(Array { "TestNode" }));
    // A zero is written too and not left out as a default.
    EXPECT_EQ(entryOfClass(*plist, "TestSubPoint")["q"], Value(0));
}

TEST(ObjectArchiver, SharedReferencesDecodeToOneObject)
{
    auto shared = point(1, 2);
    auto a = node("a", shared);
    auto b = node("b", shared);
    auto graph = std::make_shared<TestGraph>();
    // a is listed twice, and a and b hold the same point: five references inside the graph need
    // just three entries besides the graph's own.
    graph->nodes = { a, b, a };
    Data data = archive(graph);

    auto plist = PropertyListCodec::parse(data);
    ASSERT_TRUE(plist.ok());
    EXPECT_EQ((*plist)["$objects"].size(), 4u); // graph, a, the point, b

    auto decoded = ObjectArchiver::unarchivedObjectOfClass<TestGraph>("TestGraph", data);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    auto& nodes = (*decoded)->nodes;
    ASSERT_EQ(nodes.size(), 3u);
    // Comparing shared pointers compares addresses, so this proves one object referred to twice
    // and not two equal copies.
    EXPECT_EQ(nodes[0], nodes[2]);
    EXPECT_NE(nodes[0], nodes[1]);
    EXPECT_EQ(nodes[0]->position, nodes[1]->position);
}

TEST(ObjectArchiver, CyclesEncodeOnceAndAreRefusedOnDecode)
{
    auto a = node("a", nullptr);
    auto b = node("b", nullptr);
    // Encoding ends because an object met again becomes a reference to its existing entry, which
    // gives two entries here. Decoding would need a finished a while a is still being built, so it
    // is refused.
    a->next = b;
    b->next = a;
    auto data = ObjectArchiver::archivedDataWithRootObject(a);
    b->next.reset(); // break the cycle so the test does not leak
    ASSERT_TRUE(data.ok()) << data.error();
    auto plist = PropertyListCodec::parse(*data);
    ASSERT_TRUE(plist.ok());
    EXPECT_EQ((*plist)["$objects"].size(), 2u);

    auto decoded = ObjectArchiver::unarchivedObjectOfClasses({ "TestNode" }, *data);
    ASSERT_FALSE(decoded.ok());
    EXPECT_TRUE(decoded.error().is(kPlatformErrorDomain, kErrorParse)) << decoded.error();
}

TEST(ObjectArchiver, ClassOutsideTheAllowedListIsRefused)
{
    // TestSecret is registered, but that is not enough when a list is given and names other
    // classes.
    auto secret = ObjectArchiver::unarchivedObjectOfClasses(
        { "TestGraph", "TestNode" }, archive(std::make_shared<TestSecret>()));
    ASSERT_FALSE(secret.ok());
    EXPECT_TRUE(secret.error().is(kPlatformErrorDomain, kErrorNotAllowed));
    EXPECT_EQ(secret.error().details.at("class"), Value("TestSecret"));

    // Nested: a node whose position is swapped for another registered class.
    Data data = archive(node("n", point(1, 1)));
    Data swapped = edited(data, [](Value& a) { entryOfClass(a, "TestPoint")["$class"] = "TestSecret"; });
    // The node at the root is allowed, so the refusal has to come from the class expected at
    // position.
    auto nested = ObjectArchiver::unarchivedObjectOfClasses({ "TestNode" }, swapped);
    ASSERT_FALSE(nested.ok());
    EXPECT_TRUE(nested.error().is(kPlatformErrorDomain, kErrorNotAllowed));

    // A class nobody registered is refused even by the unrestricted decode.
    Data unknown = edited(data, [](Value& a) { entryOfClass(a, "TestPoint")["$class"] = "NoSuchClass"; });
    auto unknownDecoded = ObjectArchiver::unarchiveObjectWithData(unknown);
    ASSERT_FALSE(unknownDecoded.ok());
    EXPECT_EQ(unknownDecoded.error().details.at("class"), Value("NoSuchClass"));

    // Subclasses of an allowed class are allowed.
    auto sub = ObjectArchiver::unarchivedObjectOfClasses({ "TestPoint" }, archive(std::make_shared<TestSubPoint>()));
    ASSERT_TRUE(sub.ok()) << sub.error();
    EXPECT_EQ((*sub)->className(), "TestSubPoint");
}

TEST(ObjectArchiver, UnrestrictedDecodeTakesAnyRegisteredRoot)
{
    // Without a list, registration is the condition that counts, so the class refused in the
    // previous test is accepted.
    auto decoded = ObjectArchiver::unarchiveObjectWithData(archive(std::make_shared<TestSecret>()));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ((*decoded)->className(), "TestSecret");
}

TEST(ObjectArchiver, ArchiveOfNoObjectDecodesToNone)
{
    // No object is a success that holds a null pointer, unlike a failed decode, so a caller has to
    // check the result first and the pointer second.
    auto decoded = ObjectArchiver::unarchivedObjectOfClasses({ "TestNode" }, archive(nullptr));
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_FALSE(*decoded);
}

TEST(ObjectArchiver, UnregisteredClassesAreNotArchived)
{
    // Refused while writing, since a decode would find no factory for such an entry.
    auto bad = ObjectArchiver::archivedDataWithRootObject(std::make_shared<TestUnregistered>());
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().is(kPlatformErrorDomain, kErrorInvalidArgument));
}

TEST(ObjectArchiver, FactoriesCanRefuseTheirEntry)
{
    auto decoded = ObjectArchiver::unarchiveObjectWithData(archive(std::make_shared<TestRefusing>()));
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error().description(), "refused");
}

TEST(ObjectArchiver, WrongTypesAndMissingKeysGiveDefaults)
{
    Data data = archive(node("n", point(4, 5)));
    // The node is entry 0 and the point entry 1, so ref(1) is a valid reference, but wrapped in an
    // array where position takes a single one. The other edits to the node put values of the wrong
    // type under its keys.
    Data wrong = edited(data, [](Value& a) {
        Value& n = entryOfClass(a, "TestNode");
        n["name"] = 12;
        n["flag"] = "yes";
        n["count"] = Array { 1 };
        n["next"] = "not a reference";
        n["blob"] = "text";
        n["when"] = 5;
        n["position"] = Array { ref(1) };
        n["extra"] = Array { ref(1) };
        entryOfClass(a, "TestPoint").erase("r");
        entryOfClass(a, "TestPoint")["q"] = int64_t(1) << 40;
    });
    auto decoded = ObjectArchiver::unarchivedObjectOfClass<TestNode>("TestNode", wrong);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    auto& n = **decoded;
    EXPECT_FALSE(n.name);
    EXPECT_FALSE(n.flag);
    EXPECT_EQ(n.count, 0);
    EXPECT_FALSE(n.next);
    EXPECT_FALSE(n.blob);
    EXPECT_FALSE(n.when);
    EXPECT_FALSE(n.position);
    // An array of objects is not a plain value either.
    EXPECT_TRUE(n.extra.isNull());

    // In the edit above position was an array, so the point was never decoded. Here position is
    // intact, and the changes to q and r show their effect.
    Data pointOnly = edited(data, [](Value& a) {
        entryOfClass(a, "TestPoint").erase("r");
        entryOfClass(a, "TestPoint")["q"] = int64_t(1) << 40;
    });
    auto withPoint = ObjectArchiver::unarchivedObjectOfClass<TestNode>("TestNode", pointOnly);
    ASSERT_TRUE(withPoint.ok());
    EXPECT_EQ((*withPoint)->position->q, 0); // outside the 32-bit range
    EXPECT_EQ((*withPoint)->position->r, 0); // missing

    auto graph = std::make_shared<TestGraph>();
    // A number in place of the array does not fail the decode; the flag shows that no array was
    // read.
    Data notAnArray = edited(archive(graph), [](Value& a) { entryOfClass(a, "TestGraph")["Nodes"] = 3; });
    auto decodedGraph = ObjectArchiver::unarchivedObjectOfClass<TestGraph>("TestGraph", notAnArray);
    ASSERT_TRUE(decodedGraph.ok());
    EXPECT_FALSE((*decodedGraph)->nodesWereAnArray);
}

TEST(ObjectArchiver, HostileArchivesGiveErrors)
{
    Data data = archive(node("n", point(4, 5)));
    struct Case {
        const char* name;
        std::function<void(Value&)> edit;
    };
    // Each edit starts from the same archive, with the node as entry 0 and the point as entry 1.
    // So ref(99) and ref(1000) lie past the end, ref(0) makes the node its own next, and
    // $objects[1] is the point that the node needs. Unlike a mistyped field, damage to the
    // structure or to a reference's index is an error and not a default.
    const Case cases[] = {
        { "object table not an array", [](Value& a) { a["$objects"] = 1; } },
        { "root past the table", [](Value& a) { a["$root"] = ref(99); } },
        { "negative root", [](Value& a) { a["$root"] = ref(-1); } },
        { "root that is no reference", [](Value& a) { a["$root"] = 0; } },
        { "reference index that is text",
            [](Value& a) {
                entryOfClass(a, "TestNode")["position"] = Dictionary { { "$ref", "1" } };
            } },
        { "nested reference past the table", [](Value& a) { entryOfClass(a, "TestNode")["position"] = ref(1000); } },
        { "entry without a class", [](Value& a) { entryOfClass(a, "TestPoint").erase("$class"); } },
        { "entry that is no dictionary", [](Value& a) { (*a["$objects"].ifArray())[1] = "text"; } },
        { "node that is its own next", [](Value& a) { entryOfClass(a, "TestNode")["next"] = ref(0); } },
        { "unsupported version", [](Value& a) { a["$version"] = 2; } },
        { "another archiver", [](Value& a) { a["$archiver"] = "Other"; } },
        { "not a dictionary", [](Value& a) { a = Array { 1 }; } },
    };
    for (auto& c : cases) {
        // The unrestricted decode is used so that a refusal comes from the damage and not from a
        // list of allowed classes.
        auto decoded = ObjectArchiver::unarchiveObjectWithData(edited(data, c.edit));
        EXPECT_FALSE(decoded.ok()) << c.name;
    }

    // The last 32 bytes of a binary property list tell where the rest is found, so a copy that is
    // one byte short is already unreadable.
    for (size_t length : { size_t(0), size_t(10), data.size() / 2, data.size() - 1 }) {
        auto decoded = ObjectArchiver::unarchiveObjectWithData(
            Data(data.begin(), data.begin() + static_cast<ptrdiff_t>(length)));
        // ASSERT_ ends the test here because the next line reads error(), which needs a failed
        // result.
        ASSERT_FALSE(decoded.ok()) << length;
        EXPECT_TRUE(decoded.error().is(kPlatformErrorDomain, kErrorParse));
    }
}

TEST(ObjectArchiver, DeepChainsAreRefusedBothWays)
{
    // Decoding: an archive chaining a thousand nodes.
    Array objects;
    // Entry i points to i + 1 and the last one has no next. The table itself is flat, so the
    // property list is shallow and the depth appears when the references are followed.
    for (int i = 0; i < 1000; ++i) {
        Value entry = Dictionary { { "$class", "TestNode" } };
        if (i + 1 < 1000)
            entry["next"] = ref(i + 1);
        objects.push_back(entry);
    }
    Value plist = Dictionary { { "$archiver", "ObjectArchiver" }, { "$version", 1 }, { "$root", ref(0) },
        { "$objects", objects } };
    auto bytes = PropertyListCodec::serialize(plist, PropertyListCodec::Format::Binary);
    ASSERT_TRUE(bytes.ok());
    auto decoded = ObjectArchiver::unarchiveObjectWithData(*bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_TRUE(decoded.error().is(kPlatformErrorDomain, kErrorParse));

    // Encoding: the same chain built in memory.
    auto head = node("0", nullptr);
    // tail stays on the last node, so an append takes one step instead of a walk from head.
    auto tail = head;
    for (int i = 1; i < 1000; ++i) {
        tail->next = node(std::to_string(i), nullptr);
        tail = tail->next;
    }
    // The encoder follows next from node to node, so it too must stop with an error at some depth
    // short of a thousand.
    EXPECT_FALSE(ObjectArchiver::archivedDataWithRootObject(head).ok());
    // Release iteratively: the chain is deeper than a recursive release should go.
    while (head)
        head = std::exchange(head->next, nullptr);
}
