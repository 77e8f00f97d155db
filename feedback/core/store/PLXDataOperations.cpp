// The data manager's refresh and edit operations: the portal's projects, forms and responses brought into the
// store, orphans purged, and the participant's edits sent to the portal before they are recorded.
#include "feedback/core/model/PLXAnnouncement.h"
#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/model/PLXQuestion.h"
#include "feedback/core/net/PLXSeedPortalAPI.h"
#include "feedback/core/settings/PLXLog.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/core/store/PLXDataSupport.h"
#include "platform/foundation/Clock.h"

namespace {

// Returns null when no filter can be made from the format. Values go in through %@ arguments
// rather than being spliced into the format text.
vyra::PredicateFilterPtr predicate(const char* format, std::vector<vyra::PredicateArgument> arguments = {})
{
    auto made = vyra::PredicateFilter::withFormat(format, std::move(arguments));
    return made ? *made : nullptr;
}

// A failed fetch is logged and returned as an empty list, so a caller's loop does nothing, just as
// when nothing matches. It runs on the calling thread, so call it from inside a perform block of
// the same context, as the users below do.
std::vector<vyra::ManagedObjectPtr> fetch(vyra::ObjectContext& context, const std::string& entity, const char* format,
    std::vector<vyra::PredicateArgument> arguments = {})
{
    vyra::FetchRequest request;
    request.entity = entity;
    request.predicate = predicate(format, std::move(arguments));
    auto found = context.executeFetchRequest(request);
    if (!found) {
        PLX_LOG_ERROR("Fetching %s failed: %s", entity.c_str(), found.error().description().c_str());
        return {};
    }
    return *found;
}

// Turns a status into the form the completions take: an empty optional means success.
std::optional<vyra::Error> errorOf(const vyra::Status& status)
{
    return status ? std::nullopt : std::optional<vyra::Error>(status.error());
}

}

// Returns a copy of the pointer taken under the lock, so an operation that has fetched the client
// keeps it alive even if setApi replaces it midway.
std::shared_ptr<PLXSeedPortalAPI> PLXData::api() const
{
    std::lock_guard lock(const_cast<std::mutex&>(m_mutex));
    return m_api;
}

void PLXData::setApi(std::shared_ptr<PLXSeedPortalAPI> api)
{
    {
        // The inner scope releases m_mutex before observeUploads runs. The mutex is not recursive,
        // so calling api() with it still held would deadlock.
        std::lock_guard lock(m_mutex);
        m_api = std::move(api);
    }
    observeUploads();
}

// Replaces the user's project list with the portal's, then runs the upkeep that depends on it. It
// returns silently without a user or a portal, and also while another refresh is waiting for its
// answer; callers learn the outcome from the notifications, and a failed request posts none.
void PLXData::refreshProjects()
{
    auto user = currentUser();
    auto portal = api();
    if (!user || !portal)
        return;
    // Test and set in one step: two calls at once send one request.
    if (m_refreshingProjects.exchange(true))
        return;
    // The current user belongs to the main-queue context, so only its object ID is carried into
    // the callback, which looks up the private context's own copy of the user.
    auto userID = user->objectID();
    auto self = sharedAs<PLXData>();
    portal->updateProjectsWithSuccess(
        [self, userID](const std::vector<PLXManagedFeedbackObjectPtr>& projects) {
            // Both callbacks clear the flag as their first step. A path that left it set would
            // make every later refresh return early.
            self->m_refreshingProjects = false;
            auto context = self->privateQueueContext();
            bool hasProjects = false;
            // Waits for the block, because hasProjects is captured by reference and read straight
            // after it.
            context->performAndWait([&] {
                // A user record that cannot be found leaves hasProjects false, so this case ends
                // like an empty listing.
                auto found = context->existingObjectWithID(userID);
                if (!found || !*found)
                    return;
                // The new list has to be saved before purgeOrphanedEntities is called, since the
                // purge picks out projects by their missing user.
                std::vector<vyra::ManagedObjectPtr> received(projects.begin(), projects.end());
                (*found)->setObjectsForKey(received, "projects");
                (void)context->save();
                hasProjects = !(*found)->objectsForKey("projects").empty();
            });
            // With no projects the refresh stops here: no purge, no resolver update, no completing
            // of uploads and no form requests. Observers get PLXUserNoProjects instead of the
            // data-change notification.
            if (!hasProjects) {
                self->notificationCenter().post(PLXUserNoProjects, self);
                return;
            }
            // The purge, the resolver update and the form refresh hand their work to the private
            // context with perform and are not waited for. An observer of the notification below
            // must not assume that they have finished.
            self->purgeOrphanedEntities();
            self->updateResolversForLocalBugForms();
            self->cleanUpFormResponsesReadyToComplete();
            self->refreshKnownBugForms();
            self->notificationCenter().post(PLXLocalDataDidChangeNotification, self);
        },
        [self](const vyra::Error& error) {
            self->m_refreshingProjects = false;
            PLX_LOG_DEBUG("Error fetching and saving projects: %s", error.description().c_str());
        });
}

