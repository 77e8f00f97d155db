#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "feedback/core/model/PLXObjectContextConvenience.h"
#include "feedback/core/session/PLXLoginManagerDelegate.h"
#include "platform/foundation/Object.h"
#include "platform/runtime/EventCenter.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/ObjectStore.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// The signed-in participant. No methods of its own.
class PLXUser : public PLXManagedFeedbackObject {
public:
    std::string className() const override { return "PLXUser"; }
};

// The feedback app's data manager: the object store ("feedback.sqlite" in the application-support folder
// "com.quelm.ondrel.Plexa"), a private-queue context every import runs on and a main-queue context the screens
// read, which merge each other's saves (by property, in-memory changes winning), and a private notification
// centre for data and session changes.
//
// A store written by another model is migrated in place when entities, attributes or relationships were only
// added or removed; one that cannot be migrated is renamed aside (never deleted: it may hold the only copy of an
// outbox) and a new one opened.
class PLXAnnouncement;
class PLXAttachmentCollector;
class PLXFilerToken;
class PLXLoginManager;
class PLXUploadTask;
class PLXAnswer;
class PLXBugForm;
class PLXFormResponse;
class PLXProject;
class PLXSeedPortalAPI;

class PLXData : public vyra::Object, public PLXLoginManagerDelegate {
public:
    static constexpr const char* kStoreFolder = "com.quelm.ondrel.Plexa";
    static constexpr const char* kStoreFileName = "feedback.sqlite";
    static constexpr const char* kMainContextName = "Plexa.mainContext";
    static constexpr const char* kPrivateContextName = "Plexa.privateContext";

    static std::shared_ptr<PLXData> sharedInstance();
    // A new process's data manager (for tests, each with its own root).
    static void resetSharedInstance();
    PLXData();
    ~PLXData() override;
    void didCreate();
    std::string className() const override { return "PLXData"; }

    // The "Feedback.storemodel" resource with the four fetched answer properties of "FormResponse".
    static std::shared_ptr<const vyra::ObjectModel> managedObjectModel();
    static vyra::Status addFetchedFormResponsePropertyForAnswersWithRoleToModel(
        const std::string& name, const std::string& role, vyra::ObjectModel& model);
    static std::filesystem::path storePath();

    vyra::ObjectStorePtr persistentStoreCoordinator();
    vyra::ObjectContextPtr privateQueueContext();
    vyra::ObjectContextPtr mainQueueContext();
    vyra::EventCenter& notificationCenter() { return m_notificationCenter; }

    // An object of the main-queue context; none until a sign-in.
    std::shared_ptr<PLXUser> currentUser() const;
    void setCurrentUser(std::shared_ptr<PLXUser> user);
    // The current user's projects; none without a current user.
    std::optional<std::vector<vyra::ManagedObjectPtr>> projects() const;
    std::set<int64_t> projectsWithDetailsIDs() const;
    void setProjectsWithDetailsIDs(std::set<int64_t> ids);
    bool isRefreshingProjects() const { return m_refreshingProjects; }
    void setRefreshingProjects(bool refreshing) { m_refreshingProjects = refreshing; }

    // The login manager's delegate.
    void didLogInWithUsernameParticipantID(const std::string& username, int64_t participantID) override;
    void didLogOut() override;

    // An object of the private-queue context, or none.
    std::shared_ptr<PLXUser> userForUsername(const std::string& username);
    vyra::ManagedObjectPtr fetchEntityWithRemoteID(const std::string& entity, int64_t remoteID);
    vyra::Status saveToStore();
    void reduceToFault(const vyra::ManagedObjectPtr& object);

    // Refresh and edit operations (PLXDataOperations.cpp). Edits go to the portal first and reach the store only
    // once it accepted them; completions run on whatever queue finished the work.
    using ErrorCompletion = std::function<void(const std::optional<vyra::Error>& error)>;
    template <typename T>
    using ObjectCompletion
        = std::function<void(const std::shared_ptr<T>& object, const std::optional<vyra::Error>& error)>;
    // The portal client the operations go through; none until the app (or a test) sets it.
    std::shared_ptr<PLXSeedPortalAPI> api() const;
    void setApi(std::shared_ptr<PLXSeedPortalAPI> api);
    void refreshProjects();
    void purgeOrphanedEntities();
    void updateResolversForLocalBugForms();
    void refreshKnownBugForms();
    void refreshProjectDetailsForProjectCompletion(
        const std::shared_ptr<PLXProject>& project, ObjectCompletion<PLXProject> completion);
    void refreshBugFormCompletion(const std::shared_ptr<PLXBugForm>& form, ObjectCompletion<PLXBugForm> completion);
    void refreshFormResponseCompletion(
        const std::shared_ptr<PLXFormResponse>& response, ObjectCompletion<PLXFormResponse> completion);
    // The new response is an object of the main-queue context, saved with its form and that form's project.
    void newFormResponseForBugFormCompletion(
        const std::shared_ptr<PLXBugForm>& form, ObjectCompletion<PLXFormResponse> completion);
    void saveFormResponseCompletion(const std::shared_ptr<PLXFormResponse>& response, ErrorCompletion completion);
    void deleteFormResponseCompletion(const std::shared_ptr<PLXFormResponse>& response, ErrorCompletion completion);
    void optOutAnswerForAnswerCompletion(
        bool optOut, const std::shared_ptr<PLXAnswer>& answer, ErrorCompletion completion);
    void markAnnouncementReadCompletion(
        const std::shared_ptr<PLXAnnouncement>& announcement, ErrorCompletion completion);
    // {"answers": {"<answer ID>": {"id", "question_id", "values", "tat", "attr_name"}}} for every answer with values.
    static vyra::Dictionary answersBodyForFormResponse(PLXFormResponse& response);

