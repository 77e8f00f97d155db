// The portal's web interface: URLs, bodies, headers and the import of its replies.
#include "feedback/core/net/PLXSeedPortalAPI.h"
#include "feedback/core/model/PLXJSONValues.h"
#include "feedback/core/net/PLXStringUtilities.h"
#include "feedback/core/settings/PLXDeployment.h"
#include "platform/foundation/Json.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/Url.h"
#include "platform/net/UrlSession.h"
#include "platform/prefs/PrefsDomainStore.h"

#include <arpa/inet.h>
#include <array>

namespace {

// Indexed by code + 1009: -1009, -1006, -1005, -1004, -1003 and -1001 are connection problems.
constexpr std::array<bool, 9> kConnectionErrorCodes { true, false, false, true, true, true, true, false, true };

// An absent or unparsable URL gives an empty host and no error, so the URLs built from it depend
// on the address being configured.
std::string hostOf(const std::optional<std::string>& url)
{
    auto parsed = url ? vyra::Url::parse(*url) : std::nullopt;
    return parsed ? parsed->host : std::string();
}

vyra::Error urlError(vyra::UrlSession::ErrorCode code, const std::string& url, const char* description)
{
    return vyra::Error(vyra::UrlSession::kErrorDomain, code,
        vyra::Dictionary { { vyra::Error::kDescriptionKey, vyra::Value(description) },
            { vyra::UrlSession::kFailingUrlKey, vyra::Value(url) } });
}

// Saves what an import changed, then turns the imported objects back into faults; the save's error if it failed.
template <typename Objects> std::optional<vyra::Error> saveImport(vyra::ObjectContext& context, const Objects& objects)
{
    // The save comes before the refresh because the refresh is told not to merge changes. If the
    // save fails, the function returns early and the objects are not refreshed.
    if (context.hasChanges()) {
        auto saved = context.save();
        if (!saved.ok())
            return saved.error();
    }
    for (auto& object : objects)
        context.refreshObjectMergeChanges(object, false);
    return std::nullopt;
}

std::string decimal(int64_t identifier)
{
    return std::to_string(identifier);
}

}

// Two clients with separate jobs: the default one carries the JSON calls and sign-ins, the
// background one the archive uploads, which go on without this object.
PLXSeedPortalAPI::PLXSeedPortalAPI(PLXEnvironment environment, vyra::ObjectContextPtr managedObjectContext)
    : m_environment(environment)
    , m_context(std::move(managedObjectContext))
    , m_httpClient(std::make_shared<PLXHTTPClient>(PLXHTTPClientTypeDefault))
    , m_backgroundClient(std::make_shared<PLXHTTPClient>(PLXHTTPClientTypeBackground))
{
    // Each base is built from the one before it, so the order matters. Without an address for the
    // environment the base is empty and the later URLs are bare paths such as "/sp".
    m_ondrelBase = PLXSharedConstants::ondrelURLForEnvironment(environment).value_or("");
    m_seedPortalURL = URLByAppendingPathComponent(m_ondrelBase, "sp");
    m_feedbackURL = URLByAppendingPathComponent(m_seedPortalURL, "feedback");
}

// Joins with exactly one slash however many either side brings: a base ending in "//" and the
// component "/sp" still meet as "/sp". An empty component leaves a trailing slash.
std::string PLXSeedPortalAPI::URLByAppendingPathComponent(const std::string& base, const std::string& component)
{
    std::string joined = base;
    while (!joined.empty() && joined.back() == '/')
        joined.pop_back();
    size_t start = 0;
    while (start < component.size() && component[start] == '/')
        ++start;
    return joined + "/" + component.substr(start);
}

// The first two flags are sent as the values of their filters, so false asks for "eq~false" and
// does not drop the filter. With both true, the query starts
// "s1=1.is_public.eq~true&s2=1.is_closed.eq~true".
std::string PLXSeedPortalAPI::projectsURLIncludingClosedIncludingPublicIncludingVyraOnly(
    bool includingClosed, bool includingPublic, bool includingVyraOnly) const
{
    auto text = [](bool flag) { return flag ? "true" : "false"; };
    std::string url = m_feedbackURL + "/projects.json?s1=1.is_public.eq~" + text(includingPublic)
        + "&s2=1.is_closed.eq~" + text(includingClosed);
    // The third filter is left out altogether when the flag is false or the preference is on;
    // there is no "s3" with another value.
    if (includingVyraOnly && !vyra::PrefsDomainStore::standard()->boolForKey(PLXHalvickProjectsKey))
        url += "&s3=1.tech.eq~vyra";
    return url;
}

