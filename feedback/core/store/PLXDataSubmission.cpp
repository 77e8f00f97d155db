// The data manager's submission road: answers saved on the portal, the attachments archived, the archive
// uploaded, the response marked complete; the stage reached is stored on the response.
#include "feedback/core/attachments/PLXAttachmentCollector.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXUploadTask.h"
#include "feedback/core/net/PLXSeedPortalAPI.h"
#include "feedback/core/session/PLXLoginManager.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/core/store/PLXDataSupport.h"
#include "platform/foundation/Clock.h"
#include "platform/net/UrlSession.h"

#include <set>

namespace fs = std::filesystem;

// Blocks the caller until the stage is saved, because the work runs on the response's own context
// through performAndWait. A null response, or one without a context, is ignored. Every step of a
// submission reports through here, so the stored stage and its notification stay together.
void PLXData::updateFormResponseWithSubmissionStage(const std::shared_ptr<PLXFormResponse>& response, uint32_t stage)
{
    auto context = response ? response->managedObjectContext() : nullptr;
    if (!context)
        return;
    auto self = sharedAs<PLXData>();
    context->performAndWait([&] {
        // A stage already stored is neither saved nor announced again. A response still marked as
        // inserted goes on even when the number is equal, since its row has yet to reach the
        // store.
        if (response->valueForKey("localSubmissionStage").toInteger() == stage && !response->isInserted())
            return;
        response->setValueForKey(vyra::Value(static_cast<int64_t>(stage)), "localSubmissionStage");
        // The save writes whatever else is pending in this context along with the stage, which
        // markFormResponseCompleteWithFilesCompletion relies on. When it fails nobody is notified,
        // so a posted notification means that the stage was stored.
        if (auto saved = context->save(); !saved) {
            PLX_LOG_ERROR("Error saving submission stage %u of form response %lld: %s", stage,
                static_cast<long long>(response->ID()), saved.error().description().c_str());
            return;
        }
        // The response travels as the URI of its object ID and not as the object, which belongs to
        // one context.
        notificationCenter().post(PLXFormResponseUploadStatusChangeNotification, self,
            vyra::Dictionary { { "formResponse", response->objectID().uriRepresentation() } });
    });
}

// The completion reports that the upload has started, not that it has ended: with a collector,
// success is passed on at stage Uploading, and the rest follows from uploadTaskDidComplete.
// Without a collector the completion waits for the portal's answer to the mark-complete call.
void PLXData::beginSubmissionForFormResponseWithCollectorCompletion(const std::shared_ptr<PLXFormResponse>& response,
    const std::shared_ptr<PLXAttachmentCollector>& collector, ErrorCompletion completion)
{
    auto context = response ? response->managedObjectContext() : nullptr;
    auto portal = api();
    if (!context || !portal)
        return PLXComplete(completion, PLXMissingArgumentError("no response or portal"));
    int64_t responseID = 0;
    // Both values are set before saveFormResponseCompletion is called with this response. The ID
    // is copied out as a plain number so that the later callbacks need not enter the context to
    // read it.
    context->performAndWait([&] {
        response->setValueForKey(vyra::Value(vyra::Clock::currentDate()), "createdAt");
        response->setValueForKey(vyra::Value(false), "requiresAction");
        responseID = response->ID();
    });
    // The strong pointer keeps the data manager alive until the portal has answered.
    auto self = sharedAs<PLXData>();
    saveFormResponseCompletion(response,
        [self, response, collector, completion, portal, responseID](const std::optional<vyra::Error>& saveError) {
            if (saveError) {
                PLX_LOG_ERROR("saveResponse failed with %s", saveError->description().c_str());
                self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageFailed);
                return PLXComplete(completion, saveError);
            }
            // With nothing to pack there is no token, archive or upload: the stage goes straight
            // to completion, and withFiles is false so that the portal is told so.
            if (!collector)
                return self->markFormResponseCompleteWithFilesCompletion(response, false, completion);
            // The token is requested only after the answers were saved without error, so a failed
            // save never leads to an upload.
            portal->getFilerTokenForResponseWithID(
                responseID,
                [self, response, collector, completion](const PLXFilerToken& token) {
                    // The manifest takes its feedback_id from the token, so the archive names the
                    // same response as the token it is uploaded with.
                    auto archive = collector->archivesubmissionDirectoryWithFilerToken(
                        vyra::Dictionary { { "feedback_id", token.formResponseID() } });
                    if (!archive) {
                        self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageFailed);
                        return PLXComplete(completion, archive.error());
                    }
                    self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageArchived);
                    // Stage Uploading is stored only after this call has made the upload record,
                    // because failUploadsWithoutTasks treats a response at Uploading with no
                    // record as stranded.
                    if (auto failed
                        = self->beginBackgroundUploadForFormResponseWithFileWithToken(response, *archive, token)) {
                        self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageFailed);
                        return PLXComplete(completion, failed);
                    }
                    self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageUploading);
                    PLXComplete(completion, std::nullopt);
                },
                [self, response, completion](const vyra::Error& error) {
                    self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageFailed);
                    PLXComplete(completion, error);
                });
        });
}

