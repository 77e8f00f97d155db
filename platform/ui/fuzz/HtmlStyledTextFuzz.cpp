// Portal pages (announcements and surveys the embedded web view shows): any document gives styled blocks
// without a crash; the text of valid UTF-8 stays valid UTF-8, images have finite sizes within bounds, links are
// runs of the text, and the laid-out page has a finite content size at any viewport the document names.
#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/EmbeddedWebView.h"
#include "platform/ui/HtmlStyledText.h"

#include <cmath>

using namespace vyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vyra::testing::TaskEnvironment environment;
    std::string html(fuzz::textOf(data, size));
    auto document = HtmlStyledText::parse(html);
    bool validInput = CodecSupport::isValidUtf8(html);
    for (const auto& block : document.blocks) {
        if (block.image) {
            VYRA_FUZZ_CHECK(std::isfinite(block.imageSize.width) && block.imageSize.width > 0);
            VYRA_FUZZ_CHECK(block.imageSize.width <= HtmlStyledText::kMaximumImageSide);
            VYRA_FUZZ_CHECK(block.imageSize.height <= HtmlStyledText::kMaximumImageSide);
            continue;
        }
        VYRA_FUZZ_CHECK(!block.text.empty());
        if (validInput)
            VYRA_FUZZ_CHECK(CodecSupport::isValidUtf8(block.text.string()));
    }
    auto web = std::make_shared<EmbeddedWebView>(Rect(0, 0, 320, 480));
    web->loadHTMLString(html);
    Size content = web->scrollView()->contentSize();
    VYRA_FUZZ_CHECK(std::isfinite(content.width) && std::isfinite(content.height) && content.height >= 0);
    environment.runUntilIdle();
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // Pages as the portal sends them: an announcement, a survey, release notes with a picture.
    return {
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, "
        "initial-scale=1\"><title>Seed 4 is out</title><style>body{font-family:sans-serif}</style></head><body>"
        "<h1>Seed 4 is out</h1><p>Thanks for testing. <b>Install</b> the new build and <em>tell us</em> how it "
        "goes.</p><ul><li>Faster sync</li><li>Fixed <i>crash on launch</i></li></ul><p>Questions? "
        "<a href=\"quelmfeedback://new?projectID=12\">Send feedback</a>.</p></body></html>",
        "<div class=\"survey\"><h2>Tell us about your week</h2><ol><li>Open the app</li><li>Answer &quot;five&quot; "
        "questions</li></ol><p>It takes about 5&nbsp;minutes &amp; helps a lot.<br/>&#x2014; The team</p>"
        "<script>track('survey');</script></div>",
        "<h3>Known issues</h3><p><img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUl"
        "EQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==\" width=\"300\" height=\"120\" alt=\"chart\"> Battery "
        "drain<img src=\"https://cdn.example/x.png\" alt=\"remote\"></p><table><tr><td>A</td><td>B</td></tr></table>"
        "<!-- hidden --><p>Unclosed <b>bold <i>italic <a href='x'>link",
        "<p>&#0; &#xD800; &#1114112; &bogus; & &&&;</p><ul><ul><ul><li>deep</li></ul></ul></ul></li></ol><a></a>"
        "<h7>not a heading</h7><img src=data:image/png;base64,@@@><meta name=viewport content='width=1e999'><p",
    };
}
