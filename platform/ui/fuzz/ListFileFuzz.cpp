// Settings list files: any file gives rows or an error; every row built reads, writes and names its values
// without a crash, whatever the names and types the file gives.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/ui/ListFile.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/Specifier.h"

using namespace vyra;

namespace {

// Gives the rows of a fuzzed file something real to bind to: a row that names "value:",
// "setValue:specifier:" or "tapped:" reaches these methods through the table, and any other name
// has no entry in it.
class FuzzListTarget : public MethodTarget {
public:
    static const MethodTable& classMethodTable()
    {
        // Built once, on first use, and kept for the life of the process, so the reference handed
        // out stays valid.
        static const MethodTable table = [] {
            MethodTable t("FuzzListTarget");
            t.add("value:", &FuzzListTarget::value);
            t.add("setValue:specifier:", &FuzzListTarget::setValueSpecifier);
            t.add("tapped:", &FuzzListTarget::tapped);
            return t;
        }();
        return table;
    }
    const MethodTable& methodTable() const override { return classMethodTable(); }

    Value value(Specifier&) { return m_value; }
    void setValueSpecifier(const Value& v, Specifier&) { m_value = v; }
    void tapped(Specifier&) { }

private:
    // One value shared by all rows: what one row's setter stores is what the next row's "value:"
    // getter reads.
    Value m_value;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vyra::testing::ScopedRoot root;
    // The target outlives a single input, so a value stored while one file is checked is still
    // there for the next.
    static auto target = std::make_shared<FuzzListTarget>();
    auto path = root.path() / "Fuzz.plist";
    // The loader takes a path, so the input goes through a file under the scoped root. An input
    // that cannot be written is skipped, not reported.
    if (!fuzz::writeFile(path, fuzz::textOf(data, size)))
        return 0;
    ListFile::Options options;
    options.target = target;
    // Keeps both the table and the key in the result: "TITLE" looked up in "Fuzz" becomes
    // "Fuzz:TITLE".
    options.localize = [](const std::string& key, const std::string& table) { return table + ":" + key; };
    auto contents = ListFile::load(path, options);
    if (!contents)
        return 0;
    for (auto& specifier : contents->specifiers) {
        VYRA_FUZZ_CHECK(specifier);
        // The getter's result goes straight into the setter and the title lookup, so both meet
        // whatever kind of value the row yields. The integer 1 is then tried on every row,
        // including those whose values are strings.
        Value value = specifier->performGetter();
        (void)specifier->performSetter(value);
        (void)specifier->titleForValue(value);
        (void)specifier->titleForValue(Value(1), true);
        (void)specifier->property("key");
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    Dictionary file { { ListFile::kTitleKey, "TITLE" }, { ListFile::kIdentifierKey, "FUZZ" },
        { ListFile::kStringsTableKey, "Fuzz" } };
    Array items;
    items.push_back(Dictionary { { "cell", "Group" }, { "label", "GROUP" }, { "footerText", "FOOTER" } });
    // Both accessors named here are in the target's table, so this row takes the bound path.
    // "custom" is an extra key with a number.
    items.push_back(Dictionary { { "cell", "Switch" }, { "label", "ON" }, { "id", "ON_ID" }, { "get", "value:" },
        { "set", "setValue:specifier:" }, { "custom", 7 } });
    items.push_back(Dictionary { { "cell", "Group" }, { "label", "HAND" }, { "isRadioGroup", true }, { "key", "hand" },
        { "defaults", "com.vyra.fuzz" }, { "default", "left" } });
    items.push_back(Dictionary { { "cell", "ListItem" }, { "label", "LEFT" }, { "value", "left" } });
    items.push_back(Dictionary { { "cell", "Link" }, { "label", "ABOUT" }, { "detail", "AboutPane" } });
    // Uneven on purpose of coverage: two values and two titles but a single short title, and a
    // getter, "missing:", that the target's table does not hold.
    items.push_back(Dictionary { { "cell", "LinkList" }, { "label", "SIZE" }, { "validValues", Array { 1, 2 } },
        { "validTitles", Array { "SMALL", "LARGE" } }, { "shortTitles", Array { "S" } }, { "get", "missing:" } });
    items.push_back(Dictionary { { "cell", "Button" }, { "label", "TAP" }, { "action", "tapped:" } });
    // A plain string among the dictionaries, for the path where an item is not a row at all.
    items.push_back(Value("not a row"));
    file[ListFile::kItemsKey] = std::move(items);
    std::vector<std::string> result;
    // The same content in both encodings, so mutation starts from each parser's own syntax. A
    // format that fails to serialize is left out.
    for (auto format : { PropertyListCodec::Format::Xml, PropertyListCodec::Format::Binary }) {
        if (auto bytes = PropertyListCodec::serialize(Value(file), format))
            result.push_back(fuzz::bytesText(*bytes));
    }
    return result;
}
