// The report archive's flat entry names: any list of names (the input's parts, see fuzz::parts) packs into one
// archive that keeps every entry, each under a name of its own that fits a ustar header, with its data; the name
// fitting alone keeps a short extension, never splits a UTF-8 character and never answers a taken name.
#include "feedback/core/attachments/PLXArchive.h"
#include "feedback/core/attachments/PLXFileNames.h"
#include "feedback/core/tests/ArchiveReading.h"
#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <set>

namespace {

// The names a folder can hold, as the collector hands them over: no separator, no NUL, not "." or "..".
bool isFileName(std::string_view name)
{
    return !name.empty() && name.size() <= 255 && name != "." && name != ".."
        && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vyra::testing::ScopedRoot root;
    std::vector<std::string> names;
    for (auto part : vyra::fuzz::parts(vyra::fuzz::textOf(data, size))) {
        if (isFileName(part) && names.size() < 64)
            names.emplace_back(part);
    }

    std::set<std::string> taken;
    for (const auto& name : names) {
        auto fitted = PLXUniqueFittedFileName(
            name, PLXArchive::kMaxEntryNameBytes, [&](auto& c) { return taken.count(c) > 0; });
        VYRA_FUZZ_CHECK(!fitted.empty() && fitted.size() <= PLXArchive::kMaxEntryNameBytes);
        VYRA_FUZZ_CHECK(taken.insert(fitted).second);
        if (vyra::CodecSupport::isValidUtf8(name))
            VYRA_FUZZ_CHECK(vyra::CodecSupport::isValidUtf8(fitted));
        if (name.size() <= PLXArchive::kMaxEntryNameBytes && taken.size() == 1)
            VYRA_FUZZ_CHECK(fitted == name);
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtensionBytes)
            VYRA_FUZZ_CHECK(fitted.ends_with(name.substr(dot)));
    }

    auto path = root.path() / "report.tar.gz";
    auto archive = PLXArchive::initWithPath(path);
    VYRA_FUZZ_CHECK(archive);
    for (size_t i = 0; i < names.size(); ++i) {
        std::string text = std::to_string(i);
        VYRA_FUZZ_CHECK((*archive)->addDataToArchiveWithFileName(vyra::Data(text.begin(), text.end()), names[i]));
    }
    VYRA_FUZZ_CHECK((*archive)->closeArchive());
    bool valid = false;
    auto entries = unpackArchive(path, &valid);
    VYRA_FUZZ_CHECK(valid);
    VYRA_FUZZ_CHECK(entries.size() == names.size());
    std::set<std::string> seen;
    for (size_t i = 0; i < entries.size(); ++i) {
        VYRA_FUZZ_CHECK(entries[i].data == std::to_string(i));
        VYRA_FUZZ_CHECK(entries[i].name.size() <= PLXArchive::kMaxEntryNameBytes);
        VYRA_FUZZ_CHECK(seen.insert(entries[i].name).second);
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // The names the collector packs: its own files, attachments twice over, long names near the header's limit.
    std::string accents;
    for (int i = 0; i < 49; ++i)
        accents += "\xC3\xA9";
    return {
        fuzz::joined({ "__viridarar.json", "Screenshot_01.png", "c.log", "c.log", "c.log", ".hidden", "README" }),
        fuzz::joined({ std::string(94, 'n') + ".log", std::string(94, 'n') + ".log", std::string(100, 'x'),
            std::string(100, 'x'), std::string(120, 'y') + ".txt" }),
        fuzz::joined({ accents + ".c", accents + ".c", "a." + std::string(110, 'e'), "a." + std::string(110, 'e') }),
    };
}
