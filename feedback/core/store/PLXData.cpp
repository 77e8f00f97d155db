/*
 * Owns the local object store and the two contexts over it, one on a private queue and one on the
 * main queue, and tracks the signed-in user. Asking for a context opens the store first; after a
 * save in one context, an observer merges the change into the other. Sign-in writes the user
 * through the private context, then hands its object ID to the main context, which supplies the
 * current user. m_mutex guards the lazily made members and the user state, and is released before
 * work goes to a queue. sharedInstance() installs the observers through didCreate(); the
 * constructor alone does not.
 */
#include "feedback/core/store/PLXData.h"

#include "feedback/core/model/PLXAnnouncement.h"
#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXBuild.h"
#include "feedback/core/model/PLXFilePredicate.h"
#include "feedback/core/model/PLXFilePredicateCondition.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXIssueArea.h"
#include "feedback/core/model/PLXIssueDefinition.h"
#include "feedback/core/model/PLXIssueType.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/model/PLXUploadTask.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"

#include <system_error>

namespace {

std::mutex& sharedMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<PLXData>& sharedSlot()
{
    static std::shared_ptr<PLXData> shared;
    return shared;
}

// Every feedback entity's class.
template <typename T> void registerClass()
{
    vyra::ObjectContext::registerObjectClass(T().className(), [] { return std::make_shared<T>(); });
}

void registerFeedbackClasses()
{
    // PLXData can be built again after resetSharedInstance(), but the class registry is filled
    // once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        registerClass<PLXUser>();
        registerClass<PLXProject>();
        registerClass<PLXBugForm>();
        registerClass<PLXQuestionGroup>();
        registerClass<PLXQuestion>();
        registerClass<PLXIssueType>();
        registerClass<PLXIssueArea>();
        registerClass<PLXIssueDefinition>();
        registerClass<PLXBuild>();
        registerClass<PLXFileRequirement>();
        registerClass<PLXFilePredicate>();
        registerClass<PLXFilePredicateCondition>();
        registerClass<PLXAnnouncement>();
        registerClass<PLXFormResponse>();
        registerClass<PLXAnswer>();
        registerClass<PLXUploadTask>();
    });
}

}

// The instance is created and set up under the lock, so another thread gets it only once its
// observers are in place. Nothing that didCreate() calls on this thread may call sharedInstance():
// std::mutex is not recursive, so that would deadlock.
std::shared_ptr<PLXData> PLXData::sharedInstance()
{
    std::lock_guard lock(sharedMutex());
    if (!sharedSlot()) {
        sharedSlot() = std::make_shared<PLXData>();
        sharedSlot()->didCreate();
    }
    return sharedSlot();
}

void PLXData::resetSharedInstance()
{
    std::lock_guard lock(sharedMutex());
    sharedSlot().reset();
}

PLXData::PLXData()
{
    registerFeedbackClasses();
}

PLXData::~PLXData()
{
    if (m_privateSaved)
        m_privateSaved->remove();
    if (m_mainSaved)
        m_mainSaved->remove();
}

void PLXData::didCreate()
{
    // The portal client opens the store through the private context; the main one follows.
    (void)PLXSharedConstants::environment();
    // Both contexts exist before the observers, which capture them to recognize their own saves.
    auto privateContext = privateQueueContext();
    auto mainContext = mainQueueContext();
    // A strong pointer in the observers would keep this object alive, so the destructor that
    // removes them would not run.
    std::weak_ptr<PLXData> weakSelf = sharedAs<PLXData>();
    m_privateSaved = vyra::EventCenter::defaultCenter().observe(
        vyra::ObjectContext::kDidSaveNotification, [weakSelf, privateContext](const vyra::Notification& saved) {
            auto self = weakSelf.lock();
            // The observer is not tied to one sender; this comparison limits it to saves of the
            // private context.
            if (self && saved.object.get() == privateContext.get())
                self->privateQueueContextDidSave(saved);
        });
    m_mainSaved = vyra::EventCenter::defaultCenter().observe(
        vyra::ObjectContext::kDidSaveNotification, [weakSelf, mainContext](const vyra::Notification& saved) {
            auto self = weakSelf.lock();
            if (self && saved.object.get() == mainContext.get())
                self->mainQueueContextDidSave(saved);
        });
}

