#pragma once

#include <string>
#include <string_view>

namespace vyra {

// The system's content types: identifiers of the kinds of data a file or a picked item holds, and which kinds
// belong to which ("vyra.png" is an image, an image is data). A picker answers its items' types with them; a
// preview decides by them what it can show.
//
//   if (ContentTypeIds::conformsTo(ContentTypeIds::typeForFileName("shot.PNG"), ContentTypeIds::kImage)) ...
class ContentTypeIds {
public:
    static constexpr const char* kData = "vyra.data";
    static constexpr const char* kImage = "vyra.image";
    static constexpr const char* kPNG = "vyra.png";
    static constexpr const char* kJPEG = "vyra.jpeg";
    static constexpr const char* kMovie = "vyra.movie";
    static constexpr const char* kMPEG4Movie = "vyra.mpeg4-movie";
    static constexpr const char* kText = "vyra.text";
    static constexpr const char* kPlainText = "vyra.plain-text";
    static constexpr const char* kZipArchive = "vyra.zip-archive";

    // The type of a file by its extension (in any letter case); kData for one the system does not know.
    static std::string typeForFileName(std::string_view fileName);
    // The usual extension of a type ("png"), empty for kData and the abstract kinds.
    static std::string preferredExtension(std::string_view type);
    // Whether `type` is `parent` or one of its kinds. Every type is data; an unknown type only that.
    static bool conformsTo(std::string_view type, std::string_view parent);
};

}