// An empty result means no error, and that includes the call without a file, where nothing is
// started or recorded. An error is returned when the portal client or response is missing, or when
// no task could be started.
std::optional<vyra::Error> PLXData::beginBackgroundUploadForFormResponseWithFileWithToken(
    const std::shared_ptr<PLXFormResponse>& response, const std::optional<fs::path>& file, const PLXFilerToken& token)
{
    auto portal = api();
    if (!file)
        return std::nullopt;
    if (!portal || !response)
        return PLXMissingArgumentError("no response or portal");
    // Held from before the task starts until its identifier is recorded.
    // uploadTaskFromNotification takes the same mutex, so the first notification of a quick upload
    // waits for the record instead of finding none and being dropped.
    std::lock_guard recording(m_uploadRecordMutex);
    auto task = portal->beginFileUploadToFilerWithToken(*file, token);
    auto main = mainQueueContext();
    // Upload records are inserted in the main queue context, where uploadTaskFromNotification
    // later looks them up.
    main->performAndWait([&] {
        // Recorded even when no task started, so a retry finds the archive.
        auto record = std::dynamic_pointer_cast<PLXUploadTask>(main->insertNewObjectForEntityForName("UploadTask"));
        if (!record)
            return;
        if (task)
            record->setTaskIdentifier(task->taskIdentifier());
        record->setFileURL(file->string());
        // The response may belong to another context, so the record is linked to the main
        // context's own object for the same ID.
        record->setObjectForKey(main->objectWithID(response->objectID()), "formResponse");
        if (auto saved = main->save(); !saved)
            PLX_LOG_ERROR("Failed to save when creating UploadTask: %s", saved.error().description().c_str());
    });
    // Checked after the recording on purpose: the caller gets the failure, while the record
    // already holds the archive's path for resumeBackgroundUploadOfFormResponseCompletion.
    if (!task)
        return vyra::Error(vyra::UrlSession::kErrorDomain, vyra::UrlSession::kErrorTransferFailed,
            vyra::Dictionary { { vyra::Error::kPathKey, file->string() } });
    return std::nullopt;
}

// The observers hold the data manager weakly, since it stores their tokens itself and a strong
// capture would make a cycle. A notification that arrives after its end finds no object and does
// nothing.
void PLXData::observeUploads()
{
    auto weak = weakAs<PLXData>();
    auto& center = vyra::EventCenter::defaultCenter();
    std::vector<vyra::EventCenter::TokenPtr> tokens;
    using Member = void (PLXData::*)(const vyra::Notification&);
    // Pairs each notification with the method that handles it, so the weak lock is written once
    // for the three of them. Another upload event needs only another pair here.
    for (const auto& entry : { std::pair<const char*, Member> {
                                   PLXHTTPClient::kUploadProgressNotification, &PLXData::uploadTaskDidProgress },
             { PLXHTTPClient::kUploadSucceededNotification, &PLXData::uploadTaskDidComplete },
             { PLXHTTPClient::kUploadFailedNotification, &PLXData::uploadTaskDidFail } }) {
        tokens.push_back(
            center.observe(entry.first, [weak, member = entry.second](const vyra::Notification& notification) {
                if (auto self = weak.lock())
                    ((*self).*member)(notification);
            }));
    }
    tokens.push_back(
        center.observe(PLXHTTPClient::kBackgroundTasksDispatchedNotification, [weak](const vyra::Notification&) {
            if (auto self = weak.lock())
                self->failUploadsWithoutTasks();
        }));
    {
        // The tokens are gathered in a local list first, so the lock is held just for the move and
        // not while observers are being registered.
        std::lock_guard lock(m_mutex);
        m_uploadObservations = std::move(tokens);
    }
    // Runs once right away as well, for responses that an earlier run left at Uploading and whose
    // tasks no longer exist.
    failUploadsWithoutTasks();
}

