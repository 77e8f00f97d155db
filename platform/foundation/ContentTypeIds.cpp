/*
 * Relates file names, extensions and content types through two constant tables: one maps
 * extensions to types, the other gives each type its parent and usual extension. Names with no
 * known extension fall back to kData, which has no row of its own and so ends the walk up the
 * tree.
 */
#include "platform/foundation/ContentTypeIds.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

namespace vyra {

namespace {

struct Kind {
    const char* type;
    const char* parent;
    const char* extension;
};

// Each type with the kind it belongs to and its usual extension.
constexpr Kind kKinds[] = {
    { ContentTypeIds::kImage, ContentTypeIds::kData, "" },
    { ContentTypeIds::kPNG, ContentTypeIds::kImage, "png" },
    { ContentTypeIds::kJPEG, ContentTypeIds::kImage, "jpeg" },
    { ContentTypeIds::kMovie, ContentTypeIds::kData, "" },
    { ContentTypeIds::kMPEG4Movie, ContentTypeIds::kMovie, "mp4" },
    { ContentTypeIds::kText, ContentTypeIds::kData, "" },
    { ContentTypeIds::kPlainText, ContentTypeIds::kText, "txt" },
    { ContentTypeIds::kZipArchive, ContentTypeIds::kData, "zip" },
};

// Keys must be lower case and have no dot, as typeForFileName looks them up in that form. Several
// may share a type, so the way back can differ: "jpg" gives kJPEG, whose preferred extension is
// "jpeg".
const std::map<std::string, const char*, std::less<>> kExtensions {
    { "png", ContentTypeIds::kPNG },
    { "jpg", ContentTypeIds::kJPEG },
    { "jpeg", ContentTypeIds::kJPEG },
    { "mp4", ContentTypeIds::kMPEG4Movie },
    { "m4v", ContentTypeIds::kMPEG4Movie },
    { "mov", ContentTypeIds::kMovie },
    { "txt", ContentTypeIds::kPlainText },
    { "text", ContentTypeIds::kPlainText },
    { "log", ContentTypeIds::kPlainText },
    { "zip", ContentTypeIds::kZipArchive },
};

const Kind* kindOf(std::string_view type)
{
    for (const Kind& kind : kKinds) {
        if (type == kind.type)
            return &kind;
    }
    return nullptr;
}

}

std::string ContentTypeIds::typeForFileName(std::string_view fileName)
{
    // A name whose only dot comes first, such as ".png", has no extension by std::filesystem's
    // rules and gives kData.
    std::string extension = std::filesystem::path(std::string(fileName)).extension().string();
    if (extension.empty())
        return kData;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = kExtensions.find(extension);
    return it == kExtensions.end() ? kData : it->second;
}

std::string ContentTypeIds::preferredExtension(std::string_view type)
{
    // Group kinds such as kImage and types missing from the table both give an empty string.
    const Kind* kind = kindOf(type);
    return kind ? kind->extension : "";
}

bool ContentTypeIds::conformsTo(std::string_view type, std::string_view parent)
{
    // kData matches at once, so even types missing from the table conform to it.
    if (type == parent || parent == kData)
        return true;
    // The kinds are a shallow tree: walk up from the type.
    for (const Kind* kind = kindOf(type); kind; kind = kindOf(kind->parent)) {
        // For kPNG against kMovie, the parents tried are kImage and then kData; kData has no row,
        // so the loop ends with false.
        if (parent == kind->parent)
            return true;
    }
    return false;
}

}
