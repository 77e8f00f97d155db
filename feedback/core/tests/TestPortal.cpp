/*
 * Plays the feedback portal and the submission hosts on one local HTTPS server. A test either
 * scripts fixed replies for a path or hands serve() a fixture, which then behaves like a small
 * portal with state: responses can be started, completed and deleted. Fixture::parse() checks the
 * top-level IDs up front, and serve() relies on that when it builds its maps and paths. The
 * handlers share one Served object and lock its mutex around whatever changes. Afterwards
 * startedResponseIDs() and writeReceived() tell what the client did.
 */
#include "feedback/core/tests/TestPortal.h"

#include "feedback/core/model/PLXJSONValues.h"
#include "feedback/core/settings/PLXDeployment.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Json.h"
#include "platform/net/Url.h"

#include <algorithm>
#include <atomic>
#include <optional>

// The names are collected once, while the server is constructed, so a host override must be stored
// before the TestPortal is made. A setting that does not parse as a URL is left out.
std::vector<std::string> TestPortal::hostNames()
{
    std::vector<std::string> names { kDevelopmentHost };
    for (auto key :
        { PLXDeployment::kProductionHostKey, PLXDeployment::kInternalProductionHostKey, PLXDeployment::kStagingHostKey,
            PLXDeployment::kProductionSubmissionHostKey, PLXDeployment::kTestSubmissionHostKey }) {
        if (auto url = vyra::Url::parse(PLXDeployment::stringForKey(key)))
            names.push_back(url->host);
    }
    return names;
}

TestPortal::TestPortal()
    : m_server(std::make_unique<vyra::testing::HttpsTestServer>(hostNames()))
{
}

// Replies go out in order and the last one repeats: with two replies, the first request gets the
// first and all later ones the second.
void TestPortal::script(const std::string& method, const std::string& path, std::vector<Reply> replies)
{
    // With an empty list, size() - 1 below would wrap around and the index would run past the end.
    if (replies.empty())
        replies.push_back(Reply(404, "text/plain", ""));
    // The counter is shared, so copies of the handler count together, and atomic, so two requests
    // at once still take different turns.
    auto turn = std::make_shared<std::atomic<size_t>>(0);
    m_server->on(method, path, [replies = std::move(replies), turn](const Request&) {
        size_t index = turn->fetch_add(1);
        return replies[std::min(index, replies.size() - 1)];
    });
}

// For example, code 16 with "no ticket" gives {"errors": [{"code": 16, "message": "no ticket"}]},
// sent with the given HTTP status.
TestPortal::Reply TestPortal::errors(int status, const std::vector<std::pair<int64_t, std::string>>& codes)
{
    vyra::Array list;
    for (auto& [code, message] : codes)
        list.push_back(
            vyra::Value(vyra::Dictionary { { "code", vyra::Value(code) }, { "message", vyra::Value(message) } }));
    return json(status, vyra::Json::serialize(vyra::Value(vyra::Dictionary { { "errors", vyra::Value(list) } })));
}

namespace {

constexpr const char* kFixtureDomain = "TestPortalFixture";

// Every fixture failure has code 1; only the description tells them apart.
vyra::Error fixtureError(const std::string& description)
{
    return vyra::Error::withDescription(kFixtureDomain, 1, description);
}

std::optional<int64_t> identifierOf(const vyra::Value& object)
{
    return object.isDictionary() ? PLXIntegerID(object["id"]) : std::nullopt;
}

// A missing key counts as an empty list, but a key that is present must hold a list whose entries
// all have an ID. serve() dereferences those IDs without asking again. Forms and responses nested
// inside a project are not checked here.
vyra::Result<vyra::Array> objectList(const vyra::Dictionary& top, const char* key)
{
    auto found = top.find(key);
    if (found == top.end())
        return vyra::Array {};
    if (!found->second.isArray())
        return fixtureError(std::string("\"") + key + "\" is no list");
    for (auto& entry : found->second.array()) {
        if (!identifierOf(entry))
            return fixtureError(std::string("an entry of \"") + key + "\" has no \"id\"");
    }
    return found->second.array();
}

std::string text(const vyra::Value& value)
{
    return vyra::Json::serialize(value);
}

TestPortal::Reply ok()
{
    return TestPortal::json(200, "{}");
}

TestPortal::Reply notFound()
{
    return TestPortal::errors(404, { { 404, "not found" } });
}

}

