/*
 * Tests the path from HTML text to a scrollable view. A parser turns markup into text and image
 * blocks plus a title, links and viewport, and the web view lays these out, sizes its scroll view
 * and reports size changes to observers. User scripts and evaluated scripts can change the
 * viewport and with it the layout width. A recording delegate answers navigation requests and
 * notes finished loads, which arrive only once the test environment's queue runs.
 */
#include "platform/foundation/Base64.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/EmbeddedWebView.h"
#include "platform/ui/HtmlStyledText.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Makes an image that needs no network. The solid picture is encoded as PNG and embedded in the
// address, so its natural size is exactly the size passed in.
std::string pngDataURL(Size size)
{
    auto png = Image::solid(Color::redColor(), size)->pngData();
    return "data:image/png;base64," + Base64::encode(*png);
}

// The text blocks' runs that carry the attribute, by their text.
std::vector<std::string> runsWhere(const HtmlDocument& document, const std::function<bool(const TextAttributes&)>& test)
{
    // Collects across blocks in document order, so a caller can rely on the position of a match in
    // the result.
    std::vector<std::string> texts;
    for (const auto& block : document.blocks) {
        for (const auto& run : block.text.runs()) {
            if (test(run.attributes))
                texts.push_back(block.text.string().substr(run.range.location, run.range.length));
        }
    }
    return texts;
}

class NavigationRecorder : public EmbeddedWebViewNavigationDelegate {
public:
    EmbeddedNavigationPolicy embeddedWebViewDecidePolicyForNavigation(
        EmbeddedWebView&, const std::string& url, EmbeddedNavigationType type) override
    {
        // The request is noted before the decision is made, so refused navigations show up in the
        // list as well.
        asked.push_back(url + (type == EmbeddedNavigationType::LinkActivated ? " link" : " other"));
        // Links and other loads have separate switches. By default pages load and tapped links are
        // refused, so a test must opt in to following links.
        bool allow = type == EmbeddedNavigationType::LinkActivated ? allowLinks : allowLoads;
        return allow ? EmbeddedNavigationPolicy::Allow : EmbeddedNavigationPolicy::Cancel;
    }
    void embeddedWebViewDidFinishNavigation(EmbeddedWebView& view) override { finished.push_back(view.title()); }
    std::vector<std::string> asked;
    std::vector<std::string> finished;
    bool allowLinks = false;
    bool allowLoads = true;
};

// Adds a viewport tag to the head that names no width, so the layout keeps the view's own width of
// 320.
constexpr const char* kViewportScript
    = "var meta = document.createElement('meta'); meta.setAttribute('name', 'viewport'); meta.setAttribute('content', "
      "'initial-scale=1, user-scalable=no'); document.getElementsByTagName('head')[0].appendChild(meta);";

}

TEST(HtmlStyledText, PortalMarkupBecomesStyledTextBlocks)
{
    auto document = HtmlStyledText::parse(
        "<html><head><title>Seed &amp; Notes</title><style>p { color: red; }</style>"
        "<meta name=\"viewport\" content=\"width=device-width\"></head><body>"
        "<h1>New build</h1><p>Please <b>update</b> and <i>test</i>.</p>"
        "<ul><li>One<ul><li>Inner</li></ul></li><li>Two</li></ul><ol><li>First</li><li>Second</li></ol>"
        "<p>See <a href=\"https://portal.example/notes?a=1&amp;b=2\">the notes</a><br>then reply.</p>"
        "<script>alert('x')</script><blink>Odd</blink> tag &#233;t&#xE9;</body></html>");
    EXPECT_EQ(document.title, "Seed & Notes");
    EXPECT_EQ(document.viewport, "width=device-width");
    // Text is split into blocks only around images. This page has none, so headings, lists and
    // paragraphs share one block.
    ASSERT_EQ(document.blocks.size(), 1u);
    // Nested list items are indented by four spaces, numbered lists count from 1, and style and
    // script contents are left out. The unknown blink tag is dropped but its text stays.
    EXPECT_EQ(document.plainText(),
        "New build\n\nPlease update and test.\n\n\u2022 One\n    \u2022 Inner\n\u2022 Two\n1. First\n2. Second\n\n"
        "See the notes\nthen reply.\n\nOdd tag \u00e9t\u00e9");
    // The entity in the address is decoded, so &amp; becomes a plain & before the link is stored.
    EXPECT_EQ(document.links, (std::vector<std::string> { "https://portal.example/notes?a=1&b=2" }));
    EXPECT_EQ(runsWhere(document, [](const TextAttributes& a) { return a.link.has_value(); }),
        (std::vector<std::string> { "the notes" }));
    EXPECT_EQ(runsWhere(document, [](const TextAttributes& a) { return a.font && a.font->italic(); }),
        (std::vector<std::string> { "test" }));
    auto bold
        = runsWhere(document, [](const TextAttributes& a) { return a.font && a.font->weight() == Font::Weight::Bold; });
    // The first bold run is the heading, which is bold without a b tag, so "update" comes second.
    ASSERT_EQ(bold.size(), 2u);
    EXPECT_EQ(bold[1], "update");
    EXPECT_EQ(document.blocks[0].text.attributesAt(0).font->pointSize(), 28);
}