// Staging and development share the staging host, and any other environment uses production. The
// host alone is taken from the configured address; the scheme is fixed to https.
std::string PLXSeedPortalAPI::filerTokenURLForResponseID(int64_t responseID) const
{
    bool test = m_environment == PLXEnvironmentStaging || m_environment == PLXEnvironmentDevelopment;
    auto host
        = hostOf(PLXSharedConstants::ondrelURLForEnvironment(test ? PLXEnvironmentStaging : PLXEnvironmentProduction));
    return "https://" + host + "/filer/get_token?Form_Response_ID=" + decimal(responseID);
}

// Splits the environments as the token URL does, so a token and the upload that uses it both go to
// the test side or both to production. The hosts come from the deployment settings.
std::string PLXSeedPortalAPI::submissionURL() const
{
    bool test = m_environment == PLXEnvironmentStaging || m_environment == PLXEnvironmentDevelopment;
    auto host = hostOf(PLXDeployment::stringForKey(
        test ? PLXDeployment::kTestSubmissionHostKey : PLXDeployment::kProductionSubmissionHostKey));
    return "https://" + host + "/CusSeedSub/submit?version=1";
}

bool PLXSeedPortalAPI::isConnectionError(const vyra::Error& error)
{
    // The codes have this meaning in the URL session's domain alone; an equal number from another
    // domain must not match.
    if (error.domain != vyra::UrlSession::kErrorDomain)
        return false;
    // Code -1004 gives index 5, a connection problem; -1002 gives 7, which is false. Code -1010
    // gives -1 and is turned away by the range check, which has to come before the cast to size_t.
    int64_t index = error.code + 1009;
    return index >= 0 && index < int64_t(kConnectionErrorCodes.size()) && kConnectionErrorCodes[size_t(index)];
}