// Only the participant is required. Other members may be left out and keep the Fixture's own
// initial values, but one of the wrong type fails the whole parse.
vyra::Result<TestPortal::Fixture> TestPortal::Fixture::parse(const std::string& json)
{
    auto parsed = vyra::Json::parse(json);
    if (!parsed)
        return parsed.error();
    if (!parsed->isDictionary())
        return fixtureError("the fixture is no JSON object");
    auto& top = parsed->dictionary();
    Fixture fixture;
    // The const index is used here and below; an absent member is expected to read as null, which
    // the isNull() checks take as left out.
    const vyra::Value& participant = std::as_const(*parsed)["participant"];
    auto participantID = identifierOf(participant);
    // The ID is tested first because it is present only when the participant is a dictionary, so
    // the token lookups never run on anything else.
    if (!participantID || !participant["deviceToken"].isString() || participant["deviceToken"].string().empty())
        return fixtureError("the fixture names no participant with an \"id\" and a \"deviceToken\"");
    fixture.participantID = *participantID;
    fixture.participantName = participant["name"].toString();
    fixture.deviceToken = participant["deviceToken"].string();
    if (auto& errors = std::as_const(*parsed)["signInErrors"]; !errors.isNull()) {
        if (!errors.isArray())
            return fixtureError("\"signInErrors\" is no list");
        for (auto& code : errors.array()) {
            if (!code.isInteger())
                return fixtureError("\"signInErrors\" holds a code that is no integer");
            fixture.signInErrors.push_back(code.toInteger());
        }
    }
    if (auto& signedIn = std::as_const(*parsed)["signedInOnPhone"]; !signedIn.isNull()) {
        if (!signedIn.isBool())
            return fixtureError("\"signedInOnPhone\" is no bool");
        fixture.signedInOnPhone = signedIn.toBool();
    }
    // The three lists pass the same check and are written through the pointer; the first bad one
    // ends the parse.
    for (auto [key, list] : { std::pair { "projects", &fixture.projects }, std::pair { "forms", &fixture.forms },
             std::pair { "responses", &fixture.responses } }) {
        auto objects = objectList(top, key);
        if (!objects)
            return objects.error();
        *list = std::move(*objects);
    }
    return fixture;
}

vyra::Result<TestPortal::Fixture> TestPortal::Fixture::readFile(const std::filesystem::path& path)
{
    auto contents = vyra::FileUtilities::readTextFile(path);
    if (!contents)
        return contents.error();
    return parse(*contents);
}

// What serve() answers from, shared by its handlers (they run on the server's threads).
struct TestPortal::Served {
    // Set before the handlers are registered and only read afterwards, so they use it without the
    // lock.
    Fixture fixture;
    // Guards the maps, the started list and the counters below once the handlers are running.
    std::mutex mutex;
    std::map<int64_t, vyra::Value> forms;
    // The current state: starting a response adds it, submitting marks it completed and deleting
    // erases it.
    std::map<int64_t, vyra::Value> responses;
    std::vector<int64_t> started;
    int64_t nextResponseID = 1;
    int64_t nextUploadToken = 1;
    int64_t nextAnswerID = 1;
};

