/*
 * Exercises the shared feedback store end to end: opening it, importing JSON, signing users in and
 * out, and recovering from store files it cannot use. The fixture points the process-wide resource
 * bundle and preferences domain at the app, resets the shared instance and swaps in a small build
 * reader, then undoes the class and bundle changes. Object work runs inside performAndWait on a
 * context's queue, and rows are counted through the private context. The recovery tests place a
 * store file on disk first and let the data manager open it afterwards, so the file has to be
 * written before a context is asked for.
 */
#include "feedback/core/model/PLXBuild.h"
#include "feedback/core/model/PLXObjectContextConvenience.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/store/PLXData.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using vyra::Value;

namespace {

// A build reader for the import tests (the real entity readers come with the entities).
class TestBuild : public PLXManagedFeedbackObject {
public:
    // Copies the name and nothing else. The remote ID is not set here, yet the import tests find
    // their objects by ID, so that part is the importer's work.
    vyra::Status setPropertiesFromJSONObject(const Value& json) override
    {
        // The value is the first argument and the key the second.
        setValueForKey(json["name"], "name");
        return vyra::Status::success();
    }
};

// The settings changed here belong to the whole process, so the destructor has to undo what would
// leak into later tests.
class DataManagerTest : public ::testing::Test {
protected:
    // The order matters: bundle and domain come first, then the caches and the shared instance are
    // reset, so that the model and store made next are built from the new settings.
    DataManagerTest()
    {
        // Taken before the replacement, as the destructor needs it to put the earlier bundle back.
        m_previousBundle = vyra::ResourceBundle::mainBundle();
        vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(PLEXA_RESOURCE_DIR));
        // The domain also names the folder that holds the store, as the first test checks.
        vyra::PrefsDomainStore::setApplicationDomain("com.quelm.ondrel.Plexa");
        PLXSharedConstants::resetCachedValues();
        PLXData::resetSharedInstance();
        (void)PLXData::managedObjectModel();
        // After the data manager registered the feedback classes, so the test's reader wins.
        (void)PLXData::sharedInstance();
        vyra::ObjectContext::registerObjectClass("PLXBuild", [] { return std::make_shared<TestBuild>(); });
    }
    // The body runs before the members are destroyed, so the shared instance is reset while the
    // scoped root and the task environment still exist.
    ~DataManagerTest() override
    {
        // The class registry outlives the fixture. Without this, later tests in the process would
        // get TestBuild objects for the Build entity.
        vyra::ObjectContext::registerObjectClass("PLXBuild", [] { return std::make_shared<PLXBuild>(); });
        PLXData::resetSharedInstance();
        vyra::ResourceBundle::setMainBundle(m_previousBundle);
    }
    // Counts the stored rows of one entity by a fetch on the private context. A failed fetch gives
    // an empty list and so counts as 0.
    size_t count(const char* entity)
    {
        auto data = PLXData::sharedInstance();
        size_t n = 0;
        auto context = data->privateQueueContext();
        // The block has finished when this returns, so writing to the local n by reference is
        // fine.
        context->performAndWait([&] {
            vyra::FetchRequest request;
            request.entity = entity;
            n = context->executeFetchRequest(request).valueOr(std::vector<vyra::ManagedObjectPtr> {}).size();
        });
        return n;
    }

    // Members are destroyed in reverse order, so the root outlasts the task environment and any
    // work that ends with it.
    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
    vyra::ResourceBundlePtr m_previousBundle;
};

}

