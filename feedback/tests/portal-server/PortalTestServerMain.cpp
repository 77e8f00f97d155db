// The feedback portal for scripts: `portal-test-server --root ROOT --fixture FIXTURE` serves the fixture as the
// portal of every configured environment (TestPortal::serve), publishes its hosts and trust under the root for
// other processes, prints "ready" and serves until SIGTERM; then its publications go and it exits 0.
//
// The fixture is a JSON object (feedback/ui/tests/portal/portal-fixture.json is one):
//
//   {"participant": {"id": 7, "name": "ada", "deviceToken": "dt-ada"},   any sign-in ticket signs in as it
//    "signInErrors": [28],        optional: the ticket sign-in answers these portal codes instead (28, 10)
//    "projects": [{"id": 1, "project_name": "P", "status": "Active", "is_public": 0,
//                  "seeded_builds": [...], "forms": [...], "announcements": [...], "file_predicates": [...]}],
//    "forms": [{"id": 101, "form_type": "Bug", "is_active": 1, "question_groups": [...]}],
//    "responses": [{"id": 9, "form_id": 101, "completed": false, "answers": []}]}
//
// Objects are the portal's own JSON, each with an "id"; a form is served from "forms", else from its project's
// "forms". "start" on a form makes a new response after the highest fixture one.
#include "feedback/core/tests/TestPortal.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/net/testing/TestServerProgram.h"
#include "platform/prefs/PrefsDomainStore.h"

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
            TestPortal portal;
            portal.serve(std::move(*fixture));
            portal.server().publish(root);
            ready();
            return std::nullopt;
        });
}