std::shared_ptr<const vyra::ObjectModel> PLXData::managedObjectModel()
{
    // Built on the first call and kept for the process, a null result included, so a failed load
    // is not tried again.
    static std::shared_ptr<const vyra::ObjectModel> model = []() -> std::shared_ptr<const vyra::ObjectModel> {
        auto bundle = vyra::ResourceBundle::mainBundle();
        auto path = bundle ? bundle->pathForResource("Feedback", "storemodel") : std::nullopt;
        auto loaded = path ? vyra::ObjectModel::fromFile(*path)
                           : vyra::Result<vyra::ObjectModel>(vyra::Error::withDescription(
                               vyra::ObjectModel::kErrorDomain, 2, "no Feedback.storemodel"));
        if (!loaded) {
            PLX_LOG_ERROR("Failed to create managed object model");
            return nullptr;
        }
        auto model = std::make_shared<vyra::ObjectModel>(*loaded);
        for (auto [name, role] :
            { std::pair { "titleAnswers", ":title" }, { "problemDescriptionAnswers", ":description" },
                { "issueAreaAnswers", ":area" }, { "issueTypeAnswers", ":type" } }) {
            if (auto added = addFetchedFormResponsePropertyForAnswersWithRoleToModel(name, role, *model); !added.ok())
                PLX_LOG_ERROR("%s", added.error().description().c_str());
        }
        return model;
    }();
    return model;
}

vyra::Status PLXData::addFetchedFormResponsePropertyForAnswersWithRoleToModel(
    const std::string& name, const std::string& role, vyra::ObjectModel& model)
{
    // The four properties share "AnswersWithRole" and differ in the role bound to it:
    // "titleAnswers" gets ":title", "issueAreaAnswers" gets ":area".
    return model.addFetchedProperty("FormResponse", { name, "AnswersWithRole", { { "role", vyra::Value(role) } } });
}

std::filesystem::path PLXData::storePath()
{
    return vyra::ContainerPaths::applicationSupportDirectory() / kStoreFolder / kStoreFileName;
}

// Called with m_mutex held, so nothing in here may call persistentStoreCoordinator() or ask for a
// context. Each failure that ends the attempt is logged and gives null.
vyra::ObjectStorePtr PLXData::openStore()
{
    auto model = managedObjectModel();
    if (!model) {
        PLX_LOG_ERROR("Failed to create persistent store coordinator");
        return nullptr;
    }
    auto path = storePath();
    std::error_code failed;
    std::filesystem::create_directories(path.parent_path(), failed);
    if (failed) {
        PLX_LOG_ERROR("Error locating/creating SQLite store directory.");
        return nullptr;
    }
    // The store holds drafts and diagnostics: the user's alone.
    std::filesystem::permissions(
        path.parent_path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, failed);
    auto store = vyra::ObjectStore::open(*model, path);
    // Only these two kinds of error lead to moving the store away. With any other error reason
    // stays null, the store is left where it is, and the open error is reported below.
    const char* reason = nullptr;
    if (!store && store.error().code == vyra::ObjectStore::kIncompatibleModelError)
        reason = "incompatible";
    else if (!store && vyra::ObjectStore::isUnreadableStoreError(store.error()))
        reason = "unreadable";
    if (reason) {
        // Never delete it: uploads in flight and unsent drafts may exist nowhere else.
        PLX_LOG_ERROR("The local store cannot be used: %s", store.error().description().c_str());
        auto aside = vyra::ObjectStore::moveStoreAside(path, reason);
        // With the old store still in place a second open would meet the same files, so the
        // attempt stops here.
        if (!aside) {
            PLX_LOG_ERROR("Error moving the local store aside: %s", aside.error().description().c_str());
            return nullptr;
        }
        PLX_LOG_ERROR("Moved the local store aside to %s", aside->c_str());
        // The old store no longer occupies the path, so this open can start afresh; if it fails
        // too, the check below reports it.
        store = vyra::ObjectStore::open(*model, path);
    }
    if (!store) {
        PLX_LOG_ERROR("Error creating persistent store: %s", store.error().description().c_str());
        return nullptr;
    }
    return *store;
}