TEST_F(DataManagerTest, TheStoreAndItsModel)
{
    auto data = PLXData::sharedInstance();
    // The file is looked for after the coordinator has been asked for, because that call is what
    // needs an open store.
    ASSERT_TRUE(data->persistentStoreCoordinator());
    EXPECT_TRUE(std::filesystem::exists(PLXData::storePath()));
    // The expected layout is Application Support, then a folder named after the domain, then
    // feedback.sqlite.
    EXPECT_EQ(PLXData::storePath().parent_path().parent_path().filename(), "Application Support");
    EXPECT_EQ(PLXData::storePath().filename(), "feedback.sqlite");
    EXPECT_EQ(PLXData::storePath().parent_path().filename(), "com.quelm.ondrel.Plexa");
    auto* response = PLXData::managedObjectModel()->entity("FormResponse");
    ASSERT_TRUE(response);
    // Fetched properties come from the model rather than from stored rows, so they can be checked
    // while the store is empty.
    for (const char* name : { "titleAnswers", "problemDescriptionAnswers", "issueAreaAnswers", "issueTypeAnswers" })
        EXPECT_TRUE(response->fetchedProperty(name)) << name;
    EXPECT_EQ(response->fetchedProperty("issueAreaAnswers")->userInfo.at("role"), Value(":area"));
    EXPECT_EQ(data->mainQueueContext()->name(), "Plexa.mainContext");
    EXPECT_EQ(data->privateQueueContext()->name(), "Plexa.privateContext");
    // Before a sign-in there is no project list at all, which differs from the empty list that a
    // sign-in gives.
    EXPECT_FALSE(data->projects());
    // A save with nothing to write counts as a success.
    EXPECT_TRUE(data->saveToStore().ok());
}

// Importing looks objects up by remote ID before creating them, so repeating an import updates
// rows instead of adding some.
TEST_F(DataManagerTest, ImportsFindWhatTheyCreated)
{
    auto data = PLXData::sharedInstance();
    auto context = data->privateQueueContext();
    // Four entries give two objects: ID 1, ID 2, ID 2 again with a later name, and one without an
    // ID, which is skipped.
    vyra::Array builds { Value(vyra::Dictionary { { "id", Value(int64_t(1)) }, { "name", Value("A") } }),
        Value(vyra::Dictionary { { "id", Value(int64_t(2)) }, { "name", Value("B") } }),
        Value(vyra::Dictionary { { "id", Value(int64_t(2)) }, { "name", Value("B later") } }),
        Value(vyra::Dictionary { { "name", Value("no id") } }) };
    // The first pass creates the two rows and saves them; the second has to find those rows, so
    // the count stays at 2.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        context->performAndWait([&] {
            auto imported = PLXManagedFeedbackObject::importFromJSONArrayIntoContext("Build", builds, *context);
            // Inside a lambda, a failed ASSERT leaves the lambda and not the test, so the lines
            // after performAndWait still run.
            ASSERT_TRUE(imported) << imported.error().description();
            EXPECT_EQ(imported->size(), 2u);
            ASSERT_TRUE(context->save().ok());
        });
        EXPECT_EQ(count("Build"), 2u);
    }
    context->performAndWait([&] {
        // A digit text finds the object with that number.
        auto one = PLXManagedFeedbackObject::importFromJSONObjectIntoContext(
            "Build", Value(vyra::Dictionary { { "id", Value("1") }, { "name", Value("A again") } }), *context);
        ASSERT_TRUE(one);
        EXPECT_EQ((*one)->ID(), 1);
        EXPECT_EQ((*one)->valueForKey("name"), Value("A again"));
        // Of the two entries for ID 2 the later one wins, because the second updates the object
        // the first created.
        auto later = PLXObjectContextConvenience::findFeedbackObjectWithEntityNameRemoteID(*context, "Build", 2);
        ASSERT_TRUE(later);
        EXPECT_EQ(later->valueForKey("name"), Value("B later"));
        ASSERT_TRUE(context->save().ok());
    });
    EXPECT_EQ(count("Build"), 2u);
    // A class without a reader of its own fails loudly, with an error rather than a crash.
    PLXManagedFeedbackObject bare;
    // The base class is called directly here. It refuses with a status that carries its own error
    // code, so a subclass lacking an override shows up in the result.
    auto refused = bare.setPropertiesFromJSONObject(Value(vyra::Dictionary { { "id", Value(int64_t(5)) } }));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, PLXManagedFeedbackObject::kNotImplementedError);
}

// Creating, unlike importing, makes a new object without looking for an existing one, so the
// duplicate is caught when the store writes both rows.
TEST_F(DataManagerTest, TheUniqueIndexRefusesASecondRowForOneID)
{
    auto data = PLXData::sharedInstance();
    auto context = data->privateQueueContext();
    context->performAndWait([&] {
        PLXObjectContextConvenience::createFeedbackObjectWithEntityNameRemoteID(*context, "Build", 9);
        PLXObjectContextConvenience::createFeedbackObjectWithEntityNameRemoteID(*context, "Build", 9);
        // Both creations go through in memory; the failure appears at the save.
        EXPECT_FALSE(context->save().ok());
    });
}