std::shared_ptr<PLXLoginManager> PLXData::loginManager() const
{
    // Returns a copy of the shared pointer made under the lock, so a caller can go on using the
    // manager even if setLoginManager replaces it meanwhile.
    std::lock_guard lock(const_cast<std::mutex&>(m_mutex));
    return m_loginManager;
}

void PLXData::setLoginManager(std::shared_ptr<PLXLoginManager> manager)
{
    std::lock_guard lock(m_mutex);
    m_loginManager = std::move(manager);
}

// Finds the record by the task's identifier and copies the task's state and byte counts into it on
// the way. Null means that the notification carried no task or that no record matches, and the
// three handlers then do nothing.
std::shared_ptr<PLXUploadTask> PLXData::uploadTaskFromNotification(const vyra::Notification& notification)
{
    auto task = std::dynamic_pointer_cast<vyra::UrlSessionTask>(notification.object);
    if (!task)
        return nullptr;
    // Waits for a start or resume in progress to finish writing the identifier that is searched
    // for below.
    std::lock_guard recorded(m_uploadRecordMutex);
    auto main = mainQueueContext();
    std::shared_ptr<PLXUploadTask> record;
    main->performAndWait([&] {
        vyra::FetchRequest request;
        request.entity = "UploadTask";
        request.predicate = *vyra::PredicateFilter::withFormat(
            "taskIdentifier = %@", { vyra::Value(static_cast<int64_t>(task->taskIdentifier())) });
        // A record can be missing legitimately, for example after a cancel deleted it while the
        // task's last notification was still on its way.
        auto found = main->executeFetchRequest(request);
        if (!found || found->empty())
            return;
        record = std::dynamic_pointer_cast<PLXUploadTask>(found->front());
        if (!record)
            return;
        // These values are only set on the object here. They are not saved by this method, which
        // keeps frequent progress notifications from each writing to the store.
        record->setTaskState(static_cast<int64_t>(task->state()));
        record->setBytesUploaded(task->countOfBytesSent());
        record->setBytesToUpload(task->countOfBytesExpectedToSend());
    });
    return record;
}

namespace {

// Accepts null, so the handlers can pass the lookup's result straight in. The relationship is read
// inside the record's own context.
std::shared_ptr<PLXFormResponse> responseOf(const std::shared_ptr<PLXUploadTask>& record)
{
    std::shared_ptr<PLXFormResponse> response;
    if (auto context = record ? record->managedObjectContext() : nullptr)
        context->performAndWait(
            [&] { response = std::dynamic_pointer_cast<PLXFormResponse>(record->objectForKey("formResponse")); });
    return response;
}

}

// The lookup has refreshed the byte counts before the post, so an observer can read the current
// progress from the response's upload record.
void PLXData::uploadTaskDidProgress(const vyra::Notification& notification)
{
    if (auto response = responseOf(uploadTaskFromNotification(notification)))
        notificationCenter().post(PLXFormResponseUploadProgressNotification, response);
}

void PLXData::uploadTaskDidComplete(const vyra::Notification& notification)
{
    auto response = responseOf(uploadTaskFromNotification(notification));
    if (!response)
        return;
    // Stored at once: killed while the completion waits for a sign-in, the response is still found finished.
    updateFormResponseWithSubmissionStage(response, PLXSubmissionStageUploaded);
    // The stage update above has posted the same notification with the data manager as sender and
    // the response as a URI. This one has the response itself as its object.
    notificationCenter().post(PLXFormResponseUploadStatusChangeNotification, response);
    // Held weakly: the block may wait in the login manager this data manager owns for as long as it lives.
    std::weak_ptr<PLXData> weakSelf = sharedAs<PLXData>();
    // In any state but signed in, the block does nothing and the response stays at Uploaded, where
    // cleanUpFormResponsesReadyToComplete finds it later.
    auto complete = [weakSelf, response](PLXLoginState state) {
        auto self = weakSelf.lock();
        if (self && state == PLXLoginStateSignedIn)
            self->markFormResponseCompleteWithFilesCompletion(response, true, [](const std::optional<vyra::Error>&) {});
    };
    if (auto manager = loginManager())
        manager->runAfterLogin(complete);
}

