// The object store's file: any file opens under the model or gives an error; every row of every entity of an
// opened one reads, counts and follows its to-many relationships without a crash, and what is read is what the
// model describes (each value of an attribute's type, or none).
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/store/ObjectStore.h"

using namespace vyra;

namespace {

Value attribute(const char* type)
{
    return Dictionary { { "Type", Value(type) } };
}

// An empty `inverse` is for a relationship the destination does not declare from its side, as with
// the steps of a form.
Value relationship(const char* destination, bool toMany, const char* inverse, const char* rule, bool ordered = false)
{
    return Dictionary { { "Destination", Value(destination) }, { "ToMany", Value(toMany) },
        { "Inverse", Value(inverse) }, { "DeleteRule", Value(rule) }, { "Ordered", Value(ordered) } };
}

// Projects hold forms; forms and tags meet many-to-many; a form has an ordered list of steps: every way the store
// keeps a relationship.
const ObjectModel& model()
{
    // Parsed on the first call and shared by all inputs. The result is dereferenced unchecked, so
    // an edit has to keep the description valid, with inverses that name each other: "forms" of
    // Project and "project" of Form.
    static const ObjectModel parsed = *ObjectModel::fromPropertyList(Dictionary { { "Entities",
        Dictionary {
            { "Project",
                Dictionary { { "Attributes",
                                 Dictionary { { "remoteID", attribute("Integer") }, { "name", attribute("String") } } },
                    { "Relationships",
                        Dictionary { { "forms", relationship("Form", true, "project", "Cascade") } } } } },
            { "Form",
                Dictionary { { "Attributes",
                                 Dictionary { { "name", attribute("String") }, { "score", attribute("Double") },
                                     { "active", attribute("Boolean") }, { "created", attribute("Date") },
                                     { "blob", attribute("Binary") } } },
                    { "Relationships",
                        Dictionary { { "project", relationship("Project", false, "forms", "Nullify") },
                            { "tags", relationship("Tag", true, "forms", "Nullify") },
                            { "steps", relationship("Step", true, "", "Cascade", true) } } } } },
            { "Tag",
                Dictionary { { "Attributes", Dictionary { { "name", attribute("String") } } },
                    { "Relationships", Dictionary { { "forms", relationship("Form", true, "tags", "Nullify") } } } } },
            { "Step", Dictionary { { "Attributes", Dictionary { { "title", attribute("String") } } } } },
        } } });
    return parsed;
}

// Tells whether a value read from the file fits the attribute's type. Null fits every type, as an
// attribute may have no value.
bool holdsType(const Value& value, AttributeType type)
{
    if (value.isNull())
        return true;
    switch (type) {
    case AttributeType::Integer:
        return value.isInteger();
    case AttributeType::Double:
        return value.isNumber();
    case AttributeType::Boolean:
        // SQLite has no boolean type of its own, so a stored true may come back as the integer 1.
        return value.isBool() || value.isInteger();
    case AttributeType::String:
        return value.isString();
    case AttributeType::Date:
        // Nor has it a date type: a date may come back as a plain number.
        return value.isDate() || value.isNumber();
    case AttributeType::Binary:
    case AttributeType::Archived:
        return value.isData();
    }
    // Reached only by a value outside the enumerators above; a new attribute type needs a case of
    // its own or it goes unchecked.
    return true;
}

// Walks the entities of the model, not the tables of the file, so a table the file lacks is asked
// for as well. Errors are accepted throughout; only values that were read are checked.
void readEverything(ObjectStore& store)
{
    for (const auto& [name, entity] : store.model().entities()) {
        (void)store.countRows(name, nullptr);
        auto rows = store.fetchRows(name, nullptr, { SortDescriptor { "id", true } }, 32);
        if (!rows)
            continue;
        for (const auto& row : *rows) {
            for (const auto& attribute : entity.attributes) {
                auto found = row.values.find(attribute.name);
                // A row may leave an attribute out; only one that is there has to fit its type.
                if (found != row.values.end())
                    VYRA_FUZZ_CHECK(holdsType(found->second, attribute.type));
            }
            (void)store.fetchRow(name, row.id);
            for (const auto& relationship : entity.relationships) {
                // relatedIDs is asked for to-many relationships alone, here "forms", "tags" and
                // "steps"; "project" is to-one and is skipped.
                if (relationship.toMany)
                    (void)store.relatedIDs(name, row.id, relationship.name);
            }
        }
    }
}

}

// Writes the input as the store's file, opens it under the fixed model and reads all of it. An
// input that fails to open ends the run normally, since an error is a valid answer to a damaged
// file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vyra::testing::ScopedRoot root;
    auto path = root.path() / "objects.sqlite";
    std::error_code ignored;
    // The path is the same for every input, and SQLite would apply a leftover journal to the new
    // file.
    std::filesystem::remove(path.string() + "-journal", ignored);
    if (!fuzz::writeFile(path, fuzz::textOf(data, size)))
        return 0;
    auto store = ObjectStore::open(model(), path);
    if (!store)
        return 0;
    readEverything(**store);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    vyra::testing::ScopedRoot root;
    auto path = root.path() / "objects.sqlite";
    {
        auto store = ObjectStore::open(model(), path);
        if (!store)
            return {};
        StoreChanges changes;
        // The negative identifiers tie the changes of one save together: form -2 names project -1
        // as its own, and the members below refer to the tag and steps by theirs.
        changes.inserts.push_back({ "Project", -1, Dictionary { { "remoteID", 7 }, { "name", "Seed" } }, {} });
        changes.inserts.push_back({ "Form", -2,
            Dictionary { { "name", "Feedback" }, { "score", 0.5 }, { "active", true }, { "created", Date { 86400 } },
                { "blob", Data { 1, 2, 3 } } },
            { { "project", -1 } } });
        changes.inserts.push_back({ "Tag", -3, Dictionary { { "name", "bug" } }, {} });
        changes.inserts.push_back({ "Step", -4, Dictionary { { "title", "First" } }, {} });
        changes.inserts.push_back({ "Step", -5, Dictionary { { "title", "Second" } }, {} });
        changes.members.push_back({ "Form", -2, "tags", { -3 } });
        // The steps are listed in the reverse of the order they were inserted, so the stored order
        // differs from the order of insertion.
        changes.members.push_back({ "Form", -2, "steps", { -5, -4 } });
        (void)(*store)->save(changes);
    }
    // Read after the store's scope has ended, when it no longer has the file open.
    std::string full = fuzz::fileText(path);
    // The half file keeps the start of a real database but lacks later pages, which leads inputs
    // into the error paths of the reads.
    return { full, full.substr(0, full.size() / 2) };
}
