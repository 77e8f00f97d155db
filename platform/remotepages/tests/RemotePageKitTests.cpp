/*
 * Tests remote pages from document to presentation: parsing, action signals, errors, HTTPS loads,
 * presses and the push onto a navigation controller. Each test builds its document with document()
 * and mostly termsPage(), gives a loader a Recorder as delegate and compares what the recorder
 * kept. Loads from data are checked at once, whereas request loads and presentation need
 * env.runUntilIdle() first. Tests that press or present also set the recorder as the model's
 * delegate, since the loader's delegate doesn't hear those events.
 */
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/testing/HttpsTestServer.h"
#include "platform/remotepages/RemotePageFormat.h"
#include "platform/remotepages/RemotePageLoader.h"
#include "platform/remotepages/RemotePageStyle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Entries of extra are written last, so one with the same key replaces the format, action or pages
// set here. The value() call relies on the serialization succeeding.
Data document(const std::string& action, Array pages, Dictionary extra = {})
{
    Dictionary top { { RemotePageFormat::kFormatKey, Value(RemotePageFormat::kFormatName) },
        { RemotePageFormat::kActionKey, Value(action) }, { RemotePageFormat::kPagesKey, Value(std::move(pages)) } };
    for (auto& [key, value] : extra)
        top[key] = value;
    return PropertyListCodec::serialize(Value(top), PropertyListCodec::Format::Xml).value();
}

// Tests pick these elements by index: 0 is the html, 1 the link and 2 the button. The "default"
// key is left out on purpose for them, as a page without it counts as a default page.
Value termsPage()
{
    return Value(Dictionary {
        { "identifier", Value("terms") },
        { "title", Value("Terms") },
        { "elements",
            Value(Array {
                Value(Dictionary { { "type", Value("html") }, { "html", Value("<p>Read &amp; agree</p>") } }),
                Value(Dictionary { { "type", Value("link") }, { "text", Value("More") }, { "url", Value("more?x=1") },
                    { "httpMethod", Value("post") } }),
                Value(
                    Dictionary { { "type", Value("button") }, { "text", Value("Agree") }, { "name", Value("agree") } }),
            }) },
        { "rightButton", Value(Dictionary { { "name", Value("agree") }, { "title", Value("Agree") } }) },
    });
}

// Keeps everything it hears in order of arrival. Models and signals are appended together, so the
// same index in both belongs to the same load.
struct Recorder : RemotePageLoaderDelegate, RemoteObjectModelDelegate {
    void loaderDidReceiveObjectModelActionSignal(
        RemotePageLoader&, RemoteObjectModel& model, RemotePageActionSignal signal) override
    {
        // Shares ownership, because the tests use the model after the callback has ended.
        models.push_back(std::static_pointer_cast<RemoteObjectModel>(model.shared_from_this()));
        signals.push_back(signal);
    }
    void loaderDidFailWithError(RemotePageLoader&, const Error& error) override { errors.push_back(error); }
    void loaderWillLoadRequest(RemotePageLoader&, UrlRequest& request) override
    {
        // A marker the test server can look for, showing that a header added here really goes out.
        request.setValueForHttpHeaderField("yes", "X-Added");
    }
    void objectModelPressedButtonAttributes(RemoteObjectModel&, const std::string& name, RemotePage&) override
    {
        buttons.push_back(name);
    }
    void objectModelPressedLinkHttpMethod(
        RemoteObjectModel&, const std::string& url, const std::string& method) override
    {
        links.emplace_back(url, method);
    }
    std::vector<RemoteObjectModelPtr> models;
    std::vector<RemotePageActionSignal> signals;
    std::vector<Error> errors;
    std::vector<std::string> buttons;
    std::vector<std::pair<std::string, std::string>> links;
};

