// The browser's saved state as the extension reads it from the browser's container: any property list. Whatever
// it holds, the tabs list is never empty and each of its lines is a normal tab's URL (marked or not), so no
// private document leaves the device.
#include "diagnostic-extensions/BrivelDiagnosticExtension/BrivelDiagnosticExtension.h"
#include "diagnostic-extensions/BrivelDiagnosticExtension/BrivelPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <set>

using namespace vyra;

namespace {

Value state(Array documents, Array privateDocuments, Value active)
{
    return Value(Dictionary { { BrivelStateDocumentsKey, Value(std::move(documents)) },
        { BrivelStatePrivateDocumentsKey, Value(std::move(privateDocuments)) },
        { BrivelStateActiveDocumentIndexKey, std::move(active) } });
}

Value document(const char* url)
{
    return Value(Dictionary { { BrivelStateDocumentURLKey, Value(url) } });
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto parsed = PropertyListCodec::parse(Data(data, data + size));
    if (!parsed.ok())
        return 0;
    std::set<std::string, std::less<>> urls;
    for (const auto& document : (*parsed)[BrivelStateDocumentsKey].array()) {
        const Value& url = document[BrivelStateDocumentURLKey];
        // A URL holding a line feed would split into lines that are no URL of their own.
        if (url.string().find('\n') != std::string::npos)
            return 0;
        urls.insert(url.string());
    }
    for (bool privateBrowsing : { false, true }) {
        std::string text = BrivelDiagnosticExtension::tabsListText(*parsed, privateBrowsing);
        VYRA_FUZZ_CHECK(!text.empty());
        for (auto line : fuzz::parts(text, "\n")) {
            bool marked = !privateBrowsing && line.ends_with(" (Current)")
                && urls.contains(line.substr(0, line.size() - std::string_view(" (Current)").size()));
            VYRA_FUZZ_CHECK(line == BrivelDiagnosticExtension::kNoTabsText || urls.contains(line) || marked);
        }
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::vector<std::string> seeds;
    for (const auto& value : { state({ document("https://a.example/"), document("https://b.example/") },
                                   { document("https://secret.example/") }, Value(int64_t(1))),
             state({}, {}, Value()), state({ Value("no document"), document("") }, {}, Value(int64_t(-1))) }) {
        for (auto format : { PropertyListCodec::Format::Xml, PropertyListCodec::Format::Binary }) {
            auto bytes = PropertyListCodec::serialize(value, format);
            if (bytes.ok())
                seeds.emplace_back(bytes->begin(), bytes->end());
        }
    }
    return seeds;
}