void PLXData::uploadTaskDidFail(const vyra::Notification& notification)
{
    // A cancelled upload was taken back on purpose; the cancel sets the stage.
    const vyra::Value& error = notification.userInfo.count("error") ? notification.userInfo.at("error") : vyra::Value();
    // Domain and code must both match, because a code has a meaning only within its domain. The
    // cancel is recognised before the record is looked up, so the record is left alone too.
    if (error["domain"].toString() == vyra::UrlSession::kErrorDomain
        && error["code"].toInteger() == vyra::UrlSession::kErrorCancelled)
        return;
    auto response = responseOf(uploadTaskFromNotification(notification));
    if (!response)
        return;
    updateFormResponseWithSubmissionStage(response, PLXSubmissionStageFailed);
    notificationCenter().post(PLXFormResponseUploadStatusChangeNotification, response);
}

// Compares the stored stages with the tasks the session still has. A response at Uploading that no
// running task stands behind would otherwise wait for a notification that never comes, so it is
// set to Failed.
void PLXData::failUploadsWithoutTasks()
{
    auto portal = api();
    if (!portal)
        return;
    auto self = sharedAs<PLXData>();
    portal->getOngoingUploadTasks([self](std::vector<vyra::UrlSessionTaskPtr> tasks) {
        std::set<int64_t> ongoing;
        for (auto& task : tasks)
            ongoing.insert(static_cast<int64_t>(task->taskIdentifier()));
        auto context = self->privateQueueContext();
        // Collected inside the context block and updated after it, so that no save or notification
        // happens in the middle of the walk over the fetched objects.
        std::vector<std::shared_ptr<PLXFormResponse>> stranded;
        context->performAndWait([&] {
            vyra::FetchRequest request;
            request.entity = "FormResponse";
            request.predicate = *vyra::PredicateFilter::withFormat(
                "localSubmissionStage = %@", { vyra::Value(int64_t(PLXSubmissionStageUploading)) });
            auto found = context->executeFetchRequest(request);
            if (!found)
                return;
            for (auto& object : *found) {
                auto response = std::dynamic_pointer_cast<PLXFormResponse>(object);
                auto record = response ? std::dynamic_pointer_cast<PLXUploadTask>(response->objectForKey("uploadTask"))
                                       : nullptr;
                // With ongoing tasks 4 and 7, a response whose record says 7 is kept, while one
                // whose record says 5, or one without a record, counts as stranded.
                if (response && (!record || !ongoing.count(static_cast<int64_t>(record->taskIdentifier()))))
                    stranded.push_back(response);
            }
        });
        for (auto& response : stranded) {
            PLX_LOG_INFO("Form response %lld lost its upload", static_cast<long long>(response->ID()));
            self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageFailed);
        }
    });
}

