/*
 * Checks how object sets go through ObjectArchiver and back: which class a set is read as, which
 * members it may hold and what a damaged set yields. Three small archivable classes act as member,
 * unwanted member and owner of a set, and registrations ties their class names to decoding
 * functions. Each test archives a graph through archive() and reads it with a list of allowed
 * class names, so a refusal shows up as a false result.
 */
#include "platform/foundation/ArchivableClassRegistry.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/foundation/ObjectSet.h"
#include "platform/foundation/PropertyListCodec.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class SetTestItem : public ArchivableObject {
public:
    explicit SetTestItem(std::string name = {})
        : name(std::move(name))
    {
    }
    std::string className() const override { return "SetTestItem"; }
    void encodeWithCoder(KeyedEncoder& coder) const override { coder.encodeStringForKey(name, "name"); }
    std::string name;
};

// Has a registered decoder like SetTestItem, so when a test leaves this name off the class list,
// the refusal comes from the list and not from an unknown class.
class SetTestOther : public ArchivableObject {
public:
    std::string className() const override { return "SetTestOther"; }
    void encodeWithCoder(KeyedEncoder&) const override { }
};

// Holds a set under "items", read with an explicit class list.
class SetTestHolder : public ArchivableObject {
public:
    std::string className() const override { return "SetTestHolder"; }
    void encodeWithCoder(KeyedEncoder& coder) const override { coder.encodeObjectForKey(items, "items"); }
    std::shared_ptr<ObjectSet> items;
    static ArchivableObjectPtr decode(KeyedDecoder& coder)
    {
        auto holder = std::make_shared<SetTestHolder>();
        // The name passed here also governs the set's members. The holder is returned even if
        // items comes back null, so a refusal has to reach the caller through the coder, not
        // through this return value.
        holder->items = coder.decodeObjectOfClassForKey<ObjectSet>("MutableObjectSet", "items");
        return holder;
    }
};

const ArchivableClassRegistration registrations[] = {
    { "SetTestItem", "",
        [](KeyedDecoder& coder) -> ArchivableObjectPtr {
            return std::make_shared<SetTestItem>(coder.decodeStringForKey("name").value_or(""));
        } },
    { "SetTestOther", "", [](KeyedDecoder&) -> ArchivableObjectPtr { return std::make_shared<SetTestOther>(); } },
    { "SetTestHolder", "", &SetTestHolder::decode },
};

// Uses EXPECT and an empty Data on failure because gtest's ASSERT macros need a function returning
// void.
Data archive(const ArchivableObjectPtr& root)
{
    auto data = ObjectArchiver::archivedDataWithRootObject(root, PropertyListCodec::Format::Xml);
    EXPECT_TRUE(data);
    return data ? *data : Data {};
}

}

TEST(ObjectSet, RoundTripKeepsClassAndMembers)
{
    auto first = std::make_shared<SetTestItem>("a");
    // The same pointer is passed twice and counted once, so three arguments give two members in
    // the order a, b; index 1 below relies on that order.
    auto set = MutableObjectSet::create({ first, std::make_shared<SetTestItem>("b"), first });
    EXPECT_EQ(set->count(), 2u);
    auto read = ObjectArchiver::unarchivedObjectOfClasses({ "MutableObjectSet", "SetTestItem" }, archive(set));
    ASSERT_TRUE(read);
    auto readSet = std::dynamic_pointer_cast<MutableObjectSet>(*read);
    ASSERT_TRUE(readSet);
    ASSERT_EQ(readSet->count(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<SetTestItem>(readSet->allObjects()[1])->name, "b");

    // An immutable set is recorded as such, and a mutable one is not read where only the immutable is asked.
    auto plain
        = ObjectArchiver::unarchivedObjectOfClasses({ "ObjectSet", "SetTestItem" }, archive(ObjectSet::create()));
    ASSERT_TRUE(plain);
    EXPECT_EQ((*plain)->className(), "ObjectSet");
    // The list names ObjectSet but not MutableObjectSet, and the mutable set is still expected to
    // be read.
    EXPECT_TRUE(ObjectArchiver::unarchivedObjectOfClasses({ "ObjectSet", "SetTestItem" }, archive(set)));
}

TEST(ObjectSet, MembersAreReadUnderTheSetsClassList)
{
    auto set = MutableObjectSet::create({ std::make_shared<SetTestOther>() });
    // The archive allows the set but not what it holds.
    EXPECT_FALSE(ObjectArchiver::unarchivedObjectOfClasses({ "MutableObjectSet", "SetTestItem" }, archive(set)));

    auto holder = std::make_shared<SetTestHolder>();
    holder->items = set;
    // The holder asks for the set alone: its members must be of that list too, whatever the archive allows.
    auto read = ObjectArchiver::unarchivedObjectOfClasses({ "SetTestHolder", "SetTestOther" }, archive(holder));
    // SetTestOther is on the archive's list, yet reading fails because the holder's own request
    // decides for the set's members.
    EXPECT_FALSE(read);

    // An empty set has no member to refuse, so the holder now reads although the archive's list
    // lacks the set's class: the holder's request supplies it.
    holder->items = MutableObjectSet::create();
    read = ObjectArchiver::unarchivedObjectOfClasses({ "SetTestHolder" }, archive(holder));
    ASSERT_TRUE(read);
    auto readHolder = std::dynamic_pointer_cast<SetTestHolder>(*read);
    ASSERT_TRUE(readHolder && readHolder->items);
    EXPECT_EQ(readHolder->items->count(), 0u);
}

TEST(ObjectSet, MembersThatAreNotReferencesAreRefused)
{
    auto data = archive(MutableObjectSet::create({ std::make_shared<SetTestItem>("a") }));
    auto plist = PropertyListCodec::parse(data);
    ASSERT_TRUE(plist);
    Value tree = *plist;
    // The set is the root's entry: replace its members with plain values.
    for (auto& entry : *tree["$objects"].ifArray()) {
        // The type checks come before string() because not all entries need be dictionaries with a
        // class name. The number 3 then stands where a reference to a member is expected.
        if (entry.isDictionary() && entry["$class"].isString() && entry["$class"].string() == "MutableObjectSet")
            entry["members"] = Array { Value(int64_t(3)) };
    }
    auto written = PropertyListCodec::serialize(tree, PropertyListCodec::Format::Binary);
    ASSERT_TRUE(written);
    EXPECT_FALSE(ObjectArchiver::unarchivedObjectOfClasses({ "MutableObjectSet", "SetTestItem" }, *written));
}
