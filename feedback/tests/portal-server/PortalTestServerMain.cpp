// The feedback portal for scripts: `portal-test-server --root ROOT --fixture FIXTURE` serves the fixture as the
// portal of every configured environment (TestPortal::serve), publishes its hosts and trust under the root for
// other processes, prints "ready" and serves until SIGTERM; then it leaves what it received under the root
// (kReceivedFolder, see TestPortal::writeReceived), its publications go and it exits 0.
//
// The fixture is a JSON object (feedback/ui/tests/portal/portal-fixture.json is one):
//
//   {"participant": {"id": 7, "name": "ada", "deviceToken": "dt-ada"},   any sign-in ticket signs in as it
//    "signInErrors": [28],        optional: the ticket sign-in answers these portal codes instead (28, 10)
//    "signedInOnPhone": true,     optional: the app on the root starts signed in as the participant (its user,
//                                 last user name and device token are left there before "ready")
//    "projects": [{"id": 1, "project_name": "P", "status": "Active", "is_public": 0,
//                  "seeded_builds": [...], "forms": [...], "announcements": [...],
//                  "technology": {"file_predicates": [...]}}],
//    "forms": [{"id": 101, "form_type": "Bug", "is_active": 1, "question_groups": [...]}],
//    "responses": [{"id": 9, "form_id": 101, "completed": false, "answers": []}]}
//
// Objects are the portal's own JSON, each with an "id"; a form is served from "forms", else from its project's
// "forms". "start" on a form makes a new response after the highest fixture one.
#include "feedback/core/session/PLXDeviceToken.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/store/PLXData.h"
#include "feedback/core/tests/TestPortal.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/net/testing/TestServerProgram.h"
#include "platform/prefs/PrefsDomainStore.h"

namespace {

// Where a run's checks find what the portal received.
constexpr const char* kReceivedFolder = "/var/tmp/portal-test-server";

// What a sign-in on the phone leaves behind, so the app's silent start-up signs in with the device token.
std::optional<std::string> leaveSession(const TestPortal::Fixture& fixture)
{
    auto data = PLXData::sharedInstance();
    data->didLogInWithUsernameParticipantID(fixture.participantName, fixture.participantID);
    auto saved = data->saveToStore();
    PLXData::resetSharedInstance();
    if (!saved.ok())
        return "the app's store: " + saved.error().description();
    auto defaults = vyra::PrefsDomainStore::standard();
    auto stored = defaults->setObjectForKey(vyra::Value(fixture.participantName), PLXLastSuccessfulLoginKey);
    if (stored.ok())
        stored = defaults->synchronize();
    if (!stored.ok())
        return "the app's defaults: " + stored.error().description();
    PLXDeviceToken::setDeviceTokenForParticipantID(fixture.deviceToken, vyra::Value(fixture.participantID));
    if (PLXDeviceToken::fetchDeviceTokenForParticipantID(vyra::Value(fixture.participantID)) != fixture.deviceToken)
        return std::string("the device token could not be stored");
    return std::nullopt;
}

}

int main(int argc, char** argv)
{
    return vyra::testing::runTestServerProgram(argc, argv, "portal-test-server",
        [](const std::string& root, const std::string& fixturePath,
            const std::function<void()>& ready) -> std::optional<std::string> {
            // The host names come from the app's deployment, read as the app reads it.
            vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(PLEXA_RESOURCE_DIR));
            vyra::PrefsDomainStore::setApplicationDomain("com.quelm.ondrel.Plexa");
            auto fixture = TestPortal::Fixture::readFile(fixturePath);
            if (!fixture)
                return fixture.error().description();
            if (fixture->signedInOnPhone) {
                if (auto error = leaveSession(*fixture))
                    return error;
            }
            TestPortal portal;
            portal.serve(std::move(*fixture));
            portal.server().publish(root);
            ready();
            if (auto written = portal.writeReceived(vyra::ContainerPaths::resolve(kReceivedFolder)); !written.ok())
                return "what it received: " + written.error().description();
            return std::nullopt;
        });
}