// The completion's flag tells only whether a new upload was started. It is false too when the
// archive is gone and the response is instead sent on to be marked complete.
void PLXData::resumeBackgroundUploadOfFormResponseCompletion(
    const std::shared_ptr<PLXFormResponse>& response, std::function<void(bool resumed)> completion)
{
    auto finish = [completion](bool resumed) {
        if (completion)
            completion(resumed);
    };
    auto context = response ? response->managedObjectContext() : nullptr;
    auto portal = api();
    if (!context || !portal)
        return finish(false);
    std::shared_ptr<PLXUploadTask> record;
    std::string fileURL;
    int64_t stage = 0, responseID = 0;
    // Everything that depends on the context is read in one visit, so the checks below and the
    // token callback work on one consistent set of values.
    context->performAndWait([&] {
        record = std::dynamic_pointer_cast<PLXUploadTask>(response->objectForKey("uploadTask"));
        fileURL = record ? record->fileURL() : "";
        stage = response->valueForKey("localSubmissionStage").toInteger();
        responseID = response->ID();
    });
    // With the error_code overload, a path that cannot be examined counts as no file instead of
    // throwing.
    std::error_code ignored;
    if (fileURL.empty() || !fs::is_regular_file(fs::path(fileURL), ignored)) {
        // Only a response whose files reached the portal completes "with files"; one that never got there fails.
        if (stage == PLXSubmissionStageUploaded || stage == PLXSubmissionStageCompletionFailed)
            markFormResponseCompleteWithFilesCompletion(response, true, nullptr);
        else
            updateFormResponseWithSubmissionStage(response, PLXSubmissionStageFailed);
        // Reported at once, without waiting for the portal's answer to the completion request that
        // may have been sent just above.
        return finish(false);
    }
    auto self = sharedAs<PLXData>();
    // The archive on disk is used again, but each resume asks for a new token to upload it with.
    portal->getFilerTokenForResponseWithID(
        responseID,
        [self, portal, response, record, fileURL, finish](const PLXFilerToken& token) {
            {
                // Covers the time between the start of the task and the saving of its identifier,
                // as in the first upload, so that an early notification finds the record.
                std::lock_guard recording(self->m_uploadRecordMutex);
                auto task = portal->beginFileUploadToFilerWithToken(fs::path(fileURL), token);
                if (!task) {
                    self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageFailed);
                    return finish(false);
                }
                self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageUploading);
                if (auto context = record->managedObjectContext()) {
                    context->performAndWait([&] {
                        // The existing record is pointed at the new task instead of a second one
                        // being inserted. Notifications of the new task then lead to the same
                        // response and archive.
                        record->setTaskIdentifier(task->taskIdentifier());
                        if (auto saved = context->save(); !saved)
                            PLX_LOG_ERROR("Error saving the new upload task: %s", saved.error().description().c_str());
                    });
                }
            }
            // Placed after the inner braces, so the record mutex is released before the caller's
            // completion runs.
            finish(true);
        },
        [self, response, finish](const vyra::Error&) {
            self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageFailed);
            finish(false);
        });
}

// Cancels the running task, sets the stage back to None and deletes the record with its files, in
// that order. The completion is also called when there is no record or portal client, with the
// stage left as it was.
void PLXData::cancelBackgroundUploadOfFormResponseCompletion(
    const std::shared_ptr<PLXFormResponse>& response, std::function<void()> completion)
{
    auto context = response ? response->managedObjectContext() : nullptr;
    std::shared_ptr<PLXUploadTask> record;
    if (context)
        context->performAndWait(
            [&] { record = std::dynamic_pointer_cast<PLXUploadTask>(response->objectForKey("uploadTask")); });
    auto portal = api();
    if (!record || !portal) {
        if (completion)
            completion();
        return;
    }
    uint64_t identifier = 0;
    if (auto recordContext = record->managedObjectContext())
        recordContext->performAndWait([&] { identifier = record->taskIdentifier(); });
    auto self = sharedAs<PLXData>();
    // The session's tasks are searched by identifier because the record keeps only the number. If
    // the task has already ended, the loop cancels nothing and the clean-up below still runs.
    portal->getOngoingUploadTasks([self, response, record, identifier, completion](auto tasks) {
        for (auto& task : tasks) {
            if (task->taskIdentifier() == identifier)
                task->cancel();
        }
        self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageNone);
        // An error from removing the files is not passed on: the caller learns only that the
        // cancel has run its course.
        self->deleteUploadForTaskCompletion(record, [completion](const std::optional<vyra::Error>&) {
            if (completion)
                completion();
        });
    });
}

