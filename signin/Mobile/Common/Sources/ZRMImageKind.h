#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The library's images as built into it: each PNG of signin/Resources is the exported constant array
// ZRM_<name>_bytes, wrapped by the image kind ZRM_<name>_PNG. Made at build time (EmbedImages.cmake).
struct ZRMEmbeddedImage {
    const char* kindName;
    const unsigned char* bytes;
    size_t size;
};

extern const ZRMEmbeddedImage kZRMEmbeddedImages[];
extern const size_t kZRMEmbeddedImageCount;

// One embedded image, found by its kind name ("ZRM_blueButton_2x_PNG"). initResources() makes every kind known;
// a kind that is not known cannot be made.
class ZRMImageKind : public vyra::Object {
public:
    static void initResources();
    static std::vector<std::string> registeredKindNames();
    // A new object of the kind, or none for a name that is no known kind.
    static std::shared_ptr<ZRMImageKind> kindNamed(const std::string& kindName);

    std::string className() const override { return m_entry->kindName; }
    // A new buffer holding a copy of the PNG stream.
    vyra::Data data() const;
    // Decoded from data() at scale 1, not cached.
    vyra::ImagePtr image() const;

    explicit ZRMImageKind(const ZRMEmbeddedImage& entry)
        : m_entry(&entry)
    {
    }

private:
    const ZRMEmbeddedImage* m_entry;
};
