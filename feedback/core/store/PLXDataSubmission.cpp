// The data manager's submission road: answers saved on the portal, the attachments archived, the archive
// uploaded, the response marked complete; the stage reached is stored on the response.
#include "feedback/core/attachments/PLXAttachmentCollector.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXUploadTask.h"
#include "feedback/core/net/PLXSeedPortalAPI.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/core/store/PLXDataSupport.h"
#include "platform/foundation/Clock.h"

namespace fs = std::filesystem;

void PLXData::updateFormResponseWithSubmissionStage(const std::shared_ptr<PLXFormResponse>& response, uint32_t stage)
{
    auto context = response ? response->managedObjectContext() : nullptr;
    if (!context)
        return;
    auto self = sharedAs<PLXData>();
    context->performAndWait([&] {
        if (response->valueForKey("localSubmissionStage").toInteger() == stage && !response->isInserted())
            return;
        response->setValueForKey(vyra::Value(static_cast<int64_t>(stage)), "localSubmissionStage");
        if (auto saved = context->save(); !saved) {
            PLX_LOG_ERROR("Error saving submission stage %u of form response %lld: %s", stage,
                static_cast<long long>(response->ID()), saved.error().description().c_str());
            return;
        }
        notificationCenter().post(PLXFormResponseUploadStatusChangeNotification, self,
            vyra::Dictionary { { "formResponse", response->objectID().uriRepresentation() } });
    });
}

void PLXData::beginSubmissionForFormResponseWithCollectorCompletion(const std::shared_ptr<PLXFormResponse>& response,
    const std::shared_ptr<PLXAttachmentCollector>& collector, ErrorCompletion completion)
{
    auto context = response ? response->managedObjectContext() : nullptr;
    auto portal = api();
    if (!context || !portal)
        return PLXComplete(completion, PLXMissingArgumentError("no response or portal"));
    int64_t responseID = 0;
    context->performAndWait([&] {
        response->setValueForKey(vyra::Value(vyra::Clock::currentDate()), "createdAt");
        response->setValueForKey(vyra::Value(false), "requiresAction");
        responseID = response->ID();
    });
    auto self = sharedAs<PLXData>();
    saveFormResponseCompletion(response,
        [self, response, collector, completion, portal, responseID](const std::optional<vyra::Error>& saveError) {
            if (saveError) {
                PLX_LOG_ERROR("saveResponse failed with %s", saveError->description().c_str());
                self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageFailed);
                return PLXComplete(completion, saveError);
            }
            if (!collector)
                return self->markFormResponseCompleteWithFilesCompletion(response, false, completion);
            portal->getFilerTokenForResponseWithID(
                responseID,
                [self, response, collector, completion](const PLXFilerToken& token) {
                    auto archive = collector->archivesubmissionDirectoryWithFilerToken(
                        vyra::Dictionary { { "feedback_id", token.formResponseID() } });
                    if (!archive) {
                        self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageFailed);
                        return PLXComplete(completion, archive.error());
                    }
                    self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageArchived);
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

std::optional<vyra::Error> PLXData::beginBackgroundUploadForFormResponseWithFileWithToken(
    const std::shared_ptr<PLXFormResponse>&, const std::optional<fs::path>& file, const PLXFilerToken&)
{
    if (!file)
        return std::nullopt;
    // The portal client has no background upload session yet: the archive is not left behind without a record,
    // and the response fails where a retry is offered.
    (void)PLXAttachmentCollector::removeFile(*file);
    return PLXMissingArgumentError("background uploads are not available");
}

void PLXData::markFormResponseCompleteWithFilesCompletion(
    const std::shared_ptr<PLXFormResponse>& response, bool withFiles, ErrorCompletion completion)
{
    auto context = response ? response->managedObjectContext() : nullptr;
    auto portal = api();
    if (!context || !portal)
        return PLXComplete(completion, PLXMissingArgumentError("no response or portal"));
    int64_t responseID = 0, formID = 0;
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
            self->deleteUploadForTaskCompletion(uploadTask, nullptr);
        },
        [self, response, completion](const vyra::Error& error) {
            self->updateFormResponseWithSubmissionStage(response, PLXSubmissionStageCompletionFailed);
            PLXComplete(completion, error);
        });
}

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

std::vector<vyra::ManagedObjectPtr> PLXData::formResponsesBeingUploaded()
{
    auto context = privateQueueContext();
    std::vector<vyra::ManagedObjectPtr> responses;
    context->performAndWait([&] {
        vyra::FetchRequest request;
        request.entity = "FormResponse";
        request.predicate = *vyra::PredicateFilter::withFormat(
            "localSubmissionStage IN %@", { vyra::Value(vyra::Array { 1, 2, 3 }) });
        if (auto found = context->executeFetchRequest(request))
            responses = *found;
    });
    return responses;
}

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
            fs::path archive(fileURL);
            vyra::Status file = PLXAttachmentCollector::removeFile(archive);
            // "<date>.tar.gz" packs the folder "<date>" beside it.
            vyra::Status folder = PLXAttachmentCollector::removeFile(archive.parent_path() / archive.stem().stem());
            if (!folder)
                error = folder.error();
            else if (!file)
                error = file.error();
        }
        if (!error) {
            context->deleteObject(task);
            if (auto saved = context->save(); !saved)
                error = saved.error();
        }
        PLXComplete(completion, error);
    });
}