// The last step of each submission, with or without files. Only the portal's success sets
// "completed" and removes the local archive, so after a failure the upload record and its files
// are still there.
void PLXData::markFormResponseCompleteWithFilesCompletion(
    const std::shared_ptr<PLXFormResponse>& response, bool withFiles, ErrorCompletion completion)
{
    auto context = response ? response->managedObjectContext() : nullptr;
    auto portal = api();
    if (!context || !portal)
        return PLXComplete(completion, PLXMissingArgumentError("no response or portal"));
    int64_t responseID = 0, formID = 0;
    // A response without a form sends 0 as the form's ID.
    context->performAndWait([&] {
        responseID = response->ID();
        auto form = response->bugForm();
        formID = form ? form->ID() : 0;
    });
    auto self = sharedAs<PLXData>();
    portal->markCompleteForFormResponseWithID(
        responseID, formID, withFiles,
        [self, response, context, completion] {
            vyra::ManagedObjectPtr uploadTask;
            context->performAndWait([&] {
                // Set before the stage, so that the save inside
                // updateFormResponseWithSubmissionStage writes both together. That call enters
                // performAndWait on this same context again, from within this block.
                response->setValueForKey(vyra::Value(true), "completed");
                self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageNone);
                // A response that was at stage 0 already still has its completion to save.
                if (response->hasChanges()) {
                    if (auto saved = context->save(); !saved)
                        PLX_LOG_ERROR(
                            "Error saving the completed form response: %s", saved.error().description().c_str());
                }
                uploadTask = response->objectForKey("uploadTask");
            });
            self->notificationCenter().post(PLXLocalDataDidChangeNotification, self);
            PLXComplete(completion, std::nullopt);
            // Comes last, once the completion is stored and announced. A response sent without
            // files has no upload record, and the call then returns at once.
            self->deleteUploadForTaskCompletion(uploadTask, nullptr);
        },
        [self, response, completion](const vyra::Error& error) {
            // Kept apart from Failed because resuming treats the two differently when the archive
            // is gone: from this stage it asks for completion again, from Failed it gives up.
            self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageCompletionFailed);
            PLXComplete(completion, error);
        });
}

// Asks the portal again to complete each response left at Uploaded, such as one whose upload ended
// while nobody was signed in. It returns at once, since perform queues the work on the private
// context.
void PLXData::cleanUpFormResponsesReadyToComplete()
{
    auto context = privateQueueContext();
    auto self = sharedAs<PLXData>();
    context->perform([self, context] {
        vyra::FetchRequest request;
        request.entity = "FormResponse";
        request.predicate = *vyra::PredicateFilter::withFormat(
            "localSubmissionStage = %@", { vyra::Value(int64_t(PLXSubmissionStageUploaded)) });
        auto found = context->executeFetchRequest(request);
        if (!found)
            return;
        for (auto& object : *found) {
            if (auto response = std::dynamic_pointer_cast<PLXFormResponse>(object))
                self->markFormResponseCompleteWithFilesCompletion(response, true, nullptr);
        }
    });
}

// The returned objects belong to the private queue context. A failed fetch gives an empty list,
// the same as no uploads.
std::vector<vyra::ManagedObjectPtr> PLXData::formResponsesBeingUploaded()
{
    auto context = privateQueueContext();
    std::vector<vyra::ManagedObjectPtr> responses;
    context->performAndWait([&] {
        vyra::FetchRequest request;
        request.entity = "FormResponse";
        // The stages are written here as plain numbers, so a change to the values of the
        // PLXSubmissionStage constants has to be repeated in this list.
        request.predicate = *vyra::PredicateFilter::withFormat(
            "localSubmissionStage IN %@", { vyra::Value(vyra::Array { 1, 2, 3 }) });
        if (auto found = context->executeFetchRequest(request))
            responses = *found;
    });
    return responses;
}

// Removes the archive and the folder it was packed from, then the record. The record goes last
// because it holds the only path used here to find the files.
void PLXData::deleteUploadForTaskCompletion(const vyra::ManagedObjectPtr& uploadTask, ErrorCompletion completion)
{
    auto task = std::dynamic_pointer_cast<PLXUploadTask>(uploadTask);
    auto context = task ? task->managedObjectContext() : nullptr;
    if (!context)
        return;
    context->perform([task, context, completion] {
        std::optional<vyra::Error> error;
        std::string fileURL = task->fileURL();
        if (!fileURL.empty()) {
            // Each stem() drops one extension, so two are needed: "r.tar.gz" becomes "r.tar" and
            // then "r", the name of the folder.
            fs::path archive(fileURL);
            vyra::Status file = PLXAttachmentCollector::removeFile(archive);
            // "<date>.tar.gz" packs the folder "<date>" beside it.
            vyra::Status folder = PLXAttachmentCollector::removeFile(archive.parent_path() / archive.stem().stem());
            // Both removals have been tried by now, so one failing does not keep the other from
            // happening. If both fail, the folder's error is the one reported.
            if (!folder)
                error = folder.error();
            else if (!file)
                error = file.error();
        }
        // After a failed removal the record is kept, so the path to what is still on disk is not
        // lost.
        if (!error) {
            context->deleteObject(task);
            if (auto saved = context->save(); !saved)
                error = saved.error();
        }
        PLXComplete(completion, error);
    });
}
