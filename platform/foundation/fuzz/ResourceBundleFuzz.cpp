// A bundle folder whose info, strings and resource lookups come from the input: reading it never fails hard, and
// no path it resolves leaves the bundle. Input parts (separated by "\n--\n"): Info.plist, en.lproj/InfoPlist.strings,
// en.lproj/Localizable.strings, then lookups, one a line: name, extension, subfolder, localization (tab-separated).
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <filesystem>

using namespace vyra;
namespace fs = std::filesystem;

namespace {

// Keeps one bundle folder on disk and, for each input, rewrites its info and strings files, opens
// it and runs the lookups the input lists. Paths that come back for the executable and for
// resources go through isInside. The folder outlives a single run, so files for parts an input
// lacks are removed; otherwise the result would depend on the input before it.
struct Folder {
    vyra::testing::ScopedRoot root;
    // Initialized from root, so it must stay declared after it.
    fs::path bundle = root.path() / "Fuzz.bundle";

    Folder()
    {
        for (const char* file :
            { "icon.png", "Fuzz.so", "sub/deep.txt", "en.lproj/only-en.txt", "Base.lproj/base.txt" }) {
            fs::create_directories((bundle / file).parent_path());
            (void)fuzz::writeFile(bundle / file, "x");
        }
        // Something just outside, for a lookup that climbs to find.
        (void)fuzz::writeFile(root.path() / "outside.txt", "x");
    }
};

bool isInside(const fs::path& path, const fs::path& folder)
{
    for (const fs::path& form : { path.lexically_normal(), fs::weakly_canonical(path) }) {
        auto relative = form.lexically_relative(fs::weakly_canonical(folder));
        if (relative.empty() || *relative.begin() == "..")
            return false;
    }
    return true;
}

std::vector<std::string_view> fields(std::string_view line)
{
    return fuzz::parts(line, "\t");
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    auto parts = fuzz::parts(fuzz::textOf(data, size));
    const char* files[] = { "Info.plist", "en.lproj/InfoPlist.strings", "en.lproj/Localizable.strings" };
    // An input with two parts writes the first two files and removes the third. There is always at
    // least one part, even for empty input, so Info.plist is always written.
    for (size_t i = 0; i < std::size(files); ++i) {
        if (i < parts.size())
            (void)fuzz::writeFile(folder.bundle / files[i], parts[i]);
        else
            fs::remove(folder.bundle / files[i]);
    }
    ResourceBundle bundle(folder.bundle);
    for (auto& [key, value] : bundle.infoDictionary())
        (void)bundle.objectForInfoDictionaryKey(key);
    (void)bundle.displayName();
    (void)bundle.localizedStringForKey("TITLE");
    if (auto executable = bundle.executablePath())
        VYRA_FUZZ_CHECK(isInside(*executable, folder.bundle));
    if (parts.size() > 3) {
        for (auto line : fuzz::parts(parts[3], "\n")) {
            auto f = fields(line);
            // Pads a short line with empty fields and drops extra ones, so the four indexes below
            // are valid: "icon.png" alone becomes a name and three empty fields.
            f.resize(4);
            if (auto path = bundle.pathForResource(f[0], f[1], f[2], f[3]))
                VYRA_FUZZ_CHECK(isInside(*path, folder.bundle));
            for (auto& path : bundle.pathsForResourcesOfType(f[1], f[2]))
                VYRA_FUZZ_CHECK(isInside(path, folder.bundle));
            (void)bundle.localizedStringForKey(f[0], f[1], f[2]);
        }
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    Dictionary info { { ResourceBundle::kIdentifierKey, "com.vyra.fuzz" }, { ResourceBundle::kDisplayNameKey, "TITLE" },
        { ResourceBundle::kPrincipalClassKey, "FuzzController" }, { ResourceBundle::kVersionKey, "1.0" },
        { ResourceBundle::kExecutableKey, "Fuzz.so" } };
    std::vector<std::string> result;
    for (auto format : { PropertyListCodec::Format::Xml, PropertyListCodec::Format::Binary }) {
        auto plist = PropertyListCodec::serialize(Value(info), format);
        if (!plist)
            continue;
        // The order must match the files array, with the lookups fourth. Some lookups climb out of
        // the bundle, and one leaves and comes back in through ../Fuzz.bundle/sub.
        result.push_back(joined({ fuzz::bytesText(*plist), "\"TITLE\" = \"Fuzz\";\n\"BundleDisplayName\" = \"Shown\";",
            "\"TITLE\" = \"Title\";",
            "icon\tpng\n\tpng\ndeep\ttxt\tsub\nonly-en\ttxt\t\ten\nbase\ttxt\nicon.png\n../outside\ttxt\n..\t\nsub/"
            "deep\ttxt\n"
            "deep\ttxt\t../Fuzz.bundle/sub\nicon\t.png\t\tBase" }));
    }
    // Points the executable at the file planted beside the bundle. With only one part, this seed
    // has no strings files and no lookups.
    Dictionary climbing = info;
    climbing[ResourceBundle::kExecutableKey] = "../outside.txt";
    if (auto plist = PropertyListCodec::serialize(Value(climbing), PropertyListCodec::Format::Xml))
        result.push_back(fuzz::bytesText(*plist));
    return result;
}
