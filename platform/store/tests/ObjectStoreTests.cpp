/*
 * Tests the object store through contexts: a model is parsed from a property list, a store is
 * opened on a file, and one or more contexts insert, change, fetch and save objects over it.
 * Objects carry temporary identifiers until a save gives them stored ones. Opening the same path
 * again is how the tests prove that something reached the file, and two contexts on one store are
 * how they produce merges and conflicts. Some tests alter or replace the file between openings to
 * check migration and damaged files.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Json.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/ObjectContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace vyra;

namespace {

// Describes one attribute as the model's property list expects it. The type name is not checked
// here, which lets BadModelsAreRefused pass one that does not exist.
Value attribute(const char* type)
{
    return Dictionary { { "Type", Value(type) } };
}

// Describes one relationship. An empty inverse means that there is none; a name given must exist
// on the destination, or the model is refused. The rule says what a delete does to the objects at
// the other end.
Value relationship(
    const char* destination, bool toMany, const char* inverse, const char* rule = "Nullify", bool ordered = false)
{
    return Dictionary { { "Destination", Value(destination) }, { "ToMany", Value(toMany) },
        { "Inverse", Value(inverse) }, { "DeleteRule", Value(rule) }, { "Ordered", Value(ordered) } };
}

// Projects hold forms (cascade); forms and tags meet many-to-many; a form has an ordered list of steps.
Value testModel(bool withPriority = false, bool scoreAsText = false)
{
    // Class names the registered C++ class that objects of this entity are made as; the other
    // entities name none.
    Dictionary form { { "Class", Value("TestForm") },
        { "Attributes",
            Dictionary { { "remoteID", attribute("Integer") }, { "name", attribute("String") },
                { "score", attribute(scoreAsText ? "String" : "Double") }, { "active", attribute("Boolean") },
                { "created", attribute("Date") } } },
        { "Relationships",
            Dictionary { { "project", relationship("Project", false, "forms") },
                { "tags", relationship("Tag", true, "forms") },
                { "steps", relationship("Step", true, "", "Cascade", true) } } } };
    // The optional attribute and the changed type of score are what the migration tests vary: the
    // first can be added to an existing file, the second makes the file incompatible.
    if (withPriority)
        form["Attributes"]["priority"] = attribute("Integer");
    return Dictionary {
        { "Entities",
            Dictionary {
                { "Project",
                    Dictionary {
                        { "Attributes",
                            Dictionary { { "remoteID", attribute("Integer") }, { "name", attribute("String") } } },
                        { "Relationships",
                            Dictionary { { "forms", relationship("Form", true, "project", "Cascade") } } } } },
                { "Form", Value(form) },
                { "Tag",
                    Dictionary { { "Attributes", Dictionary { { "name", attribute("String") } } },
                        { "Relationships", Dictionary { { "forms", relationship("Form", true, "tags") } } } } },
                { "Step", Dictionary { { "Attributes", Dictionary { { "title", attribute("String") } } } } },
            } },
        { "FetchRequestTemplates",
            Dictionary { { "FormsOfProjectNamed",
                Dictionary { { "Entity", Value("Form") },
                    { "Predicate", Value("project == $FETCH_SOURCE AND name == $name") } } } } },
    };
}

// Adds a key that the model does not have. displayName has no stored value; it only declares which
// attributes it depends on, so that observers of it hear of changes to them.
class TestForm : public ManagedObject {
public:
    std::set<std::string> keyPathsForValuesAffectingKey(const std::string& key) const override
    {
        if (key == "displayName")
            return { "name", "score" };
        return {};
    }
};

// Each test has a fresh root, so its store file starts out missing. m_environment is declared
// after m_root and is therefore destroyed first, while the directory still exists.
class ObjectStoreTest : public ::testing::Test {
protected:
    ObjectStoreTest()
    {
        // The name must match the Class entry in testModel, and the class must be registered
        // before the first Form is made.
        ObjectContext::registerObjectClass("TestForm", [] { return std::make_shared<TestForm>(); });
    }

    // Every call opens the same path, so a second call reopens the file the first one left. On
    // failure it records the error and returns null, which is why callers that depend on the store
    // assert on it.
    ObjectStorePtr openStore(const Value& model = testModel())
    {
        auto parsed = ObjectModel::fromPropertyList(model);
        EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().description());
        auto store = ObjectStore::open(*parsed, path());
        EXPECT_TRUE(store) << (store ? "" : store.error().description());
        return store ? *store : nullptr;
    }
    // Contexts made over one store share its rows but hold their own objects and unsaved changes.
    ObjectContextPtr context(
        const ObjectStorePtr& store, ObjectContext::ConcurrencyType type = ObjectContext::ConcurrencyType::MainQueue)
    {
        auto made = ObjectContext::create(type, "test");
        made->setStore(store);
        return made;
    }
    // The directory in between is not created here; opening the store has to make it.
    std::filesystem::path path() const { return m_root.path() / "store/objects.sqlite"; }
    // Without a format it fetches every object of the entity. A failed fetch is recorded as a test
    // failure and gives an empty list.
    std::vector<ManagedObjectPtr> fetch(const ObjectContextPtr& context, const char* entity,
        const char* format = nullptr, std::vector<PredicateArgument> arguments = {})
    {
        FetchRequest request;
        request.entity = entity;
        if (format) {
            auto predicate = PredicateFilter::withFormat(format, arguments);
            EXPECT_TRUE(predicate);
            request.predicate = predicate ? *predicate : nullptr;
        }
        // A fixed order by identifier lets the tests compare whole lists; among rows saved one
        // after another, the older comes first.
        request.sortDescriptors = { { "id", true } };
        auto results = context->executeFetchRequest(request);
        EXPECT_TRUE(results) << (results ? "" : results.error().description());
        return results ? *results : std::vector<ManagedObjectPtr> {};
    }

    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
};

}

TEST_F(ObjectStoreTest, ObjectsAndRelationshipsSurviveASaveAndAReopen)
{
    std::string projectURI;
    {
        auto store = openStore();
        auto main = context(store);
        auto project = main->insertNewObjectForEntityForName("Project");
        project->setValueForKey(Value("Alpha"), "name");
        auto form = main->insertNewObjectForEntityForName("Form");
        // TestForm does not override className(), so the name says nothing about the C++ type; the
        // cast below proves that the registered class was used.
        EXPECT_EQ(form->className(), "ManagedObject");
        EXPECT_TRUE(std::dynamic_pointer_cast<TestForm>(form));
        form->setValueForKey(Value("Report"), "name");
        form->setValueForKey(Value(true), "active");
        form->setValueForKey(Value(Date { 100 }), "created");
        // Only this side is set. The project's own list of forms must follow through the inverse,
        // and likewise for the tag.
        form->setObjectForKey(project, "project");
        auto tag = main->insertNewObjectForEntityForName("Tag");
        tag->setValueForKey(Value("red"), "name");
        form->addObjectForKey(tag, "tags");
        auto first = main->insertNewObjectForEntityForName("Step");
        first->setValueForKey(Value("one"), "title");
        auto second = main->insertNewObjectForEntityForName("Step");
        second->setValueForKey(Value("two"), "title");
        // Stored in the opposite order to their creation, so that the order read back cannot come
        // from row numbers.
        form->setObjectsForKey({ second, first }, "steps");
        // The inverses are kept in memory before any save.
        ASSERT_EQ(project->objectsForKey("forms").size(), 1u);
        EXPECT_EQ(tag->objectsForKey("forms").front(), form);
        EXPECT_TRUE(main->hasChanges());
        ASSERT_TRUE(main->save().ok());
        EXPECT_FALSE(main->hasChanges());
        EXPECT_FALSE(project->objectID().isTemporaryID());
        // Taken after the save, since the temporary identifier does not outlive it. The URI ends
        // in p and the row number, here 1 for the first project.
        projectURI = project->objectID().uriRepresentation();
        EXPECT_EQ(projectURI.substr(projectURI.rfind('/')), "/p1");
    }
    // The first store and its context went out of scope with the block, so whatever is found from
    // here on was read from the file.
    auto store = openStore();
    auto main = context(store);
    auto id = ManagedObjectID::fromURI(projectURI);
    ASSERT_TRUE(id);
    auto project = main->existingObjectWithID(*id);
    ASSERT_TRUE(project) << project.error().description();
    EXPECT_EQ((*project)->valueForKey("name"), Value("Alpha"));
    auto forms = (*project)->objectsForKey("forms");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0]->valueForKey("active"), Value(true));
    EXPECT_EQ(forms[0]->valueForKey("created"), Value(Date { 100 }));
    // This compares pointers: within one context a row is one object, whichever relationship leads
    // to it.
    EXPECT_EQ(forms[0]->objectForKey("project"), *project);
    ASSERT_EQ(forms[0]->objectsForKey("tags").size(), 1u);
    EXPECT_EQ(forms[0]->objectsForKey("tags")[0]->objectsForKey("forms")[0], forms[0]);
    auto steps = forms[0]->objectsForKey("steps");
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]->valueForKey("title"), Value("two"));
    EXPECT_EQ(steps[1]->valueForKey("title"), Value("one"));
}

TEST_F(ObjectStoreTest, FetchesWithPredicatesSortAndLimit)
{
    auto store = openStore();
    auto main = context(store);
    auto alpha = main->insertNewObjectForEntityForName("Project");
    alpha->setValueForKey(Value("Alpha"), "name");
    auto beta = main->insertNewObjectForEntityForName("Project");
    beta->setValueForKey(Value("Beta"), "name");
    auto red = main->insertNewObjectForEntityForName("Tag");
    red->setValueForKey(Value("red"), "name");
    // Forms 0 to 4 score 0, 1.5, 3, 4.5 and 6. The first three belong to Alpha and the other two
    // to Beta, the even ones are active, and only form 4 is tagged. The expected lists below
    // follow from this.
    for (int i = 0; i < 5; ++i) {
        auto form = main->insertNewObjectForEntityForName("Form");
        form->setValueForKey(Value(int64_t(i)), "remoteID");
        form->setValueForKey(Value(i * 1.5), "score");
        form->setValueForKey(Value(i % 2 == 0), "active");
        form->setObjectForKey(i < 3 ? alpha : beta, "project");
        if (i == 4)
            form->addObjectForKey(red, "tags");
    }
    ASSERT_TRUE(main->save().ok());
    auto ids = [](const std::vector<ManagedObjectPtr>& objects) {
        std::vector<int64_t> remote;
        for (auto& object : objects)
            remote.push_back(object->valueForKey("remoteID").toInteger());
        return remote;
    };
    EXPECT_EQ(ids(fetch(main, "Form", "project = %@", { PredicateSubjectPtr(beta) })), (std::vector<int64_t> { 3, 4 }));
    // The path crosses to the project: Alpha has 0, 1 and 2, and of these 0 and 2 are active.
    EXPECT_EQ(ids(fetch(main, "Form", "project.name == 'Alpha' AND active = YES")), (std::vector<int64_t> { 0, 2 }));
    EXPECT_EQ(ids(fetch(main, "Form", "ANY tags.name = 'red'")), (std::vector<int64_t> { 4 }));
    // Scores of 3 or more leave 2, 3 and 4; the last one has a tag and drops out.
    EXPECT_EQ(ids(fetch(main, "Form", "tags.@count == 0 AND score >= 3")), (std::vector<int64_t> { 2, 3 }));
    EXPECT_EQ(fetch(main, "Project", "forms.@count == 3").size(), 1u);
    EXPECT_EQ(ids(fetch(main, "Form", "remoteID IN %@", { Value(Array { Value(int64_t(1)), Value(int64_t(4)) }) })),
        (std::vector<int64_t> { 1, 4 }));
    FetchRequest sorted;
    sorted.entity = "Form";
    sorted.sortDescriptors = { { "score", false } };
    sorted.fetchLimit = 2;
    // The offset applies before the limit: by falling score the order is 4, 3, 2, 1, 0, so
    // skipping one and taking two gives 3 and 2.
    sorted.fetchOffset = 1;
    auto page = main->executeFetchRequest(sorted);
    ASSERT_TRUE(page);
    EXPECT_EQ(ids(*page), (std::vector<int64_t> { 3, 2 }));
    // A key the model does not have is an error, not an empty answer.
    FetchRequest unknown;
    unknown.entity = "Form";
    // %K puts in a key name where %@ would put in a value.
    unknown.predicate = *PredicateFilter::withFormat("%K == 1", { Value("nothing") });
    EXPECT_FALSE(main->executeFetchRequest(unknown));
    // FETCH_SOURCE is given as the project's row number. The forms have no name, so the null
    // passed for name matches all three of Alpha's.
    auto template_ = FetchRequest::fromTemplate(store->model(), "FormsOfProjectNamed",
        { { "FETCH_SOURCE", Value(alpha->objectID().row) }, { "name", Value() } });
    ASSERT_TRUE(template_);
    EXPECT_EQ(main->executeFetchRequest(*template_)->size(), 3u);
}

// A fetch has to combine what is stored with what this context has changed, inserted or deleted
// but not saved. Each kind is represented once, and none may appear twice or be left out.
TEST_F(ObjectStoreTest, AFetchMixesHeldObjectsStoredRowsAndUnsavedInsertsEachOnce)
{
    auto store = openStore();
    auto main = context(store);
    auto held = main->insertNewObjectForEntityForName("Form");
    held->setValueForKey(Value(int64_t(1)), "remoteID");
    held->setValueForKey(Value("stored"), "name");
    ASSERT_TRUE(main->save().ok());
    // Another context stores a row this one has never seen.
    auto other = context(store);
    auto stranger = other->insertNewObjectForEntityForName("Form");
    stranger->setValueForKey(Value(int64_t(2)), "remoteID");
    stranger->setValueForKey(Value("theirs"), "name");
    ASSERT_TRUE(other->save().ok());

    held->setValueForKey(Value("changed here"), "name");
    auto fresh = main->insertNewObjectForEntityForName("Form");
    fresh->setValueForKey(Value(int64_t(3)), "remoteID");
    // Inserted and deleted again before any save, so it must not show up in a fetch.
    auto gone = main->insertNewObjectForEntityForName("Form");
    gone->setValueForKey(Value(int64_t(4)), "remoteID");
    main->deleteObject(gone);
    // Joins number and name so that one comparison covers order, membership and values. A name
    // that was never set prints as nothing, hence "3 " with its trailing space.
    auto names = [&] {
        std::vector<std::string> found;
        for (auto& object : fetch(main, "Form", "remoteID > 0"))
            found.push_back(std::to_string(object->valueForKey("remoteID").toInteger()) + " "
                + object->valueForKey("name").toString());
        return found;
    };
    // The held object keeps its unsaved value over the stored one; the stranger comes with what was stored.
    EXPECT_EQ(names(), (std::vector<std::string> { "1 changed here", "2 theirs", "3 " }));
    // The very object already held, not a second one for the same row.
    EXPECT_EQ(fetch(main, "Form", "remoteID > 0")[0], held);
    // After the save the same rows come from the store, and the answer must not change.
    ASSERT_TRUE(main->save().ok());
    EXPECT_EQ(names(), (std::vector<std::string> { "1 changed here", "2 theirs", "3 " }));
    EXPECT_FALSE(fresh->objectID().isTemporaryID());
}

TEST_F(ObjectStoreTest, APrivateSaveReachesTheMainContext)
{
    auto store = openStore();
    auto main = context(store);
    auto background = context(store, ObjectContext::ConcurrencyType::PrivateQueue);
    // Saves of any context arrive here, so the sender is checked. The merge is queued on the main
    // context instead of being run in the saving one, and the lambda keeps its own copy of the
    // notification until then.
    auto token
        = EventCenter::defaultCenter().observe(ObjectContext::kDidSaveNotification, [&](const Notification& saved) {
              if (saved.object.get() == background.get())
                  main->perform([main, saved] { main->mergeChangesFromContextDidSaveNotification(saved); });
          });
    // Declared outside the block because the main context needs it later; it is set only after the
    // save, when the identifier is permanent.
    ManagedObjectID projectID;
    background->performAndWait([&] {
        auto project = background->insertNewObjectForEntityForName("Project");
        project->setValueForKey(Value("First"), "name");
        ASSERT_TRUE(background->save().ok());
        projectID = project->objectID();
    });
    // The merge was only queued by perform, so the loop must run before the main context is
    // examined.
    m_environment.runUntilIdle();
    auto project = main->objectWithID(projectID);
    EXPECT_EQ(project->valueForKey("name"), Value("First"));

    // This time the main context already holds the object with its old name, so the merge has to
    // refresh it and not merely make the row reachable.
    background->performAndWait([&] {
        background->objectWithID(projectID)->setValueForKey(Value("Renamed"), "name");
        ASSERT_TRUE(background->save().ok());
    });
    m_environment.runUntilIdle();
    EXPECT_EQ(project->valueForKey("name"), Value("Renamed"));
    // The observer refers to local contexts and must not outlive them.
    token->remove();
}

// Both contexts start from the same stored state and change different properties. By default the
// later save still fails, as its copy of the row is out of date.
TEST_F(ObjectStoreTest, ConflictsFailUnlessPropertiesMerge)
{
    auto store = openStore();
    auto first = context(store);
    auto form = first->insertNewObjectForEntityForName("Form");
    form->setValueForKey(Value("n"), "name");
    ASSERT_TRUE(first->save().ok());
    auto second = context(store);
    // Loaded before the first context saves again; this is what makes the copy stale.
    auto copy = second->existingObjectWithID(form->objectID());
    ASSERT_TRUE(copy);

    form->setValueForKey(Value(2.0), "score");
    (*copy)->setValueForKey(Value("changed"), "name");
    ASSERT_TRUE(first->save().ok());
    auto conflict = second->save();
    ASSERT_FALSE(conflict.ok());
    EXPECT_EQ(conflict.error().code, ObjectStore::kConflictError);

    // By property, in-memory changes winning: both saves keep their properties.
    second->setMergePolicy(ObjectContext::MergePolicy::MergeByPropertyObjectTrump);
    // The refused save left the change pending, so the same context can save again under the new
    // policy.
    ASSERT_TRUE(second->save().ok());
    // A third context has no values of its own, so it shows what the store really holds: the name
    // from one save and the score from the other.
    auto third = context(store);
    auto read = third->existingObjectWithID(form->objectID());
    ASSERT_TRUE(read);
    EXPECT_EQ((*read)->valueForKey("name"), Value("changed"));
    EXPECT_EQ((*read)->valueForKey("score"), Value(2.0));
}

// Deleting the project takes its forms along, and they take their steps, both by Cascade. The tag
// is tied to the form by Nullify, so it stays and only loses the link.
TEST_F(ObjectStoreTest, DeletesCascadeAndNullify)
{
    auto store = openStore();
    auto main = context(store);
    auto project = main->insertNewObjectForEntityForName("Project");
    auto form = main->insertNewObjectForEntityForName("Form");
    auto step = main->insertNewObjectForEntityForName("Step");
    auto tag = main->insertNewObjectForEntityForName("Tag");
    form->setObjectForKey(project, "project");
    form->addObjectForKey(step, "steps");
    form->addObjectForKey(tag, "tags");
    ASSERT_TRUE(main->save().ok());
    main->deleteObject(project);
    ASSERT_TRUE(main->save().ok());
    // Read through a new context, so that objects still held by the first cannot affect the
    // answer.
    auto fresh = context(store);
    EXPECT_TRUE(fetch(fresh, "Form").empty());
    EXPECT_TRUE(fetch(fresh, "Step").empty());
    auto tags = fetch(fresh, "Tag");
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_TRUE(tags[0]->objectsForKey("forms").empty());
}

// The same file is opened with four models in turn: the plain one, one with priority added, the
// plain one again, and one where score has become a String. Only the last must be refused.
TEST_F(ObjectStoreTest, AnAddedAttributeMigratesInPlaceAndATypeChangeIsIncompatible)
{
    {
        auto store = openStore();
        auto main = context(store);
        auto form = main->insertNewObjectForEntityForName("Form");
        form->setValueForKey(Value("kept"), "name");
        ASSERT_TRUE(main->save().ok());
    }
    {
        auto store = openStore(testModel(true));
        ASSERT_TRUE(store);
        auto main = context(store);
        auto forms = fetch(main, "Form");
        ASSERT_EQ(forms.size(), 1u);
        EXPECT_EQ(forms[0]->valueForKey("name"), Value("kept"));
        // A row stored before the attribute existed has no value for it, and the new attribute can
        // be written like any other.
        EXPECT_TRUE(forms[0]->valueForKey("priority").isNull());
        forms[0]->setValueForKey(Value(int64_t(3)), "priority");
        ASSERT_TRUE(main->save().ok());
    }
    // Back to the model without it: the column stays, unused; the rows stay.
    ASSERT_TRUE(openStore());
    auto parsed = ObjectModel::fromPropertyList(testModel(false, true));
    ASSERT_TRUE(parsed);
    auto incompatible = ObjectStore::open(*parsed, path());
    ASSERT_FALSE(incompatible);
    EXPECT_EQ(incompatible.error().code, ObjectStore::kIncompatibleModelError);
}

TEST_F(ObjectStoreTest, DependentKeysAreObserved)
{
    auto store = openStore();
    auto main = context(store);
    auto form = main->insertNewObjectForEntityForName("Form");
    std::vector<std::string> seen;
    // The callback receives the observed key, not the attribute that changed. Name and score each
    // report displayName once; active is not among its dependencies and reports nothing.
    int token = form->observeKey("displayName", [&](ManagedObject&, const std::string& key) { seen.push_back(key); });
    form->setValueForKey(Value("x"), "name");
    form->setValueForKey(Value(true), "active");
    form->setValueForKey(Value(1.0), "score");
    EXPECT_EQ(seen, (std::vector<std::string> { "displayName", "displayName" }));
    form->removeKeyObserver(token);
    // A change to name would have been reported before; the count stays at 2 because the observer
    // is gone.
    form->setValueForKey(Value("y"), "name");
    EXPECT_EQ(seen.size(), 2u);
}

// One reason for refusal each: no entities, a space in an entity's name, an unknown attribute
// type, a destination that does not exist, and an inverse that the destination lacks.
TEST(ObjectModel, BadModelsAreRefused)
{
    auto bad = [](Value model) { return !ObjectModel::fromPropertyList(model); };
    EXPECT_TRUE(bad(Dictionary {}));
    EXPECT_TRUE(bad(Dictionary { { "Entities", Dictionary { { "Bad Name", Dictionary {} } } } }));
    EXPECT_TRUE(bad(Dictionary { { "Entities",
        Dictionary { { "A", Dictionary { { "Attributes", Dictionary { { "x", attribute("Color") } } } } } } } }));
    EXPECT_TRUE(bad(Dictionary { { "Entities",
        Dictionary { { "A",
            Dictionary { { "Relationships", Dictionary { { "b", relationship("Missing", false, "") } } } } } } } }));
    EXPECT_TRUE(bad(Dictionary { { "Entities",
        Dictionary { { "A",
            Dictionary { { "Relationships", Dictionary { { "b", relationship("A", false, "nothing") } } } } } } } }));
}

// Opens one file with the newer model, the older and the newer again, adding a row in each of the
// first two steps. The priority stored at the start must survive the time under the model that
// does not know it.
TEST_F(ObjectStoreTest, ADowngradeThenAnUpgradeOpensWithEveryRow)
{
    struct Case {
        const char* name;
        // What happens to the file's description between the older model and the newer one.
        bool descriptionLosesTheNewerAttribute;
    } cases[] = { { "the older model keeps what it does not know", false },
        { "a file whose description lost the newer attribute (earlier versions did that)", true } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share a path, so each one starts by removing the last one's file.
        std::filesystem::remove(path());
        {
            auto store = openStore(testModel(true));
            auto main = context(store);
            auto form = main->insertNewObjectForEntityForName("Form");
            form->setValueForKey(Value("newer"), "name");
            form->setValueForKey(Value(int64_t(3)), "priority");
            ASSERT_TRUE(main->save().ok());
        }
        {
            auto store = openStore();
            ASSERT_TRUE(store);
            auto main = context(store);
            ASSERT_EQ(fetch(main, "Form").size(), 1u);
            // Saved under the older model, so this row never gets a priority; it must read as null
            // at the end.
            main->insertNewObjectForEntityForName("Form")->setValueForKey(Value("older"), "name");
            ASSERT_TRUE(main->save().ok());
        }
        // Only the description is changed; the table keeps its column and the value 3. The newer
        // model then meets a column that the description no longer lists, and has to take it up
        // again instead of failing.
        if (c.descriptionLosesTheNewerAttribute) {
            auto database = SqliteDatabase::open(path());
            ASSERT_TRUE(database);
            auto read = (*database)->prepare("SELECT value FROM metadata WHERE key = 'columns'");
            ASSERT_TRUE(read);
            ASSERT_TRUE(read->step().valueOr(false));
            // The description is JSON in the metadata table, with the attributes of each entity
            // under its name.
            auto columns = Json::parse(read->column(0).toString());
            ASSERT_TRUE(columns && columns->isDictionary());
            // erase returns how many entries it removed, so this also proves that the older model
            // had kept the attribute; without that the case would test nothing.
            ASSERT_TRUE((*columns)["Form"].ifDictionary()->erase("priority"));
            ASSERT_TRUE(
                (*database)
                    ->run("UPDATE metadata SET value = ? WHERE key = 'columns'", { Value(Json::serialize(*columns)) })
                    .ok());
        }
        auto store = openStore(testModel(true));
        ASSERT_TRUE(store);
        auto forms = fetch(context(store), "Form");
        ASSERT_EQ(forms.size(), 2u);
        EXPECT_EQ(forms[0]->valueForKey("name"), Value("newer"));
        EXPECT_EQ(forms[0]->valueForKey("priority"), Value(int64_t(3)));
        EXPECT_EQ(forms[1]->valueForKey("name"), Value("older"));
        EXPECT_TRUE(forms[1]->valueForKey("priority").isNull());
    }
}

// The mask drops the file type bits and leaves the permissions: 0600 lets only the owner read and
// write the file, and 0700 lets only the owner enter its directory, which opening the store
// creates.
TEST_F(ObjectStoreTest, ANewStoreIsTheUsersAlone)
{
    ASSERT_TRUE(openStore());
    struct stat info { };
    ASSERT_EQ(::stat(path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Covers the whole recovery: the open fails with an error recognised as unreadable, the file is
// moved aside under a new name, and the same path then takes a new store.
TEST_F(ObjectStoreTest, AnUnreadableFileIsNamedSoAndMovesAsideWithItsJournal)
{
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = { { "not a database", std::string(4096, 'x') },
        { "a database header over damaged pages", std::string("SQLite format 3", 16) + std::string(8192, '\xEE') } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(path().parent_path());
        ASSERT_TRUE(FileUtilities::writeFileAtomically(path(), c.bytes).ok());
        auto parsed = ObjectModel::fromPropertyList(testModel());
        ASSERT_TRUE(parsed);
        auto failed = ObjectStore::open(*parsed, path());
        ASSERT_FALSE(failed);
        EXPECT_TRUE(ObjectStore::isUnreadableStoreError(failed.error())) << failed.error().description();
        // What a crash may leave beside it belongs to it.
        ASSERT_TRUE(FileUtilities::writeFileAtomically(path().string() + "-journal", std::string_view("hot")).ok());

        auto aside = ObjectStore::moveStoreAside(path(), "unreadable");
        ASSERT_TRUE(aside);
        // The new name keeps the old one and adds the given reason and a further suffix, so only
        // the start can be compared.
        EXPECT_TRUE(aside->filename().string().starts_with("objects.sqlite.unreadable-"));
        EXPECT_EQ(FileUtilities::readTextFile(*aside).valueOr(""), c.bytes) << "nothing lost";
        EXPECT_EQ(FileUtilities::readTextFile(aside->string() + "-journal").valueOr(""), "hot");
        EXPECT_FALSE(std::filesystem::exists(path().string() + "-journal"));
        // With both files out of the way, an ordinary open succeeds at the same path.
        ASSERT_TRUE(openStore());
    }
    // Coming from the store's own error domain is not enough to make an error count as an
    // unreadable file.
    EXPECT_FALSE(ObjectStore::isUnreadableStoreError(Error(ObjectStore::kErrorDomain, 11)));
}