vyra::ObjectStorePtr PLXData::persistentStoreCoordinator()
{
    std::lock_guard lock(m_mutex);
    if (!m_storeOpened) {
        // Set before the attempt, so a failed open is not repeated and later callers get the same
        // null.
        m_storeOpened = true;
        m_store = openStore();
    }
    return m_store;
}

vyra::ObjectContextPtr PLXData::privateQueueContext()
{
    // Fetched before locking, because persistentStoreCoordinator() takes m_mutex itself. The store
    // may be null; the context is made and returned all the same.
    auto store = persistentStoreCoordinator();
    std::lock_guard lock(m_mutex);
    if (!m_privateContext) {
        m_privateContext
            = vyra::ObjectContext::create(vyra::ObjectContext::ConcurrencyType::PrivateQueue, kPrivateContextName);
        m_privateContext->setMergePolicy(vyra::ObjectContext::MergePolicy::MergeByPropertyObjectTrump);
        m_privateContext->setStore(store);
    }
    return m_privateContext;
}

vyra::ObjectContextPtr PLXData::mainQueueContext()
{
    auto store = persistentStoreCoordinator();
    std::lock_guard lock(m_mutex);
    if (!m_mainContext) {
        m_mainContext = vyra::ObjectContext::create(vyra::ObjectContext::ConcurrencyType::MainQueue, kMainContextName);
        m_mainContext->setMergePolicy(vyra::ObjectContext::MergePolicy::MergeByPropertyObjectTrump);
        m_mainContext->setStore(store);
    }
    return m_mainContext;
}

void PLXData::privateQueueContextDidSave(const vyra::Notification& notification)
{
    auto main = mainQueueContext();
    // The merge has to run on the queue of the context that receives it. The block holds its own
    // copies of the context pointer and notification, since it may run after this method returns.
    main->perform([main, notification] { main->mergeChangesFromContextDidSaveNotification(notification); });
}

void PLXData::mainQueueContextDidSave(const vyra::Notification& notification)
{
    auto background = privateQueueContext();
    background->perform(
        [background, notification] { background->mergeChangesFromContextDidSaveNotification(notification); });
}

std::shared_ptr<PLXUser> PLXData::currentUser() const
{
    // The cast lets a const method lock the mutex; the returned pointer keeps the user alive even
    // after a later sign-out.
    std::lock_guard lock(const_cast<std::mutex&>(m_mutex));
    return m_currentUser;
}

void PLXData::setCurrentUser(std::shared_ptr<PLXUser> user)
{
    std::lock_guard lock(m_mutex);
    m_currentUser = std::move(user);
}

std::optional<std::vector<vyra::ManagedObjectPtr>> PLXData::projects() const
{
    auto user = currentUser();
    // No user gives none, which differs from a user with an empty project list.
    if (!user)
        return std::nullopt;
    return user->objectsForKey("projects");
}

std::set<int64_t> PLXData::projectsWithDetailsIDs() const
{
    std::lock_guard lock(const_cast<std::mutex&>(m_mutex));
    return m_projectsWithDetailsIDs;
}

void PLXData::setProjectsWithDetailsIDs(std::set<int64_t> ids)
{
    std::lock_guard lock(m_mutex);
    m_projectsWithDetailsIDs = std::move(ids);
}

