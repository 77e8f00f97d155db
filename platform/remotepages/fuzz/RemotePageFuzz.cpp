// Remote pages: any document loaded from data gives its object model or an error (exactly one, before the load
// returns); every page of a model builds and lays out its views, and pressing each of its elements and bar buttons
// reaches the model's delegate without a crash.
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/remotepages/RemotePageFormat.h"
#include "platform/remotepages/RemotePageLoader.h"
#include "platform/remotepages/RemotePageStyle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/NavigationController.h"

using namespace vyra;

namespace {

// Serves as delegate of both the loader and the model, so one object counts the load's outcomes
// and also supplies the controller to present in.
struct Recorder : RemotePageLoaderDelegate, RemoteObjectModelDelegate {
    void loaderDidReceiveObjectModelActionSignal(
        RemotePageLoader&, RemoteObjectModel& model, RemotePageActionSignal) override
    {
        // The callback gets only a reference, so a shared pointer is taken here to keep the model
        // alive once the load has returned.
        models.push_back(std::static_pointer_cast<RemoteObjectModel>(model.shared_from_this()));
    }
    void loaderDidFailWithError(RemotePageLoader&, const Error&) override { ++errors; }
    std::shared_ptr<ViewController> parentViewControllerForObjectModel(RemoteObjectModel&) override { return parent; }
    std::vector<RemoteObjectModelPtr> models;
    int errors = 0;
    std::shared_ptr<NavigationController> parent
        = NavigationController::createWithRootViewController(std::make_shared<ViewController>());
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Created on the first input and kept for the life of the process, so later inputs reuse it.
    static auto* environment = new vyra::testing::TaskEnvironment;
    auto recorder = std::make_shared<Recorder>();
    auto loader = RemotePageLoader::create();
    loader->setDelegate(recorder);
    loader->loadXMLUIWithDataBaseURL(Data(data, data + size), "https://pages.vyra.local/terms/");
    // Checked without running the queue first, so an outcome that came late would fail here. A sum
    // of 1 rules out silence as well as a double report.
    VYRA_FUZZ_CHECK(recorder->models.size() + static_cast<size_t>(recorder->errors) == 1);
    if (recorder->models.empty())
        return 0;
    auto model = recorder->models.front();
    // The model reports to its own delegate, separate from the loader's, so this must be set
    // before the presses and the presentation below.
    model->setDelegate(recorder);
    auto style = std::make_shared<RemotePageStyle>();
    model->setStyle(style);
    for (auto& page : model->allPages()) {
        VYRA_FUZZ_CHECK(page);
        auto view = page->view();
        // Gives the layout a real size to work with; layoutIfNeeded() then runs it now, inside
        // this input.
        view->setFrame({ 0, 0, 320, 480 });
        view->layoutIfNeeded();
        // Elements of every type are pressed, texts included, so the model has to cope with a
        // press on something that is neither link nor button.
        for (auto& element : page->elements())
            model->pageDidPressElement(*page, element);
        // Sent for each page, even one whose document has no button of that name.
        model->pageDidPressBarButton(*page, "agree");
    }
    model->presentInParentViewControllerAnimated(false);
    // Runs what the presentation has queued, so a failure there shows up under the input that
    // caused it.
    environment->runUntilIdle();
    return 0;
}

// Four actions in two encodings give up to eight seeds. Each holds all five element types, both
// bar buttons, client info and a postback, so mutation starts from documents that reach deep into
// the page code.
std::vector<std::string> vyra::fuzz::seeds()
{
    auto page = [](const char* identifier, bool isDefault) {
        return Value(Dictionary {
            { RemotePageFormat::kIdentifierKey, Value(identifier) },
            { RemotePageFormat::kTitleKey, Value("Terms and Conditions") },
            { RemotePageFormat::kNavigationTitleKey, Value("Terms") },
            { RemotePageFormat::kDefaultKey, Value(isDefault) },
            { RemotePageFormat::kElementsKey,
                Value(Array {
                    Value(Dictionary { { "type", Value("text") }, { "text", Value("Please read") } }),
                    Value(Dictionary { { "type", Value("detail") }, { "text", Value("Version 2") } }),
                    Value(Dictionary { { "type", Value("html") }, { "html", Value("<p>Read &amp; agree</p>") } }),
                    Value(Dictionary { { "type", Value("link") }, { "text", Value("More") },
                        { "url", Value("more?x=1") }, { "httpMethod", Value("post") } }),
                    Value(Dictionary { { "type", Value("link") }, { "text", Value("Send by mail") },
                        { "url", Value("https://pages.vyra.local/mail") } }),
                    Value(Dictionary {
                        { "type", Value("button") }, { "text", Value("Agree") }, { "name", Value("agree") } }),
                }) },
            { RemotePageFormat::kLeftButtonKey,
                Value(Dictionary { { "name", Value("disagree") }, { "title", Value("Disagree") } }) },
            { RemotePageFormat::kRightButtonKey,
                Value(Dictionary { { "name", Value("agree") }, { "title", Value("Agree") } }) },
        });
    };
    std::vector<std::string> result;
    for (const char* action : { "push", "present", "replace", "pop" }) {
        // The page that is not a default one comes first, so presenting has to pass over it to
        // find "terms".
        Dictionary top { { RemotePageFormat::kFormatKey, Value(RemotePageFormat::kFormatName) },
            { RemotePageFormat::kActionKey, Value(action) },
            { RemotePageFormat::kClientInfoKey, Value(Dictionary { { "termsVersion", Value(2) } }) },
            { RemotePageFormat::kPostbackKey, Value(Dictionary { { "agreed", Value(true) } }) },
            { RemotePageFormat::kPagesKey, Value(Array { page("hidden", false), page("terms", true) }) } };
        for (auto format : { PropertyListCodec::Format::Xml, PropertyListCodec::Format::Binary }) {
            // An encoding that fails to serialize is left out of the seeds.
            if (auto bytes = PropertyListCodec::serialize(Value(top), format))
                result.push_back(fuzz::bytesText(*bytes));
        }
    }
    return result;
}
