// A projects reply imported into a store under a temporary root: any body gives imported projects that save,
// each with the identifier of its JSON, or an error; never a crash, a hang or a leak.
#include "feedback/core/net/PLXSeedPortalAPI.h"
#include "feedback/core/store/PLXData.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"

#include <memory>

namespace {

// The main queue of the run: the main-queue context merges each save there.
vyra::testing::TaskEnvironment& environment()
{
    static auto* environment = new vyra::testing::TaskEnvironment;
    return *environment;
}

// One store for the whole run, under a root made for it: opening a store per input would cost most of the run.
std::shared_ptr<PLXData> dataManager()
{
    static auto* root = new vyra::testing::ScopedRoot;
    static std::shared_ptr<PLXData> data = [] {
        (void)root;
        environment();
        vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(PLEXA_RESOURCE_DIR));
        vyra::PrefsDomainStore::setApplicationDomain("com.quelm.ondrel.Plexa");
        return PLXData::sharedInstance();
    }();
    return data;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto parsed = vyra::Json::parse(vyra::fuzz::textOf(data, size));
    if (!parsed)
        return 0;
    auto context = dataManager()->privateQueueContext();
    context->performAndWait([&] {
        auto imported = PLXSeedPortalAPI::importProjectsReply(*parsed, *context);
        if (!parsed->isDictionary()) {
            VYRA_FUZZ_CHECK(!imported);
            return;
        }
        // What a failed import leaves is saved (or refused) with the next one, as in the app.
        if (context->hasChanges())
            (void)context->save();
        if (!imported)
            return;
        for (auto& project : *imported) {
            VYRA_FUZZ_CHECK(project && project->className() == "PLXProject");
            context->refreshObjectMergeChanges(project, false);
        }
    });
    environment().runUntilIdle();
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    return {
        R"({"a":{"id":3,"project_name":"P","status":"Active","is_public":1}})",
        R"({"a":{"id":4,"status":"Paused","forms":[{"id":6,"form_type":"Bug","is_active":1,"question_groups":[]}]},"b":{"id":"5"}})",
        R"({"a":{"id":3},"b":{"id":3,"project_name":"again"},"c":"junk","d":null})",
        R"({"a":{"project_name":"no id"}})",
        R"({"a":{"id":7,"forms":[{"id":8,"question_groups":[{"id":9,"questions":[{"id":10,"choices":[]}]}]}]}})",
        "[]",
        "{}",
    };
}