// One store holds one user: signing in as participant 12 after participant 11 leaves a single User
// row.
TEST_F(DataManagerTest, ASecondParticipantReplacesTheFirst)
{
    auto data = PLXData::sharedInstance();
    int logins = 0;
    auto token = data->notificationCenter().observe(PLXUserDidLogIn, [&](const vyra::Notification&) {
        ++logins;
        // Observers may rely on the current user being set by the time the login notice reaches
        // them.
        EXPECT_TRUE(PLXData::sharedInstance()->currentUser());
    });
    data->didLogInWithUsernameParticipantID("ann", 11);
    data->didLogInWithUsernameParticipantID("bo", 12);
    // The logins have work left on the queues; the counts below hold only after it has run.
    m_environment.runUntilIdle();
    EXPECT_EQ(logins, 2);
    EXPECT_EQ(count("User"), 1u);
    ASSERT_TRUE(data->currentUser());
    EXPECT_EQ(data->currentUser()->valueForKey("username"), Value("bo"));
    // The current user belongs to the main context, so its values are read on the main queue.
    EXPECT_EQ(data->currentUser()->managedObjectContext(), data->mainQueueContext());
    ASSERT_TRUE(data->projects());
    // After a sign-in the list exists but is empty, since no refresh has brought projects yet.
    EXPECT_TRUE(data->projects()->empty());
    EXPECT_TRUE(data->userForUsername("bo"));
    EXPECT_FALSE(data->userForUsername("ann"));
    EXPECT_TRUE(data->fetchEntityWithRemoteID("User", 12));
    data->didLogOut();
    // Signing out clears the user and the list at once, with no queue run in between.
    EXPECT_FALSE(data->currentUser());
    EXPECT_FALSE(data->projects());
    // The observer captures the local counter by reference, so it is removed before that goes out
    // of scope.
    token->remove();
}

// Guards against a deadlock between two threads that each wait for the other's queue.
TEST_F(DataManagerTest, ASignInAndAMainThreadWaitForThePrivateQueueBothReturn)
{
    auto data = PLXData::sharedInstance();
    vyra::TaskGroup signIn;
    signIn.async(vyra::TaskQueues::global(), [&] { data->didLogInWithUsernameParticipantID("ann", 11); });
    // The main thread waits for the private queue while the sign-in may be waiting for the main queue.
    size_t users = 0;
    auto background = data->privateQueueContext();
    background->performAndWait([&] {
        vyra::FetchRequest request;
        request.entity = "User";
        users = background->executeFetchRequest(request).valueOr(std::vector<vyra::ManagedObjectPtr> {}).size();
    });
    // The sign-in and this fetch race, so both 0 and 1 are right answers; what counts is that the
    // fetch returned.
    EXPECT_LE(users, 1u);
    // Polls with a zero wait and runs the main queue in between. A blocking wait here could hold
    // up the very work the sign-in is waiting for.
    while (!signIn.wait(0))
        m_environment.runUntilIdle();
    EXPECT_TRUE(data->currentUser());
}