// The maps and the next response ID are ready before the first handler is registered. Each handler
// that needs the state holds a share of it, so it lives as long as they do.
void TestPortal::serve(Fixture fixture)
{
    auto served = std::make_shared<Served>();
    served->fixture = std::move(fixture);
    auto& data = served->fixture;
    // A form is found in the forms list or, in its short form, in its project.
    for (const vyra::Value& project : data.projects) {
        // Nested entries may lack an ID; those are skipped. emplace() keeps the first entry when
        // an ID occurs twice.
        if (auto* forms = project["forms"].ifArray()) {
            for (const vyra::Value& form : *forms) {
                if (auto id = identifierOf(form))
                    served->forms.emplace(*id, form);
                // The participant's responses to a form come with it, by list.
                for (auto list : { "draft", "complete", "pending_info" }) {
                    if (auto* responses = form["form_responses"][list].ifArray()) {
                        for (auto& response : *responses) {
                            if (auto responseID = identifierOf(response))
                                served->responses.emplace(*responseID, response);
                        }
                    }
                }
            }
        }
    }
    // Assignment replaces what a project supplied, so the full form wins over its short form. The
    // responses below follow the same rule.
    for (auto& form : data.forms)
        served->forms[*identifierOf(form)] = form;
    for (auto& response : data.responses)
        served->responses[*identifierOf(response)] = response;
    // New IDs start above the highest known one: responses 5 and 9 make the next 10, and without
    // responses it stays 1.
    for (auto& [id, response] : served->responses)
        served->nextResponseID = std::max(served->nextResponseID, id + 1);
    m_served = served;

    const std::string sp = "/sp";
    m_server->on("POST", sp + "/login/with_ds", [served](const Request& request) {
        // The ticket rides in the sign-in cookie; the portal trusts the sign-in service that made it.
        auto cookie = request.header("Cookie");
        auto name = PLXSharedConstants::DSCookieName() + "=";
        auto at = cookie.find(name);
        // Refused when the cookie is missing or its value is empty, at the end of the header or
        // before a ";". Any other value is accepted: "myzrinfo=; a=b" fails, "myzrinfo=x" passes.
        if (at == std::string::npos || at + name.size() >= cookie.size() || cookie[at + name.size()] == ';')
            return errors(401, { { 16, "no ticket" } });
        auto& data = served->fixture;
        // Checked after the ticket, so a request without one gets the 401 even when the fixture
        // lists errors. Otherwise all listed codes go out together in one reply.
        if (!data.signInErrors.empty()) {
            std::vector<std::pair<int64_t, std::string>> codes;
            for (auto code : data.signInErrors)
                codes.emplace_back(code, "refused");
            return errors(403, codes);
        }
        // The client must send this same token back to login/with_token below.
        return json(200,
            text(vyra::Value(vyra::Dictionary {
                { "token", vyra::Value(data.deviceToken) }, { "participant_id", vyra::Value(data.participantID) } })));
    });
    m_server->on("POST", sp + "/login/with_token", [served](const Request& request) {
        auto body = vyra::Json::parse(request.body);
        // A body that is no JSON is refused like a wrong token, and is tested first so that it is
        // never dereferenced.
        if (!body || (*body)["device_token"] != vyra::Value(served->fixture.deviceToken))
            return errors(401, { { 16, "unknown device" } });
        return ok();
    });
    // The list goes out as a dictionary keyed by ID text, so project 12 is found under "12".
    m_server->on("GET", sp + "/feedback/projects.json", [served](const Request&) {
        vyra::Dictionary projects;
        for (auto& project : served->fixture.projects)
            projects[std::to_string(*identifierOf(project))] = project;
        return json(200, text(vyra::Value(std::move(projects))));
    });
    for (auto& project : data.projects) {
        m_server->on("GET", sp + "/feedback/projects/" + std::to_string(*identifierOf(project)) + "/plx_details.json",
            [project](const Request&) { return json(200, text(project)); });
    }
    m_server->on("POST", sp + "/acknowledgements", [](const Request&) { return ok(); });
    for (auto& [id, form] : served->forms) {
        auto formPath = sp + "/feedback/forms/" + std::to_string(id);
        // The ID is copied by an init-capture because a structured binding cannot be captured by
        // its plain name before C++20.
        m_server->on("GET", formPath + ".json", [served, id = id](const Request&) {
            std::lock_guard lock(served->mutex);
            return json(200, text(served->forms[id]));
        });
        // Although a GET, this changes state: each request creates another response with a fresh
        // ID.
        m_server->on("GET", formPath + "/form_responses/start.json", [this, served, id = id](const Request&) {
            // Declared outside the locked block, so the reply is written from this copy after the
            // lock is released. The block must end before serveResponse(), which locks the same
            // non-recursive mutex.
            vyra::Value response;
            int64_t responseID = 0;
            {
                std::lock_guard lock(served->mutex);
                responseID = served->nextResponseID++;
                // As the portal does, the new response has an empty answer for each question of its form.
                vyra::Array answers;
                // Questions of all groups go into one flat list: groups of two and three questions
                // give five answers. A form without groups, such as a short form, gives none.
                if (auto* groups = served->forms[id]["question_groups"].ifArray()) {
                    for (const vyra::Value& group : *groups) {
                        if (auto* questions = group["questions"].ifArray()) {
                            for (auto& question : *questions)
                                answers.push_back(vyra::Value(vyra::Dictionary {
                                    { "id", vyra::Value(served->nextAnswerID++) }, { "question_id", question["id"] },
                                    { "values", vyra::Value(vyra::Array {}) } }));
                        }
                    }
                }
                response
                    = vyra::Value(vyra::Dictionary { { "id", vyra::Value(responseID) }, { "form_id", vyra::Value(id) },
                        { "completed", vyra::Value(false) }, { "answers", vyra::Value(std::move(answers)) } });
                // Stored before serveResponse() runs, since that looks the response up to find its
                // answers and its form.
                served->responses[responseID] = response;
                served->started.push_back(responseID);
            }
            // Handlers run outside the server's lock, so the new response's paths can be added here.
            serveResponse(served, responseID);
            return json(200, text(response));
        });
    }
    for (auto& [id, response] : served->responses)
        serveResponse(served, id);
    // A request without a response ID still gets status 200; the failure shows only in the body's
    // error_code. Otherwise the tokens count up as "upload-1", "upload-2" and so on.
    m_server->on("GET", "/filer/get_token", [served](const Request& request) {
        std::lock_guard lock(served->mutex);
        if (request.query.find("Form_Response_ID=") == std::string::npos)
            return json(200, R"({"error_code":1})");
        return json(200,
            text(vyra::Value(
                vyra::Dictionary { { "token", vyra::Value("upload-" + std::to_string(served->nextUploadToken++)) },
                    { "dsid", vyra::Value(served->fixture.participantID) } })));
    });
    // Accepts any body; writeReceived() later takes the upload from the server's record of
    // requests.
    m_server->on("POST", "/CusSeedSub/submit", [](const Request&) { return ok(); });
}

