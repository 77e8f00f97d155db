// HTML text (remote pages, release notes, licences, help documents) and the CSS colours of the pages' styles: any
// document gives its text without a crash and in time linear in its length; the text of valid UTF-8 is valid
// UTF-8 and never longer than the document; a colour is one or none, its channels finite and its alpha in 0...1.
// The input's parts (see fuzz::parts) are the document, then CSS colour texts.
#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/ui/WebView.h"

#include <cmath>

using namespace vyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto pieces = fuzz::parts(fuzz::textOf(data, size));
    auto html = pieces.front();
    auto text = WebView::plainTextFromHTML(html);
    VYRA_FUZZ_CHECK(text.size() <= html.size());
    if (CodecSupport::isValidUtf8(html))
        VYRA_FUZZ_CHECK(CodecSupport::isValidUtf8(text));
    for (size_t i = 1; i < pieces.size(); ++i) {
        auto colour = WebView::colorFromCSS(pieces[i]);
        if (!colour)
            continue;
        VYRA_FUZZ_CHECK(std::isfinite(colour->red) && std::isfinite(colour->green) && std::isfinite(colour->blue));
        VYRA_FUZZ_CHECK(colour->alpha >= 0 && colour->alpha <= 1);
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // What the pages, notes and help documents hold, and the colours their style scripts set.
    return {
        "<!DOCTYPE html>\n<html><head><title>Watch User Guide</title><style>body { color: #333; }</style></head>\n"
        "<body><h1>Get started</h1><p>Pair your watch &amp; phone.</p><ul><li>One</li><li>Two</li></ul>"
        "<script>window.scrollTo(0, 0);</script></body></html>\n--\n#333\n--\nrgba(28, 28, 30, 1)",
        "<h1>2.1</h1><p>Faster <b>apps</b>.</p><p>A &amp; B &lt;C&gt; &#233;t&#xE9; &quot;q&quot; &nbsp;&apos;</p>"
        "\n--\nrgb(255, 149, 0)\n--\nwhite\n--\n#FFFFFF",
        "<HTML><BODY><PRE>Licence\r\n\tText</PRE><BR><TABLE><TR>cell</TR></TABLE><HR/></BODY></HTML>\n--\nblack"
        "\n--\ntransparent\n--\nrgba(0, 0, 255, 0.5)",
        "<p>a &#xZZ; b &#0; c &#x10FFFF; d</p><script>unended",
    };
}