TEST_F(DataManagerTest, AnOlderStoreMigratesAndAnIncompatibleOneIsKeptAside)
{
    // A store written by a model whose FormResponse lacks "largeFilePrefix", holding a draft at stage 4 and its
    // upload record.
    auto path = PLXData::storePath();
    {
        auto old = *PLXData::managedObjectModel();
        auto plist = vyra::PropertyListCodec::parse(
            *vyra::FileUtilities::readFile(std::filesystem::path(PLEXA_RESOURCE_DIR) / "Feedback.storemodel"));
        // Removing the attribute from the parsed list gives a model one attribute short of the
        // app's, so opening the file later needs a migration.
        ASSERT_TRUE(plist);
        (*plist)["Entities"]["FormResponse"]["Attributes"].erase("largeFilePrefix");
        auto older = vyra::ObjectModel::fromPropertyList(*plist);
        ASSERT_TRUE(older);
        std::filesystem::create_directories(path.parent_path());
        // The store is opened directly, not through the data manager, so that the file carries the
        // older model. The handles end with this block, before the app reads the file.
        auto store = vyra::ObjectStore::open(*older, path);
        ASSERT_TRUE(store);
        auto context = vyra::ObjectContext::create(vyra::ObjectContext::ConcurrencyType::MainQueue);
        context->setStore(*store);
        auto response = context->insertNewObjectForEntityForName("FormResponse");
        response->setValueForKey(Value(int64_t(4)), "localSubmissionStage");
        auto upload = context->insertNewObjectForEntityForName("UploadTask");
        upload->setValueForKey(Value(int64_t(77)), "taskIdentifier");
        response->setObjectForKey(upload, "uploadTask");
        ASSERT_TRUE(context->save().ok());
    }
    // This goes through the data manager with the current model; one row of each entity means the
    // migration kept both.
    EXPECT_EQ(count("FormResponse"), 1u);
    EXPECT_EQ(count("UploadTask"), 1u);
    // Drops the instance that has the file open, since the file is about to be replaced.
    PLXData::resetSharedInstance();

    // A store whose attribute changed its type cannot be migrated: it is renamed aside, never deleted.
    {
        auto plist = vyra::PropertyListCodec::parse(
            *vyra::FileUtilities::readFile(std::filesystem::path(PLEXA_RESOURCE_DIR) / "Feedback.storemodel"));
        (*plist)["Entities"]["UploadTask"]["Attributes"]["taskState"]["Type"] = Value("String");
        // The migrated file goes first, so that the next open creates one from the changed model
        // instead of opening the old one.
        std::filesystem::remove(path);
        auto changed = vyra::ObjectModel::fromPropertyList(*plist);
        ASSERT_TRUE(changed);
        ASSERT_TRUE(vyra::ObjectStore::open(*changed, path));
    }
    // Zero rows because a new, empty store has taken the place of the renamed one.
    EXPECT_EQ(count("UploadTask"), 0u);
    size_t aside = 0;
    for (auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        aside += entry.path().filename().string().starts_with("feedback.sqlite.incompatible-") ? 1 : 0;
    // Exactly one renamed file shows that the old store was kept and that opening did not set it
    // aside twice.
    EXPECT_EQ(aside, 1u);
}

// Two kinds of damage have to end the same way: the old bytes kept under a new name and a working
// store in their place.
TEST_F(DataManagerTest, AnUnreadableStoreIsKeptAsideAndANewPrivateOneTakesItsPlace)
{
    struct Case {
        const char* name;
        // The second case starts with a genuine header. The literal has 15 characters, and the
        // length of 16 takes in its closing zero byte; 8192 bytes of filler follow.
        std::string bytes;
    } cases[] = { { "not a database", std::string(4096, 'x') },
        { "a malformed database", std::string("SQLite format 3", 16) + std::string(8192, '\xEE') } };
    auto path = PLXData::storePath();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PLXData::resetSharedInstance();
        // Clears the folder, including the file that the previous case set aside, so that one such
        // file is expected in each case.
        std::filesystem::remove_all(path.parent_path());
        ASSERT_TRUE(vyra::FileUtilities::writeFileAtomically(path, c.bytes).ok());

        ASSERT_TRUE(PLXData::sharedInstance()->persistentStoreCoordinator()) << "a store on this launch";
        auto context = PLXData::sharedInstance()->mainQueueContext();
        // Inserting, saving and counting shows that the replacement can be written to, not just
        // that it opened.
        context->insertNewObjectForEntityForName("UploadTask")->setValueForKey(Value(int64_t(5)), "taskIdentifier");
        ASSERT_TRUE(context->save().ok());
        EXPECT_EQ(count("UploadTask"), 1u);

        std::vector<std::filesystem::path> aside;
        for (auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
            if (entry.path().filename().string().starts_with("feedback.sqlite.unreadable-"))
                aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u);
        // The comparison covers the whole content, so a truncated or rewritten copy would fail.
        EXPECT_EQ(vyra::FileUtilities::readTextFile(aside[0]).valueOr(""), c.bytes) << "nothing deleted";
        struct stat info { };
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: 0600 lets the owner alone
        // read and write, and 0700 below keeps others out of the folder.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}