// Works in two passes, projects first. Responses are looked up only after the project deletions
// are saved, so one that lost its project in the first pass is caught in the same run. For
// example, a response without a project is deleted at stage 0 but kept at stage 3.
void PLXData::purgeOrphanedEntities()
{
    auto context = privateQueueContext();
    context->perform([context] {
        vyra::FetchRequest orphans;
        orphans.entity = "Project";
        orphans.predicate = predicate("user = nil");
        // The projects are only deleted, never read, so their property values need not be loaded.
        orphans.includesPropertyValues = false;
        if (auto found = context->executeFetchRequest(orphans)) {
            for (auto& project : *found)
                context->deleteObject(project);
        }
        (void)context->save();
        // A response in the outbox (stages 1 to 5) stays whatever became of its project: it may hold the only
        // copy of a report the portal has not completed.
        for (auto& response : fetch(*context, "FormResponse", "project = nil AND NOT (localSubmissionStage IN %@)",
                 { vyra::Value(vyra::Array { 1, 2, 3, 4, 5 }) }))
            context->deleteObject(response);
        (void)context->save();
    });
}

// Covers active forms that are already complete; active stubs are left to refreshKnownBugForms.
// All forms are updated before one shared save, whose failure is only logged.
void PLXData::updateResolversForLocalBugForms()
{
    auto context = privateQueueContext();
    context->perform([context] {
        for (auto& form : fetch(*context, "BugForm", "isStub = NO AND active = YES")) {
            if (auto bugForm = std::dynamic_pointer_cast<PLXBugForm>(form))
                bugForm->updateResolvableQuestions();
        }
        if (auto saved = context->save(); !saved)
            PLX_LOG_DEBUG("Error saving local resolver updates: %s", saved.error().description().c_str());
    });
}

// Sends one request for each active stub form. The success callback is empty because nothing here
// waits for the result, and a failure for one form does not stop the others.
void PLXData::refreshKnownBugForms()
{
    auto context = privateQueueContext();
    auto self = sharedAs<PLXData>();
    context->perform([self, context] {
        // The client is read when the block runs, not when it is queued, so a client set in
        // between is the one used.
        auto portal = self->api();
        if (!portal)
            return;
        for (auto& form : fetch(*context, "BugForm", "isStub = YES AND active = YES")) {
            // The ID is copied out while on the context's queue, so the error callback needs only
            // a number and not the managed object.
            int64_t formID = form->valueForKey("remoteID").toInteger();
            portal->updateBugFormWithID(
                formID, [](const PLXManagedFeedbackObjectPtr&) {},
                [formID](const vyra::Error& error) {
                    PLX_LOG_DEBUG("Error fetching bug form with ID=%lld: %s", static_cast<long long>(formID),
                        error.description().c_str());
                });
        }
    });
}

// Fetches a project's details once for each ID held in m_projectsWithDetailsIDs. For project 42,
// the first successful call adds 42 and the next completes at once without a request. A failed
// request adds nothing, so a later call tries again. A null project or a missing portal also
// completes at once, without an error.
void PLXData::refreshProjectDetailsForProjectCompletion(
    const std::shared_ptr<PLXProject>& project, ObjectCompletion<PLXProject> completion)
{
    auto portal = api();
    int64_t projectID = project ? project->ID() : 0;
    if (!project || projectsWithDetailsIDs().count(projectID) || !portal) {
        if (completion)
            completion(project, std::nullopt);
        return;
    }
    auto self = sharedAs<PLXData>();
    portal->updateProjectDetailsWithID(
        projectID,
        [self, project, completion](const PLXManagedFeedbackObjectPtr& imported) {
            {
                // The lock ends before the completion runs, so the completion may itself call
                // methods that take m_mutex, such as api().
                std::lock_guard lock(self->m_mutex);
                self->m_projectsWithDetailsIDs.insert(imported ? imported->ID() : project->ID());
            }
            if (completion)
                completion(project, std::nullopt);
        },
        [project, completion](const vyra::Error& error) {
            if (completion)
                completion(project, error);
        });
}

