/*
 * Checks how file names map to type identifiers and how those identifiers form a tree. The first
 * test goes from name to type; the second asks whether one type belongs under another and which
 * extension a type prefers. kData is both the fallback for names without a recognised extension
 * and the root that even an unknown type conforms to.
 */
#include "platform/foundation/ContentTypeIds.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(ContentTypeIds, TheTypeOfAFileNameComesFromItsExtensionInAnyCase)
{
    // The extension is looked for in the last path component, and a leading dot does not start
    // one: .png has no extension, and the dot in folder.d belongs to the folder.
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        { "Screenshot.png", ContentTypeIds::kPNG },
        { "photo.JPG", ContentTypeIds::kJPEG },
        { "photo.jpeg", ContentTypeIds::kJPEG },
        { "clip.mp4", ContentTypeIds::kMPEG4Movie },
        { "clip.MOV", ContentTypeIds::kMovie },
        { "notes.txt", ContentTypeIds::kPlainText },
        { "system.log", ContentTypeIds::kPlainText },
        { "logs.zip", ContentTypeIds::kZipArchive },
        { "crash.ips", ContentTypeIds::kData },
        { "no-extension", ContentTypeIds::kData },
        { ".png", ContentTypeIds::kData },
        { "folder.d/file", ContentTypeIds::kData },
        { "", ContentTypeIds::kData },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContentTypeIds::typeForFileName(c.name), c.type);
    }
}

TEST(ContentTypeIds, KindsBelongUpTheTreeAndEverythingIsData)
{
    EXPECT_TRUE(ContentTypeIds::conformsTo(ContentTypeIds::kPNG, ContentTypeIds::kImage));
    EXPECT_TRUE(ContentTypeIds::conformsTo(ContentTypeIds::kJPEG, ContentTypeIds::kData));
    EXPECT_TRUE(ContentTypeIds::conformsTo(ContentTypeIds::kMPEG4Movie, ContentTypeIds::kMovie));
    EXPECT_TRUE(ContentTypeIds::conformsTo(ContentTypeIds::kPlainText, ContentTypeIds::kText));
    EXPECT_TRUE(ContentTypeIds::conformsTo(ContentTypeIds::kImage, ContentTypeIds::kImage));
    EXPECT_TRUE(ContentTypeIds::conformsTo("vyra.unknown", ContentTypeIds::kData));
    EXPECT_FALSE(ContentTypeIds::conformsTo(ContentTypeIds::kMovie, ContentTypeIds::kImage));
    // Conformance runs upwards: a PNG is an image, but an image need not be a PNG.
    EXPECT_FALSE(ContentTypeIds::conformsTo(ContentTypeIds::kImage, ContentTypeIds::kPNG));
    EXPECT_FALSE(ContentTypeIds::conformsTo(ContentTypeIds::kZipArchive, ContentTypeIds::kText));
    EXPECT_FALSE(ContentTypeIds::conformsTo("vyra.unknown", ContentTypeIds::kImage));
    EXPECT_EQ(ContentTypeIds::preferredExtension(ContentTypeIds::kPNG), "png");
    // A general kind covers several formats, so it has no extension of its own.
    EXPECT_EQ(ContentTypeIds::preferredExtension(ContentTypeIds::kImage), "");
}