TEST(HtmlStyledText, DataImagesAreBlocksAndOtherImagesTheirAltText)
{
    auto url = pngDataURL({ 4, 2 });
    auto document = HtmlStyledText::parse("<p>Above</p><img src='" + url + "'><p>Below <img src=\"" + url
        + "\" width=\"40\" height=\"20\"> <img src=\"https://x/y.png\" alt=\"remote\"> <img "
          "src=\"data:image/png;base64,!!\" alt=\"broken\"></p>");
    // Each decodable image splits the text around it: text, image, text, image, text.
    ASSERT_EQ(document.blocks.size(), 5u);
    EXPECT_EQ(document.blocks[0].text.string(), "Above");
    ASSERT_TRUE(document.blocks[1].image);
    EXPECT_EQ(document.blocks[1].imageSize, (Size { 4, 2 }));
    EXPECT_EQ(document.blocks[2].text.string(), "Below");
    // Width and height attributes win over the image's own 4 by 2 size.
    EXPECT_EQ(document.blocks[3].imageSize, (Size { 40, 20 }));
    // A remote image and one whose data cannot be decoded make no block. Their alt texts join the
    // surrounding text, so both land in one run of words.
    EXPECT_EQ(document.blocks[4].text.string(), "remote broken");
}

TEST(HtmlStyledText, ReadsTagAttributesAndViewportWidths)
{
    // Names match in any letter case, and values may be in single quotes, double quotes or none.
    EXPECT_EQ(HtmlStyledText::attribute("a HREF='x y' class=z", "href"), "x y");
    EXPECT_EQ(HtmlStyledText::attribute("a HREF='x y' class=z", "class"), "z");
    // A missing end quote takes the rest of the tag as the value.
    EXPECT_EQ(HtmlStyledText::attribute("a href=\"unclosed", "href"), "unclosed");
    EXPECT_EQ(HtmlStyledText::attribute("input disabled value=1", "value"), "1");
    // The name must match as a whole: data-href ends in href but does not count.
    EXPECT_FALSE(HtmlStyledText::attribute("a data-href=1", "href"));
    // Entries may be parted by spaces as well as commas, and a px ending is accepted.
    EXPECT_EQ(HtmlStyledText::viewportWidth("width=320.000000px initial-scale=1 user-scalable=no"), 320);
    EXPECT_EQ(HtmlStyledText::viewportWidth("initial-scale=1, width=500"), 500);
    // device-width is not a number, so no width is returned, the same as when the entry is
    // missing.
    EXPECT_FALSE(HtmlStyledText::viewportWidth("width=device-width"));
    EXPECT_FALSE(HtmlStyledText::viewportWidth("initial-scale=1, user-scalable=no"));
}

class EmbeddedWebViewTest : public ::testing::Test {
protected:
    void SetUp() override { web->setNavigationDelegate(recorder); }
    vyra::testing::TaskEnvironment environment;
    std::shared_ptr<EmbeddedWebView> web = std::make_shared<EmbeddedWebView>(Rect(0, 0, 320, 100));
    std::shared_ptr<NavigationRecorder> recorder = std::make_shared<NavigationRecorder>();
};