// Finds or creates the user with this participant ID, sets the name and deletes the users with
// another ID, all in one save. With ID 42, stored users 7 and 9 go and 42 stays.
void PLXData::didLogInWithUsernameParticipantID(const std::string& username, int64_t participantID)
{
    auto background = privateQueueContext();
    std::optional<vyra::ManagedObjectID> userID;
    background->performAndWait([&] {
        auto found = PLXObjectContextConvenience::feedbackObjectWithEntityNameRemoteIDCreatingIfNeeded(
            *background, "User", participantID, true);
        if (!found || !*found) {
            PLX_LOG_ERROR("Cannot find or create the signed-in user: %s",
                found ? "no object" : found.error().description().c_str());
            return;
        }
        (*found)->setValueForKey(vyra::Value(username), "username");
        vyra::FetchRequest others;
        others.entity = "User";
        others.predicate = *vyra::PredicateFilter::withFormat("remoteID != %@", { vyra::Value(participantID) });
        // These users are fetched just to be deleted, so their property values are not needed.
        others.includesPropertyValues = false;
        if (auto stale = background->executeFetchRequest(others)) {
            for (auto& user : *stale)
                background->deleteObject(user);
        } else {
            PLX_LOG_ERROR("Fetching other users failed: %s", stale.error().description().c_str());
        }
        if (auto saved = background->save(); !saved.ok())
            PLX_LOG_ERROR("Saving the signed-in user failed: %s", saved.error().description().c_str());
        // A managed object belongs to its context, so only the ID crosses to the main queue, where
        // the main context looks up its own object.
        userID = (*found)->objectID();
    });
    // The private work is finished before the main queue is waited for, so a main thread waiting for the private
    // queue at the same time cannot deadlock with this.
    if (userID) {
        auto main = mainQueueContext();
        main->performAndWait([&] { setCurrentUser(std::dynamic_pointer_cast<PLXUser>(main->objectWithID(*userID))); });
    }
    // Posted last, so that observers asking for currentUser() get the one set above.
    m_notificationCenter.post(PLXUserDidLogIn);
}

void PLXData::didLogOut()
{
    // Clears the pointer in memory; the stored user stays until a sign-in with another participant
    // ID deletes it.
    setCurrentUser(nullptr);
    m_notificationCenter.post(PLXUserDidLogOut);
}

namespace {

// The first object of `entity` the predicate selects, fetched on the context's queue; none when there is none
// or the fetch fails.
vyra::ManagedObjectPtr firstObject(const vyra::ObjectContextPtr& context, const std::string& entity,
    const std::string& format, const std::vector<vyra::PredicateArgument>& arguments)
{
    vyra::ManagedObjectPtr object;
    context->performAndWait([&] {
        auto predicate = vyra::PredicateFilter::withFormat(format, arguments);
        if (!predicate)
            return;
        vyra::FetchRequest request;
        request.entity = entity;
        request.predicate = *predicate;
        request.fetchLimit = 1;
        auto found = context->executeFetchRequest(request);
        if (found && !found->empty())
            object = found->front();
    });
    return object;
}

}

std::shared_ptr<PLXUser> PLXData::userForUsername(const std::string& username)
{
    // The result belongs to the private context, unlike that of fetchEntityWithRemoteID(), which
    // comes from the main one; use each on its own context's queue.
    return std::dynamic_pointer_cast<PLXUser>(
        firstObject(privateQueueContext(), "User", "username = %@", { vyra::Value(username) }));
}

vyra::ManagedObjectPtr PLXData::fetchEntityWithRemoteID(const std::string& entity, int64_t remoteID)
{
    return firstObject(mainQueueContext(), entity, "remoteID == %@", { vyra::Value(remoteID) });
}

vyra::Status PLXData::saveToStore()
{
    auto main = mainQueueContext();
    vyra::Status result;
    // A successful save also reaches the private context, through the observer that calls
    // mainQueueContextDidSave().
    main->performAndWait([&] { result = main->save(); });
    if (!result.ok())
        PLX_LOG_ERROR("Saving the main context failed: %s", result.error().description().c_str());
    return result;
}

void PLXData::reduceToFault(const vyra::ManagedObjectPtr& object)
{
    PLX_LOG_DEBUG("Reduced to fault");
    auto context = object ? object->managedObjectContext() : nullptr;
    if (!context)
        return;
    // Runs on the queue of the object's own context, whichever context it came from.
    context->performAndWait([&] { context->refreshObjectMergeChanges(object, false); });
}