// Only a stub is fetched; a complete form is handed back as it is. The completion receives the
// caller's own object in every case, even beside an error, and not the object the import produced.
// Without a portal it gets no error, so the form may still be a stub.
void PLXData::refreshBugFormCompletion(const std::shared_ptr<PLXBugForm>& form, ObjectCompletion<PLXBugForm> completion)
{
    auto portal = api();
    if (!form || !form->valueForKey("isStub").toBool() || !portal) {
        if (completion)
            completion(form, std::nullopt);
        return;
    }
    portal->updateBugFormWithID(
        form->ID(),
        [form, completion](const PLXManagedFeedbackObjectPtr&) {
            if (completion)
                completion(form, std::nullopt);
        },
        [form, completion](const vyra::Error& error) {
            if (completion)
                completion(form, error);
        });
}

// Works in up to two steps: the response is fetched if it is a stub, then its form is passed to
// refreshBugFormCompletion. The completion runs once, after the last step, or earlier if fetching
// the response fails.
void PLXData::refreshFormResponseCompletion(
    const std::shared_ptr<PLXFormResponse>& response, ObjectCompletion<PLXFormResponse> completion)
{
    auto portal = api();
    if (!response || !portal) {
        if (completion)
            completion(response, std::nullopt);
        return;
    }
    auto self = sharedAs<PLXData>();
    // The flag tells whether the response itself was just fetched. If it was, a failing form
    // request is logged and the completion gets null with the error; if the response was already
    // complete, the completion still gets it, together with the error. The form is read only when
    // this runs, so a form link brought by the fetch is used.
    auto refreshForm = [self, response, completion](bool logged) {
        self->refreshBugFormCompletion(response->bugForm(),
            [response, completion, logged](
                const std::shared_ptr<PLXBugForm>& form, const std::optional<vyra::Error>& error) {
                if (error && logged)
                    PLX_LOG_DEBUG("Error fetching Bug Form with ID=%lld: %s",
                        static_cast<long long>(form ? form->ID() : 0), error->description().c_str());
                if (!completion)
                    return;
                if (logged)
                    completion(error ? nullptr : response, error);
                else
                    completion(response, error);
            });
    };
    if (!response->valueForKey("isStub").toBool())
        return refreshForm(false);
    int64_t responseID = response->ID();
    portal->updateFormResponseWithID(
        responseID, [refreshForm](const PLXManagedFeedbackObjectPtr&) { refreshForm(true); },
        [responseID, completion](const vyra::Error& error) {
            PLX_LOG_DEBUG("Error fetching Form Response with ID=%lld: %s", static_cast<long long>(responseID),
                error.description().c_str());
            if (completion)
                completion(nullptr, error);
        });
}