    // Submission stages (PLXDataSubmission.cpp), stored in a response's "localSubmissionStage".
    enum PLXSubmissionStage : uint32_t {
        PLXSubmissionStageNone = 0,
        PLXSubmissionStageArchived = 1,
        PLXSubmissionStageUploading = 2,
        PLXSubmissionStageFailed = 3,
        PLXSubmissionStageUploaded = 4,
        PLXSubmissionStageCompletionFailed = 5,
    };
    // Saves and posts "PLXFormResponseUploadStatusChangeNotification" only when the stage changes; a failed save
    // is logged with its error.
    void updateFormResponseWithSubmissionStage(const std::shared_ptr<PLXFormResponse>& response, uint32_t stage);
    void beginSubmissionForFormResponseWithCollectorCompletion(const std::shared_ptr<PLXFormResponse>& response,
        const std::shared_ptr<PLXAttachmentCollector>& collector, ErrorCompletion completion);
    // Starts the archive's upload and records it; the error when no upload could be started.
    std::optional<vyra::Error> beginBackgroundUploadForFormResponseWithFileWithToken(
        const std::shared_ptr<PLXFormResponse>& response, const std::optional<std::filesystem::path>& file,
        const PLXFilerToken& token);
    void markFormResponseCompleteWithFilesCompletion(
        const std::shared_ptr<PLXFormResponse>& response, bool withFiles, ErrorCompletion completion);
    void cleanUpFormResponsesReadyToComplete();
    // Objects of the private-queue context in stages 1 to 3.
    std::vector<vyra::ManagedObjectPtr> formResponsesBeingUploaded();
    // Removes the archive and its submission folder, then the record; a removal error keeps the record.
    void deleteUploadForTaskCompletion(const vyra::ManagedObjectPtr& uploadTask, ErrorCompletion completion);
    // The outbox's retry: a new token and upload for an archive that is still there (true), else false.
    void resumeBackgroundUploadOfFormResponseCompletion(
        const std::shared_ptr<PLXFormResponse>& response, std::function<void(bool resumed)> completion);
    void cancelBackgroundUploadOfFormResponseCompletion(
        const std::shared_ptr<PLXFormResponse>& response, std::function<void()> completion);
    // The upload notifications of the portal client's background session (observed once an api is set).
    void uploadTaskDidProgress(const vyra::Notification& notification);
    void uploadTaskDidComplete(const vyra::Notification& notification);
    void uploadTaskDidFail(const vyra::Notification& notification);
    // The record of the notification's task, its state and byte counts copied in (not saved); none without one.
    std::shared_ptr<PLXUploadTask> uploadTaskFromNotification(const vyra::Notification& notification);
    // Responses left uploading (stage 2) by a task the background session no longer has go to stage 3.
    void failUploadsWithoutTasks();
    // Finished uploads wait for its sign-in state before they are completed; none counts as signed out.
    std::shared_ptr<PLXLoginManager> loginManager() const;
    void setLoginManager(std::shared_ptr<PLXLoginManager> manager);

private:
    vyra::ObjectStorePtr openStore();
    void privateQueueContextDidSave(const vyra::Notification& notification);
    void mainQueueContextDidSave(const vyra::Notification& notification);
    void observeUploads();

    std::mutex m_mutex;
    vyra::ObjectStorePtr m_store;
    bool m_storeOpened = false;
    vyra::ObjectContextPtr m_privateContext;
    vyra::ObjectContextPtr m_mainContext;
    vyra::EventCenter m_notificationCenter;
    std::shared_ptr<PLXUser> m_currentUser;
    std::set<int64_t> m_projectsWithDetailsIDs;
    std::atomic<bool> m_refreshingProjects { false };
    vyra::EventCenter::TokenPtr m_privateSaved;
    vyra::EventCenter::TokenPtr m_mainSaved;
    std::shared_ptr<PLXSeedPortalAPI> m_api;
    std::shared_ptr<PLXLoginManager> m_loginManager;
    std::vector<vyra::EventCenter::TokenPtr> m_uploadObservations;
    // Held while an upload starts and its record takes the task's identifier, so the task's first events
    // (a small archive's can come at once) find the record.
    std::mutex m_uploadRecordMutex;
};
