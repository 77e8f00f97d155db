#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "feedback/core/net/PLXFilerToken.h"
#include "feedback/core/net/PLXHTTPClient.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "platform/store/ObjectContext.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Codes of the portal's "errors" objects that the app acts on.
enum PLXPortalErrorCode : int64_t {
    PLXPortalErrorNotParticipant = 10,
    PLXPortalErrorSessionInvalid = 16,
    PLXPortalErrorAppOutdated = 28,
};

// The client side of the feedback portal: every URL, body and header of its web interface. Replies that
// describe portal objects are imported into the store's private-queue context, and saved, before the caller
// hears of them; those callbacks run on that context's queue, the others on the HTTP client's queue.
//
// The sign-in ticket cookie and the device token are secrets: they travel over HTTPS only (plain HTTP to a
// loopback host is allowed for development). A sign-in aimed anywhere else fails with a URL error and sends
// nothing.
//
//   auto api = std::make_shared<PLXSeedPortalAPI>(PLXSharedConstants::environment(), data->privateQueueContext());
//   api->updateProjectsWithSuccess([](auto& projects) { ... }, [](const vyra::Error& error) { ... });
class PLXSeedPortalAPI : public vyra::Object {
public:
    static constexpr const char* kErrorDomain = PLXManagedFeedbackObject::kErrorDomain;
    // A reply of the wrong JSON shape (a projects reply that is no dictionary).
    static constexpr int64_t kUnexpectedReplyError = 1;

    using ErrorBlock = PLXHTTPClient::ErrorBlock;
    using DataBlock = PLXHTTPClient::SuccessBlock;
    using DoneBlock = std::function<void()>;
    using ObjectBlock = std::function<void(const PLXManagedFeedbackObjectPtr& object)>;
    using ObjectsBlock = std::function<void(const std::vector<PLXManagedFeedbackObjectPtr>& objects)>;
    using CookieLoginBlock = std::function<void(const std::string& token, std::optional<int64_t> participantID)>;
    using FilerTokenBlock = std::function<void(const PLXFilerToken& token)>;

    PLXSeedPortalAPI(PLXEnvironment environment, vyra::ObjectContextPtr managedObjectContext);
    std::string className() const override { return "PLXSeedPortalAPI"; }

    const std::shared_ptr<PLXHTTPClient>& httpClient() const { return m_httpClient; }
    const std::shared_ptr<PLXHTTPClient>& backgroundClient() const { return m_backgroundClient; }
    const vyra::ObjectContextPtr& managedObjectContext() const { return m_context; }
    PLXEnvironment environment() const { return m_environment; }
    // Empty when the environment's base is no URL (every request then fails with a URL error).
    const std::string& ondrelBase() const { return m_ondrelBase; }
    const std::string& seedPortalURL() const { return m_seedPortalURL; }
    const std::string& feedbackURL() const { return m_feedbackURL; }

    // `base` and `component` joined by exactly one "/".
    static std::string URLByAppendingPathComponent(const std::string& base, const std::string& component);
    std::string projectsURLIncludingClosedIncludingPublicIncludingVyraOnly(
        bool includingClosed, bool includingPublic, bool includingVyraOnly) const;
    // "https://<portal host>/filer/get_token?Form_Response_ID=<id>": the staging host for the test environments,
    // the production host otherwise.
    std::string filerTokenURLForResponseID(int64_t responseID) const;
    // "https://<submission host>/CusSeedSub/submit?version=1".
    std::string submissionURL() const;
    // An error of the platform's URL domain with one of the connection codes.
    static bool isConnectionError(const vyra::Error& error);
    // A ticket sign-in's reply: the device token (non-empty text) and the participant, or code 10.
    static vyra::Result<std::pair<std::string, std::optional<int64_t>>> signInFromReply(const vyra::Value& reply);
    // A projects reply (a dictionary of projects) imported into `context`, unsaved.
    static vyra::Result<std::vector<PLXManagedFeedbackObjectPtr>> importProjectsReply(
        const vyra::Value& reply, vyra::ObjectContext& context);
    // HTTPS, or plain HTTP to a loopback host.
    static bool mayCarrySecretsTo(const std::string& url);

    void seedPortalLoginWithDSCookie(const std::string& ticket, CookieLoginBlock success, ErrorBlock error);
    void seedPortalLoginWithDeviceToken(const std::string& deviceToken, DataBlock success, ErrorBlock error);
    void updateProjectsWithSuccess(ObjectsBlock success, ErrorBlock error);
    void updateProjectDetailsWithID(int64_t projectID, ObjectBlock success, ErrorBlock error);
    void updateBugFormWithID(int64_t formID, ObjectBlock success, ErrorBlock error);
    void updateFormResponseWithID(int64_t responseID, ObjectBlock success, ErrorBlock error);
    // The portal creates the response when asked for this URL (a GET).
    void createFormResponseForBugForm(int64_t formID, ObjectBlock success, ErrorBlock error);
    void deleteFormResponseWithID(int64_t responseID, DoneBlock success, ErrorBlock error);
    void saveAnswersForFormResponseWithID(
        int64_t responseID, const vyra::Dictionary& answers, DoneBlock success, ErrorBlock error);
    void updateAnswerForQuestionIDWithAnswerID(
        int64_t questionID, int64_t answerID, const vyra::Dictionary& body, DoneBlock success, ErrorBlock error);
    void markCompleteForFormResponseWithID(
        int64_t responseID, int64_t bugFormID, bool withFiles, DoneBlock success, ErrorBlock error);
    void acknowledgeAnnouncementWithID(int64_t announcementID, DoneBlock success, ErrorBlock error);
    void getFilerTokenForResponseWithID(int64_t responseID, FilerTokenBlock success, ErrorBlock error);
    // The archive's upload on the background client, started at once; its outcome comes as the upload
    // notifications of the HTTP client.
    vyra::UrlSessionTaskPtr beginFileUploadToFilerWithToken(
        const std::filesystem::path& archive, const PLXFilerToken& token);
    void getOngoingUploadTasks(std::function<void(std::vector<vyra::UrlSessionTaskPtr> uploadTasks)> completion);

private:
    using Import = std::function<vyra::Result<std::vector<PLXManagedFeedbackObjectPtr>>(vyra::ObjectContext&)>;
    // Runs `import` on the context's queue, saves what it changed, turns the objects back into faults and hands
    // them on; a failed import or save goes to `error`.
    static void importOnContext(
        const vyra::ObjectContextPtr& context, Import import, ObjectsBlock success, ErrorBlock error);
    void importObject(const std::string& url, const std::string& entity, ObjectBlock success, ErrorBlock error);
    void send(const std::string& method, const std::string& url, const std::optional<vyra::Dictionary>& body,
        DoneBlock success, ErrorBlock error);
    // Calls `error` on the HTTP client's queue, as a reply would.
    void failLater(ErrorBlock error, vyra::Error failure) const;
    std::optional<vyra::Error> refusalForSecretTo(const std::string& url) const;

    PLXEnvironment m_environment;
    vyra::ObjectContextPtr m_context;
    std::shared_ptr<PLXHTTPClient> m_httpClient;
    std::shared_ptr<PLXHTTPClient> m_backgroundClient;
    std::string m_ondrelBase;
    std::string m_seedPortalURL;
    std::string m_feedbackURL;
};
