/*
 * Checks that the web view keeps a record of the HTML and scripts given to it, answers a script
 * with an empty string, and reduces HTML to plain text.
 */
#include "platform/ui/EmbeddedWebView.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

TEST(EmbeddedWebView, RecordsLoadsAndScriptsAndShowsTheText)
{
    EmbeddedWebView web({ 0, 0, 320, 400 });
    web.loadHTMLStringBaseURL("<html><head><style>p{}</style></head><body><p>Terms &amp; conditions</p><p>Second</p>"
                              "<br/>end</body></html>",
        std::nullopt);
    EXPECT_EQ(web.stringByEvaluatingJavaScriptFromString("document.body.style.color='#fff';"), "");
    // Stops the test here if nothing was recorded, since the next line indexes the first load.
    ASSERT_EQ(web.loads().size(), 1u);
    EXPECT_FALSE(web.loads()[0].baseUrl);
    EXPECT_EQ(web.scripts(), (std::vector<std::string> { "document.body.style.color='#fff';" }));
    // The paragraph's end breaks the line and the br adds another break, hence the empty line
    // before "end". The style rules leave no text.
    EXPECT_EQ(web.documentText(), "Terms & conditions\nSecond\n\nend");
}

TEST(EmbeddedWebView, TextOfHtmlCases)
{
    struct Case {
        const char* name;
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        { "plain", "hello", "hello" },
        { "attributes", "<a href=\"x\">link</a> text", "link text" },
        { "whitespace folds", "a\n\n   b", "a b" },
        { "script hidden", "<script>var x = 1;</script>shown", "shown" },
        { "entities", "&lt;b&gt; &quot;q&quot;", "<b> \"q\"" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EmbeddedWebView::textOfHtml(c.html), c.text);
    }
}

}