// Adds the paths of one response. They stay registered after a delete, which is why each handler
// looks the response up again and answers 404 once it is gone. The caller must not hold the mutex.
void TestPortal::serveResponse(const std::shared_ptr<Served>& served, int64_t responseID)
{
    auto path = "/sp/feedback/form_responses/" + std::to_string(responseID);
    m_server->on("GET", path + ".json", [served, responseID](const Request&) {
        std::lock_guard lock(served->mutex);
        auto found = served->responses.find(responseID);
        return found == served->responses.end() ? notFound() : json(200, text(found->second));
    });
    m_server->on("DELETE", path + ".json", [served, responseID](const Request&) {
        std::lock_guard lock(served->mutex);
        // erase() returns how many entries it removed, so a second delete of the same response
        // gets 404.
        return served->responses.erase(responseID) ? ok() : notFound();
    });
    // The sent answers are not merged into the stored response, so a later GET still shows the old
    // ones; writeReceived() has the sent body.
    m_server->on("PUT", path + "/answers.json", [served, responseID](const Request&) {
        std::lock_guard lock(served->mutex);
        return served->responses.count(responseID) ? ok() : notFound();
    });
    // Held while more paths are added. This cannot deadlock with a running handler, because
    // handlers do not hold the server's lock while they wait for this mutex.
    std::lock_guard lock(served->mutex);
    const vyra::Value& response = served->responses[responseID];
    // An answer's own change (its opt-out) goes to the answer, by its question.
    if (auto* answers = response["answers"].ifArray()) {
        for (const vyra::Value& answer : *answers) {
            auto questionID = PLXIntegerID(answer["question_id"]);
            auto answerID = PLXIntegerID(answer["id"]);
            // Both IDs are part of the path, so an answer lacking either gets none.
            if (!questionID || !answerID)
                continue;
            m_server->on("PUT",
                "/sp/feedback/questions/" + std::to_string(*questionID) + "/answers/" + std::to_string(*answerID)
                    + ".json",
                [served, responseID](const Request&) {
                    std::lock_guard lock(served->mutex);
                    // The response is what is looked up, not the answer: its answers' paths turn
                    // to 404 when it is deleted.
                    return served->responses.count(responseID) ? ok() : notFound();
                });
        }
    }
    // Submitting goes through the form's path, so a response without a form ID cannot be
    // completed.
    auto formID = PLXIntegerID(response["form_id"]);
    if (!formID)
        return;
    m_server->on("PUT",
        "/sp/feedback/forms/" + std::to_string(*formID) + "/form_responses/" + std::to_string(responseID) + ".json",
        [served, responseID](const Request&) {
            std::lock_guard lock(served->mutex);
            auto found = served->responses.find(responseID);
            if (found == served->responses.end())
                return notFound();
            // The dictionary is copied, changed and put back; later GETs then show the response as
            // completed. The request's body is not looked at.
            auto completed = found->second.dictionary();
            completed["completed"] = vyra::Value(true);
            found->second = vyra::Value(std::move(completed));
            return ok();
        });
}

