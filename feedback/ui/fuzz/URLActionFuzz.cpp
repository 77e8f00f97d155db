// Any link text: a link that validates names one of the three entities with a positive identifier, its action
// word and entity agree, and its own URL string rebuilt from the action validates again.
#include "feedback/ui/PLXURLAction.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string url(vyra::fuzz::textOf(data, size));
    auto action = PLXURLAction::actionWithURL(url);
    VYRA_FUZZ_CHECK(action->url() == url);
    VYRA_FUZZ_CHECK(action->entityName().empty() == !action->entityID().has_value());
    if (!PLXURLAction::validateURL(url))
        return 0;
    VYRA_FUZZ_CHECK(!action->entityName().empty());
    VYRA_FUZZ_CHECK(*action->entityID() > 0);
    auto rebuilt = PLXURLAction::urlStringForAction(action->action(), *action->entityID());
    VYRA_FUZZ_CHECK(PLXURLAction::validateURL(rebuilt));
    VYRA_FUZZ_CHECK(PLXURLAction::actionWithURL(rebuilt)->entityID() == action->entityID());
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    return {
        PLXURLAction::urlStringForAction("new", 12) + "&bundleID=com.quelm.Bridge",
        PLXURLAction::urlStringForAction("newSurvey", 3),
        PLXURLAction::urlStringForAction("continueSurvey", 9223372036854775807),
        "quelmfeedback://newSurvey?bid=3",
        "quelmfeedback://new?projectID=x",
        "quelmfeedback://new?projectID=%31",
        "quelmfeedback://new?projectID=99999999999999999999",
        "quelmfeedback://continueSurvey",
        "quelmfeedback://?id=1",
        "quelmfeedback://newSurvey?a=1=2&id=7#frag",
        "other://new?projectID=1",
        "quelmfeedback:new",
    };
}