TEST(RemotePageKit, DataIsParsedBeforeTheLoadReturns)
{
    vyra::testing::TaskEnvironment env;
    auto recorder = std::make_shared<Recorder>();
    auto loader = RemotePageLoader::create();
    loader->setDelegate(recorder);
    loader->loadXMLUIWithDataBaseURL(
        document("present", Array { termsPage() },
            { { "clientInfo", Value(Dictionary { { "agreeDialogTitle", Value("Sure?") } }) },
                { "postback", Value(Dictionary { { "accepted", Value(true) } }) } }),
        "https://terms.example/v1/terms");
    // The queue has not been run yet, so this holds only if the load delivered its model before
    // returning.
    ASSERT_EQ(recorder->models.size(), 1u);
    EXPECT_EQ(recorder->signals[0], RemotePageActionSignal::Present);
    auto model = recorder->models[0];
    EXPECT_EQ(model->clientInfo().at("agreeDialogTitle").string(), "Sure?");
    // The postback comes as serialized bytes, so it is parsed again and compared by value,
    // whatever its encoding.
    auto postback = PropertyListCodec::parse(model->postbackData());
    ASSERT_TRUE(postback);
    EXPECT_TRUE(postback.value()["accepted"].toBool());
    ASSERT_EQ(model->defaultPages().size(), 1u);
    auto page = model->defaultPages()[0];
    EXPECT_EQ(page->elements()[0].type, RemotePageElement::Type::Html);
    // The base has no trailing slash, so "more?x=1" replaces its last segment: /v1/terms becomes
    // /v1/more?x=1.
    EXPECT_EQ(page->elements()[1].url, "https://terms.example/v1/more?x=1");

    model->setDelegate(recorder);
    page->loadViewIfNeeded();
    model->pageDidPressElement(*page, page->elements()[1]);
    model->pageDidPressElement(*page, page->elements()[2]);
    model->pageDidPressBarButton(*page, "agree");
    EXPECT_EQ(recorder->links,
        (std::vector<std::pair<std::string, std::string>> { { "https://terms.example/v1/more?x=1", "post" } }));
    // Element 2 and the bar button both carry the name "agree", which gives two entries; the link
    // press adds none here.
    EXPECT_EQ(recorder->buttons, (std::vector<std::string> { "agree", "agree" }));
}

TEST(RemotePageKit, SignalsAndBadDocuments)
{
    vyra::testing::TaskEnvironment env;
    struct Case {
        const char* name;
        Data data;
        // Without a value, the case expects an error instead of a model.
        std::optional<RemotePageActionSignal> signal;
    };
    std::string junk = "not a property list";
    std::vector<Case> cases {
        { "pop", document("pop", Array {}), RemotePageActionSignal::Pop },
        { "push", document("push", Array { termsPage() }), RemotePageActionSignal::Push },
        { "unknown action", document("wobble", Array {}), RemotePageActionSignal::None },
        { "no format", PropertyListCodec::serialize(Value(Dictionary {}), PropertyListCodec::Format::Xml).value(),
            std::nullopt },
        { "not a plist", Data(junk.begin(), junk.end()), std::nullopt },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case keeps the expected counts at exactly one.
        auto recorder = std::make_shared<Recorder>();
        auto loader = RemotePageLoader::create();
        loader->setDelegate(recorder);
        loader->loadXMLUIWithDataBaseURL(c.data, "file:///Applications/Bridge.app/");
        if (c.signal) {
            ASSERT_EQ(recorder->signals.size(), 1u);
            EXPECT_EQ(recorder->signals[0], *c.signal);
        } else {
            ASSERT_EQ(recorder->errors.size(), 1u);
            // Covers both kinds of bad input: a valid property list without the format key, and
            // bytes that are no property list. Callers see the same code for either.
            EXPECT_TRUE(recorder->errors[0].is(RemotePageLoader::kErrorDomain, RemotePageLoader::kErrorNotADocument));
        }
    }
}