// The portal creates the response first; the main-queue context then looks it up by ID, links it
// to its form and sets its local starting values. The completion gets null with an error if
// creation or lookup fails.
void PLXData::newFormResponseForBugFormCompletion(
    const std::shared_ptr<PLXBugForm>& form, ObjectCompletion<PLXFormResponse> completion)
{
    auto portal = api();
    if (!form || !portal) {
        if (completion)
            completion(nullptr, PLXMissingArgumentError("no form or portal"));
        return;
    }
    auto formID = form->objectID();
    auto self = sharedAs<PLXData>();
    portal->createFormResponseForBugForm(
        form->ID(),
        [self, formID, completion](const PLXManagedFeedbackObjectPtr& created) {
            if (!created) {
                if (completion)
                    completion(nullptr, PLXMissingArgumentError("no response"));
                return;
            }
            // Managed objects stay with their own context, so the response and the form both cross
            // to the main queue as object IDs.
            auto responseID = created->objectID();
            auto main = self->mainQueueContext();
            main->perform([self, main, responseID, formID, completion] {
                auto response = std::dynamic_pointer_cast<PLXFormResponse>(main->objectWithID(responseID));
                auto bugForm = std::dynamic_pointer_cast<PLXBugForm>(main->objectWithID(formID));
                PLX_LOG_DEBUG("Bug Form ID %lld", static_cast<long long>(bugForm ? bugForm->ID() : 0));
                PLX_LOG_DEBUG("New Form Response ID %lld", static_cast<long long>(response ? response->ID() : 0));
                if (!response) {
                    if (completion)
                        completion(nullptr, PLXMissingArgumentError("no response"));
                    return;
                }
                response->setObjectForKey(bugForm, "bugForm");
                // With its form's project from the start, so no purge takes it for an orphan before a listing
                // brings the project; saved now, so the marks survive a relaunch too.
                response->setObjectForKey(bugForm ? bugForm->objectForKey("project") : nullptr, "project");
                response->setValueForKey(vyra::Value(false), "completed");
                response->setValueForKey(vyra::Value(vyra::Clock::currentDate()), "createdAt");
                // Stage 0 is outside the outbox stages 1 to 5 that the purge spares, so until
                // submission starts the project link set above is what keeps this response.
                response->setValueForKey(vyra::Value(int64_t(0)), "localSubmissionStage");
                // If the save fails, the completion gets the response as well as the error, unlike
                // the earlier failures, which pass null.
                if (auto saved = main->save(); !saved) {
                    PLX_LOG_ERROR("%s", saved.error().description().c_str());
                    if (completion)
                        completion(response, saved.error());
                    return;
                }
                if (completion)
                    completion(response, std::nullopt);
            });
        },
        [completion](const vyra::Error& error) {
            if (completion)
                completion(nullptr, error);
        });
}

// Reads managed objects directly, so call it on the queue of the response's context, as
// saveFormResponseCompletion does. Answer 7 to question 12 with values ["yes"] and no role becomes
// "7": {id 7, question_id 12, values ["yes"], tat "", attr_name "question12_answer"}. If no answer
// has values, "answers" is an empty dictionary.
vyra::Dictionary PLXData::answersBodyForFormResponse(PLXFormResponse& response)
{
    vyra::Dictionary members;
    for (auto& answer : response.answers()) {
        vyra::Value values = answer->valueForKey("values");
        // The pointer is null when the value is not an array, so an unanswered question and an
        // empty list are both left out. It points into the local value, which must outlive it.
        const vyra::Array* list = values.ifArray();
        if (!list || list->empty())
            continue;
        auto question = answer->question();
        vyra::Value role = question ? question->valueForKey("role") : vyra::Value();
        int64_t questionID = answer->questionID();
        members[std::to_string(answer->ID())] = vyra::Dictionary {
            { "id", answer->ID() },
            { "question_id", questionID },
            { "values", values },
            // The portal expects every member; a question without a role sends an empty one.
            { "tat", role.isString() ? role : vyra::Value("") },
            { "attr_name", "question" + std::to_string(questionID) + "_answer" },
        };
    }
    return { { "answers", members } };
}

// Sends the answers to the portal and saves the context only after they are accepted. If the
// portal refuses, the error is passed on and the edits stay in the context, unsaved but not rolled
// back.
void PLXData::saveFormResponseCompletion(const std::shared_ptr<PLXFormResponse>& response, ErrorCompletion completion)
{
    auto portal = api();
    auto context = response ? response->managedObjectContext() : nullptr;
    if (!response || !portal || !context)
        return PLXComplete(completion, PLXMissingArgumentError("no response or portal"));
    vyra::Dictionary body;
    int64_t responseID = 0;
    // Extracted values are updated before the body is built, in one block on the context's queue.
    // The wait is needed because the request below uses the body and the ID that the block fills
    // in.
    context->performAndWait([&] {
        response->updateExtractedValuesFromAnswers();
        body = answersBodyForFormResponse(*response);
        responseID = response->ID();
    });
    auto self = sharedAs<PLXData>();
    portal->saveAnswersForFormResponseWithID(
        responseID, body,
        [self, response, context, completion] {
            context->perform([self, response, context, completion] {
                std::optional<vyra::Error> error;
                // A context without changes counts as saved, so the notification is still posted
                // and the completion gets no error.
                if (context->hasChanges()) {
                    error = errorOf(context->save());
                    if (error)
                        PLX_LOG_ERROR("%s", error->description().c_str());
                }
                if (!error)
                    self->notificationCenter().post(PLXLocalDataDidChangeNotification, self);
                // The portal has the answers either way, but a failed local save is the caller's to know.
                PLXComplete(completion, error);
            });
        },
        [completion](const vyra::Error& error) { PLXComplete(completion, error); });
}