// Listed in the order they were started, deleted ones included; empty before serve() has been
// called.
std::vector<int64_t> TestPortal::startedResponseIDs() const
{
    if (!m_served)
        return {};
    std::lock_guard lock(m_served->mutex);
    return m_served->started;
}

// Writes requests.txt with one "METHOD path" line per request, plus a file for each response's or
// answer's last body. The first write that fails ends it, and files already written stay.
vyra::Status TestPortal::writeReceived(const std::filesystem::path& folder) const
{
    const std::string answersPrefix = "/sp/feedback/form_responses/";
    const std::string answersSuffix = "/answers.json";
    // The length is compared first, since the subtraction would wrap around for a text shorter
    // than the ending.
    auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    std::string lines;
    // Later requests overwrite earlier ones of the same response: what the portal holds last.
    std::map<std::string, std::string> files;
    for (auto& request : m_server->requests()) {
        lines += request.method + " " + request.path + "\n";
        auto& path = request.path;
        if (request.method == "PUT" && path.rfind(answersPrefix, 0) == 0 && endsWith(path, answersSuffix)) {
            // Cuts the ID out from between prefix and suffix: ".../form_responses/12/answers.json"
            // leaves "12" and becomes answers-12.json.
            auto response = PLXIntegerID(vyra::Value(
                path.substr(answersPrefix.size(), path.size() - answersPrefix.size() - answersSuffix.size())));
            if (response)
                files["answers-" + std::to_string(*response) + ".json"] = request.body;
        }
        const std::string questionsPrefix = "/sp/feedback/questions/";
        if (request.method == "PUT" && path.rfind(questionsPrefix, 0) == 0) {
            // The last path segment already has the extension: ".../answers/7.json" becomes
            // answer-7.json.
            auto answer = path.substr(path.rfind('/') + 1);
            files["answer-" + answer] = request.body;
        }
        if (request.method == "POST" && path == "/CusSeedSub/submit") {
            // The submit path is the same for every upload, so the response is known only from
            // this header. Without a usable ID the upload appears in requests.txt alone.
            if (auto response = PLXIntegerID(vyra::Value(request.header("Form_Response_ID"))))
                files["upload-" + std::to_string(*response) + ".tar.gz"] = request.body;
        }
    }
    files["requests.txt"] = lines;
    for (auto& [name, contents] : files) {
        if (auto written = vyra::FileUtilities::writeFileAtomically(folder / name, contents); !written.ok())
            return written;
    }
    return vyra::Status::success();
}
