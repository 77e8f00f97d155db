/*
 * Checks JPEG encoding and decoding in memory, then the loading of image files from disk. Decoding
 * must return size and colours within a margin, and must report a parse error for bytes that are
 * no complete JPEG. File loading must go by the content, not by the extension.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vyra;

TEST(ImageJPEG, WrittenImagesReadBackWithTheirSizeAndColours)
{
    auto source = Image::solid(Color::rgb255(200, 40, 10), { 24, 16 });
    auto jpeg = source->jpegData(95);
    ASSERT_TRUE(jpeg.ok());
    // The second argument is the scale: 24 by 16 pixels become 12 by 8 points.
    auto image = Image::fromJPEGData(*jpeg, 2);
    ASSERT_TRUE(image.ok()) << image.error().description();
    EXPECT_EQ((*image)->pixelWidth(), 24);
    EXPECT_EQ((*image)->pixelHeight(), 16);
    EXPECT_EQ((*image)->size(), (Size { 12, 8 }));
    Color pixel = (*image)->pixelAt(5, 5);
    // JPEG is lossy, so the colours are compared with a margin; it stores no alpha, so the pixel
    // must be fully opaque.
    EXPECT_NEAR(pixel.red, 200 / 255.0, 0.03);
    EXPECT_NEAR(pixel.green, 40 / 255.0, 0.03);
    EXPECT_NEAR(pixel.blue, 10 / 255.0, 0.03);
    EXPECT_EQ(pixel.alpha, 1);
}

TEST(ImageJPEG, DamagedOrForeignBytesAreErrors)
{
    auto jpeg = *Image::solid(Color::blueColor(), { 8, 8 })->jpegData();
    Data truncatedHeader(jpeg.begin(), jpeg.begin() + 20);
    // The start-of-image marker followed by the first byte of another marker.
    Data onlyTheStart { 0xFF, 0xD8, 0xFF };
    Data png = *Image::solid(Color::blueColor(), { 2, 2 })->pngData();
    for (const auto& [name, bytes] : { std::pair<const char*, Data> { "empty", {} }, { "png", png },
             { "header cut", truncatedHeader }, { "only the start", onlyTheStart } }) {
        SCOPED_TRACE(name);
        auto image = Image::fromJPEGData(bytes);
        ASSERT_FALSE(image.ok());
        EXPECT_EQ(image.error().code, kErrorParse);
    }
}

TEST(ImageJPEG, AFileIsReadAsWhatItsBytesAre)
{
    vyra::testing::ScopedRoot root;
    // JPEG bytes under a PNG name: choosing the decoder by extension would fail here.
    auto jpegPath = root.path() / "photo.png";
    ASSERT_TRUE(
        FileUtilities::writeFileAtomically(jpegPath, *Image::solid(Color::redColor(), { 4, 4 })->jpegData()).ok());
    auto pngPath = root.path() / "icon@2x.png";
    ASSERT_TRUE(Image::solid(Color::redColor(), { 4, 4 })->writePNG(pngPath).ok());
    auto fromJpeg = Image::loadImageFile(jpegPath);
    ASSERT_TRUE(fromJpeg.ok());
    EXPECT_EQ((*fromJpeg)->pixelWidth(), 4);
    auto fromPng = Image::loadImageFile(pngPath);
    ASSERT_TRUE(fromPng.ok());
    // The scale comes from the @2x in the file name; the image was written at 4 by 4 pixels.
    EXPECT_EQ((*fromPng)->scale(), 2);
    EXPECT_FALSE(Image::loadImageFile(root.path() / "missing.jpg").ok());
}