// The local record is deleted only after the portal has deleted its own, so a refused or failed
// request leaves the response in the store.
void PLXData::deleteFormResponseCompletion(const std::shared_ptr<PLXFormResponse>& response, ErrorCompletion completion)
{
    auto portal = api();
    auto context = response ? response->managedObjectContext() : nullptr;
    if (!response || !portal || !context)
        return PLXComplete(completion, PLXMissingArgumentError("no response or portal"));
    int64_t responseID = 0;
    context->performAndWait([&] { responseID = response->ID(); });
    auto self = sharedAs<PLXData>();
    portal->deleteFormResponseWithID(
        responseID,
        [self, response, context, completion] {
            context->perform([self, response, context, completion] {
                context->deleteObject(response);
                auto error = errorOf(context->save());
                // The completion runs before the notification here, so the caller can let go of
                // the response before observers reload. A failed save posts nothing.
                PLXComplete(completion, error);
                if (!error)
                    self->notificationCenter().post(PLXLocalDataDidChangeNotification, self);
            });
        },
        [completion](const vyra::Error& error) { PLXComplete(completion, error); });
}

// A missing answer, or one without a context, completes without an error because there is nothing
// to change; a missing portal is an error. The checks keep this order, so a null answer succeeds
// even without a portal.
void PLXData::optOutAnswerForAnswerCompletion(
    bool optOut, const std::shared_ptr<PLXAnswer>& answer, ErrorCompletion completion)
{
    auto portal = api();
    auto context = answer ? answer->managedObjectContext() : nullptr;
    if (!answer || !context)
        return PLXComplete(completion, std::nullopt);
    if (!portal)
        return PLXComplete(completion, PLXMissingArgumentError("no portal"));
    int64_t questionID = 0, answerID = 0;
    context->performAndWait([&] {
        questionID = answer->questionID();
        answerID = answer->ID();
    });
    portal->updateAnswerForQuestionIDWithAnswerID(
        questionID, answerID, vyra::Dictionary { { "ignore_required", optOut } },
        [answer, context, optOut, completion] {
            context->perform([answer, context, optOut, completion] {
                // If the answer already has this value, nothing is written or saved. No
                // data-change notification is posted on either path, so the completion is the only
                // signal.
                if (answer->optedOut() == optOut)
                    return PLXComplete(completion, std::nullopt);
                answer->setValueForKey(vyra::Value(optOut), "optedOut");
                PLXComplete(completion, errorOf(context->save()));
            });
        },
        [completion](const vyra::Error& error) { PLXComplete(completion, error); });
}

// The portal is told even when the announcement is already read locally, since the unread mark is
// checked only after it has accepted.
void PLXData::markAnnouncementReadCompletion(
    const std::shared_ptr<PLXAnnouncement>& announcement, ErrorCompletion completion)
{
    auto portal = api();
    auto context = announcement ? announcement->managedObjectContext() : nullptr;
    if (!announcement || !portal || !context)
        return PLXComplete(completion, PLXMissingArgumentError("no announcement or portal"));
    int64_t announcementID = 0;
    context->performAndWait([&] { announcementID = announcement->ID(); });
    auto self = sharedAs<PLXData>();
    portal->acknowledgeAnnouncementWithID(
        announcementID,
        [self, announcement, context, completion] {
            context->perform([self, announcement, context, completion] {
                // An announcement already marked read completes as a success without a save or a
                // notification, so repeated calls do not make observers reload.
                if (!announcement->unread())
                    return PLXComplete(completion, std::nullopt);
                announcement->setValueForKey(vyra::Value(false), "unread");
                auto error = errorOf(context->save());
                if (!error)
                    self->notificationCenter().post(PLXLocalDataDidChangeNotification, self);
                PLXComplete(completion, error);
            });
        },
        [completion](const vyra::Error& error) { PLXComplete(completion, error); });
}