TEST_F(EmbeddedWebViewTest, TheContentSizeFollowsTheLaidOutDocumentAndIsObserved)
{
    std::vector<Size> seen;
    auto token = web->observeContentSize([&](Size size) { seen.push_back(size); });
    // The size is checked straight after the load, without running the queue, so layout must
    // happen within the call.
    web->loadHTMLString("<img src='" + pngDataURL({ 10, 284 }) + "'>");
    // The image and the body's margins: 300 points.
    EXPECT_EQ(web->scrollView()->contentSize(), (Size { 320, 300 }));
    EXPECT_EQ(seen, (std::vector<Size> { { 320, 300 } }));

    // More content grows it; the same size is not told again.
    web->loadHTMLString("<img src='" + pngDataURL({ 10, 284 }) + "'><p>More</p>");
    ASSERT_EQ(seen.size(), 2u);
    // The paragraph must add more than one further margin, which shows that its text takes up
    // height too.
    EXPECT_GT(seen[1].height, 300 + EmbeddedWebView::kMargin);
    // Forces another layout pass with unchanged content; the observer must stay quiet because the
    // size is equal.
    web->setNeedsLayout();
    web->layoutIfNeeded();
    EXPECT_EQ(seen.size(), 2u);
    web->removeContentSizeObserver(token);
    web->loadHTMLString("");
    // An empty page has no height at all, not even the margins. The observer was removed just
    // before, so this real change goes unreported.
    EXPECT_EQ(web->scrollView()->contentSize(), (Size { 320, 0 }));
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(EmbeddedWebViewTest, UserScriptsRunAtDocumentEndAndTheViewportSetsTheLayoutWidth)
{
    web->addUserScript({ kViewportScript, EmbeddedWebView::InjectionTime::DocumentEnd, true });
    std::string words;
    // Sixty words are enough to wrap over several lines, so a narrower layout must come out
    // taller.
    for (int i = 0; i < 60; ++i)
        words += "word ";
    web->loadHTMLString("<p>" + words + "</p>");
    EXPECT_EQ(web->executedScripts(), (std::vector<std::string> { kViewportScript }));
    EXPECT_EQ(web->viewportContent(), "initial-scale=1, user-scalable=no");
    EXPECT_EQ(web->layoutWidth(), 320);
    double wide = web->scrollView()->contentSize().height;

    bool completed = false;
    web->evaluateJavaScript("document.querySelector('meta[name=viewport]').setAttribute('content', "
                            "'width=160.000000px initial-scale=1 user-scalable=no');",
        [&](const Value& result) { completed = result.isNull(); });
    // The script's effect on the layout is expected at once. The completion callback is expected
    // only after the queue has run.
    EXPECT_EQ(web->layoutWidth(), 160);
    EXPECT_EQ(web->scrollView()->contentSize().width, 160);
    EXPECT_GT(web->scrollView()->contentSize().height, wide);
    // The list holds the user script from the load and the script just evaluated.
    EXPECT_EQ(web->executedScripts().size(), 2u);
    environment.runUntilIdle();
    EXPECT_TRUE(completed);

    // A page's own viewport counts until a script changes it.
    web->loadHTMLString("<meta name=viewport content='width=200'><p>x</p>");
    // The user script was added to the view and not to the page, so it runs again on this load and
    // replaces the width of 200. The view without that script keeps the page's value.
    EXPECT_EQ(web->viewportContent(), "initial-scale=1, user-scalable=no");
    auto bare = std::make_shared<EmbeddedWebView>(Rect(0, 0, 320, 100));
    bare->loadHTMLString("<meta name=viewport content='width=200'><p>x</p>");
    EXPECT_EQ(bare->layoutWidth(), 200);
}

TEST_F(EmbeddedWebViewTest, FinishingIsToldOnTheMainQueueOncePerLatestLoad)
{
    web->loadHTMLString("<title>First</title><p>a</p>");
    EXPECT_TRUE(web->isLoading());
    EXPECT_TRUE(recorder->finished.empty());
    // This load starts before the first one has reported its end, so it takes the first one's
    // place and just "Second" is told.
    web->loadHTMLString("<title>Second</title><p>b</p>");
    environment.runUntilIdle();
    EXPECT_EQ(recorder->finished, (std::vector<std::string> { "Second" }));
    EXPECT_FALSE(web->isLoading());
    // Both loads asked for permission, although one finished. A page loaded from a string without
    // a base address is asked about as about:blank.
    EXPECT_EQ(recorder->asked, (std::vector<std::string> { "about:blank other", "about:blank other" }));

    // A load the delegate cancels leaves the page as it was.
    recorder->allowLoads = false;
    web->loadHTMLString("<p>c</p>");
    // The refusal takes effect before the document is replaced, so the text of the second page
    // remains.
    EXPECT_EQ(web->document().plainText(), "b");
}

TEST_F(EmbeddedWebViewTest, TappedLinksAskTheDelegateWhichDecides)
{
    web->loadHTMLString("<p>Read <a href='quelmfeedback://new?projectID=3'>this</a></p>");
    // The paragraph is the last block laid out, so its text view is the last subview.
    auto text = std::dynamic_pointer_cast<TextView>(web->scrollView()->subviews().back());
    ASSERT_TRUE(text);
    // A tap on the link's text in its block.
    auto links = text->effectiveAttributedText().links();
    ASSERT_EQ(links.size(), 1u);
    // Links are refused by default: the tap reports false and no navigation is recorded.
    EXPECT_FALSE(web->tapLink(links[0].second));
    EXPECT_TRUE(web->navigations().empty());
    recorder->allowLinks = true;
    EXPECT_TRUE(web->tapLink("https://portal.example/x"));
    EXPECT_EQ(web->navigations(), (std::vector<std::string> { "https://portal.example/x" }));
    EXPECT_EQ(recorder->asked.back(), "https://portal.example/x link");
    // An allowed link is recorded as a navigation, but the page on show is not replaced.
    EXPECT_EQ(web->document().plainText(), "Read this");
}