TEST(RemotePageKit, RequestsLoadOverHttpsAndFailOnAnErrorStatus)
{
    vyra::testing::TaskEnvironment env;
    vyra::testing::HttpsTestServer server;
    // The handler below captures this by reference and reads it when the request arrives, so it
    // must outlive the queue run.
    auto body = document("push", Array { termsPage() });
    server.on("GET", "/pages", [&](auto&) {
        return vyra::testing::HttpsTestServer::Reply(200, "application/x-plist", std::string(body.begin(), body.end()));
    });
    server.on("GET", "/broken", [](auto&) { return vyra::testing::HttpsTestServer::Reply(500, "text/plain", "no"); });
    auto recorder = std::make_shared<Recorder>();
    auto loader = RemotePageLoader::create();
    loader->setDelegate(recorder);
    loader->loadRequest(UrlRequest(server.url("/pages")));
    // The queue has not run yet, so the load is still in flight and its URL is visible.
    EXPECT_EQ(loader->url(), server.url("/pages"));
    env.runUntilIdle();
    ASSERT_EQ(recorder->models.size(), 1u);
    EXPECT_TRUE(loader->url().empty());
    EXPECT_EQ(server.requestsTo("/pages")[0].header("X-Added"), "yes");

    // The recorder is shared by all loaders of this test, so its counts add up: one model from
    // /pages, then one error from /broken.
    auto failing = RemotePageLoader::create();
    failing->setDelegate(recorder);
    failing->loadRequest(UrlRequest(server.url("/broken")));
    env.runUntilIdle();
    ASSERT_EQ(recorder->errors.size(), 1u);
    EXPECT_TRUE(recorder->errors[0].is(RemotePageLoader::kErrorDomain, RemotePageLoader::kErrorHttpStatus));

    // A cancelled load says nothing.
    auto cancelled = RemotePageLoader::create();
    cancelled->setDelegate(recorder);
    cancelled->loadRequest(UrlRequest(server.url("/pages")));
    // Cancelled before the queue runs, so the answer can't have been delivered yet.
    cancelled->cancel();
    env.runUntilIdle();
    // Both counts are still those of the two earlier loads.
    EXPECT_EQ(recorder->models.size(), 1u);
    EXPECT_EQ(recorder->errors.size(), 1u);
}

TEST(RemotePageKit, PresentingPushesTheFirstDefaultPage)
{
    vyra::testing::TaskEnvironment env;
    // Adds the controller the model asks for when it presents itself; the rest is recorded as
    // usual.
    struct Parent : Recorder {
        std::shared_ptr<ViewController> parentViewControllerForObjectModel(RemoteObjectModel&) override { return nav; }
        std::shared_ptr<NavigationController> nav
            = NavigationController::createWithRootViewController(std::make_shared<ViewController>());
    };
    auto parent = std::make_shared<Parent>();
    auto loader = RemotePageLoader::create();
    loader->setDelegate(parent);
    Value hidden = termsPage();
    // Marks the first page as not default, so that the page to present is the one at index 1, not
    // simply the first.
    hidden.ifDictionary()->insert_or_assign("default", Value(false));
    loader->loadXMLUIWithDataBaseURL(document("push", Array { hidden, termsPage() }), "https://t.example/");
    auto model = parent->models.at(0);
    model->setDelegate(parent);
    auto style = std::make_shared<RemotePageStyle>();
    style->backgroundColor = Color::black();
    // Set before presenting; the last check expects the presented page's view to have the style's
    // black background.
    model->setStyle(style);
    model->presentInParentViewControllerAnimated(false);
    env.runUntilIdle();
    // The root controller plus one pushed page make two; a second page pushed would make three.
    ASSERT_EQ(parent->nav->viewControllers().size(), 2u);
    EXPECT_EQ(parent->nav->topViewController(), model->allPages()[1]);
    EXPECT_EQ(model->visiblePage(), model->allPages()[1]);
    EXPECT_EQ(model->allPages()[1]->view()->backgroundColor(), Color::black());
}

}
