// RTF documents (legal texts of the apps' bundles): any input gives styled text or an error, without a crash and
// in time linear in its length; the text is valid UTF-8 and its runs cover it in order.
#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/ui/RtfReader.h"

using namespace vyra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto text = RtfReader::read(fuzz::textOf(data, size));
    if (!text) {
        VYRA_FUZZ_CHECK(!text.error().description().empty());
        return 0;
    }
    VYRA_FUZZ_CHECK(CodecSupport::isValidUtf8(text->string()));
    size_t next = 0;
    for (auto& run : text->runs()) {
        VYRA_FUZZ_CHECK(run.range.location == next);
        next = run.range.end();
    }
    VYRA_FUZZ_CHECK(next == text->length());
    return 0;
}

// No writer of RTF here: the seeds are documents of the subset, one per feature.
std::vector<std::string> vyra::fuzz::seeds()
{
    return {
        R"({\rtf1\ansi\deff0{\fonttbl{\f0 Helvetica;}}\f0\fs24 Title\par Body text.\par})",
        R"({\rtf1{\colortbl;\red255\green0\blue0;}\b bold\b0 \i it\i0 \fs36 big \cf1 red\cf0 })",
        R"({\rtf1\uc2 \u-10179??\u-8704?? caf\'e9 \{\}\\ {\*\generator x;}\tab\line})",
    };
}