// HTTPS may go to any host, plain HTTP to this machine alone. A URL that does not parse is
// refused.
bool PLXSeedPortalAPI::mayCarrySecretsTo(const std::string& url)
{
    auto parsed = vyra::Url::parse(url);
    if (!parsed)
        return false;
    if (parsed->isHttps())
        return true;
    auto& host = parsed->host;
    in_addr v4 {};
    bool loopback = host == "localhost" || host == "::1" || host == "[::1]"
        || (inet_pton(AF_INET, host.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127);
    return parsed->scheme == "http" && loopback;
}

// An empty result means the request may go ahead. Parsing is checked first because
// mayCarrySecretsTo also answers false for a malformed URL, which would then be reported as an
// insecure load.
std::optional<vyra::Error> PLXSeedPortalAPI::refusalForSecretTo(const std::string& url) const
{
    if (!vyra::Url::parse(url))
        return urlError(vyra::UrlSession::kErrorBadUrl, url, "the portal's address is no URL");
    if (!mayCarrySecretsTo(url))
        return urlError(vyra::UrlSession::kErrorInsecureLoadRefused, url, "a sign-in is sent over HTTPS only");
    return std::nullopt;
}

// Delivers the failure on the queue where the client's replies arrive, so a caller sees a refusal
// the same way as a network error and not from inside its own call.
void PLXSeedPortalAPI::failLater(ErrorBlock error, vyra::Error failure) const
{
    if (!error)
        return;
    m_httpClient->callbackQueue()->async([error = std::move(error), failure = std::move(failure)] { error(failure); });
}

void PLXSeedPortalAPI::seedPortalLoginWithDSCookie(
    const std::string& ticket, CookieLoginBlock success, ErrorBlock error)
{
    auto url = URLByAppendingPathComponent(m_seedPortalURL, "login/with_ds");
    // Checked before the request is built, so a refused address never gets the ticket.
    if (auto refusal = refusalForSecretTo(url)) {
        failLater(std::move(error), *refusal);
        return;
    }
    auto request = m_httpClient->requestForURL(url);
    request.setHttpMethod("POST");
    // The ticket rides in one session cookie of the portal's parent domain; it is never stored.
    vyra::HttpCookie cookie;
    cookie.name = PLXSharedConstants::DSCookieName();
    // Encoding keeps characters with a meaning in a cookie header, such as ";" or a space, from
    // ending or splitting the value.
    cookie.value = PLXStringByPercentEncodingForHTTP(ticket);
    auto domain = PLXDeployment::stringForKey(PLXDeployment::kCookieDomainKey);
    // The cookie's domain is held without the leading dot; hostOnly being false is what extends it
    // to the hosts below that domain.
    cookie.domain = domain.starts_with(".") ? domain.substr(1) : domain;
    cookie.hostOnly = false;
    cookie.path = "/";
    cookie.secure = true;
    auto cookieFields = vyra::HttpCookieStorage::requestHeaderFieldsWithCookies({ cookie });
    for (auto& [name, value] : cookieFields.all())
        request.addValueForHttpHeaderField(value, name);

    // The blocks are copied, not moved, because the error block is needed twice: for a failed
    // request and for a reply without a usable token.
    m_httpClient->jsonForURLRequest(
        request,
        [success, error](const vyra::Value& reply) {
            auto signIn = signInFromReply(reply);
            if (!signIn) {
                if (error)
                    error(signIn.error());
                return;
            }
            if (success)
                success(signIn->first, signIn->second);
        },
        error);
}

// The token decides whether the sign-in worked. The participant's identifier is optional: a reply
// without a usable one still succeeds, with an empty second member.
vyra::Result<std::pair<std::string, std::optional<int64_t>>> PLXSeedPortalAPI::signInFromReply(const vyra::Value& reply)
{
    auto& token = reply["token"];
    // A token becomes a stored secret and later a request body: text only, and not empty.
    if (!token.isString() || token.string().empty())
        return vyra::Error(kErrorDomain, PLXPortalErrorNotParticipant);
    return std::pair { token.string(), PLXIntegerID(reply["participant_id"]) };
}

// The token travels in the JSON body, so the address passes the same check as the cookie sign-in.
// The reply goes to the success block as raw data; reading the token out of it is left to the
// caller.
void PLXSeedPortalAPI::seedPortalLoginWithDeviceToken(
    const std::string& deviceToken, DataBlock success, ErrorBlock error)
{
    auto url = URLByAppendingPathComponent(m_seedPortalURL, "login/with_token");
    if (auto refusal = refusalForSecretTo(url)) {
        failLater(std::move(error), *refusal);
        return;
    }
    m_httpClient->postToURL(url, vyra::Dictionary { { "device_token", vyra::Value(deviceToken) } },
        PLXHTTPParameterEncodingJSON, std::move(success), std::move(error));
}

// Import, save and callbacks run in one block on the context, so the objects are handed over where
// they may be used. Failures from here therefore arrive on the context, while HTTP failures arrive
// on the client's callback queue.
void PLXSeedPortalAPI::importOnContext(
    const vyra::ObjectContextPtr& context, Import import, ObjectsBlock success, ErrorBlock error)
{
    context->perform([context, import = std::move(import), success = std::move(success), error = std::move(error)] {
        auto imported = import(*context);
        // A failed import skips the save, and its own error is the one reported.
        auto failure = imported ? saveImport(*context, *imported) : imported.error();
        if (failure) {
            if (error)
                error(*failure);
            return;
        }
        if (success)
            success(*imported);
    });
}

void PLXSeedPortalAPI::updateProjectsWithSuccess(ObjectsBlock success, ErrorBlock error)
{
    // The blocks capture the context and not this object, so a reply can still be imported after
    // the API object is gone.
    auto context = m_context;
    m_httpClient->jsonForURL(
        projectsURLIncludingClosedIncludingPublicIncludingVyraOnly(true, true, true),
        [context, success, error](const vyra::Value& reply) {
            // The reply is captured by value because the import runs in a later block, when the
            // reference given to this callback may no longer be valid.
            importOnContext(
                context, [reply](vyra::ObjectContext& context) { return importProjectsReply(reply, context); }, success,
                error);
        },
        error);
}

// The portal sends the projects as a dictionary. Its keys are dropped and the values imported as a
// list; an array at the top level is an error, an empty dictionary an empty list.
vyra::Result<std::vector<PLXManagedFeedbackObjectPtr>> PLXSeedPortalAPI::importProjectsReply(
    const vyra::Value& reply, vyra::ObjectContext& context)
{
    if (!reply.isDictionary())
        return vyra::Error::withDescription(kErrorDomain, kUnexpectedReplyError, "the projects reply is no dictionary");
    vyra::Array projects;
    for (auto& [key, value] : reply.dictionary())
        projects.push_back(value);
    return PLXManagedFeedbackObject::importFromJSONArrayIntoContext("Project", projects, context);
}

// Shared path for replies that hold one object: load the JSON, import it as the named entity,
// save, then hand over the object.
void PLXSeedPortalAPI::importObject(
    const std::string& url, const std::string& entity, ObjectBlock success, ErrorBlock error)
{
    auto context = m_context;
    m_httpClient->jsonForURL(
        url,
        [context, entity, success, error](const vyra::Value& reply) {
            importOnContext(
                context,
                [entity, reply](
                    vyra::ObjectContext& context) -> vyra::Result<std::vector<PLXManagedFeedbackObjectPtr>> {
                    auto object = PLXManagedFeedbackObject::importFromJSONObjectIntoContext(entity, reply, context);
                    if (!object)
                        return object.error();
                    // Wrapped in a list of one to fit importOnContext. This is also why front()
                    // below has an element: the import yields either one object or an error.
                    return std::vector<PLXManagedFeedbackObjectPtr> { *object };
                },
                [success](const std::vector<PLXManagedFeedbackObjectPtr>& objects) {
                    if (success)
                        success(objects.front());
                },
                error);
        },
        error);
}

void PLXSeedPortalAPI::updateProjectDetailsWithID(int64_t projectID, ObjectBlock success, ErrorBlock error)
{
    importObject(URLByAppendingPathComponent(m_feedbackURL, "projects/" + decimal(projectID) + "/plx_details.json"),
        "Project", std::move(success), std::move(error));
}

void PLXSeedPortalAPI::updateBugFormWithID(int64_t formID, ObjectBlock success, ErrorBlock error)
{
    importObject(URLByAppendingPathComponent(m_feedbackURL, "forms/" + decimal(formID) + ".json"), "BugForm",
        std::move(success), std::move(error));
}

void PLXSeedPortalAPI::updateFormResponseWithID(int64_t responseID, ObjectBlock success, ErrorBlock error)
{
    importObject(URLByAppendingPathComponent(m_feedbackURL, "form_responses/" + decimal(responseID) + ".json"),
        "FormResponse", std::move(success), std::move(error));
}

// Takes the same path as the updates: the reply to the "start" address is itself imported as the
// FormResponse that the success block receives.
void PLXSeedPortalAPI::createFormResponseForBugForm(int64_t formID, ObjectBlock success, ErrorBlock error)
{
    importObject(URLByAppendingPathComponent(m_feedbackURL, "forms/" + decimal(formID) + "/form_responses/start.json"),
        "FormResponse", std::move(success), std::move(error));
}

// For calls whose reply has no content of interest: the body of a successful answer is dropped and
// the caller learns only that it worked.
void PLXSeedPortalAPI::send(const std::string& method, const std::string& url,
    const std::optional<vyra::Dictionary>& body, DoneBlock success, ErrorBlock error)
{
    // Stays empty when there is no success block, so that the wrapper never calls an empty
    // function.
    DataBlock done;
    if (success)
        done = [success](const vyra::Data&) { success(); };
    // The client's delete takes no body, so a body passed along with "DELETE" would be ignored.
    if (method == "DELETE") {
        m_httpClient->deleteResourceAtURL(url, std::move(done), std::move(error));
        return;
    }
    m_httpClient->performHTTPMethod(method, url, body, PLXHTTPParameterEncodingJSON, std::move(done), std::move(error));
}

void PLXSeedPortalAPI::deleteFormResponseWithID(int64_t responseID, DoneBlock success, ErrorBlock error)
{
    send("DELETE", URLByAppendingPathComponent(m_feedbackURL, "form_responses/" + decimal(responseID) + ".json"),
        std::nullopt, std::move(success), std::move(error));
}

// The answers go out as the whole JSON body, without a wrapping key, unlike the body that marks a
// response complete.
void PLXSeedPortalAPI::saveAnswersForFormResponseWithID(
    int64_t responseID, const vyra::Dictionary& answers, DoneBlock success, ErrorBlock error)
{
    send("PUT", URLByAppendingPathComponent(m_feedbackURL, "form_responses/" + decimal(responseID) + "/answers.json"),
        answers, std::move(success), std::move(error));
}

void PLXSeedPortalAPI::updateAnswerForQuestionIDWithAnswerID(
    int64_t questionID, int64_t answerID, const vyra::Dictionary& body, DoneBlock success, ErrorBlock error)
{
    send("PUT",
        URLByAppendingPathComponent(
            m_feedbackURL, "questions/" + decimal(questionID) + "/answers/" + decimal(answerID) + ".json"),
        body, std::move(success), std::move(error));
}

// With files the body is {"form_response": {"is_complete": true, "used_filer": true}}. Without
// them "used_filer" is left out, not sent as false.
void PLXSeedPortalAPI::markCompleteForFormResponseWithID(
    int64_t responseID, int64_t bugFormID, bool withFiles, DoneBlock success, ErrorBlock error)
{
    vyra::Dictionary response { { "is_complete", vyra::Value(true) } };
    if (withFiles)
        response["used_filer"] = vyra::Value(true);
    send("PUT",
        URLByAppendingPathComponent(
            m_feedbackURL, "forms/" + decimal(bugFormID) + "/form_responses/" + decimal(responseID) + ".json"),
        vyra::Dictionary { { "form_response", vyra::Value(response) } }, std::move(success), std::move(error));
}

void PLXSeedPortalAPI::acknowledgeAnnouncementWithID(int64_t announcementID, DoneBlock success, ErrorBlock error)
{
    // This base comes from the shared constants, not from the URL built for this object's
    // environment.
    auto base = PLXSharedConstants::seedPortalURL().value_or("");
    send("POST", URLByAppendingPathComponent(base, "acknowledgements"),
        vyra::Dictionary { { "id", vyra::Value(announcementID) }, { "type", vyra::Value("Announcement") } },
        std::move(success), std::move(error));
}

// First step of an upload: the token made here carries the response's identifier, which
// beginFileUploadToFilerWithToken sends on with the archive.
void PLXSeedPortalAPI::getFilerTokenForResponseWithID(int64_t responseID, FilerTokenBlock success, ErrorBlock error)
{
    m_httpClient->jsonForURL(
        filerTokenURLForResponseID(responseID),
        [responseID, success, error](const vyra::Value& reply) {
            // A reply can arrive with a good status and still hold no usable token; that failure
            // goes to the same error block as a failed request.
            auto token = PLXFilerToken::fromReply(reply, responseID);
            if (!token) {
                if (error)
                    error(token.error());
                return;
            }
            if (success)
                success(*token);
        },
        error);
}

// Takes no blocks, because the upload may outlast this object: progress and outcome come as the
// client's upload notifications. The archive is the request's body, so what the portal needs to
// match it to a response travels in the headers.
vyra::UrlSessionTaskPtr PLXSeedPortalAPI::beginFileUploadToFilerWithToken(
    const std::filesystem::path& archive, const PLXFilerToken& token)
{
    auto request = m_backgroundClient->requestForURL(submissionURL());
    request.setHttpMethod("POST");
    request.setValueForHttpHeaderField(token.token(), "Auth_Token");
    request.setValueForHttpHeaderField(decimal(token.dsid()), "DS_Person_ID");
    request.setValueForHttpHeaderField(decimal(token.formResponseID()), "Form_Response_ID");
    // The type is fixed, so the file handed in has to be a gzip archive.
    request.setValueForHttpHeaderField("application/gzip", "Content-Type");
    return m_backgroundClient->beginUploadWithRequestFromFileURL(request, archive);
}

// Asks the background session, so uploads begun by an earlier client of that session can be found
// again. Without a completion nothing is asked.
void PLXSeedPortalAPI::getOngoingUploadTasks(std::function<void(std::vector<vyra::UrlSessionTaskPtr>)> completion)
{
    if (!completion)
        return;
    // The session reports three lists of tasks; the second holds the uploads and the other two are
    // ignored.
    m_backgroundClient->getOngoingTasks(
        [completion](auto, std::vector<vyra::UrlSessionTaskPtr> uploads, auto) { completion(std::move(uploads)); });
}
